// The main window's icon in the system notification area: its menu, clicks and balloon messages.
#include "main-window/vuk-basic.hpp"

#include "app/startup-options.hpp"
#include "common/locale-string.hpp"
#include "common/product-name.hpp"
#include "libvuk/util/config-file.h"
#include "main-window/outputs/basic-output-handler.hpp"
#include "main-window/studio/projector-monitor-names.hpp"

#include <QAction>
#include <QMenu>

namespace {

// One entry per screen, carrying the screen's number, then the entry that opens a window.
void fill_projector_menu(QMenu *menu, VUKBasic *window, void (VUKBasic::*onScreen)(), void (VUKBasic::*asWindow)())
{
	// Clearing first lets the menu be refilled again and again without duplicates. QMenu deletes
	// the cleared actions it owns, and their connections go with them.
	menu->clear();
	const QStringList screens = GetProjectorMonitorNames();
	// The index doubles as the screen number, so the order of the names matters: with two screens
	// the entries carry 0 and 1.
	for (int i = 0; i < screens.size(); i++) {
		QAction *action = menu->addAction(screens[i]);
		// The projector slots read the screen from the sender's "monitor" property.
		action->setProperty("monitor", i);
		QObject::connect(action, &QAction::triggered, window, onScreen);
	}
	menu->addSeparator();
	// This entry carries no "monitor" property, so its slot must not expect a screen number from
	// the sender.
	QObject::connect(menu->addAction(LocaleString("Projector.Window")), &QAction::triggered, window, asWindow);
}

} // namespace

// Brings the icon and the show/hide label in line with the user's settings. The call with
// firstStarted set builds the icon; later calls only show or hide it and refresh the label.
void VUKBasic::UpdateSystemTray(bool firstStarted)
{
	if (!QSystemTrayIcon::isSystemTrayAvailable())
		return;
	// Until a first call has built the icon there is nothing to update, for instance when no tray
	// was available at that time.
	if (!trayIcon && !firstStarted)
		return;

	config_t *user = App()->GetUserConfig();
	const bool whenStarted = config_get_bool(user, "BasicWindow", "SysTrayWhenStarted");
	const bool enabled = config_get_bool(user, "BasicWindow", "SysTrayEnabled");
	if (firstStarted)
		SystemTrayInit();

	if (enabled) {
		trayIcon->show();
		// Starting in the tray applies to the first call only. Clearing minimizeToTray uses the
		// request up, so later readers of the option do not act on it again.
		if (firstStarted && (whenStarted || startupOptions.minimizeToTray)) {
			EnablePreviewDisplay(false);
			startupOptions.minimizeToTray = false;
		}
	} else {
		trayIcon->hide();
	}

	// The label names what a click would do, read from the window's visibility at this moment; a
	// later change of visibility needs another call.
	if (sysTrayShowHide)
		sysTrayShowHide->setText(LocaleString(isVisible() ? "Basic.SystemTray.Hide" : "Basic.SystemTray.Show"));
}

