// The scene list follows the core's scenes; adding, duplicating, removing and renaming scenes,
// each undone and redone through the window's undo stack.
#include "libvuk/log-capture.hpp"
#include "frontend/main-window/main-window-fixture.hpp"
#include "main-window/scenes/scene-signal-container.hpp"
#include "main-window/scenes/scene-tree.hpp"
#include "main-window/scenes/vuk-basic-scenes.hpp"
#include "support/wait-until.hpp"

#include "ui_VUKBasic.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Lets the scene list fill itself from the core's signals while the tests add, duplicate, remove
// and rename scenes through the window's slots. Queued answers stand in for the user. Part of the
// list's work arrives as posted events, so tests call FlushQueued before they read the result.
class MainWindowScenes : public MainWindowCoreTest {
      protected:
	void SetUp() override
	{
		MainWindowCoreTest::SetUp();
		// The types are registered before the window exists, because queued calls can carry only
		// types that Qt's meta-type system knows.
		RegisterCoreRefMetaTypes();
		window = std::make_unique<VUKBasic>();
		// From here on the window hears of the core's scenes. The tests never add an entry
		// themselves.
		VUKBasicTestAccess::InitVUKCallbacks(*window);
	}
	void TearDown() override
	{
		// The tests' own references go first, then those in the window's scene data, so that no
		// scene is still held when the core ends.
		scenes.clear();
		window->ClearSceneData();
		window.reset();
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		MainWindowCoreTest::TearDown();
	}

	std::vector<std::string> Entries() const
	{
		std::vector<std::string> names;
		QListWidget *list = window->Form()->scenes;
		for (int row = 0; row < list->count(); row++)
			names.push_back(list->item(row)->text().toStdString());
		return names;
	}

	// Each new entry goes after the current one, so making each new scene current keeps the
	// list in the order of creation, as a load does.
	vuk_scene *MakeScene(const char *name)
	{
		scenes.emplace_back(vuk_scene_create(name));
		Select(scenes.back());
		// The returned pointer is borrowed from the entry in scenes. A test that drops that entry
		// gives up its claim on the scene and should not rely on the pointer afterwards.
		return scenes.back();
	}

	// Makes the scene current as a click on its entry does.
	void Select(vuk_scene *scene) { window->SetCurrentScene(VUKSource(vuk_scene_get_source(scene)), true); }

	static bool Exists(const char *name)
	{
		// The lookup adds a reference, which must be dropped on return; otherwise asking whether a
		// source exists would keep it alive.
		VUKSourceAutoRelease source = vuk_get_source_by_name(name);
		return source.Get() != nullptr;
	}

	// Answers are used up in order, one for each name prompt, so a test queues as many as there
	// will be prompts.
	void Answer(const char *name) { dialogs->nameAnswers.push_back({true, name, false}); }
	void FlushQueued() { QCoreApplication::sendPostedEvents(); }
	// The scene slots are private: the tests reach them as a menu action does.
	void Run(const char *slot) { ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), slot, Qt::DirectConnection)); }

	std::unique_ptr<VUKBasic> window;
	std::vector<VUKSceneAutoRelease> scenes;
};

} // namespace

TEST_F(MainWindowScenes, ASceneMadeOnAWorkerHasItsEntryWhenTheCallReturns)
{
	std::atomic<bool> listed{false};
	std::atomic<bool> done{false};
	std::thread worker([&] {
		VUKSceneAutoRelease scene = vuk_scene_create("Worker Scene");
		// Read straight after the create call returns: the entry must be there by then, with no
		// further wait on the worker's side.
		listed = window->Form()->scenes->count() == 1;
		done = true;
	});
	// The worker's call waits for the main thread to add the entry, so this thread must keep
	// delivering posted events. Joining at once would leave both threads waiting for each other.
	EXPECT_TRUE(vuk_test::wait_until([&] {
		QCoreApplication::sendPostedEvents();
		return done.load();
	}));
	worker.join();
	EXPECT_TRUE(listed);
	EXPECT_EQ(Entries(), std::vector<std::string>{"Worker Scene"});
}

