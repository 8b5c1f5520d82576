// The sources list model: its listing rule, rebuilds against row moves, removal and group names.
#include "frontend/main-window/source-tree-fixture.hpp"

#include "libvuk/vuk.h"
#include "main-window/frontend-api/vuk-studio-api.hpp"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using SourceTreeListing = SourceTreeTest;
using SourceTreeEvents = SourceTreeTest;

// Writes the flag straight into the item's private settings. The model is not told, so a caller
// must run SceneChanged before the rows show the change.
void set_listing_collapsed(vuk_sceneitem *group, bool collapsed)
{
	VUKDataAutoRelease settings = vuk_sceneitem_get_private_settings(group);
	vuk_data_set_bool(settings, "collapsed", collapsed);
}

TEST_F(SourceTreeListing, ListsTheTopItemFirstWithAnExpandedGroupsItemsInline)
{
	AddItem("A");
	vuk_sceneitem *g1 = AddItem("g1");
	vuk_sceneitem *g2 = AddItem("g2");
	AddItem("B");
	vuk_sceneitem *group = MakeGroup("G", {g1, g2});
	ASSERT_NE(group, nullptr);
	// SceneOrder reads from the bottom of the scene to the top and puts a group's items in
	// brackets, while RowNames reads the list from its first row. "A G[g1 g2] B" therefore has to
	// come out as B, G, g2, g1, A: the order is reversed inside the group too, but the group's own
	// row still stands before its items.
	ASSERT_EQ(SceneOrder(), "A G[g1 g2] B");

	Model()->SceneChanged();
	EXPECT_EQ(RowNames(), QStringList({"B", "G", "g2", "g1", "A"}));
	for (int row = 0; row < Model()->Count(); row++)
		EXPECT_NE(Tree()->RowWidget(row), nullptr) << "row " << row;
	EXPECT_TRUE(Model()->HasGroups());

	// Collapsing hides g2 and g1 but keeps the row of G itself, so five rows become three.
	set_listing_collapsed(group, true);
	Model()->SceneChanged();
	EXPECT_EQ(RowNames(), QStringList({"B", "G", "A"}));
}

TEST_F(SourceTreeListing, AnItemWhoseSourceWasRemovedHasNoRow)
{
	vuk_sceneitem *inner = AddItem("inner");
	AddItem("other");
	vuk_sceneitem *top = AddItem("top");
	MakeGroup("G", {inner});
	Model()->SceneChanged();
	// The group took the place of its single item at the bottom of the scene, so its row and the
	// row of "inner" come last.
	ASSERT_EQ(RowNames(), QStringList({"top", "other", "G", "inner"}));

	// The rows follow their sources' removal at once.
	vuk_source_remove(vuk_sceneitem_get_source(top));
	vuk_source_remove(vuk_sceneitem_get_source(inner));
	EXPECT_EQ(RowNames(), QStringList({"other", "G"}));
	// A full rebuild has to agree with the rows left by the removals. The emptied group keeps its
	// row, as its own source was not removed.
	Model()->SceneChanged();
	EXPECT_EQ(RowNames(), QStringList({"other", "G"}));
}

TEST_F(SourceTreeListing, AOneItemMoveIsOneRowMoveAndANewCountARebuild)
{
	vuk_sceneitem *bottom = AddItem("a");
	AddItem("b");
	AddItem("c");
	vuk_sceneitem *top = AddItem("d");
	Model()->SceneChanged();
	ASSERT_EQ(RowNames(), QStringList({"d", "c", "b", "a"}));

	// The spies start after the first SceneChanged, so that rebuild is not counted among the
	// resets.
	QSignalSpy moves(Model(), &QAbstractItemModel::rowsMoved);
	QSignalSpy resets(Model(), &QAbstractItemModel::modelReset);
	// From bottom to top the scene goes from a b c d to d a b c, so the rows go from d c b a to c
	// b a d. That is row 0 moving to the end, which the model should report as one move and not as
	// a reset, since a reset would drop the view's state.
	vuk_sceneitem_set_order(top, VUK_ORDER_MOVE_BOTTOM);
	Model()->ReorderItems();
	EXPECT_EQ(RowNames(), QStringList({"c", "b", "a", "d"}));
	ASSERT_EQ(moves.count(), 1);
	// The arguments of rowsMoved are the parent, the first row, the last row, the new parent and
	// the new row, so entries 1 and 2 give the range that moved.
	EXPECT_EQ(moves[0][1].toInt(), 0) << "first row moved";
	EXPECT_EQ(moves[0][2].toInt(), 0) << "one row long";
	EXPECT_EQ(resets.count(), 0);

	// The opposite direction: "a" goes from row 2 to row 0. The spy keeps its earlier entry, hence
	// the count of 2.
	vuk_sceneitem_set_order(bottom, VUK_ORDER_MOVE_TOP);
	Model()->ReorderItems();
	EXPECT_EQ(RowNames(), QStringList({"a", "c", "b", "d"}));
	EXPECT_EQ(moves.count(), 2);
	EXPECT_EQ(resets.count(), 0);

	// With this off, the fixture does not pass the new item on to the model. The scene then has
	// five items against four rows, which no row move can mend, so ReorderItems has to fall back
	// to a rebuild.
	takeAddedItems = false;
	AddItem("e");
	Model()->ReorderItems();
	EXPECT_EQ(resets.count(), 1);
	EXPECT_EQ(RowNames(), QStringList({"e", "a", "c", "b", "d"}));
}

