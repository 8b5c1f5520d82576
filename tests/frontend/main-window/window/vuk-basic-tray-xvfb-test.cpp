// The tray icon on an X server with a notification area: its menu, its shown and hidden states,
// clicks, minimising to the tray and balloon messages. The cases run where the platform is xcb
// (the entry under Xvfb) and are skipped elsewhere.
#include "frontend/main-window/main-window-fixture.hpp"
#include "main-window/vuk-basic.hpp"
#include "support/frontend/tray-host.hpp"

#include "app/startup-options.hpp"
#include "libvuk/util/config-file.h"
#include "vuk-frontend-api.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// Qt's look for a session-bus tray on X keeps a block of the bus library until exit, and Mesa's
// software driver keeps caches of each rendered frame: neither is ours to free.
extern "C" const char *__lsan_default_suppressions()
{
	return "leak:libdbus-1.so\nleak:swrast_dri.so\n";
}

namespace {

// On X, Qt's shared GL context loads Mesa's driver through GLX and unloads it with the
// application; kept mapped, the leak check can name what the driver keeps and leave it out.
const bool trayTestGraphicsDriverPinned = [] {
	for (const char *path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib64/dri/swrast_dri.so",
				 "/usr/lib/dri/swrast_dri.so"})
		if (dlopen(path, RTLD_NOW | RTLD_NODELETE))
			return true;
	return false;
}();

class MainWindowTrayXvfb : public MainWindowTest {
      protected:
	void SetUp() override
	{
		const char *platform = getenv("QT_QPA_PLATFORM");
		if (!platform || std::string(platform) != "xcb")
			GTEST_SKIP() << "runs on the X server of its own entry";
		host = std::make_unique<TrayHost>();
		ASSERT_TRUE(host->Running()) << host->Error();
		MainWindowTest::SetUp();
		ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
		window = std::make_unique<VUKBasic>();
		config_set_bool(App()->GetUserConfig(), "BasicWindow", "SysTrayEnabled", true);
	}
	void TearDown() override
	{
		if (!host)
			return;
		window.reset();
		MainWindowTest::TearDown();
		host.reset();
	}

	void Activate(QSystemTrayIcon::ActivationReason reason)
	{
		QMetaObject::invokeMethod(window.get(), "IconActivated", Qt::DirectConnection,
					  Q_ARG(QSystemTrayIcon::ActivationReason, reason));
		RunTimers();
	}
	void RunTimers()
	{
		for (int i = 0; i < 3; i++)
			QCoreApplication::processEvents();
	}

	std::unique_ptr<TrayHost> host;
	std::unique_ptr<VUKBasic> window;
};

// The entries' texts, "-" for a separator, submenus by their title.
std::vector<std::string> menu_texts(QMenu *menu)
{
	std::vector<std::string> texts;
	for (QAction *action : menu->actions())
		texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
	return texts;
}

} // namespace

TEST_F(MainWindowTrayXvfb, TheMenuListsWindowProjectorsOutputsAndExit)
{
	window->show();
	window->UpdateSystemTray(true);
	ASSERT_TRUE(window->trayIcon);
	EXPECT_TRUE(window->trayIcon->isVisible());
	EXPECT_EQ(vuk_frontend_get_system_tray(), window->trayIcon.data()) << "what plug-ins are given";
	EXPECT_EQ(window->trayIcon->toolTip(), "VUK Studio");
	EXPECT_EQ(window->trayIcon->parent(), window.get());
	ASSERT_EQ(window->trayIcon->contextMenu(), window->sysTrayMenu.get());
	EXPECT_EQ(menu_texts(window->sysTrayMenu.get()),
		  (std::vector<std::string>{"Hide", "-", "Preview Projector", "Program Projector", "-",
					    "Start Streaming", "Start Recording", "Start Replay Buffer",
					    "Start Virtual Camera", "-", "Exit"}));

	std::vector<std::string> projectorEntries;
	const QList<QScreen *> screens = QGuiApplication::screens();
	// Named as the multiview menu names them ("screen: 1920x1080 @ 0,0" under one X server).
	for (QScreen *screen : screens) {
		const QRect area = screen->geometry();
		projectorEntries.push_back(screen->name().toStdString() + ": " + std::to_string(area.width()) + "x" +
					   std::to_string(area.height()) + " @ " + std::to_string(area.x()) + "," +
					   std::to_string(area.y()));
	}
	projectorEntries.push_back("-");
	projectorEntries.push_back("Windowed Projector");
	EXPECT_EQ(menu_texts(window->sysTrayPreviewProjector.get()), projectorEntries);
	EXPECT_EQ(menu_texts(window->sysTrayProgramProjector.get()), projectorEntries);
	// Each screen's entry opens its projector on that screen.
	const QList<QAction *> screenEntries = window->sysTrayPreviewProjector->actions();
	for (int i = 0; i < screens.size(); i++)
		EXPECT_EQ(screenEntries[i]->property("monitor").toInt(), i) << i;
	EXPECT_FALSE(window->sysTrayVirtualCam->isEnabled()) << "no virtual camera output";
}

