// A stand-in Output page that holds only the advanced mode, until the page's frame with the mode
// choice and the simple mode takes its place.
#include "settings/vuk-basic-settings.hpp"

#include "dialogs/locale-string.hpp"
#include "main-window/vuk-basic.hpp"
#include "ui_VUKBasicSettingsOutputAdv.h"

#include "libvuk/vuk.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstring>

namespace {

// Every registered encoder type, video ones without the deprecated and internal types; the
// recording lists start with the entry that reuses the streaming encoder.
void FillEncoderLists(Ui::VUKBasicSettingsOutputAdv &a)
{
	const QSignalBlocker blockers[] = {QSignalBlocker(a.advOutEncoder), QSignalBlocker(a.advOutAEncoder),
					   QSignalBlocker(a.advOutRecEncoder), QSignalBlocker(a.advOutRecAEncoder)};
	for (QComboBox *box : {a.advOutEncoder, a.advOutAEncoder, a.advOutRecEncoder, a.advOutRecAEncoder})
		box->clear();
	const char *id = nullptr;
	for (size_t i = 0; vuk_enum_encoder_types(i, &id); i++) {
		const QString name = QString::fromUtf8(vuk_encoder_get_display_name(id));
		if (vuk_get_encoder_type(id) == VUK_ENCODER_VIDEO) {
			if (vuk_get_encoder_caps(id) & (VUK_ENCODER_CAP_DEPRECATED | VUK_ENCODER_CAP_INTERNAL))
				continue;
			a.advOutEncoder->addItem(name, id);
			a.advOutRecEncoder->addItem(name, id);
		} else {
			a.advOutAEncoder->addItem(name, id);
			a.advOutRecAEncoder->addItem(name, id);
		}
	}
	for (QComboBox *box : {a.advOutEncoder, a.advOutAEncoder, a.advOutRecEncoder, a.advOutRecAEncoder})
		box->model()->sort(0);
	for (QComboBox *box : {a.advOutRecEncoder, a.advOutRecAEncoder})
		box->insertItem(0, LocaleString("Basic.Settings.Output.Adv.Recording.UseStreamEncoder"), "none");
}

bool AdvancedMode(config_t *profile)
{
	const char *mode = config_get_string(profile, "Output", "Mode");
	return mode && strcasecmp(mode, "Advanced") == 0;
}

} // namespace

QWidget *VUKBasicSettings::MakeOutputPage()
{
	auto *page = new QWidget();
	page->setObjectName("outputPage");
	auto *layout = new QVBoxLayout(page);
	layout->setContentsMargins(0, 0, 0, 0);
	auto *advanced = new QWidget();
	advanced->setObjectName("advOutputsPage");
	auto *advancedLayout = new QVBoxLayout(advanced);
	advancedLayout->setObjectName("advOutputsPageLayout");
	advancedLayout->setContentsMargins(0, 0, 0, 0);
	layout->addWidget(advanced);
	SetUpAdvOutputPage(advanced);
	return page;
}

void VUKBasicSettings::LoadOutputSettings()
{
	loading = true;
	FillEncoderLists(*advOutUi);
	LoadAdvOutputSettings();
	loading = false;
}

void VUKBasicSettings::SaveOutputSettings()
{
	SaveAdvOutputSettings();
	main->ResetOutputs();
}

bool VUKBasicSettings::ValidateOutputSettings()
{
	return !AdvancedMode(main->Config()) || ValidateAdvOutputSettings();
}
