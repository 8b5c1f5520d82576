// Filling the type and selection lists and deciding on a restart.
#include "dialogs/vuk-basic-vcam-config.hpp"

#include "app/shortcut-filter.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-event-filter.hpp"
#include "libvuk/util/bmem.h"
#include "libvuk/vuk.h"
#include "vuk-frontend-api.h"

#include "ui_VUKBasicVCamConfig.h"

#include <algorithm>
#include <vector>

namespace {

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
	for (char **name = list; name && *name; name++)
		names.emplace_back(*name);
	bfree(list);
	return names;
}

void add_vcam_choices(QComboBox *selection, const std::vector<std::string> &names, const std::string &current)
{
	for (const std::string &name : names) {
		selection->addItem(QString::fromStdString(name));
		if (name == current)
			selection->setCurrentIndex(selection->count() - 1);
	}
}

} // namespace

VUKBasicVCamConfig::VUKBasicVCamConfig(const VCamConfig &config, bool VCamActive, QWidget *parent)
    : QDialog(parent), config(config), vcamActive(VCamActive), activeType(config.type),
      ui(std::make_unique<Ui::VUKBasicVCamConfig>())
{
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
	ui->outputType->setCurrentIndex(ui->outputType->findData(static_cast<int>(config.type)));

	OutputTypeChanged();
	connect(ui->outputType, &QComboBox::currentIndexChanged, this, &VUKBasicVCamConfig::OutputTypeChanged);
	connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &VUKBasicVCamConfig::UpdateConfig);
}

VUKBasicVCamConfig::~VUKBasicVCamConfig() = default;

VCamOutputKind VUKBasicVCamConfig::SelectedType() const
{
	return static_cast<VCamOutputKind>(ui->outputType->currentData().toInt());
}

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
		std::sort(names.begin(), names.end());
		add_vcam_choices(selection, names, config.source);
		break;
	}
	}

	if (vcamActive) {
		requireRestart = (activeType == VCamOutputKind::Program) != (type == VCamOutputKind::Program);
		ui->warningLabel->setVisible(requireRestart);
	}
}

void VUKBasicVCamConfig::UpdateConfig()
{
	const VCamOutputKind type = SelectedType();
	if (type == VCamOutputKind::Scene)
		config.scene = ui->outputSelection->currentText().toStdString();
	else if (type == VCamOutputKind::Source)
		config.source = ui->outputSelection->currentText().toStdString();
	if (type == VCamOutputKind::None)
		return;
	config.type = type;
	if (requireRestart)
		emit AcceptedAndRestart(config);
	else
		emit Accepted(config);
}
