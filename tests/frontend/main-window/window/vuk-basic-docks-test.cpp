// The dock layout: reset, locks, the Docks menu and the docks attached and detached at run time.
#include "dialogs/vuk-dock.hpp"
#include "libvuk/log-capture.hpp"
#include "frontend/main-window/main-window-fixture.hpp"
#include "main-window/vuk-basic.hpp"

#include "ui_VUKBasic.h"

#include <QDockWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Fixture with a complete main window for each test, built over MainWindowTest. Reset and Lock go
// through the window's slots by name, while docks are attached and detached by direct calls.
// Questions the window asks end up in the inherited dialogs object, which also supplies the
// answers.
class Docks : public MainWindowTest {
      protected:
	void SetUp() override
	{
		MainWindowTest::SetUp();
		window = std::make_unique<VUKBasic>();
		// Borrowed from the window, so it must not be used once TearDown has destroyed it.
		ui = window->Form();
	}
	void TearDown() override
	{
		window.reset();
		MainWindowTest::TearDown();
	}

	// The dock is a child of the window, which therefore deletes it. It has no place in the layout
	// yet; AttachDock gives it one and goes by the object name.
	QDockWidget *NewDock(const char *name)
	{
		auto *dock = new QDockWidget(window.get());
		dock->setObjectName(name);
		return dock;
	}

	void Reset(bool force)
	{
		// A fatal check inside a helper leaves only the helper, so the test goes on after a failed
		// call.
		ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "on_resetDocks_triggered", Q_ARG(bool, force)));
	}
	void Lock(bool lock)
	{
		ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "on_lockDocks_toggled", Q_ARG(bool, lock)));
	}

	QStringList DocksMenu() const
	{
		QStringList entries;
		for (QAction *action : ui->menuDocks->actions())
			entries.append(action->isSeparator() ? "-" : action->text());
		// Skips the lock, full-height and reset commands and the separator under them, so the list
		// starts at the first dock.
		return entries.mid(4);
	}

	std::unique_ptr<VUKBasic> window;
	Ui::VUKBasic *ui = nullptr;
};

} // namespace

TEST_F(Docks, ResetPlacesTheDocksForTheWindowSize)
{
	// Large enough that the bottom docks' own minimum sizes leave the share alone.
	window->resize(1600, 1000);
	window->show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
	Reset(true);
	// The layout settles through posted events, so sizes read before this could still be the old
	// ones.
	QCoreApplication::processEvents();
	EXPECT_TRUE(dialogs->boxes.empty());
	for (QDockWidget *dock :
	     {static_cast<QDockWidget *>(ui->scenesDock), static_cast<QDockWidget *>(ui->sourcesDock),
	      static_cast<QDockWidget *>(ui->mixerDock), static_cast<QDockWidget *>(ui->transitionsDock),
	      static_cast<QDockWidget *>(window->controlsDock.data())})
		EXPECT_TRUE(dock->isVisible()) << dock->objectName().toStdString();
	EXPECT_TRUE(window->statsDock->isHidden());
	EXPECT_TRUE(window->statsDock->isFloating());
	// Three tenths of 1600 would be 480, so at this window width the cap of 280 decides.
	EXPECT_EQ(ui->scenesDock->width(), 280);
	EXPECT_EQ(ui->sourcesDock->width(), 280);
	EXPECT_EQ(ui->mixerDock->height(), 225);
	// The bottom row shares what the full-height side docks leave, in the 45 : 14 : 16 order.
	EXPECT_GT(ui->mixerDock->width(), window->controlsDock->width());
	// Of every 75 parts the mixer takes 45, the controls 16 and the transitions 14. Only the order
	// is compared, since exact widths also depend on separators and style.
	EXPECT_GT(window->controlsDock->width(), ui->transitionsDock->width());
	EXPECT_TRUE(ui->sideDocks->isChecked());
}

