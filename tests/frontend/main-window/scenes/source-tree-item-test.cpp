// Sources list rows: colour presets, the missing-module label, renaming, visibility with undo,
// lock, expansion and the delayed properties window.
#include "frontend/main-window/source-tree-fixture.hpp"

#include "libvuk/vuk-properties.h"
#include "common/snap-to-default-button.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <thread>

namespace {

using SourceTreeRows = SourceTreeTest;

// Stores the two values where the row looks for its colour. The row does not change until the
// caller runs SceneChanged.
void set_row_colour(vuk_sceneitem *item, int preset, const char *colour)
{
	VUKDataAutoRelease settings = vuk_sceneitem_get_private_settings(item);
	vuk_data_set_int(settings, "color-preset", preset);
	vuk_data_set_string(settings, "color", colour);
}

TEST_F(SourceTreeRows, ColourPresetsGiveTheRowsStyle)
{
	struct ColourCase {
		int preset;
		const char *colour;
		const char *styleSheet;
		QVariant bgColor;
	};
	// Preset 1 takes the colour text, presets from 2 up give bgColor as the preset less one (2
	// gives 1, 9 gives 8), and 0 ignores a stored colour. The order matters: preset 2 after 1
	// shows that the old style sheet is cleared, and 0 after 9 that the old bgColor is.
	const ColourCase cases[] = {
		{1, "", "background: ", QVariant()},
		{1, "#102030", "background: #102030", QVariant()},
		{2, "", "", QVariant(1)},
		{9, "", "", QVariant(8)},
		{0, "#102030", "background: none", QVariant()},
	};
	vuk_sceneitem *item = AddItem("a");
	for (const ColourCase &c : cases) {
		set_row_colour(item, c.preset, c.colour);
		Model()->SceneChanged();
		// The row is looked up again after each rebuild, as a pointer from before it may no longer
		// be the row on show.
		SourceTreeItem *row = Tree()->RowWidget(0);
		EXPECT_EQ(row->styleSheet(), c.styleSheet) << "preset " << c.preset;
		EXPECT_EQ(row->property("bgColor"), c.bgColor) << "preset " << c.preset;
	}
}

TEST_F(SourceTreeRows, ARowWhoseModuleIsMissingShowsItsNameInRed)
{
	vuk_sceneitem *item = AddItem("a");
	// Grouping the item gives one row of each kind, so the group's plain label can be compared
	// with its member's red one.
	MakeGroup("G", {item});
	Model()->SceneChanged();
	ASSERT_EQ(RowNames(), QStringList({"G", "a"}));
	EXPECT_EQ(Tree()->RowWidget(0)->NameLabel()->styleSheet(), "") << "groups are the core's own";
	EXPECT_EQ(Tree()->RowWidget(1)->NameLabel()->styleSheet(), "QLabel {color: #CC0000;}");
	EXPECT_EQ(Tree()->RowWidget(0)->Type(), SourceTreeItem::GroupRow);
	EXPECT_EQ(Tree()->RowWidget(1)->Type(), SourceTreeItem::GroupMemberRow);
	EXPECT_EQ(Tree()->RowWidget(1)->VisibilityBox()->property("class"), "checkbox-icon indicator-visibility");
	EXPECT_EQ(Tree()->RowWidget(1)->VisibilityBox()->accessibleDescription(), "Changes the visibility of a");
}

TEST_F(SourceTreeRows, RenamingChecksTheNameAndRecordsOneAction)
{
	struct RenameCase {
		const char *typed;
		Qt::Key key;
		const char *nameAfter;
		const char *boxTitle;
		size_t actions;
	};
	// This source is made without AddItem, so it has no row from this test, yet its name still
	// blocks the rename.
	core->AddVideo("taken");
	// The one rename that succeeds comes last, because every round starts by expecting the name
	// "a" and the undo count adds up over the rounds. Return, Enter and Tab apply the text, Escape
	// drops it, and an unchanged name is neither refused nor recorded.
	const RenameCase cases[] = {
		{"", Qt::Key_Return, "a", "Please enter a valid name", 0},
		{"taken", Qt::Key_Enter, "a", "Name already exists", 0},
		{"a", Qt::Key_Return, "a", nullptr, 0},
		{"b", Qt::Key_Escape, "a", nullptr, 0},
		{"b", Qt::Key_Tab, "b", nullptr, 1},
	};
	vuk_sceneitem *item = AddItem("a");
	vuk_source *source = vuk_sceneitem_get_source(item);
	for (const RenameCase &c : cases) {
		// Boxes are counted per round, so those of the round before are dropped.
		dialogs->boxes.clear();
		SourceTreeItem *row = Tree()->RowWidget(0);
		ASSERT_TRUE(Tree()->Edit(0)) << c.typed;
		EXPECT_FALSE(Tree()->Edit(0)) << "the open editor stays";
		ASSERT_TRUE(row->IsEditing());
		EXPECT_EQ(row->NameEditor()->text(), "a");
		row->NameEditor()->setText(c.typed);
		QTest::keyClick(row->NameEditor(), c.key);
		// Work that the key press put in the queue has to run before the editor's state and the
		// name are checked.
		ProcessQueued();
		EXPECT_FALSE(row->IsEditing()) << c.typed;
		EXPECT_STREQ(vuk_source_get_name(source), c.nameAfter) << c.typed;
		EXPECT_EQ(dialogs->boxes.size(), c.boxTitle ? 1u : 0u) << c.typed;
		if (c.boxTitle && !dialogs->boxes.empty()) {
			EXPECT_EQ(dialogs->boxes[0].title, c.boxTitle);
		}
		EXPECT_EQ(UndoCount(), c.actions) << c.typed;
	}
	// The action is named after the new name, not the one it replaced.
	EXPECT_EQ(LastUndoName(), "Rename 'b'");
	window->UndoStack().undo();
	EXPECT_STREQ(vuk_source_get_name(source), "a");
	window->UndoStack().redo();
	EXPECT_STREQ(vuk_source_get_name(source), "b");
}

TEST_F(SourceTreeRows, HidingAnItemInsideAGroupNamesTheGroupAndUndoFindsItById)
{
	vuk_sceneitem *inner = AddItem("inner");
	MakeGroup("G", {inner});
	Model()->SceneChanged();
	SourceTreeItem *row = Tree()->RowWidget(1);
	ASSERT_EQ(row->Item(), inner);
	ASSERT_TRUE(row->VisibilityBox()->isChecked());

	// The click goes through the check box as a user's would, so one step covers the item's
	// visibility, the row's look and the undo record.
	row->VisibilityBox()->click();
	EXPECT_FALSE(vuk_sceneitem_visible(inner));
	EXPECT_FALSE(row->VisibilityBox()->isChecked());
	EXPECT_FALSE(row->NameLabel()->isEnabled());
	ASSERT_EQ(UndoCount(), 1u);
	EXPECT_EQ(LastUndoName(), "Hide 'inner' in 'G'");

	window->UndoStack().undo();
	EXPECT_TRUE(vuk_sceneitem_visible(inner));
	// The row follows the undo as well: its box is checked again without a rebuild by the test.
	EXPECT_TRUE(row->VisibilityBox()->isChecked());
	window->UndoStack().redo();
	EXPECT_FALSE(vuk_sceneitem_visible(inner));
}

TEST_F(SourceTreeRows, LockingRecordsNothingAndExpandingStoresCollapsed)
{
	vuk_sceneitem *inner = AddItem("inner");
	vuk_sceneitem *group = MakeGroup("G", {inner});
	Model()->SceneChanged();
	// Locking changes the item at once but leaves the undo stack empty, unlike hiding.
	Tree()->RowWidget(1)->LockBox()->click();
	EXPECT_TRUE(vuk_sceneitem_locked(inner));
	EXPECT_EQ(UndoCount(), 0u);

	QCheckBox *expand = Tree()->RowWidget(0)->ExpandBox();
	ASSERT_NE(expand, nullptr);
	EXPECT_EQ(expand->property("class"), "checkbox-icon indicator-expand");
	// The group starts expanded, so the first click collapses it and removes the member's row; the
	// second brings the row back.
	expand->click();
	VUKDataAutoRelease settings = vuk_sceneitem_get_private_settings(group);
	EXPECT_TRUE(vuk_data_get_bool(settings, "collapsed"));
	EXPECT_EQ(RowNames(), QStringList({"G"}));
	expand->click();
	// The settings fetched after the first click are read again here, so they have to be the
	// item's live object and not a snapshot.
	EXPECT_FALSE(vuk_data_get_bool(settings, "collapsed"));
	EXPECT_EQ(RowNames(), QStringList({"G", "inner"}));
	EXPECT_NE(Tree()->RowWidget(1), nullptr);
}

TEST_F(SourceTreeRows, AnItemRemovedFromAnotherSceneLeavesTheRow)
{
	vuk_sceneitem *item = AddItem("a");
	vuk_scene *other = vuk_scene_create("Other");
	// Both scenes now hold an item of the same source. The row must go by the item that was
	// removed; matching by source would drop the row of "a" while its item is still in the scene.
	vuk_sceneitem *elsewhere = vuk_scene_add(other, vuk_sceneitem_get_source(item));
	vuk_sceneitem_remove(elsewhere);
	EXPECT_EQ(Tree()->RowWidget(0)->Item(), item);
	EXPECT_EQ(RowNames(), QStringList({"a"}));

	vuk_sceneitem_remove(item);
	ProcessQueued();
	EXPECT_EQ(Model()->Count(), 0);
	// The test holds its own reference to the second scene and has to release it.
	vuk_scene_release(other);
}

TEST_F(SourceTreeRows, AnItemRemovedOnACoreThreadLeavesItsRowOnTheUiThreadNamingItsScene)
{
	AddItem("kept");
	vuk_sceneitem *item = AddItem("gone");
	window->disableSaving = 0;
	std::thread remover([item] { vuk_sceneitem_remove(item); });
	// After the join the item is already out of the scene, so a count of 2 shows that just the
	// list's update is pending, not the removal.
	remover.join();
	EXPECT_EQ(Model()->Count(), 2) << "the removal waits for the UI thread";

	ProcessQueued();
	EXPECT_EQ(RowNames(), QStringList({"kept"}));
	// The line is written although the item has left its scene by then, so the scene's name must
	// still be known when the queued work runs.
	EXPECT_TRUE(Logged("User Removed source 'gone' (fake_video) from scene 'Scene'"));
	window->disableSaving = 1;
}

// Registers a source type that draws nothing and has no size. What matters is get_properties,
// which makes its sources configurable; the type must be registered before a source of it is
// created.
void register_row_configurable_type()
{
	vuk_source_info info = {};
	info.id = "row_configurable";
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_VIDEO;
	info.get_name = [](void *) { return "Configurable"; };
	// The source pointer itself serves as the type's data, so nothing is allocated here and
	// destroy has nothing to free.
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	info.get_properties = [](void *) { return vuk_properties_create(); };
	info.get_width = [](void *) -> uint32_t { return 0; };
	info.get_height = [](void *) -> uint32_t { return 0; };
	info.video_render = [](void *, gs_effect *) {};
	vuk_register_source(&info);
}

// Sends the event straight to the row, so no window needs the focus or the pointer, and the
// handler has finished when this returns.
void SendRowDoubleClick(QWidget *row)
{
	QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(2, 2), row->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
			  Qt::LeftButton, Qt::NoModifier);
	QCoreApplication::sendEvent(row, &click);
}

