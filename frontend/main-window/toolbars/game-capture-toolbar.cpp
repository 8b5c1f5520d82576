// Game capture's mode and window lists, from the source's own list properties.
#include "main-window/toolbars/game-capture-toolbar.hpp"

#include "main-window/toolbars/capture-modules.hpp"
#include "main-window/toolbars/property-combo.hpp"

#include "libvuk/vuk-modules.h"

#include "ui_GameCaptureToolbar.h"

#include <QSignalBlocker>

// Fills two lists from the source's properties and writes each choice back as an edit. The
// constructor loads the mode before the windows, then ShowWindowChoice reads the selected mode to
// decide whether the window list is visible. Later mode changes go through the same check, and
// window changes only edit the setting.
GameCaptureToolbar::GameCaptureToolbar(QWidget *parent, VUKSource source_)
    : SourceToolbar(parent, source_), ui(std::make_unique<Ui::GameCaptureToolbar>())
{
	ui->setupUi(this);
	vuk_module *module = vuk_get_module(ScreenCaptureModule);
	// Without the module the labels keep the form's text and both lists stay unfilled.
	if (!module)
		return;
	ui->modeLabel->setText(QString::fromUtf8(vuk_module_get_locale_text(module, "Mode")));
	ui->windowLabel->setText(QString::fromUtf8(vuk_module_get_locale_text(module, "WindowCapture.Window")));

	VUKDataAutoRelease settings = vuk_source_get_settings(source_);
	{
		// Adding the first item to an empty combo box selects it and emits currentIndexChanged;
		// unblocked, merely opening the toolbar would edit the source.
		QSignalBlocker blocker(ui->mode);
		ui->mode->setCurrentIndex(AddPropertyListItems(ui->mode,
							       vuk_properties_get(properties.get(), "capture_mode"),
							       vuk_data_get_string(settings, "capture_mode")));
	}
	{
		QSignalBlocker blocker(ui->window);
		vuk_property *windows = vuk_properties_get(properties.get(), "window");
		const int index = AddPropertyListItems(ui->window, windows, vuk_data_get_string(settings, "window"));
		ui->window->setCurrentIndex(index);
		// An index of -1 means no entry is selected, and cast to size_t it would become a huge
		// index, so it is tested first.
		if (index != -1 && vuk_property_list_item_disabled(windows, size_t(index)))
			DisableComboEntry(ui->window, index);
	}
	ShowWindowChoice();
}

GameCaptureToolbar::~GameCaptureToolbar() = default;

void GameCaptureToolbar::ShowWindowChoice()
{
	// Compares the entry's stored value, not its text, which may be translated.
	const bool windowMode = ui->mode->currentData().toString() == QStringLiteral("window");
	ui->windowLabel->setVisible(windowMode);
	ui->window->setVisible(windowMode);
}

void GameCaptureToolbar::on_mode_currentIndexChanged(int idx)
{
	if (idx == -1 || !GetSource())
		return;
	ApplyComboChoice(ui->mode, idx, "capture_mode");
	ShowWindowChoice();
}

void GameCaptureToolbar::on_window_currentIndexChanged(int idx)
{
	ApplyComboChoice(ui->window, idx, "window");
}
