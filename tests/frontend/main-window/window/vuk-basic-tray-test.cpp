// Without a notification area (Qt's offscreen platform has none) the window makes no tray icon and
// every tray operation finds none.
#include "frontend/main-window/main-window-fixture.hpp"
#include "main-window/vuk-basic.hpp"

#include "app/startup-options.hpp"
#include "libvuk/util/config-file.h"
#include "vuk-frontend-api.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

namespace {

// Calls the tray operations of a made window where no notification area exists, with the tray
// setting on, and expects no objects, no change to the window and a minimise option that is still
// set.
class MainWindowTray : public MainWindowMadeTest {};

} // namespace

TEST_F(MainWindowTray, WithoutANotificationAreaThereIsNoIcon)
{
	ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
	config_set_bool(App()->GetUserConfig(), "BasicWindow", "SysTrayEnabled", true);
	startupOptions.minimizeToTray = true;
	window->UpdateSystemTray(true);
	// Both argument values are tried, as neither may create an icon.
	window->UpdateSystemTray(false);
	EXPECT_FALSE(window->trayIcon);
	EXPECT_FALSE(window->sysTrayShowHide);
	EXPECT_FALSE(window->sysTrayMenu);
	EXPECT_TRUE(startupOptions.minimizeToTray) << "the option is left for a tray";
	EXPECT_EQ(vuk_frontend_get_system_tray(), nullptr) << "plug-ins find no tray either";

	window->SysTrayNotify("nobody sees this", QSystemTrayIcon::Information);
	window->show();
	// The slot is called by name and runs directly, so its effect is complete before the
	// visibility check.
	QMetaObject::invokeMethod(window.get(), "IconActivated", Qt::DirectConnection,
				  Q_ARG(QSystemTrayIcon::ActivationReason, QSystemTrayIcon::DoubleClick));
	EXPECT_TRUE(window->isVisible());
}
