// Projectors of the main window on two screens: opening them, their menu, full screen and window,
// the list saved with the collection, closing them.
#include "libvuk/vuk.h"
#include "frontend/main-window/main-window-fixture.hpp"
#include "common/core-refs.hpp"
#include "main-window/scenes/source-tree-model.hpp"
#include "main-window/scenes/source-tree.hpp"
#include "main-window/vuk-basic.hpp"
#include "main-window/studio/projector-monitor-names.hpp"
#include "main-window/studio/vuk-projector.hpp"
#include "support/frontend/app-test-access.hpp"
#include "support/frontend/core-sources.hpp"

#include "ui_VUKBasic.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// Qt's offscreen platform reads its screens from this file: a 1920 × 1080 screen and a 1280 × 720
// one to its right.
constexpr const char *two_screens = R"({"screens": [
	{"name": "Left", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
	{"name": "Right", "x": 1920, "y": 0, "width": 1280, "height": 720, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
]})";

// Runs the main window on two made-up screens and opens projectors the ways a user or a saved
// collection does: by slot, by menu entry, by direct call or from saved records. The tests then
// look at window->projectors, which keeps the order of opening, and at the projectors' own state.
// A closed projector is deleted by a posted event, so OpenCount() delivers those events before it
// counts, and tests call it before they rely on a projector being gone. Setup has to write the
// screen file before the application starts, and teardown closes the projectors while their scene
// still exists.
class Projectors : public MainWindowTest {
      protected:
	void SetUp() override
	{
		// The process id keeps test processes that run side by side from sharing a file.
		screenFile =
			fs::temp_directory_path() / ("vuk-projector-screens-" + std::to_string(getpid()) + ".json");
		// The temporary stream is closed at the end of the statement, so the file is complete
		// before Qt reads it.
		std::ofstream(screenFile) << two_screens;
		// Qt chooses its platform when the application object is made; set after the base setup,
		// this would come too late.
		setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screenFile.string()).c_str(), 1);
		MainWindowTest::SetUp();
		core = std::make_unique<CoreSources>();
		window = std::make_unique<VUKBasic>();
		VUKAppTestAccess::SetMainWindow(*app, window.get());
		scene = vuk_scene_create("Stage");
		window->currentScene = scene;
		camera = vuk_scene_add(scene, core->AddVideo("camera"));
		// The scene was put into the window directly and no signal feeds the list here, so the
		// model is told to read the scene again.
		window->Form()->sources->GetModel()->SceneChanged();
	}
	void TearDown() override
	{
		// Projectors go first, while the window, the scene and the sources they show are still
		// there.
		window->ClearProjectors();
		window->Form()->sources->GetModel()->Clear();
		window->currentScene = nullptr;
		vuk_scene_release(scene);
		VUKAppTestAccess::SetMainWindow(*app, nullptr);
		window.reset();
		// No event loop runs at this point, so objects waiting for deleteLater() are destroyed
		// here, before the core is.
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		core.reset();
		MainWindowTest::TearDown();
		// Gives later tests in the same process the plain offscreen platform, as the screen file
		// is about to be removed.
		setenv("QT_QPA_PLATFORM", "offscreen", 1);
		std::error_code error;
		// With an error code the call doesn't throw, so a file that can't be removed doesn't fail
		// the test.
		fs::remove(screenFile, error);
	}

	void SelectCamera()
	{
		SourceTree *sources = window->Form()->sources;
		// The current row is what OpenSourceWindow goes by; without one it opens nothing.
		sources->setCurrentIndex(sources->GetModel()->index(sources->GetModel()->RowOf(camera)));
	}

	// The slot is found by name at run time, so a misspelt or renamed one compiles and fails only
	// here, with its name in the message.
	void Invoke(const char *slot) { ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), slot)) << slot; }

	// Runs a monitor menu's slot as its entry for that monitor would.
	void OpenFromMenu(const char *slot, int monitor)
	{
		QAction entry;
		// triggered() carries no monitor number, so it travels as a property of the action that
		// sends the signal. The connection is direct, so the slot has finished when trigger()
		// returns and the local action may go.
		entry.setProperty("monitor", monitor);
		QObject::connect(&entry, SIGNAL(triggered()), window.get(), slot);
		entry.trigger();
	}

	size_t OpenCount()
	{
		// Without this, a projector that was closed but not yet destroyed could still be counted.
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		size_t count = 0;
		// A QPointer turns null when its projector is destroyed, so an entry left behind in the
		// list adds nothing.
		for (const QPointer<VUKProjector> &projector : window->projectors)
			count += projector ? 1 : 0;
		return count;
	}

	// Runs a projector slot as an entry of its menu for that monitor would.
	static void TriggerProjectorSlot(VUKProjector *projector, const char *slot, int monitor = 0)
	{
		QAction entry;
		entry.setProperty("monitor", monitor);
		QObject::connect(&entry, SIGNAL(triggered()), projector, slot);
		entry.trigger();
	}

	// The texts of the projector's context menu as a right click opens it; the menu is closed.
	static QStringList ContextMenuTexts(VUKProjector *projector, QStringList *fullScreenEntries = nullptr)
	{
		QStringList texts;
		// The menu runs an event loop of its own inside the click, so the reading is queued
		// beforehand and happens once the menu is up. The references to local variables hold
		// because the click hasn't returned by then.
		QTimer::singleShot(0, [&] {
			QWidget *popup = QApplication::activePopupWidget();
			auto *menu = qobject_cast<QMenu *>(popup);
			// If no menu opened, the texts stay empty and the caller's comparison fails.
			if (!menu)
				return;
			for (QAction *action : menu->actions()) {
				texts << action->text();
				// An entry with a submenu is the monitor choice; its entries are gathered apart,
				// and only when the caller asks for them.
				if (action->menu() && fullScreenEntries)
					for (QAction *entry : action->menu()->actions())
						*fullScreenEntries << entry->text();
			}
			// Ends the menu's loop; the click below would otherwise not return.
			menu->close();
		});
		QTest::mouseClick(projector, Qt::RightButton, {}, QPoint(10, 10));
		return texts;
	}

	fs::path screenFile;
	std::unique_ptr<CoreSources> core;
	std::unique_ptr<VUKBasic> window;
	vuk_scene *scene = nullptr;
	vuk_sceneitem *camera = nullptr;
};

} // namespace