TEST_F(Docks, ResetAsksOnlyWithAddedDocksAndNoKeepsEverything)
{
	// With nothing but the built-in docks there is nothing to ask about, even without force.
	Reset(false);
	EXPECT_TRUE(dialogs->boxes.empty());

	QDockWidget *added = NewDock("pluginDock");
	window->AttachDock(added, false);
	added->show();
	// The saved state covers the whole layout, so comparing the bytes shows that No moved nothing.
	const QByteArray before = window->saveState();
	// The answer must be queued before the call, because the box is answered while the slot runs.
	dialogs->answers.push_back(QMessageBox::No);
	Reset(false);
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, "Are you sure you want to reset the interface?");
	// No button is preset, so neither answer is suggested.
	EXPECT_EQ(dialogs->boxes[0].defaultButton, QMessageBox::NoButton);
	EXPECT_EQ(window->saveState(), before);
	EXPECT_FALSE(added->isHidden());

	dialogs->answers.push_back(QMessageBox::Yes);
	Reset(false);
	EXPECT_EQ(dialogs->boxes.size(), 2u);
	EXPECT_TRUE(added->isHidden());
	// Yes does not delete an added dock: it is hidden and floats, ready to be shown again.
	EXPECT_TRUE(added->isFloating());

	// The added dock is still attached, so the unchanged count comes from force alone.
	Reset(true);
	EXPECT_EQ(dialogs->boxes.size(), 2u);
}

TEST_F(Docks, LockingClearsEveryFeatureAndUnlockingRestoresTheSets)
{
	QDockWidget *added = NewDock("pluginDock");
	window->AttachDock(added, false);
	Lock(true);
	for (QDockWidget *dock : window->findChildren<QDockWidget *>())
		EXPECT_EQ(dock->features(), QDockWidget::NoDockWidgetFeatures) << dock->objectName().toStdString();
	// Qt disables a dock's toggle action when the dock cannot be closed. The window has to enable
	// it again, or a locked dock could not be brought back from the menu.
	EXPECT_TRUE(ui->scenesDock->toggleViewAction()->isEnabled());
	ui->scenesDock->toggleViewAction()->trigger();
	// The window is not shown in this test, so visibility is asked relative to it.
	EXPECT_TRUE(ui->scenesDock->isVisibleTo(window.get()));

	Lock(false);
	// Unlocking does not give every dock the same set: the scenes, transitions and controls docks
	// stay without a close button, while the stats dock and added ones get it.
	const auto fixed = QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;
	const auto all = fixed | QDockWidget::DockWidgetClosable;
	EXPECT_EQ(ui->scenesDock->features(), fixed);
	EXPECT_EQ(ui->transitionsDock->features(), fixed);
	EXPECT_EQ(window->controlsDock->features(), fixed);
	EXPECT_EQ(window->statsDock->features(), all);
	EXPECT_EQ(added->features(), all);

	// Set through the action this time, because calling the slot directly does not change the
	// checked state. A dock attached while it is checked starts locked.
	ui->lockDocks->setChecked(true);
	QDockWidget *late = NewDock("lateDock");
	window->AttachDock(late, false);
	EXPECT_EQ(late->features(), QDockWidget::NoDockWidgetFeatures);
}

TEST_F(Docks, PluginDocksStayAboveTheBrowserDocks)
{
	QDockWidget *first = NewDock("first");
	first->setWindowTitle("First");
	window->AttachDock(first, false);
	QDockWidget *browser = NewDock("browser_extraBrowser");
	browser->setWindowTitle("Browser");
	window->AttachDock(browser, true);
	QDockWidget *second = NewDock("second");
	second->setWindowTitle("Second");
	window->AttachDock(second, false);
	// A dock without an object name gets neither a menu entry nor a place in the name list, as the
	// comparisons below show.
	QDockWidget *unnamed = NewDock("");
	window->AttachDock(unnamed, false);

	// Second was attached after Browser and still stands above the separator.
	EXPECT_EQ(DocksMenu(), (QStringList{"Scenes", "Sources", "Audio Mixer", "Scene Transitions", "Controls",
					    "Stats", "First", "Second", "-", "Browser"}));
	EXPECT_EQ(window->pluginDockNames, (QStringList{"first", "second"}));
	EXPECT_EQ(window->dockWidgetArea(first), Qt::RightDockWidgetArea);
	EXPECT_TRUE(window->IsDockNameTaken("first"));
	EXPECT_TRUE(window->IsDockNameTaken("statsDock"));
	// Browser docks are not among the names checked here, and the last check shows that case
	// counts.
	EXPECT_FALSE(window->IsDockNameTaken("browser_extraBrowser"));
	EXPECT_FALSE(window->IsDockNameTaken("First"));
}

