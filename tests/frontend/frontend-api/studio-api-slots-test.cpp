// The window operations behind the plug-in calls: docks, the Tools menu, recording requests,
// undo, translation hooks, projector kinds and the waiting and non-waiting invocations.
#include "frontend-api-fixture.hpp"
#include "dialogs/vuk-dock.hpp"
#include "libvuk/log-capture.hpp"
#include "main-window/frontend-api/output-flags.hpp"
#include "main-window/frontend-api/saved-projector-info.hpp"
#include "main-window/frontend-api/vuk-studio-api.hpp"
#include "support/wait-until.hpp"

#include "ui_VUKBasic.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Calls the window through the plug-in functions and then looks at its own members, the logged
// warnings or the recording flags to see the effect. The fixture opens a window for each test and
// afterwards clears the recording flags, which do not belong to the window. Undo calls are
// gathered in a list shared by the whole file, so the test that uses it clears it first. The tests
// near the end also call from other threads, where joining the thread and processing events decide
// when the effect can be seen.
class StudioApiSlots : public FrontendApiTest<MainWindowTest> {
      protected:
	void SetUp() override
	{
		FrontendApiTest::SetUp();
		OpenWindow();
	}
	void TearDown() override
	{
		OutputFlags().recordingActive = false;
		OutputFlags().recordingPaused = false;
		FrontendApiTest::TearDown();
	}

	static size_t CountWarnings(const log_capture &log, const std::string &line)
	{
		// Whole lines are compared, so other warnings logged meanwhile do not disturb the count.
		const std::vector<std::string> lines = log.texts(LOG_WARNING);
		return size_t(std::count(lines.begin(), lines.end(), line));
	}
};

std::vector<std::string> slots_undo_calls;

void slots_undo(const char *data)
{
	slots_undo_calls.push_back(std::string("undo:") + data);
}

void slots_redo(const char *data)
{
	slots_undo_calls.push_back(std::string("redo:") + data);
}

// Returning false leaves the output pointer alone and says that the text is not this hook's; true
// promises that it has been set.
bool slots_translate(const char *text, const char **out)
{
	if (std::string(text) != "Slots.Hooked")
		return false;
	*out = "hooked";
	return true;
}

// The data is the address of a counter, which must live as long as the menu item can be triggered.
void slots_tool(void *data)
{
	++*static_cast<int *>(data);
}

} // namespace

TEST_F(StudioApiSlots, DockIdsAreRefusedOnceTaken)
{
	log_capture log;
	EXPECT_TRUE(vuk_frontend_add_dock_by_id("x", "X", new QLabel("content")));
	ASSERT_EQ(window->pluginDockNames, QStringList{"x"});
	auto *dock = window->findChild<QDockWidget *>("x");
	ASSERT_NE(dock, nullptr);
	EXPECT_EQ(dock->windowTitle(), "X");
	// A new plug-in dock starts out floating and hidden, so adding one does not disturb the
	// window's layout.
	EXPECT_TRUE(dock->isFloating());
	EXPECT_FALSE(dock->isVisible());

	auto *spare = new QLabel("spare");
	EXPECT_FALSE(vuk_frontend_add_dock_by_id("x", "Again", spare));
	// A refused call does not take the widget over, so the test still owns it and deletes it.
	delete spare;
	EXPECT_EQ(CountWarnings(log, "Dock id 'x' already used!  Duplicate library?"), 1u);
	EXPECT_EQ(window->pluginDockNames, QStringList{"x"});

	window->ui->lockDocks->setChecked(false);
	auto *custom = new VUKDock();
	// This id belongs to a dock of the window itself, which shows that the check covers more than
	// the ids plug-ins have added.
	EXPECT_FALSE(vuk_frontend_add_custom_dock("scenesDock", custom));
	EXPECT_EQ(CountWarnings(log, "Dock id 'scenesDock' already used!  Duplicate library?"), 1u);
	EXPECT_TRUE(window->customDockNames.isEmpty());
	// The same dock is accepted under a free id, so the refusal before left it usable.
	EXPECT_TRUE(vuk_frontend_add_custom_dock("mine", custom));
	EXPECT_EQ(window->customDockNames, QStringList{"mine"});
	EXPECT_EQ(custom->features(),
		  QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);

	// The lock state at the time of adding decides the features: the dock added while unlocked can
	// be closed, moved and floated, this one can do none of these.
	window->ui->lockDocks->setChecked(true);
	auto *locked = new VUKDock();
	EXPECT_TRUE(vuk_frontend_add_custom_dock("locked", locked));
	EXPECT_EQ(locked->features(), QDockWidget::NoDockWidgetFeatures);

	// An unknown id is ignored, and both name lists stay as they were.
	vuk_frontend_remove_dock("nope");
	EXPECT_EQ(window->pluginDockNames, QStringList{"x"});
	EXPECT_EQ(window->customDockNames, (QStringList{"mine", "locked"}));
	vuk_frontend_remove_dock("x");
	EXPECT_TRUE(window->pluginDockNames.isEmpty());
}

