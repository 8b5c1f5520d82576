// Reordering the sources list by dropping its selected rows: into and out of groups, refusals, and
// the one undo action of each drop.
#include "frontend/main-window/source-tree-fixture.hpp"

#include <QDropEvent>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

using SourceTreeDrops = SourceTreeTest;
using Indicator = SourceTree;

// From the bottom: "a", the group "G" holding "g1" below "g2", then "b" on top.
class SourceTreeDropScene : public SourceTreeTest {
      protected:
	// Rows read from the top down and SceneOrder from the bottom up, so the same scene is "a G[g1
	// g2] b" in one and b, G, g2, g1, a in the other. Row numbers in the tests refer to the order
	// asserted here.
	void SetUp() override
	{
		SourceTreeTest::SetUp();
		AddItem("a");
		vuk_sceneitem *g1 = AddItem("g1");
		vuk_sceneitem *g2 = AddItem("g2");
		AddItem("b");
		group = MakeGroup("G", {g1, g2});
		// The rows are rebuilt once the group exists, so that its members are listed under it.
		Model()->SceneChanged();
		ASSERT_EQ(RowNames(), QStringList({"b", "G", "g2", "g1", "a"}));
	}

	vuk_sceneitem *group = nullptr;
};

TEST_F(SourceTreeDropScene, ADropBelowTheLastRowMovesToTheBottomOutOfGroups)
{
	SelectRows({2});
	// Row -1 with OnViewport stands for the empty space under the list. Row 2 is "g2", which
	// leaves the group and ends below "a".
	ASSERT_TRUE(Tree()->DropSelectedRows(-1, Indicator::OnViewport));
	EXPECT_EQ(SceneOrder(), "g2 a G[g1] b");
	EXPECT_EQ(RowNames(), QStringList({"b", "G", "g1", "a", "g2"}));
	ASSERT_EQ(UndoCount(), 1u);
	EXPECT_EQ(LastUndoName(), "Reorder sources in 'Scene'");
	// Each row's widget must still belong to the item the model has at that row, or a click would
	// act on another item.
	for (int row = 0; row < Model()->Count(); row++)
		EXPECT_EQ(Tree()->RowWidget(row)->Item(), Model()->Get(row)) << "row " << row;
	EXPECT_EQ(Tree()->RowWidget(4)->Type(), SourceTreeItem::SceneRow);

	window->UndoStack().undo();
	EXPECT_EQ(SceneOrder(), "a G[g1 g2] b");
	EXPECT_EQ(RowNames(), QStringList({"b", "G", "g2", "g1", "a"}));
}

TEST_F(SourceTreeDropScene, ADropOntoAGroupRowMovesIntoTheGroup)
{
	// Rows 0 and 4 are "b" and "a", from both sides of the group. They land on top of its members
	// and keep their order, "a" below "b".
	SelectRows({0, 4});
	ASSERT_TRUE(Tree()->DropSelectedRows(1, Indicator::OnItem));
	EXPECT_EQ(SceneOrder(), "G[g1 g2 a b]");
	EXPECT_EQ(RowNames(), QStringList({"G", "b", "a", "g2", "g1"}));
	EXPECT_EQ(Tree()->RowWidget(1)->Type(), SourceTreeItem::GroupMemberRow);
	EXPECT_EQ(UndoCount(), 1u);

	window->UndoStack().undo();
	EXPECT_EQ(SceneOrder(), "a G[g1 g2] b");
	window->UndoStack().redo();
	EXPECT_EQ(SceneOrder(), "G[g1 g2 a b]");
}

TEST_F(SourceTreeDropScene, ADropAboveAGroupRowStaysOutsideIt)
{
	SelectRows({3});
	// The target is the same row 1 as in a drop onto the group; only the indicator differs, and it
	// puts "g1" over "G" in the scene itself.
	ASSERT_TRUE(Tree()->DropSelectedRows(1, Indicator::AboveItem));
	EXPECT_EQ(SceneOrder(), "a G[g2] g1 b");
	EXPECT_EQ(RowNames(), QStringList({"b", "g1", "G", "g2", "a"}));
	EXPECT_EQ(UndoCount(), 1u);
}

