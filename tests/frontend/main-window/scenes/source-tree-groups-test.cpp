// The sources list's grouping commands: a new empty group, grouping the selection with the naming
// that records it, and ungrouping with undo.
#include "frontend/main-window/source-tree-fixture.hpp"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using SourceTreeGroups = SourceTreeTest;

TEST_F(SourceTreeGroups, ANewGroupGetsOneRowOnTopAndItsNameEditor)
{
	AddItem("a");
	Model()->SceneChanged();
	addedOnThread = std::thread::id();
	ASSERT_TRUE(QMetaObject::invokeMethod(Tree(), "AddGroup"));
	// The core does not announce an empty group: the list makes its one row itself.
	EXPECT_EQ(addedOnThread, std::thread::id());
	EXPECT_EQ(RowNames(), QStringList({"Group", "a"}));
	ASSERT_NE(Tree()->RowWidget(0), nullptr);
	EXPECT_EQ(Tree()->RowWidget(0)->Type(), SourceTreeItem::GroupRow);
	EXPECT_FALSE(Tree()->RowWidget(0)->IsEditing());

	ProcessQueued();
	EXPECT_TRUE(Tree()->RowWidget(0)->IsEditing());
	EXPECT_EQ(UndoCount(), 0u);

	Tree()->RowWidget(0)->ExitEditMode(false);
	ASSERT_TRUE(QMetaObject::invokeMethod(Tree(), "AddGroup"));
	EXPECT_EQ(RowNames(), QStringList({"Group 2", "Group", "a"}));
}

TEST_F(SourceTreeGroups, GroupingIsRecordedWhenTheNewGroupsEditorCloses)
{
	AddItem("a");
	AddItem("b");
	AddItem("c");
	Model()->SceneChanged();
	SelectRows({0, 1});
	addedOnThread = std::thread::id();
	ASSERT_TRUE(QMetaObject::invokeMethod(Tree(), "GroupSelectedItems"));
	// The core announces a group of items on the calling thread while it makes it, so the group's
	// row is there before the queued naming runs.
	EXPECT_EQ(addedOnThread, std::this_thread::get_id());
	EXPECT_EQ(SceneOrder(), "a Group[b c]");
	EXPECT_EQ(RowNames(), QStringList({"Group", "c", "b", "a"}));
	EXPECT_EQ(UndoCount(), 0u);

	ProcessQueued();
	SourceTreeItem *row = Tree()->RowWidget(0);
	ASSERT_TRUE(row->IsEditing());
	// The recorded name is the editor's text, even one refused as a name.
	row->NameEditor()->setText("a");
	row->ExitEditMode(true);
	ASSERT_EQ(UndoCount(), 1u);
	EXPECT_EQ(LastUndoName(), "Group Items into 'a'");
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, "Name already exists");

	window->UndoStack().undo();
	EXPECT_EQ(SceneOrder(), "a b c");
	EXPECT_EQ(RowNames(), QStringList({"c", "b", "a"}));
	window->UndoStack().redo();
	EXPECT_EQ(SceneOrder(), "a Group[b c]");
}

TEST_F(SourceTreeGroups, AGroupEditorThatCannotOpenStillRecordsTheGrouping)
{
	AddItem("a");
	AddItem("b");
	Model()->SceneChanged();
	SelectRows({0, 1});
	ASSERT_TRUE(QMetaObject::invokeMethod(Tree(), "GroupSelectedItems"));
	// Its editor already open, the new group's row cannot be edited again.
	ASSERT_TRUE(Tree()->Edit(0));
	ProcessQueued();

	ASSERT_EQ(UndoCount(), 1u);
	EXPECT_EQ(LastUndoName(), "Group Items into 'Unknown'");
	const std::vector<std::string> lines = LogLines();
	EXPECT_NE(std::find_if(lines.begin(), lines.end(),
			       [](const std::string &line) {
				       return line.rfind("Uh, somehow the edit didn't process, this code should never "
							 "be reached.\n",
							 0) == 0;
			       }),
		  lines.end());
	EXPECT_FALSE(Tree()->pendingGroupRecord);
	// The stack takes actions again.
	window->UndoStack().add_action(
		"next", [](const std::string &) {}, [](const std::string &) {}, "", "");
	EXPECT_EQ(UndoCount(), 2u);

	Tree()->RowWidget(0)->ExitEditMode(true);
	EXPECT_EQ(UndoCount(), 2u) << "the grouping is recorded once";
}

TEST_F(SourceTreeGroups, UngroupingDissolvesTheSelectedGroupsWithUndo)
{
	vuk_sceneitem *a = AddItem("a");
	vuk_sceneitem *b = AddItem("b");
	AddItem("c");
	MakeGroup("G", {a, b});
	Model()->SceneChanged();
	ASSERT_EQ(RowNames(), QStringList({"c", "G", "b", "a"}));
	SelectRows({1});
	EXPECT_TRUE(Tree()->OnlyGroupsSelected());
	EXPECT_FALSE(Tree()->OnlyTopLevelItemsSelected());

	ASSERT_TRUE(QMetaObject::invokeMethod(Tree(), "UngroupSelectedGroups"));
	EXPECT_EQ(SceneOrder(), "a b c");
	EXPECT_EQ(RowNames(), QStringList({"c", "b", "a"}));
	ASSERT_EQ(UndoCount(), 1u);
	EXPECT_EQ(LastUndoName(), "Ungroup");

	window->UndoStack().undo();
	EXPECT_EQ(SceneOrder(), "G[a b] c");
	EXPECT_EQ(RowNames(), QStringList({"c", "G", "b", "a"}));
}

} // namespace
