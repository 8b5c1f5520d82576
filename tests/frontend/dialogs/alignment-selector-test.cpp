// The alignment grid: selection and its signals, hit testing, the keyboard and what screen readers
// read of it.
#include "app/accessibility-factories.hpp"
#include "dialogs/accessible-alignment-selector.hpp"
#include "dialogs/alignment-selector.hpp"
#include "support/frontend/frontend-test.hpp"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Drives an alignment grid through direct calls and synthetic Qt events, then compares what was
// recorded with what was expected. The fixture appends both of the grid's signals to one list, so
// a test can check their order as well as their values. Screen reader events go to a global list
// through a plain handler function, and painting is observed by a proxy style that keeps a record
// of each primitive before passing it on. Both recorders have to be cleared after the preparing
// steps, or events and paints from those steps would be counted too.
struct Change {
	std::string signal;
	int value;
};

class AlignmentSelectorTest : public FrontendTest {
      protected:
	// The optional lets the widget be built here, after the base set-up and StartAppInit, instead
	// of together with the fixture's members.
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartAppInit();
		selector.emplace();
		QObject::connect(&*selector, &AlignmentSelector::valueChanged, [this](Qt::Alignment value) {
			// The alignment flags are stored as an int so that both signals fit the same record.
			changes.push_back({"value", int(value)});
		});
		QObject::connect(&*selector, &AlignmentSelector::currentIndexChanged, [this](int index) {
			changes.push_back({"index", index});
		});
	}
	void TearDown() override
	{
		// The widget goes before the base tears down. A test may already have destroyed it, and
		// resetting an empty optional does nothing.
		selector.reset();
		FrontendTest::TearDown();
	}
	// Takes widget coordinates and sends only the press, without a release. sendEvent delivers at
	// once, so the index can be checked on the next line.
	void Press(QPoint position)
	{
		QMouseEvent event(QEvent::MouseButtonPress, position, selector->mapToGlobal(position), Qt::LeftButton,
				  Qt::LeftButton, Qt::NoModifier);
		QApplication::sendEvent(&*selector, &event);
	}
	// Sends the key straight to the grid, so it needs neither the keyboard focus nor a visible
	// window.
	void Key(Qt::Key key)
	{
		QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
		QApplication::sendEvent(&*selector, &event);
	}

	std::optional<AlignmentSelector> selector;
	std::vector<Change> changes;
};

bool operator==(const Change &a, const Change &b)
{
	return a.signal == b.signal && a.value == b.value;
}

// googletest finds this by argument type when a comparison fails, so it has to stay in the
// namespace of Change.
void PrintTo(const Change &change, std::ostream *os)
{
	*os << change.signal << " " << change.value;
}

// What the toolkit would have told a screen reader: the event type and the cell it names.
struct AlignmentAccessEvent {
	QAccessible::Event type;
	// Position of the cell within its parent, or -1 when the event has no interface or the
	// interface has no parent.
	int cell;
	// Tells that the checked bit changed, not which value it now has; stays false for events other
	// than StateChanged.
	bool checkedAltered;
	bool operator==(const AlignmentAccessEvent &) const = default;
};

// Global because the update handler is a plain function pointer and cannot capture the fixture.
std::vector<AlignmentAccessEvent> alignment_access_events;

void record_alignment_access_event(QAccessibleEvent *event)
{
	QAccessibleInterface *cell = event->accessibleInterface();
	QAccessibleInterface *parent = cell ? cell->parent() : nullptr;
	bool checked = false;
	// Only a StateChanged event may be cast to the state change class, so the type is tested
	// first.
	if (event->type() == QAccessible::StateChanged)
		checked = static_cast<QAccessibleStateChangeEvent *>(event)->changedStates().checked;
	alignment_access_events.push_back({event->type(), parent ? parent->indexOfChild(cell) : -1, checked});
}

// Records the primitives the grid is drawn with.
class AlignmentPaintRecordingStyle : public QProxyStyle {
      public:
	struct Drawn {
		PrimitiveElement element;
		QRect rect;
		State state;
	};
	void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
			   const QWidget *widget) const override
	{
		// The values are copied because the option belongs to the caller and need not outlive the
		// call; the primitive is then really drawn.
		drawn.push_back({element, option->rect, option->state});
		QProxyStyle::drawPrimitive(element, option, painter, widget);
	}
	// Keeps the drawing order. With one such primitive per cell, the position in the result can be
	// compared with the cell index.
	std::vector<Drawn> Of(PrimitiveElement element) const
	{
		std::vector<Drawn> found;
		for (const Drawn &d : drawn)
			if (d.element == element)
				found.push_back(d);
		return found;
	}
	// Mutable because QStyle declares drawPrimitive const.
	mutable std::vector<Drawn> drawn;
};