TEST_F(SourceTreeRows, PropertiesWaitForThePointerOnlyWhereTheDesktopSnapsIt)
{
	EXPECT_FALSE(SnapPointerToDefaultButton());
	register_row_configurable_type();
	VUKSourceAutoRelease source = vuk_source_create("row_configurable", "props", nullptr, nullptr);
	// The checks below mean something only for a source that has properties to open.
	ASSERT_TRUE(vuk_source_configurable(source));
	vuk_scene_add(scene, source);
	SourceTreeItem *row = Tree()->RowWidget(0);
	ASSERT_NE(row, nullptr);
	ASSERT_EQ(vuk_sceneitem_get_source(row->Item()), source.Get());

	SendRowDoubleClick(row);
	// A row that delays the window owns a timer, so having none shows that this double click did
	// not wait.
	EXPECT_EQ(row->findChild<QTimer *>(), nullptr) << "opened at once";

	SetSnapPointerToDefaultButtonForTests(true);
	SendRowDoubleClick(row);
	// The override is lifted before the assertions, since a failed ASSERT leaves the test at once
	// and would carry the setting into later tests.
	SetSnapPointerToDefaultButtonForTests(std::nullopt);
	auto *timer = row->findChild<QTimer *>();
	ASSERT_NE(timer, nullptr);
	EXPECT_TRUE(timer->isActive());
	EXPECT_TRUE(timer->isSingleShot());
	// The test checks the 200 millisecond single shot without waiting for it. The timer is a child
	// of the row, so it is deleted with the row.
	EXPECT_EQ(timer->interval(), 200);
}

} // namespace
