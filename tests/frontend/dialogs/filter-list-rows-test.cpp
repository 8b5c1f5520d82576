// The filter list rows: the enable box follows the core from any thread and writes to it, the
// label follows renames, the delegate restyles a row only when its state changes, and the list
// refuses drags that keep the order.
#include "common/focus-list.hpp"
#include "dialogs/visibility-item-delegate.hpp"
#include "dialogs/visibility-item-widget.hpp"
#include "dialogs/vuk-source-label.hpp"
#include "libvuk/vuk.h"
#include "support/frontend/frontend-core-test.hpp"
#include "support/wait-until.hpp"

#include <QCheckBox>
#include <QDragMoveEvent>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionViewItem>
#include <gtest/gtest.h>

#include <thread>

namespace {

// Checks list rows that are bound to a core filter, working from both ends: core calls must show
// in the widgets, and a click must reach the core. The fixture registers a minimal filter type and
// holds one reference to a source of it, while a row holds a reference of its own. The delegate is
// tested by calling its paint directly on a row placed in a list. The drag and focus tests use
// only the list class and feed it hand-made events.
class FilterListRows : public FrontendCoreTest {
      protected:
	void SetUp() override
	{
		FrontendCoreTest::SetUp();
		vuk_source_info info = {};
		info.id = "rows_test_filter";
		info.type = VUK_SOURCE_TYPE_FILTER;
		info.output_flags = VUK_SOURCE_VIDEO;
		info.get_name = [](void *) { return "Row filter"; };
		info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
		// Nothing to free, because create hands back the source pointer itself as its data.
		info.destroy = [](void *) {};
		vuk_register_source(&info);
		filter = vuk_source_create("rows_test_filter", "Sharpen", nullptr, nullptr);
		ASSERT_NE(filter, nullptr);
	}
	void TearDown() override
	{
		// The test that gives up this reference early also clears the pointer, so it is not
		// released twice.
		vuk_source_release(filter);
		FrontendCoreTest::TearDown();
	}

