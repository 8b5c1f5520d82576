// The sources list view: its style, the empty-list message, row sizes, selection kept in step with
// the core both ways, and removal through its slot.
#include "frontend/main-window/source-tree-fixture.hpp"

#include <QImage>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using SourceTreeView = SourceTreeTest;

TEST_F(SourceTreeView, RowsAreColouredByTheirBgColorProperty)
{
	// The eight rules match on the dynamic property bgColor, so a row is tinted by setting that
	// property to a number from 1 to 8. The value 0 matches no rule and leaves the row untinted.
	EXPECT_EQ(Tree()->styleSheet(), "*[bgColor=\"1\"]{background-color:rgba(255,68,68,33%);}"
					"*[bgColor=\"2\"]{background-color:rgba(255,255,68,33%);}"
					"*[bgColor=\"3\"]{background-color:rgba(68,255,68,33%);}"
					"*[bgColor=\"4\"]{background-color:rgba(68,255,255,33%);}"
					"*[bgColor=\"5\"]{background-color:rgba(68,68,255,33%);}"
					"*[bgColor=\"6\"]{background-color:rgba(255,68,255,33%);}"
					"*[bgColor=\"7\"]{background-color:rgba(68,68,68,33%);}"
					"*[bgColor=\"8\"]{background-color:rgba(255,255,255,33%);}");
	EXPECT_NE(dynamic_cast<SourceTreeDelegate *>(Tree()->itemDelegate()), nullptr);
}

TEST_F(SourceTreeView, AnEmptyListShowsItsPictureAndMessage)
{
	EXPECT_EQ(Tree()->NoSourcesText().text(),
		  "You don't have any sources.<br/>Click the + button below,<br/>or right click here to add some.");
	// A fixed size gives the message room, and grab paints the widget into an image without the
	// window having to be on screen.
	Tree()->resize(300, 200);
	const QImage empty = Tree()->grab().toImage();
	// The corner pixel stands for the background. The scan stops at the first pixel that differs,
	// so the test proves that something is painted but not what it looks like.
	const QRgb background = empty.pixel(1, 1);
	bool drawn = false;
	for (int y = 0; y < empty.height() && !drawn; y++)
		for (int x = 0; x < empty.width() && !drawn; x++)
			drawn = empty.pixel(x, y) != background;
	EXPECT_TRUE(drawn) << "the picture and the text are painted";
}

TEST_F(SourceTreeView, RowsAreAsTallAsTheirRowWidgets)
{
	AddItem("a");
	QStyleOptionViewItem option;
	const QModelIndex index = Model()->index(0);
	// The delegate must take its size from the row widget. With any other height the widget would
	// be cut off or leave a gap.
	EXPECT_EQ(Tree()->itemDelegate()->sizeHint(option, index), Tree()->RowWidget(0)->sizeHint());
}

TEST_F(SourceTreeView, SelectionFollowsTheCoreBothWaysWithoutFeedback)
{
	vuk_sceneitem *bottom = AddItem("a");
	vuk_sceneitem *top = AddItem("b");
	QSignalSpy changes(Tree()->selectionModel(), &QItemSelectionModel::selectionChanged);

	// Row 0 is "b", the item added last. Selecting it in the view must reach the core, and the
	// count of 1 shows that the core's answer does not change the selection a second time.
	Tree()->selectionModel()->select(Model()->index(0), QItemSelectionModel::Select);
	EXPECT_TRUE(vuk_sceneitem_selected(top));
	EXPECT_FALSE(vuk_sceneitem_selected(bottom));
	EXPECT_EQ(changes.count(), 1);

	vuk_sceneitem_select(bottom, true);
	// The core's selection signals reach the view through queued calls, so they have to be
	// processed before the view is checked.
	ProcessQueued();
	EXPECT_TRUE(Tree()->selectionModel()->isSelected(Model()->index(1)));
	EXPECT_EQ(changes.count(), 2);

	// The same path for deselecting: one change in the core is again one change in the view, which
	// brings the count from 2 to 3.
	vuk_sceneitem_select(top, false);
	ProcessQueued();
	EXPECT_FALSE(Tree()->selectionModel()->isSelected(Model()->index(0)));
	EXPECT_EQ(changes.count(), 3);

	// A rebuild takes the core's selection.
	Model()->SceneChanged();
	// The core now has just "a" selected, which is row 1, and the rebuilt rows must show the same.
	EXPECT_FALSE(Tree()->selectionModel()->isSelected(Model()->index(0)));
	EXPECT_TRUE(Tree()->selectionModel()->isSelected(Model()->index(1)));
}

TEST_F(SourceTreeView, RemovingAnItemLogsItUnlessSavingIsSuspended)
{
	struct RemoveLogCase {
		const char *kept;
		const char *removed;
		int disableSaving;
		bool logged;
	};
	const RemoveLogCase cases[] = {
		{"a", "b", 0, true},
		// While loading, removals are the collection's own, not the user's.
		{"c", "d", 1, false},
	};
	for (const RemoveLogCase &c : cases) {
		vuk_sceneitem *kept = AddItem(c.kept);
		vuk_sceneitem *removed = AddItem(c.removed);
		ClearLog();
		// The value is set after both items are added and the log is cleared, so the log holds
		// nothing but what the removal of the second item writes.
		window->disableSaving = c.disableSaving;
		vuk_sceneitem_remove(removed);
		// The row goes in both cases. Suspended saving silences the log line but does not keep the
		// list from following the scene.
		EXPECT_EQ(RowNames(), QStringList({c.kept})) << c.removed;
		const std::string userLine =
			std::string("User Removed source '") + c.removed + "' (fake_video) from scene 'Scene'";
		EXPECT_EQ(Logged(userLine), c.logged) << c.removed;
		// Saving is suspended again before the tidying removal, and the list must be empty so that
		// the next case starts with its own two items.
		window->disableSaving = 1;
		vuk_sceneitem_remove(kept);
		ASSERT_EQ(Model()->Count(), 0) << c.removed;
	}
}

TEST_F(SourceTreeView, EditOutsideTheRowsFails)
{
	AddItem("a");
	// With one row, -1 and 1 are the nearest numbers outside the range on either side of the valid
	// row 0.
	EXPECT_FALSE(Tree()->Edit(-1));
	EXPECT_FALSE(Tree()->Edit(1));
	EXPECT_TRUE(Tree()->Edit(0));
}

} // namespace