TEST_F(Projectors, EachKindOpensWithItsTitle)
{
	SelectCamera();
	Invoke("OpenSourceWindow");
	Invoke("OpenSceneWindow");
	OpenFromMenu(SLOT(OpenPreviewProjector()), 0);

	// The count has to hold before the list is indexed, hence the fatal check.
	ASSERT_EQ(OpenCount(), 3u);
	const VUKProjector *source = window->projectors[0];
	EXPECT_EQ(source->GetProjectorType(), ProjectorType::Source);
	EXPECT_EQ(source->windowTitle(), "Projector - Source - camera");
	// A monitor of -1 stands for a projector in a window; full screen ones give the index of their
	// screen.
	EXPECT_EQ(source->GetMonitor(), -1);
	EXPECT_EQ(source->size(), QSize(480, 270));
	EXPECT_EQ(window->projectors[1]->windowTitle(), "Projector - Scene - Stage");
	const VUKProjector *preview = window->projectors[2];
	EXPECT_EQ(preview->windowTitle(), "Projector - Preview");
	EXPECT_EQ(preview->GetMonitor(), 0);
	EXPECT_TRUE(preview->isFullScreen());
}

TEST_F(Projectors, NoSelectedItemOrAMonitorBeyondTheScreensOpensNothing)
{
	// Setup adds the camera but selects no row, so there is no source to open.
	Invoke("OpenSourceWindow");
	const int screens = int(QGuiApplication::screens().size());
	// Screens are counted from 0, so their number is the first index that is out of range.
	EXPECT_EQ(window->OpenProjector(nullptr, screens, ProjectorType::Preview), nullptr);
	EXPECT_EQ(window->OpenProjector(nullptr, 10, ProjectorType::Preview), nullptr);
	EXPECT_EQ(OpenCount(), 0u);
}

