// The scene list widget: its two modes, the tile arithmetic and the preview of a drag in grid mode.
#include "main-window/scenes/scene-tree.hpp"
#include "support/frontend/frontend-test.hpp"

#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Without a drag under way the application hands drag events to no widget: the test calls the
// handlers itself.
class SceneTreeDragProbe : public SceneTree {
      public:
	using SceneTree::dragLeaveEvent;
	using SceneTree::dragMoveEvent;
	using SceneTree::SceneTree;
};

// The frame owns the tree as its child, so the raw pointer is valid only while the frame lives.
// Tests call Fill first and then switch modes, because the tile size is worked out from the width
// that Fill sets.
class SceneTreeLayout : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartApp();
		frame = std::make_unique<QWidget>();
		tree = new SceneTreeDragProbe(frame.get());
		// With no frame border the contents are as wide as the widget itself, which the widths and
		// positions in these tests count on.
		tree->setFrameShape(QFrame::NoFrame);
	}
	void TearDown() override
	{
		// Deleting the frame deletes the tree with it, before the base fixture takes its own part
		// down.
		frame.reset();
		FrontendTest::TearDown();
	}

	void Fill(int rows, int width, int height = 300)
	{
		for (int i = 0; i < rows; i++)
			tree->addItem(QString("Scene %1").arg(i));
		tree->resize(width, height);
		frame->show();
	}

	std::unique_ptr<QWidget> frame;
	SceneTreeDragProbe *tree = nullptr;
};

} // namespace

// The tile numbers in the later tests rest on these defaults of 150 by 24, except where a test
// sets the two properties itself.
TEST_F(SceneTreeLayout, StartsAsAListWithTheDefaultTileMeasures)
{
	EXPECT_FALSE(tree->IsGridMode());
	EXPECT_EQ(tree->property("gridItemWidth").toInt(), 150);
	EXPECT_EQ(tree->property("gridItemHeight").toInt(), 24);
	EXPECT_EQ(tree->dragDropMode(), QAbstractItemView::InternalMove);
	EXPECT_EQ(tree->movement(), QListView::Snap);
}