void VUKBasic::SystemTrayInit()
{
	const QIcon icon = QIcon::fromTheme("vuk-tray", QIcon(":/res/images/vuk.png"));
	trayIcon = new QSystemTrayIcon(icon, this);
	trayIcon->setToolTip(ProductName);

	// Labels are chosen once, when the entry is made: a stream already running gives
	// "Basic.Main.StopStreaming" at once. Later changes of state have to set the text themselves.
	auto output_entry = [&](const char *start, const char *stop, bool active) {
		return new QAction(LocaleString(active ? stop : start), trayIcon);
	};
	// Without an output handler each output counts as stopped, and the handler is not asked
	// anything.
	const bool handler = outputHandler != nullptr;
	sysTrayShowHide = new QAction(LocaleString("Basic.SystemTray.Show"), trayIcon);
	sysTrayStream = output_entry("Basic.Main.StartStreaming", "Basic.Main.StopStreaming",
				     handler && outputHandler->StreamingActive());
	sysTrayRecord = output_entry("Basic.Main.StartRecording", "Basic.Main.StopRecording",
				     handler && outputHandler->RecordingActive());
	sysTrayReplayBuffer = output_entry("Basic.Main.StartReplayBuffer", "Basic.Main.StopReplayBuffer",
					   handler && outputHandler->ReplayBufferActive());
	sysTrayVirtualCam = output_entry("Basic.Main.StartVirtualCam", "Basic.Main.StopVirtualCam",
					 handler && outputHandler->VirtualCamActive());
	sysTrayExit = new QAction(LocaleString("Exit"), trayIcon);

	// The window owns these menus, because neither QMenu::addMenu nor setContextMenu takes
	// ownership of a menu passed to it.
	sysTrayMenu = std::make_unique<QMenu>();
	sysTrayPreviewProjector = std::make_unique<QMenu>(LocaleString("Projector.Open.Preview"));
	sysTrayProgramProjector = std::make_unique<QMenu>(LocaleString("Projector.Open.Program"));
	// Both projector menus must exist by now, since the fill returns without doing anything if
	// either is null.
	UpdateTrayProjectorMenus();

	sysTrayMenu->addAction(sysTrayShowHide);
	sysTrayMenu->addSeparator();
	sysTrayMenu->addMenu(sysTrayPreviewProjector.get());
	sysTrayMenu->addMenu(sysTrayProgramProjector.get());
	sysTrayMenu->addSeparator();
	sysTrayMenu->addAction(sysTrayStream);
	sysTrayMenu->addAction(sysTrayRecord);
	sysTrayMenu->addAction(sysTrayReplayBuffer);
	sysTrayMenu->addAction(sysTrayVirtualCam);
	sysTrayMenu->addSeparator();
	sysTrayMenu->addAction(sysTrayExit);
	trayIcon->setContextMenu(sysTrayMenu.get());
	// Shown regardless of the settings; UpdateSystemTray hides it again right after when the tray
	// is disabled.
	trayIcon->show();

	if (handler && !outputHandler->HasReplayBuffer())
		sysTrayReplayBuffer->setEnabled(false);
	sysTrayVirtualCam->setEnabled(vcamEnabled);
	// Outputs that began before the tray existed have already had their activation, so it is
	// repeated now that the entries are there.
	if (handler && outputHandler->Active())
		OnActivate();

	connect(trayIcon.data(), &QSystemTrayIcon::activated, this, &VUKBasic::IconActivated);
	connect(sysTrayShowHide.data(), &QAction::triggered, this, &VUKBasic::ToggleShowHide);
	connect(sysTrayStream.data(), &QAction::triggered, this, &VUKBasic::StreamActionTriggered);
	connect(sysTrayRecord.data(), &QAction::triggered, this, &VUKBasic::RecordActionTriggered);
	connect(sysTrayReplayBuffer.data(), &QAction::triggered, this, &VUKBasic::ReplayBufferActionTriggered);
	connect(sysTrayVirtualCam.data(), &QAction::triggered, this, &VUKBasic::VirtualCamActionTriggered);
	connect(sysTrayExit.data(), &QAction::triggered, this, &VUKBasic::close);
}

void VUKBasic::UpdateTrayProjectorMenus()
{
	if (!sysTrayPreviewProjector || !sysTrayProgramProjector)
		return;
	fill_projector_menu(sysTrayPreviewProjector.get(), this, &VUKBasic::OpenPreviewProjector,
			    &VUKBasic::OpenPreviewWindow);
	fill_projector_menu(sysTrayProgramProjector.get(), this, &VUKBasic::OpenStudioProgramProjector,
			    &VUKBasic::OpenStudioProgramWindow);
}

void VUKBasic::IconActivated(QSystemTrayIcon::ActivationReason reason)
{
	// Refilled on each activation, whatever its reason, so that the menus list the screens present
	// now.
	UpdateTrayProjectorMenus();
	// Only a plain click goes on to toggle the window; a context menu request or a double click
	// stops here.
	if (reason != QSystemTrayIcon::Trigger)
		return;

	// Visibility is read before the toggle: a hidden window is about to appear, so its display
	// goes on if the preview is enabled, while a visible one is about to hide, so it goes off.
	// Swapping the two calls would invert this.
	EnablePreviewDisplay(previewEnabled && !isVisible());
	ToggleShowHide();
}

void VUKBasic::SysTrayNotify(const QString &text, QSystemTrayIcon::MessageIcon icon)
{
	// Messages are dropped, not queued, while the icon is missing or hidden. The 10000 is a time
	// in milliseconds, which the platform may treat as a hint.
	if (trayIcon && trayIcon->isVisible() && QSystemTrayIcon::supportsMessages())
		trayIcon->showMessage(ProductName, text, icon, 10000);
}