TEST_F(Projectors, ARenamedSourceRenamesItsProjector)
{
	SelectCamera();
	Invoke("OpenSourceWindow");
	ASSERT_EQ(OpenCount(), 1u);

	vuk_source_set_name(vuk_sceneitem_get_source(camera), "front camera");
	// Lets a rename that reaches the projector as a queued call arrive before the title is read.
	QCoreApplication::processEvents();

	EXPECT_EQ(window->projectors[0]->windowTitle(), "Projector - Source - front camera");
}

TEST_F(Projectors, ClosingAProjectorTakesItOffTheList)
{
	Invoke("OpenSceneWindow");
	OpenFromMenu(SLOT(OpenPreviewProjector()), 0);
	ASSERT_EQ(OpenCount(), 2u);

	window->projectors[0]->close();

	// The count also delivers the delete; after it the preview has moved up from index 1 to 0.
	ASSERT_EQ(OpenCount(), 1u);
	EXPECT_EQ(window->projectors[0]->GetProjectorType(), ProjectorType::Preview);
}

TEST_F(Projectors, TheSavedListDescribesEachProjectorAndReopensThem)
{
	SelectCamera();
	Invoke("OpenSourceWindow");
	ASSERT_NE(window->OpenProjector(nullptr, 0, ProjectorType::Preview), nullptr);
	VUKProjector *source = window->projectors[0];
	// Toggling and moving give the source projector a state that a fresh one wouldn't have, so the
	// checks after reloading can't pass by default values.
	source->AlwaysOnTopToggled(true);
	source->move(30, 40);

	VUKDataArrayAutoRelease saved = window->SaveProjectors();

	ASSERT_EQ(vuk_data_array_count(saved), 2u);
	VUKDataAutoRelease first = vuk_data_array_item(saved, 0);
	EXPECT_STREQ(vuk_data_get_string(first, "name"), "camera");
	// The type is compared as a bare number because that is what a saved collection holds: 0 for a
	// source, 2 for the preview. Renumbering the enum would make old lists open other kinds of
	// projector.
	EXPECT_EQ(vuk_data_get_int(first, "type"), 0);
	EXPECT_EQ(vuk_data_get_int(first, "monitor"), -1);
	// Qt's own geometry blob is stored as Base64, as the record's value is a string.
	EXPECT_EQ(vuk_data_get_string(first, "geometry"), source->saveGeometry().toBase64().toStdString());
	EXPECT_TRUE(vuk_data_get_bool(first, "alwaysOnTop"));
	EXPECT_TRUE(vuk_data_get_bool(first, "alwaysOnTopOverridden"));
	VUKDataAutoRelease second = vuk_data_array_item(saved, 1);
	EXPECT_FALSE(vuk_data_has_user_value(second, "name")) << "the preview names no source";
	EXPECT_EQ(vuk_data_get_int(second, "type"), 2);
	EXPECT_EQ(vuk_data_get_int(second, "monitor"), 0);
	// The state itself is saved only for a projector that was toggled, while the flag telling so
	// is saved for both. An untoggled one can thus follow the setting when it is opened again.
	EXPECT_FALSE(vuk_data_has_user_value(second, "alwaysOnTop")) << "never toggled";
	EXPECT_TRUE(vuk_data_has_user_value(second, "alwaysOnTopOverridden"));
	EXPECT_FALSE(vuk_data_get_bool(second, "alwaysOnTopOverridden"));

	// Empties the list first, so the two counted below can only come from the saved records.
	window->ClearProjectors();
	window->LoadSavedProjectors(saved);

	ASSERT_EQ(OpenCount(), 2u);
	EXPECT_EQ(window->projectors[0]->windowTitle(), "Projector - Source - camera");
	EXPECT_EQ(window->projectors[0]->pos(), QPoint(30, 40));
	EXPECT_TRUE(window->projectors[0]->IsAlwaysOnTopOverridden());
	EXPECT_TRUE(window->projectors[0]->IsAlwaysOnTop());
	EXPECT_EQ(window->projectors[1]->GetProjectorType(), ProjectorType::Preview);
	EXPECT_EQ(window->projectors[1]->GetMonitor(), 0);
}