	vuk_source *filter = nullptr;
};

// Runs the UI event loop in slices of at most 10 ms until the condition holds or the deadline
// passes. The condition is evaluated once more for the result, so a change in the last slice still
// counts.
template <typename Condition> bool process_events_until(Condition condition)
{
	QElapsedTimer started;
	started.start();
	while (!condition() && started.elapsed() < vuk_test::wait_deadline.count())
		QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
	return condition();
}

// Hands drag moves to the list as a drag in progress does.
class DragProbeList : public FocusList {
      public:
	// Answers whether the list left the move at the position accepted.
	bool DragAccepted(const QPoint &position)
	{
		QMimeData data;
		// The format Qt's item models give to dragged rows; the payload stays empty.
		data.setData("application/x-qabstractitemmodeldatalist", QByteArray());
		QDragMoveEvent event(position, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
		// Accepted beforehand, so a refusal can only come from the list's own handler. That
		// handler is protected, hence the subclass.
		event.setAccepted(true);
		dragMoveEvent(&event);
		return event.isAccepted();
	}
};

} // namespace

TEST_F(FilterListRows, TheBoxShowsAndSwitchesTheFilterAndFollowsTheCoreFromAnyThread)
{
	vuk_source_set_enabled(filter, false);
	VisibilityItemWidget row(filter);
	EXPECT_FALSE(row.CheckBox()->isChecked());
	EXPECT_EQ(row.CheckBox()->property("class").toString(), "checkbox-icon indicator-visibility");
	EXPECT_EQ(row.CheckBox()->text(), "");

	row.CheckBox()->click();
	EXPECT_TRUE(vuk_source_enabled(filter));
	EXPECT_TRUE(row.CheckBox()->isChecked());

	vuk_source_set_enabled(filter, false);
	EXPECT_FALSE(row.CheckBox()->isChecked()) << "a switch on the UI thread shows at once";

	// The join guarantees that the core call has finished, yet the box is unchanged: the update
	// waits in the UI thread's event queue until the loop below runs.
	std::thread([this] { vuk_source_set_enabled(filter, true); }).join();
	EXPECT_FALSE(row.CheckBox()->isChecked()) << "from another thread it is queued";
	ASSERT_TRUE(process_events_until([&] { return row.CheckBox()->isChecked(); }));
}

TEST_F(FilterListRows, TheLabelFollowsRenames)
{
	VisibilityItemWidget row(filter);
	EXPECT_EQ(row.Label()->text(), "Sharpen");
	vuk_source_set_name(filter, "Sharpen more");
	EXPECT_EQ(row.Label()->text(), "Sharpen more");
}

TEST_F(FilterListRows, TheRowHoldsItsFilterAndLetsItGoWithIt)
{
	// Observes the filter without keeping it alive.
	vuk_weak_source *weak = vuk_source_get_weak_source(filter);
	{
		VisibilityItemWidget row(filter);
		// Drops the fixture's reference, leaving the row to keep the filter alive.
		vuk_source_release(filter);
		filter = nullptr;
		vuk_source *still = vuk_weak_source_get_source(weak);
		EXPECT_NE(still, nullptr) << "the row keeps a reference";
		// Looking up the weak reference yielded a strong one; unless it is released, the filter
		// would outlive the row and the check below would fail.
		vuk_source_release(still);
	}
	vuk_source *gone = vuk_weak_source_get_source(weak);
	EXPECT_EQ(gone, nullptr);
	vuk_source_release(gone);
	vuk_weak_source_release(weak);
}

TEST_F(FilterListRows, TheDelegateRestylesARowOnlyWhenItsStateChanges)
{
	QListWidget list;
	list.resize(200, 100);
	auto *delegate = new VisibilityItemDelegate(&list);
	list.setItemDelegate(delegate);
	QPalette palette = list.palette();
	// Different colours for the two groups, so the label's style sheet reveals which group the
	// delegate read.
	palette.setColor(QPalette::Active, QPalette::WindowText, QColor("#102030"));
	palette.setColor(QPalette::Inactive, QPalette::WindowText, QColor("#a0b0c0"));
	list.setPalette(palette);
	auto *item = new QListWidgetItem();
	list.addItem(item);
	auto *row = new VisibilityItemWidget(filter);
	// The list takes ownership of the row widget.
	list.setItemWidget(item, row);

	QPixmap canvas(200, 40);
	QPainter painter(&canvas);
	QStyleOptionViewItem option;
	option.rect = QRect(0, 0, 200, 20);
	const QModelIndex index = list.model()->index(0, 0);

	option.state = QStyle::State_Active;
	delegate->paint(&painter, option, index);
	EXPECT_EQ(row->Label()->styleSheet(), "color: #102030;");
	// The box gets the active colour in its inactive group too, so that group no longer holds the
	// list's #a0b0c0.
	EXPECT_EQ(row->CheckBox()->palette().color(QPalette::Inactive, QPalette::WindowText), QColor("#102030"));

	// Any restyling would overwrite this text, so its survival shows that the second paint changed
	// nothing.
	row->Label()->setStyleSheet("marker");
	delegate->paint(&painter, option, index);
	EXPECT_EQ(row->Label()->styleSheet(), "marker") << "the same state is not applied again";

	// Without State_Active the state differs from the last paint, so the row is restyled, now from
	// the inactive group.
	option.state = QStyle::State_None;
	delegate->paint(&painter, option, index);
	EXPECT_EQ(row->Label()->styleSheet(), "color: #a0b0c0;");
}

TEST_F(FilterListRows, TheListRefusesDragsThatKeepTheOrder)
{
	DragProbeList list;
	list.setDragDropMode(QAbstractItemView::InternalMove);
	list.resize(200, 300);
	for (const char *name : {"a", "b", "c", "d"})
		list.addItem(name);
	list.show();
	auto centre = [&](int row) { return list.visualItemRect(list.item(row)).center(); };
	// 40 pixels under the last row, where the list is empty.
	const QPoint belowAll(10, list.visualItemRect(list.item(3)).bottom() + 40);

	struct DragCase {
		int current;
		QPoint position;
		bool accepted;
		const char *what;
	};
	// A row put just before its lower neighbour stays where it is, and so does the last row
	// dropped after all others. The three accepted moves change the order.
	const DragCase cases[] = {
		{0, centre(1), false, "onto the row right below"},
		{0, centre(2), true, "two rows down"},
		{2, centre(0), true, "upwards"},
		{3, belowAll, false, "the last row below all rows"},
		{1, belowAll, true, "another row below all rows"},
	};
	for (const DragCase &c : cases) {
		// The current row stands for the one being dragged.
		list.setCurrentRow(c.current);
		EXPECT_EQ(list.DragAccepted(c.position), c.accepted) << c.what;
	}
}

TEST_F(FilterListRows, GainingTheFocusIsReported)
{
	QWidget window;
	auto *first = new FocusList(&window);
	auto *second = new FocusList(&window);
	int firstFocus = 0, secondFocus = 0;
	QObject::connect(first, &FocusList::GotFocus, [&] { firstFocus++; });
	QObject::connect(second, &FocusList::GotFocus, [&] { secondFocus++; });
	// Sent directly, so neither list has to be shown or in an active window.
	QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
	QCoreApplication::sendEvent(second, &in);
	EXPECT_EQ(secondFocus, 1);
	EXPECT_EQ(firstFocus, 0);
	QCoreApplication::sendEvent(first, &in);
	EXPECT_EQ(firstFocus, 1);
}