TEST_F(StudioApiSlots, ToolsMenuItemsCallTheirCallbackOnEachTrigger)
{
	int triggered = 0;
	// Disabled first, so that the check below proves that adding an item enables the menu.
	window->ui->menuTools->setEnabled(false);
	vuk_frontend_add_tools_menu_item("Tool", slots_tool, &triggered);
	EXPECT_TRUE(window->ui->menuTools->isEnabled());
	QAction *action = window->ui->menuTools->actions().back();
	EXPECT_EQ(action->text(), "Tool");
	// On macOS Qt may move an action to the application menu because of its text; having no role
	// keeps it under Tools.
	EXPECT_EQ(action->menuRole(), QAction::NoRole);
	action->trigger();
	action->trigger();
	EXPECT_EQ(triggered, 2);
}

TEST_F(StudioApiSlots, SplitAndChapterNeedARunningUnpausedRecording)
{
	struct Case {
		bool active, paused;
	};
	// Each case breaks at least one condition: the recording is inactive, paused or both. The last
	// one also shows that the getters report the two flags independently, since it reads as paused
	// without being active.
	for (const Case c : {Case{false, false}, Case{true, true}, Case{false, true}}) {
		OutputFlags().recordingActive = c.active;
		OutputFlags().recordingPaused = c.paused;
		EXPECT_FALSE(vuk_frontend_recording_split_file()) << c.active << c.paused;
		EXPECT_FALSE(vuk_frontend_recording_add_chapter("Chapter")) << c.active << c.paused;
		EXPECT_EQ(vuk_frontend_recording_active(), c.active);
		EXPECT_EQ(vuk_frontend_recording_paused(), c.paused);
	}
}

TEST_F(StudioApiSlots, UndoActionsTakeMissingTextsAsEmpty)
{
	slots_undo_calls.clear();
	// The undo text is null. The callback appends its argument to a string, which needs a valid
	// pointer, so the window has to pass an empty text instead; hence "undo:" with nothing after
	// it.
	vuk_frontend_add_undo_redo_action("Plug-in edit", slots_undo, slots_redo, nullptr, "again", false);
	ASSERT_EQ(window->undoStack.UndoCount(), 1u);
	window->undoStack.undo();
	window->undoStack.redo();
	EXPECT_EQ(slots_undo_calls, (std::vector<std::string>{"undo:", "redo:again"}));
}

TEST_F(StudioApiSlots, PoppingTranslationHooksPastTheLastDoesNothing)
{
	const char *out = nullptr;
	vuk_frontend_push_ui_translation(slots_translate);
	ASSERT_TRUE(app->TranslateString("Slots.Hooked", &out));
	EXPECT_STREQ(out, "hooked");
	vuk_frontend_pop_ui_translation();
	// One hook was pushed, so this second pop meets an empty list and must leave it that way.
	vuk_frontend_pop_ui_translation();
	EXPECT_FALSE(app->TranslateString("Slots.Hooked", &out));
}

