// The main window's scene item edits: items taken in, removal with its question and undo, and moves.
#include "libvuk/util/base.h"
#include "libvuk/vuk.h"
#include "frontend/main-window/main-window-fixture.hpp"
#include "main-window/scenes/scene-content-record.hpp"
#include "main-window/scenes/scene-tree.hpp"
#include "main-window/scenes/source-tree-item.hpp"
#include "main-window/scenes/source-tree-model.hpp"
#include "main-window/scenes/source-tree.hpp"
#include "main-window/vuk-basic.hpp"
#include "support/frontend/core-sources.hpp"

#include "ui_VUKBasic.h"

#include <QAction>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Runs a window over a core scene named "Stage" and calls its slots by name. A test puts items
// straight into the core scene, queues the dialog answers it will need, invokes a slot, then
// compares what came of it in the core's item order, the list's rows, the recorded message boxes
// and the undo stack.
class SceneItems : public MainWindowTest {
      protected:
	void SetUp() override
	{
		MainWindowTest::SetUp();
		core = std::make_unique<CoreSources>();
		window = std::make_unique<VUKBasic>();
		// The old handler and its parameter are kept so that TearDown can put them back. The new
		// handler writes into this fixture's log and must not stay set once the fixture is gone.
		base_get_log_handler(&previousHandler, &previousParam);
		base_set_log_handler(RecordSceneItemsLog, &log);
		scene = vuk_scene_create("Stage");
		// The window gets its current scene by plain assignment, with no entry in the scene list.
		// The reference from vuk_scene_create stays with the fixture, which releases it in
		// TearDown.
		window->currentScene = scene;
	}
	void TearDown() override
	{
		// The rows go first and the window's pointer to the scene next, both while the scene is
		// still alive; only then is the scene released.
		window->Form()->sources->GetModel()->Clear();
		window->currentScene = nullptr;
		vuk_scene_release(scene);
		window.reset();
		// No event loop runs here, so objects given to deleteLater would linger. Asking for
		// DeferredDelete events by type deletes them now, before the core goes.
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		// The handler is switched back after the window has gone, so its last messages still land
		// in log. What core.reset() logs goes to the previous handler.
		base_set_log_handler(previousHandler, previousParam);
		core.reset();
		MainWindowTest::TearDown();
	}

	static void RecordSceneItemsLog(int, const char *format, va_list args, void *param)
	{
		char line[1024];
		// vsnprintf cuts a line at 1023 characters, so a longer message would be stored shortened
		// and Logged would not match its full text.
		vsnprintf(line, sizeof(line), format, args);
		// The core logs from its own threads too.
		auto *recorded = static_cast<SceneItemsLog *>(param);
		std::lock_guard lock(recorded->mutex);
		recorded->lines.emplace_back(line);
	}

	vuk_sceneitem *AddItem(vuk_scene *target, const char *name)
	{
		// The tests never release the returned item, so the pointer is good only while the item
		// stays in its scene. After a removal or an undo they look items up again by name.
		return vuk_scene_add(target, core->AddVideo(name));
	}

	// The source names of a scene's items, bottom first.
	static std::vector<std::string> ItemNames(vuk_scene *target)
	{
		std::vector<std::string> names;
		// The callback is a plain function pointer, so the lambda captures nothing and gets the
		// vector through data. Returning true keeps the enumeration going. A group counts as one
		// name here; its members are read from the group's own scene.
		vuk_scene_enum_items(
			target,
			[](vuk_scene *, vuk_sceneitem *item, void *data) {
				static_cast<std::vector<std::string> *>(data)->emplace_back(
					vuk_source_get_name(vuk_sceneitem_get_source(item)));
				return true;
			},
			&names);
		return names;
	}