TEST_F(SourceTreeDropScene, AGroupIsNeverDroppedIntoAnotherGroup)
{
	vuk_sceneitem *c = AddItem("c");
	MakeGroup("H", {c});
	Model()->SceneChanged();
	ASSERT_EQ(RowNames(), QStringList({"H", "c", "b", "G", "g2", "g1", "a"}));

	// The selection is the group "H" and the plain item "b", and the target lies between "g2" and
	// "g1" inside "G". The group makes the whole drop fail, so "b" stays where it is too.
	SelectRows({0, 2});
	EXPECT_FALSE(Tree()->DropSelectedRows(4, Indicator::BelowItem));
	EXPECT_EQ(SceneOrder(), "a G[g1 g2] b H[c]");
	EXPECT_EQ(RowNames(), QStringList({"H", "c", "b", "G", "g2", "g1", "a"}));
	EXPECT_EQ(UndoCount(), 0u);
}

TEST_F(SourceTreeDropScene, ADraggedGroupTakesItsItemRowsAlong)
{
	// Only the group's own row is selected; "g2" and "g1" have to follow without being selected.
	SelectRows({1});
	ASSERT_TRUE(Tree()->DropSelectedRows(-1, Indicator::OnViewport));
	EXPECT_EQ(SceneOrder(), "G[g1 g2] a b");
	EXPECT_EQ(RowNames(), QStringList({"b", "a", "G", "g2", "g1"}));
}

TEST_F(SourceTreeDropScene, ADropOntoACollapsedGroupRemovesTheRows)
{
	// The collapsed state is kept in the item's private settings, and the model reads it when
	// SceneChanged rebuilds the rows.
	VUKDataAutoRelease settings = vuk_sceneitem_get_private_settings(group);
	vuk_data_set_bool(settings, "collapsed", true);
	Model()->SceneChanged();
	ASSERT_EQ(RowNames(), QStringList({"b", "G", "a"}));

	SelectRows({0});
	ASSERT_TRUE(Tree()->DropSelectedRows(1, Indicator::OnItem));
	// "b" joins the group on top, but a collapsed group lists no members, so its row goes and two
	// remain.
	EXPECT_EQ(SceneOrder(), "a G[g1 g2 b]");
	EXPECT_EQ(RowNames(), QStringList({"G", "a"}));
}

TEST_F(SourceTreeDropScene, ADropThatChangesNothingIsStillOneAction)
{
	SelectRows({0});
	// Row 0 is dropped above itself. The drop still counts as accepted and leaves an undo action,
	// though the order is the same.
	ASSERT_TRUE(Tree()->DropSelectedRows(0, Indicator::AboveItem));
	EXPECT_EQ(SceneOrder(), "a G[g1 g2] b");
	EXPECT_EQ(UndoCount(), 1u);
}

TEST_F(SourceTreeDropScene, ADropFromElsewhereIsRefused)
{
	SelectRows({0});
	QMimeData mime;
	// This is the format Qt's item models give their own drags, so the format alone must not get a
	// drop accepted. No drag is running, so the event has no source widget.
	mime.setData("application/x-qabstractitemmodeldatalist", QByteArray());
	QDropEvent drop(QPointF(2, 2), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
	QCoreApplication::sendEvent(Tree()->viewport(), &drop);
	EXPECT_EQ(SceneOrder(), "a G[g1 g2] b");
	EXPECT_EQ(UndoCount(), 0u);
}

TEST_F(SourceTreeDrops, AnEmptyListRefusesADrop)
{
	// The same target is accepted in the tests above; here there is no row to move.
	EXPECT_FALSE(Tree()->DropSelectedRows(-1, Indicator::OnViewport));
	EXPECT_EQ(UndoCount(), 0u);
}

} // namespace