TEST_F(Projectors, ASavedProjectorOfAMissingSourceIsSkipped)
{
	VUKDataArrayAutoRelease saved = vuk_data_array_create();
	VUKDataAutoRelease record = vuk_data_create();
	// No source of this name exists in the core, so the record has nothing to show and must be
	// passed over without opening an empty projector.
	vuk_data_set_string(record, "name", "gone");
	vuk_data_set_int(record, "type", 1);
	vuk_data_set_int(record, "monitor", -1);
	vuk_data_array_push_back(saved, record);

	window->LoadSavedProjectors(saved);

	EXPECT_EQ(OpenCount(), 0u);
}

TEST_F(Projectors, TheOffscreenPlatformGivesTwoScreens)
{
	// Other tests use monitor 1 and the position of the right screen; if the screen file isn't
	// taken up, this shows the cause.
	ASSERT_EQ(QGuiApplication::screens().size(), 2);
	EXPECT_EQ(GetProjectorMonitorNames(), QStringList({"Left: 1920x1080 @ 0,0", "Right: 1280x720 @ 1920,0"}));
}

TEST_F(Projectors, AFullScreenProjectorCoversItsScreen)
{
	VUKProjector *projector = window->OpenProjector(nullptr, 1, ProjectorType::Preview);
	ASSERT_NE(projector, nullptr);
	EXPECT_EQ(projector->GetMonitor(), 1);
	EXPECT_TRUE(projector->isFullScreen());
	// Monitor 1 is the right screen, which begins where the left one's 1920 pixels end.
	EXPECT_EQ(projector->geometry(), QRect(1920, 0, 1280, 720));
	EXPECT_EQ(window->OpenProjector(nullptr, 2, ProjectorType::Preview), nullptr) << "two screens only";
}

TEST_F(Projectors, OpeningOnAMonitorClosesTheOthersThereWhenAsked)
{
	config_set_bool(app->GetUserConfig(), "BasicWindow", "CloseExistingProjectors", true);
	VUKProjector *windowed = window->OpenProjector(nullptr, -1, ProjectorType::Preview);
	VUKProjector *right = window->OpenProjector(nullptr, 1, ProjectorType::Preview);
	window->OpenProjector(nullptr, 0, ProjectorType::Preview);
	VUKProjector *second = window->OpenProjector(nullptr, 0, ProjectorType::StudioProgram);
	window->OpenProjector(nullptr, -1, ProjectorType::StudioProgram);

	// Five were opened. The second one on monitor 0 closes the first there, which leaves four; the
	// one on monitor 1 and both windows stay, although the windows share the monitor value -1.
	ASSERT_EQ(OpenCount(), 4u);
	EXPECT_EQ(window->projectors[0], windowed) << "windows are never closed this way";
	EXPECT_EQ(window->projectors[1], right);
	EXPECT_EQ(window->projectors[2], second);
}

TEST_F(Projectors, WithoutTheSettingProjectorsShareAMonitor)
{
	window->OpenProjector(nullptr, 0, ProjectorType::Preview);
	window->OpenProjector(nullptr, 0, ProjectorType::StudioProgram);
	// The setting is left untouched here, so opening the second on monitor 0 closes nothing.
	EXPECT_EQ(OpenCount(), 2u);
}