	// invokeMethod returns false when no slot has that name, so a renamed slot fails here with its
	// name. The ASSERT leaves only this helper: the calling test runs on after a failure.
	void Invoke(const char *slot) { ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), slot)) << slot; }
	void AddSceneItem(vuk_sceneitem *item)
	{
		// The slot is matched by its argument type as text, so the pointer is wrapped in the
		// VUKSceneItem the slot takes.
		ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "AddSceneItem",
						      Q_ARG(VUKSceneItem, VUKSceneItem(item))));
	}

	// Lists the current scene and makes the item's row the current one.
	void MakeCurrentRow(vuk_sceneitem *item)
	{
		SourceTree *sources = window->Form()->sources;
		// Items put straight into the core scene have no rows yet. The model has to reread the
		// scene before RowOf can find them.
		sources->GetModel()->SceneChanged();
		const int row = sources->GetModel()->RowOf(item);
		ASSERT_GE(row, 0);
		sources->setCurrentIndex(sources->GetModel()->index(row));
	}

	bool Logged(const std::string &line)
	{
		// The lock is needed on the reading side too, since a core thread may append while the
		// lines are walked. A line matches only as a whole, not by a part of it.
		std::lock_guard lock(log.mutex);
		for (const std::string &logged : log.lines)
			if (logged == line)
				return true;
		return false;
	}

	std::unique_ptr<CoreSources> core;
	std::unique_ptr<VUKBasic> window;
	vuk_scene *scene = nullptr;
	// Members are destroyed in reverse order, so log goes before window and core. TearDown must
	// therefore have restored the previous handler and ended both by then.
	struct SceneItemsLog {
		std::mutex mutex;
		std::vector<std::string> lines;
	} log;
	log_handler_t previousHandler = nullptr;
	void *previousParam = nullptr;
};

using Names = std::vector<std::string>;

} // namespace

TEST_F(SceneItems, AnAddedItemOfTheCurrentSceneGetsARowIsLoggedAndIsTheOnlyOneSelected)
{
	vuk_sceneitem *first = AddItem(scene, "camera");
	vuk_sceneitem *second = AddItem(scene, "slides");
	// The first item starts out selected, so the test can tell that adding the second one clears
	// the old selection and does not merely add to it.
	vuk_sceneitem_select(first, true);
	// Zero means the window is not loading. With 1, as the next test shows, the same call neither
	// selects the item nor logs it.
	window->disableSaving = 0;

	AddSceneItem(second);

	SourceTreeModel *model = window->Form()->sources->GetModel();
	// The scene holds two items but the list has one row: only the item handed to AddSceneItem got
	// one, the item added through the core alone did not.
	ASSERT_EQ(model->Count(), 1);
	EXPECT_EQ(model->Get(0), second);
	EXPECT_TRUE(Logged("User added source 'slides' (fake_video) to scene 'Stage'"));
	EXPECT_TRUE(vuk_sceneitem_selected(second));
	EXPECT_FALSE(vuk_sceneitem_selected(first));
}

TEST_F(SceneItems, AnItemOfAnotherSceneOrAddedWhileLoadingChangesNoRowOrSelection)
{
	vuk_scene *other = vuk_scene_create("Backstage");
	vuk_sceneitem *elsewhere = AddItem(other, "camera");
	window->disableSaving = 0;
	AddSceneItem(elsewhere);
	EXPECT_EQ(window->Form()->sources->GetModel()->Count(), 0) << "the list shows the current scene only";
	EXPECT_TRUE(vuk_sceneitem_selected(elsewhere)) << "selected in its own scene";

	vuk_sceneitem *loaded = AddItem(scene, "slides");
	// A nonzero count stands for a load in progress.
	window->disableSaving = 1;
	{
		std::lock_guard lock(log.mutex);
		// Emptying the record makes the later check speak only of what the second call logs.
		log.lines.clear();
	}
	AddSceneItem(loaded);
	// The row is still made during a load, so the count goes from 0 to 1. What is left out is the
	// selection and the log line.
	EXPECT_EQ(window->Form()->sources->GetModel()->Count(), 1);
	EXPECT_FALSE(vuk_sceneitem_selected(loaded));
	EXPECT_FALSE(Logged("User added source 'slides' (fake_video) to scene 'Stage'"));
	vuk_scene_release(other);
}