TEST_F(MainWindowScenes, EntriesFollowTheCoreButGroupsGetNone)
{
	vuk_scene *first = MakeScene("First");
	MakeScene("Second");
	// A group is made through the scene calls as well, but it must not show up as an entry of its
	// own.
	ASSERT_NE(vuk_scene_add_group(first, "Group 1"), nullptr);
	EXPECT_EQ(Entries(), (std::vector<std::string>{"First", "Second"}));
	const QVariant entryData = window->Form()->scenes->item(0)->data(Qt::UserRole + 1);
	// The type is compared by its registered name as well as by the C++ type, so a change to the
	// name alone is noticed too.
	EXPECT_EQ(entryData.metaType(), QMetaType::fromName("SignalContainer<VUKScene>"));
	EXPECT_EQ(entryData.metaType(), QMetaType::fromType<SignalContainer<VUKScene>>());

	vuk_source_remove(vuk_scene_get_source(first));
	FlushQueued();
	EXPECT_EQ(Entries(), std::vector<std::string>{"Second"});
}

TEST_F(MainWindowScenes, AddingProposesTheFirstFreeNumberAndUndoAndRedoFollow)
{
	MakeScene("Scene 2");
	// The first answer is taken and the second is empty; each brings a message box and a new
	// prompt. The third is accepted, which makes three prompts, two boxes and one scene.
	Answer("Scene 2");
	Answer("");
	Answer("Studio");
	Run("on_actionAddScene_triggered");
	ASSERT_EQ(dialogs->namePrompts.size(), 3u);
	// The proposal skips numbers in use: "Scene 2" exists, so the next one offered is "Scene 3".
	EXPECT_EQ(dialogs->namePrompts[0].defaultText, "Scene 3");
	ASSERT_EQ(dialogs->boxes.size(), 2u);
	EXPECT_EQ(dialogs->boxes[0].text, "The name is already in use.");
	EXPECT_EQ(dialogs->boxes[1].text, "You cannot use empty names.");
	EXPECT_EQ(Entries(), (std::vector<std::string>{"Scene 2", "Studio"}));
	ASSERT_EQ(window->UndoStack().UndoCount(), 1u);
	EXPECT_EQ(window->UndoStack().UndoItems().front().name, "Add 'Studio'");

	window->UndoStack().undo();
	FlushQueued();
	EXPECT_FALSE(Exists("Studio"));
	EXPECT_EQ(Entries(), std::vector<std::string>{"Scene 2"});
	window->UndoStack().redo();
	EXPECT_TRUE(Exists("Studio"));
	EXPECT_EQ(window->Form()->scenes->currentItem()->text(), "Studio");
	VUKSourceAutoRelease studio = vuk_get_source_by_name("Studio");
	// The scene that redo made is held in scenes like those from MakeScene. The lookup's own
	// reference ends with the test, so a separate one is taken.
	scenes.emplace_back(vuk_scene_get_ref(vuk_scene_from_source(studio)));
}

TEST_F(MainWindowScenes, DuplicatingProposesTheNameWithTheFirstFreeNumber)
{
	vuk_scene *live = MakeScene("Live");
	MakeScene("Live 2");
	// MakeScene left "Live 2" current, so the scene to duplicate has to be selected again.
	Select(live);
	Answer("Live Copy");
	Run("DuplicateSelectedScene");
	ASSERT_EQ(dialogs->namePrompts.size(), 1u);
	// "Live" and "Live 2" are taken, so "Live 3" is proposed. The answer is a different name,
	// which shows that the proposal is not forced.
	EXPECT_EQ(dialogs->namePrompts[0].defaultText, "Live 3");
	EXPECT_TRUE(Exists("Live Copy"));
	EXPECT_EQ(window->Form()->scenes->currentItem()->text(), "Live Copy");

	window->UndoStack().undo();
	FlushQueued();
	EXPECT_FALSE(Exists("Live Copy"));
	window->UndoStack().redo();
	EXPECT_TRUE(Exists("Live Copy"));
	EXPECT_EQ(window->UndoStack().UndoItems().front().name, "Duplicate Scene 'Live Copy'");
}