TEST_F(StudioApiSlots, ProjectorKindsAreNamedWithoutRegardToCase)
{
	// Unknown names and null fall back to the preview kind, so for "Preview" itself a match and
	// the fallback look the same.
	const std::pair<const char *, ProjectorType> cases[] = {
		{"Source", ProjectorType::Source},
		{"scene", ProjectorType::Scene},
		{"STUDIOPROGRAM", ProjectorType::StudioProgram},
		{"multiview", ProjectorType::Multiview},
		{"Preview", ProjectorType::Preview},
		{"Sideways", ProjectorType::Preview},
		{nullptr, ProjectorType::Preview},
	};
	for (const auto &[name, kind] : cases)
		EXPECT_EQ(ProjectorTypeOfName(name), kind) << (name ? name : "(null)");
}

TEST_F(StudioApiSlots, ServiceAndPreviewSettersIgnoreWhatChangesNothing)
{
	vuk_service *before = window->GetService();
	// Null does not clear the service; the window keeps the one it had.
	vuk_frontend_set_streaming_service(nullptr);
	EXPECT_EQ(window->GetService(), before);
	EXPECT_FALSE(vuk_frontend_preview_program_mode_active());
	EXPECT_EQ(vuk_frontend_get_current_preview_scene(), nullptr);
	EXPECT_TRUE(vuk_frontend_preview_enabled());
}

TEST_F(StudioApiSlots, CallsFromOtherThreadsRunOnTheUIThread)
{
	// Not waiting: on the UI thread the request runs at once; elsewhere it is posted and runs once
	// the UI thread gets to it.
	ASSERT_EQ(window->disableSaving, 1);
	vuk_frontend_defer_save_begin();
	EXPECT_EQ(window->disableSaving, 2);
	// Joining guarantees that the request has been posted, yet the counter stays at 2 until this
	// thread processes its events and raises it to 3.
	std::thread([] { vuk_frontend_defer_save_begin(); }).join();
	EXPECT_EQ(window->disableSaving, 2);
	QCoreApplication::processEvents();
	EXPECT_EQ(window->disableSaving, 3);

	// Waiting: the caller is held until the UI thread has run the slot and handed back its result.
	std::atomic<bool> done{false};
	std::thread caller([&] {
		vuk_frontend_open_projector("Multiview", 0, nullptr, nullptr);
		done = true;
	});
	// The caller needs this thread to process events before it can finish, so this holds whether
	// or not it has reached the call yet.
	EXPECT_FALSE(done);
	// Events must be processed while waiting. Joining straight away would leave both threads
	// waiting for each other.
	EXPECT_TRUE(vuk_test::wait_until([&] {
		QCoreApplication::processEvents();
		return done.load();
	}));
	caller.join();
}

TEST_F(StudioApiSlots, UIStateReadElsewhereIsWarnedAboutInADebugBuild)
{
#ifdef NDEBUG
	GTEST_SKIP() << "only a debug build checks the calling thread";
#else
	log_capture log;
	vuk_frontend_canvas_list list = {};
	vuk_frontend_get_canvases(&list);
	// The same call made on the UI thread logs nothing, so the warning counted below is due to the
	// calling thread alone.
	EXPECT_EQ(CountWarnings(log, "vuk_frontend_get_canvases called outside the UI thread"), 0u);
	// Joining at once keeps the two threads from using the list at the same time.
	std::thread([&list] { vuk_frontend_get_canvases(&list); }).join();
	EXPECT_EQ(CountWarnings(log, "vuk_frontend_get_canvases called outside the UI thread"), 1u);
	vuk_frontend_canvas_list_free(&list);
#endif
}