TEST_F(Projectors, WindowedRestoresTheGeometryFromBeforeFullScreen)
{
	VUKProjector *projector = window->OpenProjector(nullptr, -1, ProjectorType::Preview);
	projector->setGeometry(100, 120, 640, 360);
	// Read back from the widget, so the later comparison is with the geometry it really had.
	const QRect before = projector->geometry();

	TriggerProjectorSlot(projector, SLOT(OpenFullScreenProjector()), 1);
	EXPECT_EQ(projector->GetMonitor(), 1);
	EXPECT_TRUE(projector->isFullScreen());
	EXPECT_EQ(projector->windowTitle(), "Projector - Preview");

	// The remembered geometry has to survive the full screen phase, so it is compared once the
	// projector is a window again.
	TriggerProjectorSlot(projector, SLOT(OpenWindowedProjector()));
	EXPECT_EQ(projector->GetMonitor(), -1);
	EXPECT_FALSE(projector->isFullScreen());
	EXPECT_EQ(projector->geometry(), before);
	EXPECT_EQ(projector->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(Projectors, WindowedFromAProjectorOpenedFullScreenIsTheDefaultSize)
{
	VUKProjector *projector = window->OpenProjector(nullptr, 0, ProjectorType::Preview);
	// Moving to another screen keeps the geometry of the window it never was.
	TriggerProjectorSlot(projector, SLOT(OpenFullScreenProjector()), 1);
	TriggerProjectorSlot(projector, SLOT(OpenWindowedProjector()));
	// There is no earlier window to go back to. Had the move between screens stored the full
	// screen geometry, the size would be that of a screen instead of 480 × 270.
	EXPECT_EQ(projector->size(), QSize(480, 270));
	EXPECT_EQ(projector->GetMonitor(), -1);
}

TEST_F(Projectors, TheCursorHidesOverFullScreenProjectorsButTheMultiview)
{
	config_set_bool(app->GetUserConfig(), "BasicWindow", "HideProjectorCursor", true);
	VUKProjector *fullScreen = window->OpenProjector(nullptr, 0, ProjectorType::Preview);
	VUKProjector *multiview = window->OpenProjector(nullptr, 1, ProjectorType::Multiview);
	VUKProjector *windowed = window->OpenProjector(nullptr, -1, ProjectorType::Preview);
	EXPECT_EQ(fullScreen->cursor().shape(), Qt::BlankCursor);
	// The multiview keeps its cursor although it is full screen and the setting is on.
	EXPECT_EQ(multiview->cursor().shape(), Qt::ArrowCursor);
	EXPECT_EQ(windowed->cursor().shape(), Qt::ArrowCursor);

	config_set_bool(app->GetUserConfig(), "BasicWindow", "HideProjectorCursor", false);
	// The projector is already open, so it has to look at the changed setting again.
	fullScreen->UpdateCursor();
	EXPECT_EQ(fullScreen->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(Projectors, TheMenuOffersScreensAndTheStateItCanChangeTo)
{
	VUKProjector *windowed = window->OpenProjector(nullptr, -1, ProjectorType::Preview);
	QStringList screens;
	// The order of the entries counts too. A window offers to fit its content, and a full screen
	// projector offers "Windowed" in that place.
	EXPECT_EQ(ContextMenuTexts(windowed, &screens),
		  QStringList({"Fullscreen", "Fit window to content", "&Always On Top", "Close"}));
	EXPECT_EQ(screens, GetProjectorMonitorNames());

	VUKProjector *fullScreen = window->OpenProjector(nullptr, 1, ProjectorType::Preview);
	EXPECT_EQ(ContextMenuTexts(fullScreen), QStringList({"Fullscreen", "Windowed", "&Always On Top", "Close"}));
}

TEST_F(Projectors, RemovingTheScreenClosesOnlyItsFullScreenProjectors)
{
	const QList<QScreen *> screens = QGuiApplication::screens();
	window->OpenProjector(nullptr, 0, ProjectorType::Preview);
	window->OpenProjector(nullptr, 1, ProjectorType::Preview);
	VUKProjector *windowed = window->OpenProjector(nullptr, -1, ProjectorType::Preview);
	// Puts the window on the screen that goes, to show that its position doesn't matter: its
	// monitor is -1, so it stays open.
	windowed->move(screens[1]->geometry().topLeft());

	// The offscreen platform keeps its screens, so the slot is called on each projector as if the
	// screen had gone.
	for (const QPointer<VUKProjector> &projector : window->projectors)
		QMetaObject::invokeMethod(projector, "ScreenRemoved", Q_ARG(QScreen *, screens[1]));

	ASSERT_EQ(OpenCount(), 2u);
	EXPECT_EQ(window->projectors[0]->GetMonitor(), 0);
	EXPECT_EQ(window->projectors[1], windowed);
}

TEST_F(Projectors, ToggledStayOnTopIsKeptAndSaved)
{
	VUKProjector *projector = window->OpenProjector(nullptr, -1, ProjectorType::Preview);
	EXPECT_FALSE(projector->IsAlwaysOnTop());
	projector->AlwaysOnTopToggled(true);
	// The flag is read from the native window's handle, which shows that the toggle got past the
	// widget to the window itself.
	EXPECT_TRUE(projector->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
	projector->AlwaysOnTopToggled(false);
	EXPECT_FALSE(projector->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
	// Switching it off again is a choice as well, so the projector still counts as overridden.
	EXPECT_TRUE(projector->IsAlwaysOnTopOverridden());
}

TEST_F(Projectors, NewProjectorsStayOnTopWhenTheSettingSaysSo)
{
	config_set_bool(app->GetUserConfig(), "BasicWindow", "ProjectorAlwaysOnTop", true);
	VUKProjector *projector = window->OpenProjector(nullptr, -1, ProjectorType::Preview);
	EXPECT_TRUE(projector->IsAlwaysOnTop());
	// The state comes from the setting and not from a toggle, so it isn't marked as the
	// projector's own.
	EXPECT_FALSE(projector->IsAlwaysOnTopOverridden());
	EXPECT_TRUE(projector->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(Projectors, ASavedWindowOffEveryScreenReopensOnTheScreen)
{
	VUKProjector *projector = window->OpenProjector(nullptr, -1, ProjectorType::Preview);
	// The two screens together reach to x = 3200 and y = 1080, so this window lies outside both.
	projector->setGeometry(10000, 10000, 300, 200);
	VUKDataArrayAutoRelease saved = window->SaveProjectors();
	window->ClearProjectors();

	window->LoadSavedProjectors(saved);

	ASSERT_EQ(OpenCount(), 1u);
	const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
	EXPECT_TRUE(available.contains(window->projectors[0]->geometry())) << "on the primary screen";
}

TEST_F(Projectors, EachProjectorHoldsOffSleepUntilTheLastCloses)
{
	window->OpenProjector(nullptr, -1, ProjectorType::Preview);
	window->OpenProjector(nullptr, -1, ProjectorType::Preview);
	// Each open projector holds one reference, so two give 2 and closing one must not let the
	// machine sleep yet.
	EXPECT_EQ(VUKAppTestAccess::SleepInhibitRefs(*app), 2);
	window->projectors[0]->close();
	// Called for its side effect: the closed projector is destroyed here, and with it goes its
	// reference.
	OpenCount();
	EXPECT_EQ(VUKAppTestAccess::SleepInhibitRefs(*app), 1);
	window->ClearProjectors();
	EXPECT_EQ(VUKAppTestAccess::SleepInhibitRefs(*app), 0);
}

TEST_F(Projectors, TheMultiviewMenuListsEveryScreenThenAWindow)
{
	window->UpdateMultiviewProjectorMenu();
	QStringList texts;
	for (QAction *action : window->Form()->multiviewProjectorMenu->actions())
		texts << action->text();
	// The empty text is the separator between the screens and the window entry.
	EXPECT_EQ(texts, QStringList({"Left: 1920x1080 @ 0,0", "Right: 1280x720 @ 1920,0", "", "Windowed Projector"}));

	// The screens come first in the menu, so the entry at index 1 is the right screen and opens on
	// monitor 1.
	window->Form()->multiviewProjectorMenu->actions()[1]->trigger();
	ASSERT_EQ(OpenCount(), 1u);
	EXPECT_EQ(window->projectors[0]->GetProjectorType(), ProjectorType::Multiview);
	EXPECT_EQ(window->projectors[0]->GetMonitor(), 1);
	EXPECT_EQ(window->projectors[0]->windowTitle(), "Projector - Multiview");
}
