// Filling the type, selection and webcam device lists and deciding on a restart.
#include "dialogs/vuk-basic-vcam-config.hpp"

#include "app/shortcut-filter.hpp"
#include "app/vuk-app.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-event-filter.hpp"
#include "libvuk/util/bmem.h"
#include "libvuk/vuk.h"
#include "vuk-frontend-api.h"

#include "ui_VUKBasicVCamConfig.h"

#include <algorithm>
#include <vector>

namespace {

// Enumeration callback that copies names into the vector behind param. Sources being removed or
// without video output are left out, and true keeps the enumeration going to the end.
bool collect_vcam_video_source(void *param, vuk_source *source)
{
	if (!vuk_source_removed(source) && (vuk_source_get_output_flags(source) & VUK_SOURCE_VIDEO))
		static_cast<std::vector<std::string> *>(param)->emplace_back(vuk_source_get_name(source));
	return true;
}

// The main window's scene list, in its order.
std::vector<std::string> vcam_scene_names()
{
	std::vector<std::string> names;
	char **list = vuk_frontend_get_scene_names();
	// The list ends at a null entry. The names are copied, so they stay valid after the list is
	// freed.
	for (char **name = list; name && *name; name++)
		names.emplace_back(*name);
	bfree(list);
	return names;
}

// The list property's items as the combo box's entries, the one holding `current` selected; a
// current value the list lacks is kept as an entry of its own.
void fill_vcam_list(QComboBox *combo, vuk_property *list, const std::string &current)
{
	combo->clear();
	for (size_t i = 0; i < vuk_property_list_item_count(list); i++)
		combo->addItem(QString::fromUtf8(vuk_property_list_item_name(list, i)),
			       QString::fromUtf8(vuk_property_list_item_string(list, i)));
	int index = combo->findData(QString::fromStdString(current));
	// A saved device that is not present now would otherwise be replaced by the first entry
	// without the user choosing it. An empty value gets no entry of its own.
	if (index < 0 && !current.empty()) {
		combo->addItem(QString::fromStdString(current), QString::fromStdString(current));
		index = combo->count() - 1;
	}
	// With no match for an empty value, -1 becomes 0 and the first entry is selected.
	combo->setCurrentIndex(std::max(index, 0));
}

// Qt selects the first entry added to an empty combo box, so that one stays chosen when no name
// equals current.
void add_vcam_choices(QComboBox *selection, const std::vector<std::string> &names, const std::string &current)
{
	for (const std::string &name : names) {
		selection->addItem(QString::fromStdString(name));
		if (name == current)
			selection->setCurrentIndex(selection->count() - 1);
	}
}

} // namespace

// Works on a copy of the configuration and keeps the type at opening in activeType, against which
// a restart is judged. The lists are filled before their signals are connected, so no handler runs
// on half-filled rows.
VUKBasicVCamConfig::VUKBasicVCamConfig(const VCamConfig &config, bool VCamActive, QWidget *parent)
    : QDialog(parent), config(config), vcamActive(VCamActive), activeType(config.type),
      ui(std::make_unique<Ui::VUKBasicVCamConfig>())
{
	// Lets the signals that carry a VCamConfig also be delivered through queued connections.
	qRegisterMetaType<VCamConfig>();
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
	ui->setupUi(this);
	VUKEventFilter *shortcutFilter = CreateShortcutFilter();
	shortcutFilter->setParent(this);
	installEventFilter(shortcutFilter);

	ui->outputType->addItem(LocaleString("Basic.VCam.OutputType.Program"),
				static_cast<int>(VCamOutputKind::Program));
	ui->outputType->addItem(LocaleString("StudioMode.Preview"), static_cast<int>(VCamOutputKind::Preview));
	ui->outputType->addItem(LocaleString("Basic.Scene"), static_cast<int>(VCamOutputKind::Scene));
	ui->outputType->addItem(LocaleString("Basic.Main.Source"), static_cast<int>(VCamOutputKind::Source));
	// None has no entry, so findData gives -1 for it and nothing is selected.
	ui->outputType->setCurrentIndex(ui->outputType->findData(static_cast<int>(config.type)));

	// Must come before FillLoopbackRows, which selects these values; they are also what later
	// choices are compared with.
	loopback = LoadVCamLoopbackSettings(App() ? App()->GetUserConfig() : nullptr);
	FillLoopbackRows();

	// Called by hand because the signal is connected only afterwards. It ends in
	// UpdateRestartWarning, which reads the device rows, so those must be filled by now.
	OutputTypeChanged();
	connect(ui->outputType, &QComboBox::currentIndexChanged, this, &VUKBasicVCamConfig::OutputTypeChanged);
	connect(ui->loopbackDevice, &QComboBox::currentIndexChanged, this, &VUKBasicVCamConfig::UpdateRestartWarning);
	connect(ui->loopbackFormat, &QComboBox::currentIndexChanged, this, &VUKBasicVCamConfig::UpdateRestartWarning);
	connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &VUKBasicVCamConfig::UpdateConfig);
	// Tall enough for the wrapped note on getting a webcam device.
	adjustSize();
}