TEST_F(SourceTreeListing, RemovingAGroupsRowRemovesTheItemRowsThatFollowIt)
{
	vuk_sceneitem *g1 = AddItem("g1");
	vuk_sceneitem *g2 = AddItem("g2");
	AddItem("after");
	vuk_sceneitem *group = MakeGroup("G", {g1, g2});
	vuk_sceneitem_set_order(group, VUK_ORDER_MOVE_BOTTOM);
	AddItem("top");
	Model()->SceneChanged();
	// Rows 2 to 4 are the group and its two items, with rows on the other side that must stay.
	ASSERT_EQ(RowNames(), QStringList({"top", "after", "G", "g2", "g1"}));

	QSignalSpy removals(Model(), &QAbstractItemModel::rowsRemoved);
	// The group and its items leave as one range, so a single signal covers rows 2 to 4. Separate
	// signals for the items would make the count 3.
	Model()->Remove(group);
	ASSERT_EQ(removals.count(), 1);
	EXPECT_EQ(removals[0][1].toInt(), 2);
	EXPECT_EQ(removals[0][2].toInt(), 4);
	EXPECT_EQ(RowNames(), QStringList({"top", "after"}));
	EXPECT_FALSE(Model()->HasGroups());

	Model()->Remove(group);
	EXPECT_EQ(removals.count(), 1) << "an item without a row is ignored";
}

TEST_F(SourceTreeListing, NewGroupNamesSkipTakenNamesInOrder)
{
	// The first name has no number and the count then starts at 2. The names are taken here by
	// plain video sources, which shows that a name clashes with other sources and not just with
	// groups.
	EXPECT_EQ(Model()->NextGroupName(), "Group");
	core->AddVideo("Group");
	EXPECT_EQ(Model()->NextGroupName(), "Group 2");
	core->AddVideo("Group 2");
	EXPECT_EQ(Model()->NextGroupName(), "Group 3");
}

TEST_F(SourceTreeListing, TheAccessibleTextIsTheSourceName)
{
	AddItem("camera");
	const QModelIndex index = Model()->index(0);
	EXPECT_EQ(Model()->data(index, Qt::AccessibleTextRole).toString(), "camera");
	// The model gives no display text, so code that needs a row's name must ask for the accessible
	// text role.
	EXPECT_FALSE(Model()->data(index, Qt::DisplayRole).isValid());
	EXPECT_TRUE(Model()->flags(index) & Qt::ItemIsDragEnabled);
	EXPECT_TRUE(Model()->flags(index) & Qt::ItemIsEditable);
	// A row refuses drops while the invalid index, which stands for the list itself, accepts them.
	// Qt then offers the gaps between rows as targets and not the rows themselves.
	EXPECT_FALSE(Model()->flags(index) & Qt::ItemIsDropEnabled);
	EXPECT_TRUE(Model()->flags(QModelIndex()) & Qt::ItemIsDropEnabled);
	EXPECT_TRUE(Model()->supportedDropActions() & Qt::MoveAction);
}

TEST_F(SourceTreeEvents, TheWindowsEventsReachTheModelThroughTheCallbackTable)
{
	// The items are kept from the model, so rows can appear below only as the result of an event.
	takeAddedItems = false;
	AddItem("a");
	AddItem("b");
	ASSERT_EQ(Model()->Count(), 0);
	// Events are held back while saving is suspended, as while loading.
	window->disableSaving = 0;

	window->OnEvent(VUK_FRONTEND_EVENT_PREVIEW_SCENE_CHANGED);
	EXPECT_EQ(RowNames(), QStringList({"b", "a"}));
	window->OnEvent(VUK_FRONTEND_EVENT_SCENE_COLLECTION_CLEANUP);
	EXPECT_EQ(Model()->Count(), 0);

	window->OnEvent(VUK_FRONTEND_EVENT_PREVIEW_SCENE_CHANGED);
	ASSERT_EQ(Model()->Count(), 2);
	// The size is read just before the exit event, so the check after it measures that event
	// alone.
	const size_t registered = window->api->eventCallbacks.Size();
	window->OnEvent(VUK_FRONTEND_EVENT_EXIT);
	EXPECT_EQ(Model()->Count(), 0);
	EXPECT_EQ(window->api->eventCallbacks.Size(), registered - 1) << "the model leaves the table at exit";
	// The scene still has both items, so a model that was still listening would fill up again
	// here.
	window->OnEvent(VUK_FRONTEND_EVENT_PREVIEW_SCENE_CHANGED);
	EXPECT_EQ(Model()->Count(), 0);
	window->disableSaving = 1;
}

TEST_F(SourceTreeEvents, AListDestroyedBeforeTheWindowLeavesTheCallbackTable)
{
	AddItem("a");
	window->disableSaving = 0;
	const size_t registered = window->api->eventCallbacks.Size();
	// The window already has a list of its own with a callback in the table. The second list must
	// add one entry and, when deleted, take away its own and leave the window's.
	auto *second = new SourceTree(window.get());
	EXPECT_EQ(window->api->eventCallbacks.Size(), registered + 1);
	delete second;
	EXPECT_EQ(window->api->eventCallbacks.Size(), registered);
	// Under the address checker, a callback left behind would read the deleted model here.
	window->OnEvent(VUK_FRONTEND_EVENT_PREVIEW_SCENE_CHANGED);
	// The window's own list still answers the event after the other one has gone.
	EXPECT_EQ(RowNames(), QStringList({"a"}));
	window->disableSaving = 1;
}

} // namespace