TEST_F(SceneItems, RemovingThreeItemsAsksOnceAndUndoesAsOneAction)
{
	for (const char *name : {"a", "b", "c", "d"})
		AddItem(scene, name);
	struct vec2 moved = {40.0f, 30.0f};
	// Item "b" gets a position of its own, so the undo has more to bring back than the names and
	// their order.
	vuk_sceneitem_set_pos(vuk_scene_find_source(scene, "b"), &moved);
	for (const char *name : {"a", "b", "d"})
		vuk_sceneitem_select(vuk_scene_find_source(scene, name), true);
	// The answer must be waiting before the slot runs, because the question is asked and answered
	// inside that call.
	dialogs->answers = {QMessageBox::Yes};

	Invoke("on_actionRemoveSource_triggered");

	// Three selected items give one question and one undo action, both with the count in their
	// text. Only "c", which was not selected, stays.
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, "Confirm Remove");
	EXPECT_EQ(dialogs->boxes[0].text, "Are you sure you wish to remove 3 items?");
	EXPECT_EQ(dialogs->boxes[0].icon, QMessageBox::Question);
	EXPECT_EQ(dialogs->boxes[0].defaultButton, QMessageBox::Yes);
	EXPECT_EQ(ItemNames(scene), (Names{"c"}));
	ASSERT_EQ(window->undoStack.UndoCount(), 1u);
	EXPECT_EQ(window->undoStack.UndoItems().front().name, "Delete 3 Sources");

	window->undoStack.undo();
	EXPECT_EQ(ItemNames(scene), (Names{"a", "b", "c", "d"}));
	struct vec2 pos = {};
	// The item is looked up again by name, since the one that was moved has been removed and put
	// back in between.
	vuk_sceneitem_get_pos(vuk_scene_find_source(scene, "b"), &pos);
	EXPECT_EQ(pos.x, 40.0f);
	EXPECT_EQ(pos.y, 30.0f);

	window->undoStack.redo();
	EXPECT_EQ(ItemNames(scene), (Names{"c"}));
}

TEST_F(SceneItems, OneItemIsAskedAboutByNameAndItsActionNamesItsSource)
{
	AddItem(scene, "a");
	vuk_sceneitem_select(AddItem(scene, "b"), true);
	dialogs->answers = {QMessageBox::Yes};

	Invoke("on_actionRemoveSource_triggered");

	ASSERT_EQ(dialogs->boxes.size(), 1u);
	// With a single item both texts change form: the question and the undo action quote the
	// source's name where several items would give a count.
	EXPECT_EQ(dialogs->boxes[0].text, "Are you sure you wish to remove 'b'?");
	EXPECT_EQ(ItemNames(scene), (Names{"a"}));
	ASSERT_EQ(window->undoStack.UndoCount(), 1u);
	EXPECT_EQ(window->undoStack.UndoItems().front().name, "Delete 'b'");
	window->undoStack.undo();
	EXPECT_EQ(ItemNames(scene), (Names{"a", "b"}));
}

TEST_F(SceneItems, ARefusedOrEmptyRemovalChangesNothingAndRecordsNothing)
{
	// No item is selected and no answer is queued, so the slot has to return before it asks
	// anything.
	Invoke("on_actionRemoveSource_triggered");
	EXPECT_TRUE(dialogs->boxes.empty()) << "nothing selected asks nothing";

	for (const char *name : {"a", "b"})
		vuk_sceneitem_select(AddItem(scene, name), true);
	dialogs->answers = {QMessageBox::No};
	Invoke("on_actionRemoveSource_triggered");
	EXPECT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(ItemNames(scene), (Names{"a", "b"}));
	// After a "No" the stack must stay empty; a recorded action would offer to undo a removal that
	// never took place.
	EXPECT_EQ(window->undoStack.UndoCount(), 0u);
}

TEST_F(SceneItems, ASelectedGroupIsRemovedWholeAndComesBackWithItsMembers)
{
	vuk_sceneitem *group = vuk_scene_add_group(scene, "Band");
	// A member is first added to the scene and then moved into the group, which is why "drums" is
	// looked up through the recursive search afterwards.
	vuk_sceneitem_group_add_item(group, AddItem(scene, "guitar"));
	vuk_sceneitem_group_add_item(group, AddItem(scene, "drums"));
	vuk_sceneitem *member = vuk_scene_find_source_recursive(scene, "drums");
	// Three items are selected: "drums", its group and "backdrop". The question counts 2, because
	// "drums" lies inside a group that is removed anyway.
	vuk_sceneitem_select(member, true);
	vuk_sceneitem_select(group, true);
	AddItem(scene, "backdrop");
	vuk_sceneitem_select(vuk_scene_find_source(scene, "backdrop"), true);
	dialogs->answers = {QMessageBox::Yes};

	Invoke("on_actionRemoveSource_triggered");

	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].text, "Are you sure you wish to remove 2 items?")
		<< "the selected member goes with its group";
	EXPECT_TRUE(ItemNames(scene).empty());

	window->undoStack.undo();
	EXPECT_EQ(ItemNames(scene), (Names{"Band", "backdrop"}));
	vuk_sceneitem *restored = vuk_scene_get_group(scene, "Band");
	ASSERT_NE(restored, nullptr);
	// "guitar" went in first and "drums" was then put below it, so bottom first the restored order
	// is "drums", "guitar".
	EXPECT_EQ(ItemNames(vuk_sceneitem_group_get_scene(restored)), (Names{"drums", "guitar"}));
}