void PrintTo(const AlignmentAccessEvent &event, std::ostream *os)
{
	*os << "event " << int(event.type) << " cell " << event.cell << (event.checkedAltered ? " checked" : "");
}

} // namespace

TEST_F(AlignmentSelectorTest, StartsAtTheCentreAndSignalsOnlyRealMoves)
{
	EXPECT_EQ(selector->currentIndex(), 4);
	selector->setCurrentIndex(4);
	EXPECT_TRUE(changes.empty());
	// The value signal is expected before the index signal, and the list comparison fails if they
	// swap.
	selector->setCurrentIndex(0);
	EXPECT_EQ(changes, (std::vector<Change>{{"value", int(Qt::AlignLeft | Qt::AlignTop)}, {"index", 0}}));
}

TEST_F(AlignmentSelectorTest, CellsMapToTheirAlignments)
{
	// Cells count row by row, index = 3 * row + column: 5 is row 1, column 2, so centred
	// vertically and at the right.
	const Qt::Alignment expected[] = {
		Qt::AlignTop | Qt::AlignLeft,        Qt::AlignTop | Qt::AlignHCenter,
		Qt::AlignTop | Qt::AlignRight,       Qt::AlignVCenter | Qt::AlignLeft,
		Qt::AlignVCenter | Qt::AlignHCenter, Qt::AlignVCenter | Qt::AlignRight,
		Qt::AlignBottom | Qt::AlignLeft,     Qt::AlignBottom | Qt::AlignHCenter,
		Qt::AlignBottom | Qt::AlignRight,
	};
	for (int index = 0; index < 9; index++)
		EXPECT_EQ(AlignmentSelector::cellAlignment(index), expected[index]) << index;
	// A row or column outside the grid gives no flag.
	EXPECT_EQ(AlignmentSelector::cellAlignment(9), Qt::Alignment(Qt::AlignLeft));
}

TEST_F(AlignmentSelectorTest, ClicksHitTheGridAtTheLeftOfAWideWidget)
{
	// The shorter side sets the cell size: 40 / 3 = 13, so cell 8 covers pixels 26 to 38 both
	// ways. A press at 38 still hits it, while 39 and 45 lie right of the grid and leave the
	// selection alone.
	selector->resize(100, 40);
	EXPECT_EQ(selector->cellRect(8), QRect(26, 26, 13, 13));
	Press({45, 20});
	EXPECT_EQ(selector->currentIndex(), 4);
	Press({38, 38});
	EXPECT_EQ(selector->currentIndex(), 8);
	Press({39, 10});
	EXPECT_EQ(selector->currentIndex(), 8);

	// 16 / 3 = 5, so the grid ends at pixel 14. Pixel 15 belongs to no cell and keeps 8 selected;
	// (14, 0) is the last column of the top row, cell 2.
	selector->resize(16, 16);
	Press({15, 15});
	EXPECT_EQ(selector->currentIndex(), 8);
	Press({14, 0});
	EXPECT_EQ(selector->currentIndex(), 2);
}

TEST_F(AlignmentSelectorTest, ArrowsMoveTheFocusCellAndSpaceSelectsIt)
{
	// Two Lefts end on 3, the left cell of the middle row: the focus cell stops at the edge and
	// does not wrap round to 2 or 5.
	Key(Qt::Key_Left);
	Key(Qt::Key_Left);
	EXPECT_EQ(selector->focusedCell(), 3);
	Key(Qt::Key_Up);
	EXPECT_EQ(selector->focusedCell(), 0);
	EXPECT_EQ(selector->currentIndex(), 4);
	EXPECT_TRUE(changes.empty());
	Key(Qt::Key_Space);
	EXPECT_EQ(selector->currentIndex(), 0);
	// One value and one index signal; the arrow moves before added none.
	EXPECT_EQ(changes.size(), 2u);
	// From 0, Down leads to 3 and Right to 4, which Return selects just as Space did.
	Key(Qt::Key_Down);
	Key(Qt::Key_Right);
	Key(Qt::Key_Return);
	EXPECT_EQ(selector->currentIndex(), 4);
}

