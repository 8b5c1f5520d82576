// The advanced mode's encoder settings views: built from an encoder type's defaults with the
// profile's saved settings over them, and saved back to the profile's encoder files.
#include "settings/vuk-basic-settings.hpp"

#include "common/locale-string.hpp"
#include "dialogs/vuk-properties-view.hpp"
#include "common/settings-host.hpp"

#include "libvuk/vuk.h"

#include <QComboBox>

#include <stdexcept>

// Turns the exception for an unusable profile folder into a log line and an empty string, so
// callers test for an empty path instead of catching.
std::string VUKBasicSettings::ProfileFilePath(const char *fileName) const
{
	try {
		return (main->CurrentProfileFolder() / fileName).string();
	} catch (const std::invalid_argument &error) {
		blog(LOG_ERROR, "%s", error.what());
		return {};
	}
}

std::unique_ptr<VUKPropertiesView> VUKBasicSettings::CreateEncoderPropertyView(const char *id, const char *fileName,
									       bool changed)
{
	VUKDataAutoRelease settings = vuk_encoder_defaults(id);
	// The saved values need an object to be applied to, even when the encoder type offers no
	// defaults.
	if (!settings)
		settings = vuk_data_create();
	// A null file name asks for plain defaults, as for an encoder that was just picked and has no
	// saved settings.
	if (fileName) {
		const std::string path = ProfileFilePath(fileName);
		VUKDataAutoRelease saved = vuk_data_create_from_json_file_safe(path.c_str(), "bak");
		// Saved values win over defaults, and a setting absent from the file keeps its default.
		vuk_data_apply(settings, saved);
	}

	auto view = std::make_unique<VUKPropertiesView>(
		settings.Get(), id,
		[](void *type) { return vuk_get_encoder_properties(static_cast<const char *>(type)); }, 170);
	view->setFrameShape(QFrame::NoFrame);
	view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
	view->setProperty("changed", changed);
	view->SetGrowToContent(true);
	view->RefreshProperties();
	// Connected last, so that nothing the view sends while it is being built counts as an edit by
	// the user.
	connect(view.get(), &VUKPropertiesView::Changed, this, &VUKBasicSettings::OutputsChanged);
	return view;
}

void VUKBasicSettings::SaveEncoderSettings(VUKPropertiesView *view, const char *fileName)
{
	if (!view || !WidgetChanged(view))
		return;
	const std::string path = ProfileFilePath(fileName);
	// The path is empty when the profile folder could not be found; nothing is written then.
	if (!path.empty())
		vuk_data_save_json_safe(view->Settings(), path.c_str(), "tmp", "bak");
}

// Selects the entry whose data is the given id. An id that is not listed is inserted if its type
// is deprecated or internal; otherwise the flag decides between clearing the choice and leaving
// the current one.
void VUKBasicSettings::SelectSavedEncoder(QComboBox *combo, const std::string &id, int insertAt, bool clearWhenAbsent)
{
	const int index = combo->findData(QString::fromStdString(id));
	if (index >= 0) {
		combo->setCurrentIndex(index);
		return;
	}
	// A saved encoder that the lists leave out still shows, so that saving keeps it.
	const uint32_t caps = vuk_get_encoder_caps(id.c_str());
	if (caps & (VUK_ENCODER_CAP_DEPRECATED | VUK_ENCODER_CAP_INTERNAL)) {
		QString name = QString::fromUtf8(vuk_encoder_get_display_name(id.c_str()));
		if (caps & VUK_ENCODER_CAP_DEPRECATED)
			name += " (" + LocaleString("Deprecated") + ")";
		// The id goes in as the item's data, since that is what saving reads; the name is only for
		// show.
		combo->insertItem(insertAt, name, QString::fromStdString(id));
		combo->setCurrentIndex(insertAt);
	} else if (clearWhenAbsent) {
		combo->setCurrentIndex(-1);
	}
}