TEST_F(MainWindowScenes, RemovingASceneUsedElsewhereDropsItsItemAndUndoPutsBoth)
{
	vuk_scene *main = MakeScene("Main");
	vuk_scene *inner = MakeScene("Inner");
	MakeScene("Other");
	// "Inner" is now both a scene of its own and an item in "Main"; removing it has to take care
	// of both places.
	vuk_scene_add(main, vuk_scene_get_source(inner));
	Select(inner);
	ASSERT_EQ(window->Form()->scenes->currentRow(), 1);
	dialogs->answers.push_back(QMessageBox::Yes);
	// The test drops its own reference to "Inner", at index 1. If it were kept, the scene would
	// stay alive and the Exists check after the removal would fail.
	scenes.erase(scenes.begin() + 1);
	Run("RemoveSelectedScene");
	FlushQueued();
	EXPECT_FALSE(Exists("Inner"));
	EXPECT_EQ(vuk_scene_find_source(main, "Inner"), nullptr);
	EXPECT_EQ(Entries(), (std::vector<std::string>{"Main", "Other"}));
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].text, "Are you sure you wish to remove 'Inner'?");

	window->UndoStack().undo();
	FlushQueued();
	EXPECT_TRUE(Exists("Inner"));
	EXPECT_NE(vuk_scene_find_source(main, "Inner"), nullptr);
	// Undo puts the entry back at its old row 1, between "Main" and "Other", not at the end, and
	// makes it current again.
	EXPECT_EQ(Entries(), (std::vector<std::string>{"Main", "Inner", "Other"}));
	EXPECT_EQ(window->Form()->scenes->currentRow(), 1);

	window->UndoStack().redo();
	FlushQueued();
	EXPECT_FALSE(Exists("Inner"));
	EXPECT_EQ(vuk_scene_find_source(main, "Inner"), nullptr);
}

TEST_F(MainWindowScenes, TheLastSceneIsNeverRemoved)
{
	vuk_scene *only = MakeScene("Only");
	Select(only);
	// No answer is queued, since this box only informs. The refusal must also leave the undo stack
	// empty.
	Run("RemoveSelectedScene");
	EXPECT_TRUE(Exists("Only"));
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, "Delete Scene");
	EXPECT_EQ(window->UndoStack().UndoCount(), 0u);
}

// When another source takes the removed scene's name before the undo, nothing is selected or
// moved and nothing is dereferenced.
TEST_F(MainWindowScenes, RestoringASceneWhoseNameWasTakenOnlyWarns)
{
	MakeScene("Keep");
	vuk_scene *gone = MakeScene("Gone");
	Select(gone);
	dialogs->answers.push_back(QMessageBox::Yes);
	// Drops the test's reference to the scene about to be removed, the last one in scenes, so that
	// its name becomes free for the next one.
	scenes.pop_back();
	Run("RemoveSelectedScene");
	FlushQueued();
	MakeScene("Gone");

	// The capture starts just before the undo, so the warning searched for can only come from
	// there.
	log_capture log;
	window->UndoStack().undo();
	FlushQueued();
	const std::vector<std::string> warnings = log.texts(LOG_WARNING);
	EXPECT_NE(
		std::find(warnings.begin(), warnings.end(), "Removed scene 'Gone' was not restored: its name is taken"),
		warnings.end());
	// The "Gone" listed here is the newer scene that took the name; the removed one must not
	// appear beside it.
	EXPECT_EQ(Entries(), (std::vector<std::string>{"Keep", "Gone"}));
}

TEST_F(MainWindowScenes, RenamingChecksTheNameAndUndoes)
{
	vuk_scene *a = MakeScene("A");
	MakeScene("B");
	Select(a);
	QListWidget *list = window->Form()->scenes;
	vuk_source *source = vuk_scene_get_source(a);

	// Entering the present name again counts as no change: there is no complaint that the name is
	// in use, and nothing to undo.
	RenameListEntry(window.get(), list, source, "A");
	EXPECT_TRUE(dialogs->boxes.empty());
	EXPECT_EQ(window->UndoStack().UndoCount(), 0u);

	RenameListEntry(window.get(), list, source, "B");
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, "Name already exists");
	EXPECT_EQ(list->currentItem()->text(), "A");

	// The spaces around the name must be trimmed, so "  Alpha " becomes "Alpha" on the source.
	QLineEdit editor("  Alpha ");
	ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "SceneNameEdited", Qt::DirectConnection,
					      Q_ARG(QWidget *, &editor)));
	EXPECT_STREQ(vuk_source_get_name(source), "Alpha");
	// The source has its new name as soon as the slot returns, while the text of the list entry
	// follows with the posted events.
	FlushQueued();
	EXPECT_EQ(Entries(), (std::vector<std::string>{"Alpha", "B"}));

	window->UndoStack().undo();
	FlushQueued();
	EXPECT_STREQ(vuk_source_get_name(source), "A");
	EXPECT_EQ(Entries(), (std::vector<std::string>{"A", "B"}));
	window->UndoStack().redo();
	EXPECT_STREQ(vuk_source_get_name(source), "Alpha");
}