TEST_F(AlignmentSelectorTest, ScreenReadersReadTheGridAsNineCheckBoxes)
{
	// Has to come before the first query, because Qt caches the interface it creates for an
	// object.
	QAccessible::installFactory(AlignmentAccessibleFactory);

	QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&*selector);
	ASSERT_NE(dynamic_cast<AccessibleAlignmentSelector *>(accessible), nullptr);
	EXPECT_EQ(accessible->childCount(), 9);
	EXPECT_EQ(accessible->role(), QAccessible::Grouping);
	EXPECT_EQ(accessible->text(QAccessible::Name), "Alignment Selector");
	EXPECT_EQ(accessible->text(QAccessible::Value), "Center");
	QAccessibleInterface *cell = accessible->child(8);
	ASSERT_NE(cell, nullptr);
	EXPECT_EQ(cell->text(QAccessible::Name), "Bottom Right");
	EXPECT_EQ(cell->role(), QAccessible::CheckBox);
	EXPECT_EQ(accessible->indexOfChild(cell), 8);
	EXPECT_EQ(accessible->indexOfChild(nullptr), -1);
	EXPECT_FALSE(cell->state().checked);
	EXPECT_TRUE(accessible->child(4)->state().checked);

	selector->setAccessibleName("Position");
	EXPECT_EQ(accessible->text(QAccessible::Name), "Position");

	selector->setCurrentIndex(8);
	// The same cell pointer, fetched before the selection moved, reports the new state, so cells
	// read the widget live.
	EXPECT_TRUE(cell->state().checked);
	EXPECT_EQ(accessible->text(QAccessible::Value), "Bottom Right");
	// The id is taken while the cell still exists. Once the grid is gone the pointer must not be
	// used, but the id can still be looked up and has to give null.
	const QAccessible::Id cellId = QAccessible::uniqueId(cell);
	selector.reset();
	EXPECT_EQ(QAccessible::accessibleInterface(cellId), nullptr);
}

TEST_F(AlignmentSelectorTest, ScreenReadersHearOfFocusAndSelectionByCell)
{
	QAccessible::installFactory(AlignmentAccessibleFactory);
	ASSERT_NE(dynamic_cast<AccessibleAlignmentSelector *>(QAccessible::queryAccessibleInterface(&*selector)),
		  nullptr);
	// The toolkit hands events to the handler only while a platform bridge has accessibility on.
	if (!QAccessible::isActive())
		GTEST_SKIP() << "accessibility is not active on this platform";
	// The skip above returns before the handler is swapped, so nothing needs restoring on that
	// path.
	alignment_access_events.clear();
	QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(record_alignment_access_event);

	// The repeated call adds no second Focus event. Selecting 2 then reports only its state, as
	// the focus cell is already there, while selecting 6 moves the focus cell first and so gives
	// Focus before StateChanged.
	selector->setFocusedCell(2);
	selector->setFocusedCell(2);
	selector->setCurrentIndex(2);
	// Re-selecting the same cell still reports its checked state.
	selector->setCurrentIndex(2);
	selector->setCurrentIndex(6);

	QAccessible::installUpdateHandler(previous);
	using E = AlignmentAccessEvent;
	EXPECT_EQ(alignment_access_events, (std::vector<E>{{QAccessible::Focus, 2, false},
							   {QAccessible::StateChanged, 2, true},
							   {QAccessible::StateChanged, 2, true},
							   {QAccessible::Focus, 6, false},
							   {QAccessible::StateChanged, 6, true}}));
	// Two pairs for three selections: re-selecting cell 2 reaches the screen reader but emits no
	// signal.
	EXPECT_EQ(changes, (std::vector<Change>{{"value", int(Qt::AlignTop | Qt::AlignRight)},
						{"index", 2},
						{"value", int(Qt::AlignBottom | Qt::AlignLeft)},
						{"index", 6}}));
}

TEST_F(AlignmentSelectorTest, TheFocusCellFollowsTheSelectionInAndIsGoneOut)
{
	QAccessible::installFactory(AlignmentAccessibleFactory);
	QWidget window;
	auto *layout = new QHBoxLayout(&window);
	auto *before = new QWidget;
	before->setFocusPolicy(Qt::StrongFocus);
	layout->addWidget(before);
	auto *grid = new AlignmentSelector;
	layout->addWidget(grid);
	window.show();
	// Qt gives the keyboard focus only within the active window, so without this the grid could
	// not gain it.
	QApplication::setActiveWindow(&window);
	before->setFocus();
	grid->setCurrentIndex(7);
	// Clears the focus cell, so that the 7 read after focusing can only come from the selection.
	grid->setFocusedCell(-1);
	ASSERT_FALSE(grid->hasFocus());

	grid->setFocus(Qt::TabFocusReason);
	ASSERT_TRUE(grid->hasFocus());
	EXPECT_EQ(grid->focusedCell(), 7);
	QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(grid);
	ASSERT_NE(accessible->focusChild(), nullptr);
	EXPECT_EQ(accessible->indexOfChild(accessible->focusChild()), 7);

	before->setFocus(Qt::TabFocusReason);
	EXPECT_EQ(grid->focusedCell(), -1);
	EXPECT_EQ(accessible->focusChild(), nullptr);
}