TEST_F(SceneItems, AnUndoneRemovalRecreatesASourceThatWasDestroyedMeanwhile)
{
	// This source is made directly and not through CoreSources, so that the test can give up its
	// own reference and leave the scene's as the last one.
	vuk_source *solo = vuk_source_create("fake_video", "solo", nullptr, nullptr);
	vuk_sceneitem_select(vuk_scene_add(scene, solo), true);
	vuk_source_release(solo);
	vuk_sceneitem_select(AddItem(scene, "b"), true);
	dialogs->answers = {QMessageBox::Yes};
	Invoke("on_actionRemoveSource_triggered");
	// The lookup gives a reference when it finds the source, so null proves that "solo" was
	// destroyed. The undo must then rebuild it from saved data.
	VUKSourceAutoRelease gone = vuk_get_source_by_name("solo");
	ASSERT_EQ(gone.Get(), nullptr) << "the scene held the only reference";

	window->undoStack.undo();
	EXPECT_EQ(ItemNames(scene), (Names{"solo", "b"}));
	VUKSourceAutoRelease recreated = vuk_get_source_by_name("solo");
	EXPECT_NE(recreated.Get(), nullptr);
}

TEST_F(SceneItems, MovingAnItemInAGroupRecordsTheGroupAndUndoRestoresItsOrder)
{
	vuk_sceneitem *group = vuk_scene_add_group(scene, "Band");
	for (const char *name : {"guitar", "drums", "bass"})
		vuk_sceneitem_group_add_item(group, AddItem(scene, name));
	vuk_scene *inner = vuk_sceneitem_group_get_scene(group);
	// Each member goes in below the ones before it: "guitar", then "drums" under it, then "bass"
	// under both. So "bass" starts at the bottom, with room to move to the top.
	ASSERT_EQ(ItemNames(inner), (Names{"bass", "drums", "guitar"})) << "a group takes new members at its bottom";
	MakeCurrentRow(vuk_scene_find_source(inner, "bass"));

	Invoke("on_actionMoveToTop_triggered");

	EXPECT_EQ(ItemNames(inner), (Names{"drums", "guitar", "bass"}));
	ASSERT_EQ(window->undoStack.UndoCount(), 1u);
	EXPECT_EQ(window->undoStack.UndoItems().front().name, "Move 'bass' to Top in 'Stage'");
	// The undo data is JSON text, parsed here to see which sources it saves. The group comes first
	// and the scene holding it last, although only the order inside the group changed.
	VUKDataAutoRelease record = vuk_data_create_from_json(window->undoStack.UndoItems().front().undo_data.c_str());
	vuk_data_array *array = vuk_data_get_array(record, "array");
	ASSERT_EQ(vuk_data_array_count(array), 2u);
	// vuk_data_array_item hands out a reference, which the auto-release type drops; the array
	// itself is released by hand below.
	VUKDataAutoRelease container = vuk_data_array_item(array, 0);
	VUKDataAutoRelease last = vuk_data_array_item(array, 1);
	EXPECT_STREQ(vuk_data_get_string(container, "name"), "Band");
	EXPECT_STREQ(vuk_data_get_string(last, "name"), "Stage");
	vuk_data_array_release(array);

	window->undoStack.undo();
	// The group is fetched again, because the undo may have put a new item in place of the one
	// held so far.
	group = vuk_scene_get_group(scene, "Band");
	ASSERT_NE(group, nullptr);
	EXPECT_EQ(ItemNames(vuk_sceneitem_group_get_scene(group)), (Names{"bass", "drums", "guitar"}));
	EXPECT_EQ(ItemNames(scene), (Names{"Band"}));
}