TEST_F(MainWindowTrayXvfb, EntriesFollowTheOutputHandler)
{
	window->outputHandler = std::make_unique<FakeOutputHandler>(&*window);
	window->vcamEnabled = true;
	window->UpdateSystemTray(true);
	EXPECT_FALSE(window->sysTrayReplayBuffer->isEnabled()) << "the handler has no replay buffer";
	EXPECT_TRUE(window->sysTrayVirtualCam->isEnabled());
	EXPECT_EQ(window->sysTrayShowHide->text(), "Show") << "the window is hidden";
}

TEST_F(MainWindowTrayXvfb, AnIconSwitchedOffIsMadeHiddenAndShownLater)
{
	config_set_bool(App()->GetUserConfig(), "BasicWindow", "SysTrayEnabled", false);
	window->UpdateSystemTray(true);
	QPointer<QSystemTrayIcon> icon = window->trayIcon;
	ASSERT_TRUE(icon);
	EXPECT_FALSE(icon->isVisible());

	window->SysTrayNotify("hidden", QSystemTrayIcon::Information);
	RunTimers();
	for (QWidget *widget : QApplication::topLevelWidgets())
		EXPECT_FALSE(widget->isVisible() && widget->inherits("QBalloonTip")) << "no balloon while hidden";

	config_set_bool(App()->GetUserConfig(), "BasicWindow", "SysTrayEnabled", true);
	window->UpdateSystemTray(false);
	EXPECT_EQ(window->trayIcon, icon) << "not rebuilt";
	EXPECT_TRUE(icon->isVisible());
}

TEST_F(MainWindowTrayXvfb, TheMinimiseToTrayOptionIsConsumedOnce)
{
	startupOptions.minimizeToTray = true;
	window->UpdateSystemTray(true);
	EXPECT_FALSE(startupOptions.minimizeToTray);
}

TEST_F(MainWindowTrayXvfb, OnlyASingleClickTogglesTheWindow)
{
	window->show();
	window->previewEnabled = false;
	window->UpdateSystemTray(true);
	for (const auto reason :
	     {QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Context}) {
		Activate(reason);
		EXPECT_TRUE(window->isVisible()) << "reason " << int(reason);
	}
	Activate(QSystemTrayIcon::Trigger);
	EXPECT_FALSE(window->isVisible());
	EXPECT_EQ(window->sysTrayShowHide->text(), "Show");
	Activate(QSystemTrayIcon::Trigger);
	EXPECT_TRUE(window->isVisible());
	EXPECT_EQ(window->sysTrayShowHide->text(), "Hide");

	QDialog modal(window.get());
	modal.setWindowModality(Qt::WindowModal);
	Activate(QSystemTrayIcon::Trigger);
	EXPECT_TRUE(window->isVisible()) << "a modal dialog keeps the window";
}

TEST_F(MainWindowTrayXvfb, MinimisingHidesToTheTrayWhenAsked)
{
	config_set_bool(App()->GetUserConfig(), "BasicWindow", "SysTrayMinimizeToTray", true);
	window->previewEnabled = false;
	window->show();
	window->UpdateSystemTray(true);
	window->setWindowState(Qt::WindowMinimized);
	RunTimers();
	EXPECT_FALSE(window->isVisible());

	Activate(QSystemTrayIcon::Trigger);
	EXPECT_TRUE(window->isVisible());
	EXPECT_FALSE(window->windowState() & Qt::WindowMinimized) << "shown un-minimised";
}

TEST_F(MainWindowTrayXvfb, ABalloonShowsOnAVisibleIcon)
{
	window->UpdateSystemTray(true);
	ASSERT_TRUE(QSystemTrayIcon::supportsMessages());
	window->SysTrayNotify("Recording saved", QSystemTrayIcon::Information);
	RunTimers();
	bool shown = false;
	for (QWidget *widget : QApplication::topLevelWidgets())
		shown = shown || (widget->isVisible() && widget->inherits("QBalloonTip"));
	EXPECT_TRUE(shown);
}