TEST_F(AlignmentSelectorTest, CellsAreDrawnAsRadioIndicatorsInFramesWithTheFocusFrameOnTheFocusCell)
{
	EXPECT_EQ(selector->sizeHint(),
		  QSize(2 * selector->fontMetrics().height(), 2 * selector->fontMetrics().height()));
	EXPECT_EQ(selector->minimumSizeHint(), QSize(16, 16));
	EXPECT_EQ(selector->focusPolicy(), Qt::StrongFocus);
	EXPECT_TRUE(selector->hasMouseTracking());
	EXPECT_TRUE(selector->testAttribute(Qt::WA_Hover));

	// Declared before the window so that it outlives the widgets drawn with it; setStyle does not
	// take ownership.
	AlignmentPaintRecordingStyle style;
	QWidget window;
	auto *layout = new QHBoxLayout(&window);
	auto *grid = new AlignmentSelector;
	grid->setStyle(&style);
	grid->setFixedSize(60, 60);
	layout->addWidget(grid);
	window.show();
	QApplication::setActiveWindow(&window);
	grid->setCurrentIndex(2);
	grid->setFocus(Qt::TabFocusReason);
	ASSERT_TRUE(grid->hasFocus());
	// (50, 50) lies in column 2 of row 2 with 20 pixel cells, so cell 8 is hovered while 2 stays
	// selected and focused.
	QMouseEvent move(QEvent::MouseMove, QPointF(50, 50), grid->mapToGlobal(QPointF(50, 50)), Qt::NoButton,
			 Qt::NoButton, Qt::NoModifier);
	QApplication::sendEvent(grid, &move);

	// Drops the paints caused by showing and focusing, so the counts below cover one grab only.
	style.drawn.clear();
	grid->grab();
	const auto radios = style.Of(QStyle::PE_IndicatorRadioButton);
	const auto frames = style.Of(QStyle::PE_Frame);
	const auto focus = style.Of(QStyle::PE_FrameFocusRect);
	ASSERT_EQ(radios.size(), 9u);
	ASSERT_EQ(frames.size(), 9u);
	ASSERT_EQ(focus.size(), 1u);
	// Cells of 20 pixels, each shrunk at its right and bottom, the indicator inset by 60 / 18.
	for (int index = 0; index < 9; index++) {
		// Index 5 gives (40, 20) with size 19 x 19; 60 / 18 is 3 in whole pixels, so its indicator
		// is at (43, 23) with size 13 x 13.
		const QRect r = QRect(20 * (index % 3), 20 * (index / 3), 20, 20).adjusted(0, 0, -1, -1);
		EXPECT_EQ(frames[index].rect, r) << index;
		EXPECT_EQ(radios[index].rect, r.adjusted(3, 3, -3, -3)) << index;
		EXPECT_EQ(radios[index].state.testFlag(QStyle::State_On), index == 2) << index;
		EXPECT_EQ(radios[index].state.testFlag(QStyle::State_HasFocus), index == 2) << index;
		EXPECT_EQ(radios[index].state.testFlag(QStyle::State_MouseOver), index == 8) << index;
		EXPECT_TRUE(radios[index].state.testFlag(QStyle::State_Enabled)) << index;
		EXPECT_EQ(frames[index].state, radios[index].state) << index;
	}
	EXPECT_EQ(focus[0].rect, QRect(40, 0, 19, 19).adjusted(1, 1, -1, -1));

	// Without the focus no focus frame is drawn, and leaving ends the hover.
	window.setFocus();
	QEvent leave(QEvent::Leave);
	QApplication::sendEvent(grid, &leave);
	style.drawn.clear();
	grid->grab();
	EXPECT_TRUE(style.Of(QStyle::PE_FrameFocusRect).empty());
	for (const auto &radio : style.Of(QStyle::PE_IndicatorRadioButton))
		EXPECT_FALSE(radio.state & (QStyle::State_HasFocus | QStyle::State_MouseOver));
	// Puts the grid back on the application's style before the recording style is destroyed.
	grid->setStyle(nullptr);
}