TEST_F(SceneItems, TheFourMovementsMoveTheCurrentItem)
{
	struct MoveCase {
		const char *slot;
		Names order;
		const char *action;
	};
	// Names run from bottom to top and "b" starts at index 1. Up takes it to 2, Down to 0, to Top
	// to 3 and to Bottom to 0. Down and Bottom end in the same order here, so only the action's
	// name tells them apart.
	const MoveCase cases[] = {
		{"on_actionMoveUp_triggered", {"a", "c", "b", "d"}, "Move 'b' Up in 'Stage'"},
		{"on_actionSourceDown_triggered", {"b", "a", "c", "d"}, "Move 'b' Down in 'Stage'"},
		{"on_actionMoveToTop_triggered", {"a", "c", "d", "b"}, "Move 'b' to Top in 'Stage'"},
		{"on_actionMoveToBottom_triggered", {"b", "a", "c", "d"}, "Move 'b' to Bottom in 'Stage'"},
	};
	for (const char *name : {"a", "b", "c", "d"})
		AddItem(scene, name);
	for (const MoveCase &c : cases) {
		// The row is looked up anew for each case, since the undo that ended the previous one may
		// have replaced the items.
		MakeCurrentRow(vuk_scene_find_source(scene, "b"));
		Invoke(c.slot);
		EXPECT_EQ(ItemNames(scene), c.order) << c.action;
		ASSERT_EQ(window->undoStack.UndoCount(), 1u) << c.action;
		EXPECT_EQ(window->undoStack.UndoItems().front().name, c.action);
		// Undoing brings back a, b, c, d, so each case starts from the same order and finds
		// exactly one action on the stack.
		window->undoStack.undo();
		EXPECT_EQ(ItemNames(scene), (Names{"a", "b", "c", "d"})) << c.action;
	}
}

TEST_F(SceneItems, WithSeveralRowsSelectedTheSourceActionsWorkAndRemoveTakesThemAll)
{
	for (const char *name : {"a", "b", "c", "d"})
		AddItem(scene, name);
	SourceTree *sources = window->Form()->sources;
	sources->GetModel()->SceneChanged();
	// As a rubber band or Select All selects: the current row stays none.
	for (const char *name : {"b", "c", "d"})
		sources->selectionModel()->select(
			sources->GetModel()->index(sources->GetModel()->RowOf(vuk_scene_find_source(scene, name))),
			QItemSelectionModel::Select);
	// Delivers what the selection change has queued, so that the actions' enabled state is up to
	// date when it is read.
	QCoreApplication::sendPostedEvents();
	// A guard for the test itself: with no current row, the actions can only go by the selected
	// rows.
	ASSERT_FALSE(sources->currentIndex().isValid());
	for (QAction *action :
	     {window->Form()->actionRemoveSource, window->Form()->actionSourceUp, window->Form()->actionSourceDown})
		EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();

	dialogs->answers = {QMessageBox::Yes};
	// trigger() does nothing on a disabled action, so unlike a direct slot call this also proves
	// that the action can be used.
	window->Form()->actionRemoveSource->trigger();
	EXPECT_EQ(ItemNames(scene), (Names{"a"}));
	ASSERT_EQ(dialogs->boxes.size(), 1u);
}

TEST_F(SceneItems, ASelectionMadeInThePreviewIsWhatTheSourceActionsActOn)
{
	for (const char *name : {"a", "b", "c"})
		AddItem(scene, name);
	SourceTree *sources = window->Form()->sources;
	sources->GetModel()->SceneChanged();
	// The current row is "a" while the core's selection moves on to "b". An action that went by
	// the current row would move or remove the wrong item.
	MakeCurrentRow(vuk_scene_find_source(scene, "a"));
	// The preview selects in the core; the list follows, its current row stays on "a".
	vuk_sceneitem_select(vuk_scene_find_source(scene, "a"), false);
	vuk_sceneitem_select(vuk_scene_find_source(scene, "b"), true);
	QCoreApplication::sendPostedEvents();

	// Up takes "b" from index 1 to 2, giving a, c, b, and Down brings it back. Had "a" moved
	// instead, the result would be b, a, c.
	window->Form()->actionSourceUp->trigger();
	EXPECT_EQ(ItemNames(scene), (Names{"a", "c", "b"}));
	window->Form()->actionSourceDown->trigger();
	EXPECT_EQ(ItemNames(scene), (Names{"a", "b", "c"}));
	std::vector<QString> actions;
	for (const auto &action : window->undoStack.UndoItems())
		actions.push_back(action.name);
	// Sorting keeps the comparison independent of the order in which the stack lists its actions.
	std::sort(actions.begin(), actions.end());
	EXPECT_EQ(actions, (std::vector<QString>{"Move 'b' Down in 'Stage'", "Move 'b' Up in 'Stage'"}));

	dialogs->answers = {QMessageBox::Yes};
	window->Form()->actionRemoveSource->trigger();
	EXPECT_EQ(ItemNames(scene), (Names{"a", "c"}));
}