VUKBasicVCamConfig::~VUKBasicVCamConfig() = default;

VCamOutputKind VUKBasicVCamConfig::SelectedType() const
{
	return static_cast<VCamOutputKind>(ui->outputType->currentData().toInt());
}

// With no device to choose from, the loaded settings are returned. They then compare equal, so
// this neither asks for a restart nor saves anything.
VCamLoopbackSettings VUKBasicVCamConfig::SelectedLoopback() const
{
	if (ui->loopbackDevice->count() == 0)
		return loopback;
	return {ui->loopbackDevice->currentData().toString().toStdString(),
		ui->loopbackFormat->currentData().toString().toStdString()};
}

// Takes labels and choices from the output's own properties. The device and format rows appear
// only if both properties exist; the note appears only if the output offers its no_loopback
// property.
void VUKBasicVCamConfig::FillLoopbackRows()
{
	vuk_properties *props = vuk_get_output_properties("virtualcam_output");
	vuk_property *devices = vuk_properties_get(props, "device");
	vuk_property *formats = vuk_properties_get(props, "format");
	const bool offered = devices && formats;
	for (QWidget *row : std::initializer_list<QWidget *>{ui->loopbackDeviceLabel, ui->loopbackDevice,
							     ui->loopbackFormatLabel, ui->loopbackFormat})
		row->setVisible(offered);
	if (offered) {
		ui->loopbackDeviceLabel->setText(QString::fromUtf8(vuk_property_description(devices)));
		ui->loopbackFormatLabel->setText(QString::fromUtf8(vuk_property_description(formats)));
		fill_vcam_list(ui->loopbackDevice, devices, loopback.device);
		fill_vcam_list(ui->loopbackFormat, formats, loopback.format);
	}
	vuk_property *missing = vuk_properties_get(props, "no_loopback");
	ui->loopbackMissing->setVisible(missing != nullptr);
	if (missing)
		ui->loopbackMissing->setText(QString::fromUtf8(vuk_property_description(missing)));
	// The property pointers above belong to props, so this comes after their last use; the widgets
	// hold their own copies of the texts.
	vuk_properties_destroy(props);
}

// Rebuilds the second list for the chosen type. The preselected name comes from config, which
// changes only in UpdateConfig, so a choice made here is forgotten when the type is switched away
// and back.
void VUKBasicVCamConfig::OutputTypeChanged()
{
	const VCamOutputKind type = SelectedType();
	QComboBox *selection = ui->outputSelection;
	selection->setEnabled(true);
	selection->clear();

	switch (type) {
	case VCamOutputKind::None:
	case VCamOutputKind::Program:
	case VCamOutputKind::Preview:
		selection->setDisabled(true);
		selection->addItem(LocaleString("Basic.VCam.OutputSelection.NoSelection"));
		break;
	case VCamOutputKind::Scene:
		add_vcam_choices(selection, vcam_scene_names(), config.scene);
		break;
	case VCamOutputKind::Source: {
		std::vector<std::string> names;
		vuk_enum_sources(collect_vcam_video_source, &names);
		// Sorted by bytes, so "Zoom" comes before "audio". Scenes keep the order of the main
		// window instead.
		std::sort(names.begin(), names.end());
		add_vcam_choices(selection, names, config.source);
		break;
	}
	}

	UpdateRestartWarning();
}

// While the camera is not running there is nothing to restart, so flag and label are left as they
// are.
void VUKBasicVCamConfig::UpdateRestartWarning()
{
	if (!vcamActive)
		return;
	// The device is opened at start: another one takes a restart, as a change to or from the program.
	const VCamOutputKind type = SelectedType();
	// Going from Program to Scene compares true with false and needs a restart; Scene to Source
	// compares false with false and needs none, unless the device or format differs.
	requireRestart = (activeType == VCamOutputKind::Program) != (type == VCamOutputKind::Program) ||
			 SelectedLoopback() != loopback;
	ui->warningLabel->setVisible(requireRestart);
}

// Copies the choices into config and reports them by exactly one of two signals. With type None it
// returns before either is sent.
void VUKBasicVCamConfig::UpdateConfig()
{
	const VCamOutputKind type = SelectedType();
	// Only the chosen type's name is replaced, so the scene name survives a change to a source and
	// the reverse.
	if (type == VCamOutputKind::Scene)
		config.scene = ui->outputSelection->currentText().toStdString();
	else if (type == VCamOutputKind::Source)
		config.source = ui->outputSelection->currentText().toStdString();
	if (type == VCamOutputKind::None)
		return;
	config.type = type;
	// Saved before the signals below, so that a receiver restarting the camera can already read
	// the new device settings.
	if (const VCamLoopbackSettings chosen = SelectedLoopback(); chosen != loopback)
		SaveVCamLoopbackSettings(App() ? App()->GetUserConfig() : nullptr, chosen);
	if (requireRestart)
		emit AcceptedAndRestart(config);
	else
		emit Accepted(config);
}