TEST_F(SceneTreeLayout, GridTilesShareTheWidthThatIsLeft)
{
	struct TileCase {
		int width;
		int tileWidth;
	};
	// Without a scroll bar the width left is the contents width less one pixel.
	const TileCase cases[] = {{401, 133}, {451, 150}, {452, 112}, {150, 149}, {0, 1}};
	Fill(4, 401);
	tree->SetGridMode(true);
	for (const TileCase &c : cases) {
		tree->resize(c.width, 300);
		// Setting the mode again after the resize makes sure that the tile size checked below
		// belongs to this width.
		tree->SetGridMode(true);
		EXPECT_EQ(tree->gridSize(), QSize(c.tileWidth, 24)) << "width " << c.width;
		for (int i = 0; i < tree->count(); i++)
			EXPECT_EQ(tree->item(i)->sizeHint(), QSize(c.tileWidth, 24)) << "width " << c.width;
	}
	EXPECT_EQ(tree->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
	EXPECT_EQ(frame->property("class").toString(), "list-grid");
	EXPECT_EQ(tree->viewMode(), QListView::IconMode);
	EXPECT_EQ(tree->styleSheet(), "*{padding: 0; margin: 0;}");
}

TEST_F(SceneTreeLayout, AFullGridKeepsItsScrollBarAndLeavesItsWidthOut)
{
	Fill(40, 401, 100);
	// At most 4 columns of tiles put 40 rows on 10 or more lines, at least 240 pixels in a view
	// 100 high, so the grid has to scroll.
	tree->setProperty("gridItemWidth", 100);
	tree->SetGridMode(true);
	EXPECT_EQ(tree->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
	const int available = 401 - 1 - tree->verticalScrollBar()->sizeHint().width();
	// Adding 99 before the division rounds up. With a scroll bar 16 wide, for example, 384 pixels
	// are left, which makes 4 columns of 96.
	const int columns = (available + 99) / 100;
	EXPECT_EQ(tree->gridSize(), QSize(available / columns, 24));
}

TEST_F(SceneTreeLayout, AThemesZeroTileWidthStillGivesOneTileAColumn)
{
	Fill(3, 120);
	// A zero width cannot serve as a divisor. Counted as one pixel, it splits the 119 pixels left
	// into 119 columns of 1, while the height of 30 is used as set.
	tree->setProperty("gridItemWidth", 0);
	tree->setProperty("gridItemHeight", 30);
	tree->SetGridMode(true);
	EXPECT_EQ(tree->gridSize(), QSize(1, 30));
}

TEST_F(SceneTreeLayout, ListModeDropsTheGridAndEveryRowsSizeHint)
{
	Fill(3, 401);
	tree->SetGridMode(true);
	tree->SetGridMode(false);
	EXPECT_FALSE(tree->IsGridMode());
	EXPECT_FALSE(tree->gridSize().isValid());
	// The role must hold no value at all: a tile size left on an item would still shape its row in
	// list mode.
	for (int i = 0; i < tree->count(); i++)
		EXPECT_FALSE(tree->item(i)->data(Qt::SizeHintRole).isValid()) << i;
	EXPECT_EQ(frame->property("class").toString(), "");
	EXPECT_EQ(tree->viewMode(), QListView::ListMode);
	EXPECT_EQ(tree->styleSheet(), "");
	EXPECT_EQ(tree->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded) << "a long list can still scroll";

	tree->SetGridMode(true);
	EXPECT_EQ(tree->gridSize(), QSize(133, 24));
}

TEST_F(SceneTreeLayout, RowsAddedInGridModeGetTheTileSize)
{
	Fill(2, 401);
	tree->SetGridMode(true);
	// No further SetGridMode call follows, so the new row must get its size from being added.
	tree->addItem("Late");
	EXPECT_EQ(tree->item(2)->sizeHint(), QSize(133, 24));
}

TEST_F(SceneTreeLayout, AGridPointFallsOnTheSlotOfItsColumnAndLine)
{
	struct SlotCase {
		QPoint pos;
		int slot;
	};
	const SlotCase cases[] = {{{0, 0}, 0},    {{132, 23}, 0}, {{134, 0}, 1},
				  {{200, 10}, 1}, {{399, 30}, 5}, {{10, 50}, 6}};
	Fill(9, 401);
	tree->SetGridMode(true);
	for (const SlotCase &c : cases)
		EXPECT_EQ(tree->GridSlotAt(c.pos), c.slot) << c.pos.x() << "," << c.pos.y();
}

TEST_F(SceneTreeLayout, APreviewFreesTheTargetSlotInBothDirections)
{
	struct PreviewCase {
		int origin;
		int target;
		std::vector<int> shown; // per row; the origin's entry is unused
	};
	// Only rows between origin and target move, each by one slot towards the origin. From 5 to 2,
	// rows 2 to 4 show in slots 3 to 5; from 1 to 4, rows 2 to 4 show in slots 1 to 3. With origin
	// and target equal nothing moves.
	const PreviewCase cases[] = {
		{5, 2, {0, 1, 3, 4, 5, -1, 6, 7}},
		{1, 4, {0, -1, 1, 2, 3, 5, 6, 7}},
		{3, 3, {0, 1, 2, -1, 4, 5, 6, 7}},
	};
	for (const PreviewCase &c : cases) {
		for (int row = 0; row < 8; row++) {
			if (row == c.origin)
				continue;
			EXPECT_EQ(SceneTreePreviewSlot(row, c.origin, c.target), c.shown[size_t(row)])
				<< "row " << row << " from " << c.origin << " to " << c.target;
		}
	}
}

TEST_F(SceneTreeLayout, DraggingOverTheGridShowsThePreviewAndLeavingPutsRowsBack)
{
	Fill(8, 401);
	tree->SetGridMode(true);
	// The resting positions are taken before the drag, since visualRect gives the shifted ones
	// while the preview shows.
	std::vector<QPoint> slotPositions;
	for (int i = 0; i < 8; i++)
		slotPositions.push_back(tree->visualRect(tree->model()->index(i, 0)).topLeft());
	tree->item(5)->setSelected(true);
	QMimeData mime;
	const QPoint overSlotTwo = tree->visualRect(tree->model()->index(2, 0)).center();

	QDragMoveEvent move(overSlotTwo, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
	tree->dragMoveEvent(&move);
	// Row 5 is the selected one and keeps its own rectangle, so it shares slot 5 with row 4 while
	// slot 2 is free.
	const int shown[] = {0, 1, 3, 4, 5, 5, 6, 7};
	for (int i = 0; i < 8; i++)
		EXPECT_EQ(tree->visualRect(tree->model()->index(i, 0)).topLeft(), slotPositions[size_t(shown[i])])
			<< "row " << i;

	QDragLeaveEvent leave;
	tree->dragLeaveEvent(&leave);
	for (int i = 0; i < 8; i++)
		EXPECT_EQ(tree->visualRect(tree->model()->index(i, 0)).topLeft(), slotPositions[size_t(i)])
			<< "row " << i;
}