TEST_F(Docks, DetachDropsPluginDocksAndReleasesCustomOnes)
{
	// The guarded pointer turns null when the dock is deleted, which the test checks below.
	QPointer<QDockWidget> plugin = NewDock("plugin");
	window->AttachDock(plugin, false);
	// This dock lives on the stack, so the window must let go of it without deleting it.
	QDockWidget custom("Custom");
	custom.setObjectName("custom");
	window->addDockWidget(Qt::LeftDockWidgetArea, &custom);
	window->RegisterCustomDock(&custom);

	// Neither name matches, the first only because of its capital letter, so both lists keep their
	// entry.
	window->DetachDock("Plugin");
	window->DetachDock("unknown");
	EXPECT_EQ(window->pluginDockNames.size(), 1);
	EXPECT_EQ(window->customDockNames.size(), 1);

	window->DetachDock("plugin");
	EXPECT_TRUE(window->pluginDockNames.isEmpty());
	// A deferred deletion is not carried out by plain event processing at this loop level, so its
	// event is sent explicitly.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	EXPECT_TRUE(plugin.isNull());

	window->DetachDock("custom");
	EXPECT_TRUE(window->customDockNames.isEmpty());
	EXPECT_EQ(window->dockWidgetArea(&custom), Qt::NoDockWidgetArea);
}

TEST_F(Docks, ACustomDockKeepsItsName)
{
	QDockWidget custom("Custom");
	custom.setObjectName("custom_dock");
	window->RegisterCustomDock(&custom);
	log_capture logs;
	// The repair runs from the name change itself, so the old name is back before the next line
	// reads it.
	custom.setObjectName("renamed");
	EXPECT_EQ(custom.objectName(), "custom_dock");
	EXPECT_EQ(logs.texts(LOG_WARNING),
		  std::vector<std::string>{"The custom dock 'custom_dock' got its object name restored"});

	QDockWidget stranger("Stranger");
	// Runs the repair slot from the signal of a dock that was never registered. Such a dock must
	// keep its new name.
	QObject::connect(&stranger, &QObject::objectNameChanged, window.get(), [this] {
		QMetaObject::invokeMethod(window.get(), "RepairCustomExtraDockName", Qt::DirectConnection);
	});
	stranger.setObjectName("whatever");
	EXPECT_EQ(stranger.objectName(), "whatever");
}

TEST_F(Docks, SideDocksSetTheCornersAndTheSetting)
{
	ui->sideDocks->setChecked(false);
	// Qt gives each corner to one area. With the option off, the top and bottom areas own the
	// corners and span the full width; with it on, the side areas do and span the full height.
	EXPECT_EQ(window->corner(Qt::TopLeftCorner), Qt::TopDockWidgetArea);
	EXPECT_EQ(window->corner(Qt::BottomRightCorner), Qt::BottomDockWidgetArea);
	EXPECT_FALSE(config_get_bool(app->GetUserConfig(), "BasicWindow", "SideDocks"));
	ui->sideDocks->setChecked(true);
	EXPECT_EQ(window->corner(Qt::BottomLeftCorner), Qt::LeftDockWidgetArea);
	EXPECT_EQ(window->corner(Qt::TopRightCorner), Qt::RightDockWidgetArea);
	EXPECT_TRUE(config_get_bool(app->GetUserConfig(), "BasicWindow", "SideDocks"));
}
