// The scene list's reorder by dragging, with drops made while a real drag runs (an X display).
#include "main-window/scenes/scene-tree.hpp"
#include "support/frontend/frontend-test.hpp"

#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The application hands a drop only to the widget that a drag entered: the test calls the handler.
class SceneTreeDropProbe : public SceneTree {
      public:
	using SceneTree::dropEvent;
	using SceneTree::SceneTree;
};

class SceneTreeDrag : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartApp();
		if (QGuiApplication::platformName() != "xcb")
			GTEST_SKIP() << "drags run only on an X display (the entry under Xvfb)";
		frame = std::make_unique<QWidget>();
		tree = new SceneTreeDropProbe(frame.get());
		other = new SceneTree(frame.get());
		tree->setFrameShape(QFrame::NoFrame);
		for (int i = 0; i < 6; i++)
			tree->addItem(QString("Scene %1").arg(i));
		tree->resize(401, 300);
		frame->resize(500, 700);
		other->move(0, 320);
		frame->show();
	}
	void TearDown() override
	{
		frame.reset();
		FrontendTest::TearDown();
	}

	// Drops at the point while a drag that the source widget started is under way, then ends it.
	void DropDuringDrag(QWidget *source, const QPoint &pos)
	{
		auto *drag = new QDrag(source);
		QMimeData *mime = tree->model()->mimeData(tree->selectionModel()->selectedIndexes());
		// A drag without data would not start at all.
		if (!mime) {
			mime = new QMimeData();
			mime->setText("nothing selected");
		}
		drag->setMimeData(mime);
		QTimer::singleShot(0, tree, [this, pos, drag] {
			QDropEvent drop(QPointF(pos), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
			tree->dropEvent(&drop);
			QDrag::cancel();
		});
		drag->exec(Qt::MoveAction);
		drag->deleteLater();
	}

	QStringList Order() const
	{
		QStringList names;
		for (int i = 0; i < tree->count(); i++)
			names.append(tree->item(i)->text());
		return names;
	}

	std::unique_ptr<QWidget> frame;
	SceneTreeDropProbe *tree = nullptr;
	SceneTree *other = nullptr;
};

} // namespace

TEST_F(SceneTreeDrag, AGridDropMovesTheSelectedTileAndReportsTheNewOrderLater)
{
	tree->SetGridMode(true);
	tree->setCurrentRow(0);
	QSignalSpy reordered(tree, &SceneTree::scenesReordered);
	const QPoint slotFour(133 + 66, 24 + 12);
	ASSERT_EQ(tree->GridSlotAt(slotFour), 4);

	DropDuringDrag(tree, slotFour);

	EXPECT_EQ(Order(), (QStringList{"Scene 1", "Scene 2", "Scene 3", "Scene 4", "Scene 0", "Scene 5"}));
	EXPECT_EQ(tree->currentRow(), 4);
	EXPECT_EQ(reordered.count(), 0) << "the notice follows on a timer";
	ASSERT_TRUE(reordered.wait(30000));
	EXPECT_EQ(reordered.count(), 1);
}

TEST_F(SceneTreeDrag, AListDropReordersThroughTheListAndReportsIt)
{
	tree->setCurrentRow(0);
	QSignalSpy reordered(tree, &SceneTree::scenesReordered);
	const QRect last = tree->visualRect(tree->model()->index(5, 0));

	DropDuringDrag(tree, QPoint(last.center().x(), last.bottom() - 1));

	EXPECT_EQ(Order().last(), "Scene 0");
	ASSERT_TRUE(reordered.wait(30000));
	EXPECT_EQ(reordered.count(), 1);
}

TEST_F(SceneTreeDrag, DropsWithoutASelectedTileOrFromAnotherWidgetChangeAndReportNothing)
{
	tree->SetGridMode(true);
	const QStringList before = Order();
	QSignalSpy reordered(tree, &SceneTree::scenesReordered);
	DropDuringDrag(tree, QPoint(10, 10));
	EXPECT_EQ(Order(), before) << "no selected tile";
	other->addItem("Elsewhere");
	other->setCurrentRow(0);
	DropDuringDrag(other, QPoint(10, 10));
	EXPECT_EQ(Order(), before) << "a drop from another list";

	// A drop that is reported comes after any earlier notice would have.
	tree->setCurrentRow(0);
	DropDuringDrag(tree, QPoint(133 + 66, 12));
	ASSERT_TRUE(reordered.wait(30000));
	EXPECT_EQ(reordered.count(), 1);
}