TEST_F(SceneItems, AnItemsRowWidgetIsFoundByTheItemsId)
{
	vuk_sceneitem *camera = AddItem(scene, "camera");
	vuk_sceneitem *slides = AddItem(scene, "slides");
	vuk_scene *other = vuk_scene_create("Backstage");
	vuk_sceneitem *elsewhere = AddItem(other, "mic");
	// The lookup goes by id, so the item from the other scene gets one well past that of "slides".
	// If it shared an id with a listed item, that item's widget would be found for it.
	vuk_sceneitem_set_id(elsewhere, vuk_sceneitem_get_id(slides) + 100);
	MakeCurrentRow(camera);

	struct WidgetCase {
		vuk_sceneitem *item;
		bool found;
	};
	for (const WidgetCase &c : {WidgetCase{camera, true}, WidgetCase{slides, true}, WidgetCase{elsewhere, false}}) {
		SourceTreeItem *widget = nullptr;
		// The return type and the argument type must be spelled as the slot declares them, or the
		// call fails. A null widget is the answer for an item without a row.
		ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "GetItemWidgetFromSceneItem",
						      Q_RETURN_ARG(SourceTreeItem *, widget),
						      Q_ARG(vuk_sceneitem_t *, c.item)));
		if (c.found) {
			ASSERT_NE(widget, nullptr) << vuk_source_get_name(vuk_sceneitem_get_source(c.item));
			EXPECT_EQ(widget->Item(), c.item);
		} else {
			EXPECT_EQ(widget, nullptr);
		}
	}
	window->Form()->sources->GetModel()->Clear();
	vuk_scene_release(other);
}

TEST_F(SceneItems, TheFullCaptureListsEachSourceOnceGroupsAfterTheirMembersAndTheSceneLast)
{
	AddItem(scene, "camera");
	vuk_sceneitem *group = vuk_scene_add_group(scene, "Band");
	vuk_sceneitem_group_add_item(group, AddItem(scene, "guitar"));
	VUKSourceAutoRelease camera = vuk_get_source_by_name("camera");
	// "camera" is now in the scene twice, as its first and its last item, yet it may be saved only
	// once.
	vuk_scene_add(scene, camera);

	VUKDataAutoRelease record = CaptureSceneContent(scene);
	vuk_data_array *array = vuk_data_get_array(record, "array");
	Names names;
	for (size_t i = 0; i < vuk_data_array_count(array); i++) {
		VUKDataAutoRelease saved = vuk_data_array_item(array, i);
		names.emplace_back(vuk_data_get_string(saved, "name"));
	}
	vuk_data_array_release(array);
	// In item order "camera" is saved first. The group comes next, with its member "guitar" ahead
	// of "Band" itself; the second "camera" adds nothing, and "Stage" closes the list.
	EXPECT_EQ(names, (Names{"camera", "guitar", "Band", "Stage"}));
}

TEST_F(SceneItems, ACapturedRecordStaysAsItWasWhenTheSceneChangesAfter)
{
	vuk_sceneitem *camera = AddItem(scene, "camera");
	VUKDataAutoRelease record = CaptureSceneContent(scene);
	// The text is copied into a string at once, as the pointer belongs to the record and the
	// record's JSON is asked for again below.
	const std::string captured = vuk_data_get_json(record);

	struct vec2 moved = {40.0f, 30.0f};
	vuk_sceneitem_set_pos(camera, &moved);
	AddItem(scene, "slides");
	// The next capture saves the scene again into its live settings.
	VUKDataAutoRelease later = CaptureSceneContent(scene);

	EXPECT_EQ(vuk_data_get_json(record), captured);
	// The later capture must differ, or the equality above would prove nothing: the moved item and
	// the added one have to show up in it.
	EXPECT_NE(vuk_data_get_json(later), captured);
}
