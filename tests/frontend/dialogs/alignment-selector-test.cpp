// The alignment grid: selection and its signals, hit testing, the keyboard and what screen readers
// read of it.
#include "app/accessibility-factories.hpp"
#include "dialogs/accessible-alignment-selector.hpp"
#include "dialogs/alignment-selector.hpp"
#include "support/frontend/frontend-test.hpp"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <optional>

namespace {

struct Change {
	std::string signal;
	int value;
};

class AlignmentSelectorTest : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartAppInit();
		selector.emplace();
		QObject::connect(&*selector, &AlignmentSelector::valueChanged, [this](Qt::Alignment value) {
			changes.push_back({"value", int(value)});
		});
		QObject::connect(&*selector, &AlignmentSelector::currentIndexChanged, [this](int index) {
			changes.push_back({"index", index});
		});
	}
	void TearDown() override
	{
		selector.reset();
		FrontendTest::TearDown();
	}
	void Press(QPoint position)
	{
		QMouseEvent event(QEvent::MouseButtonPress, position, selector->mapToGlobal(position), Qt::LeftButton,
				  Qt::LeftButton, Qt::NoModifier);
		QApplication::sendEvent(&*selector, &event);
	}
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

void PrintTo(const Change &change, std::ostream *os)
{
	*os << change.signal << " " << change.value;
}

// What the toolkit would have told a screen reader: the event type and the cell it names.
struct AlignmentAccessEvent {
	QAccessible::Event type;
	int cell;
	bool checkedAltered;
	bool operator==(const AlignmentAccessEvent &) const = default;
};

std::vector<AlignmentAccessEvent> alignment_access_events;

void record_alignment_access_event(QAccessibleEvent *event)
{
	QAccessibleInterface *cell = event->accessibleInterface();
	QAccessibleInterface *parent = cell ? cell->parent() : nullptr;
	bool checked = false;
	if (event->type() == QAccessible::StateChanged)
		checked = static_cast<QAccessibleStateChangeEvent *>(event)->changedStates().checked;
	alignment_access_events.push_back({event->type(), parent ? parent->indexOfChild(cell) : -1, checked});
}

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
	selector->setCurrentIndex(0);
	EXPECT_EQ(changes, (std::vector<Change>{{"value", int(Qt::AlignLeft | Qt::AlignTop)}, {"index", 0}}));
}

TEST_F(AlignmentSelectorTest, CellsMapToTheirAlignments)
{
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
	selector->resize(100, 40);
	EXPECT_EQ(selector->cellRect(8), QRect(26, 26, 13, 13));
	Press({45, 20});
	EXPECT_EQ(selector->currentIndex(), 4);
	Press({38, 38});
	EXPECT_EQ(selector->currentIndex(), 8);
	Press({39, 10});
	EXPECT_EQ(selector->currentIndex(), 8);

	selector->resize(16, 16);
	Press({15, 15});
	EXPECT_EQ(selector->currentIndex(), 8);
	Press({14, 0});
	EXPECT_EQ(selector->currentIndex(), 2);
}

TEST_F(AlignmentSelectorTest, ArrowsMoveTheFocusCellAndSpaceSelectsIt)
{
	Key(Qt::Key_Left);
	Key(Qt::Key_Left);
	EXPECT_EQ(selector->focusedCell(), 3);
	Key(Qt::Key_Up);
	EXPECT_EQ(selector->focusedCell(), 0);
	EXPECT_EQ(selector->currentIndex(), 4);
	EXPECT_TRUE(changes.empty());
	Key(Qt::Key_Space);
	EXPECT_EQ(selector->currentIndex(), 0);
	EXPECT_EQ(changes.size(), 2u);
	Key(Qt::Key_Down);
	Key(Qt::Key_Right);
	Key(Qt::Key_Return);
	EXPECT_EQ(selector->currentIndex(), 4);
}

TEST_F(AlignmentSelectorTest, ScreenReadersReadTheGridAsNineCheckBoxes)
{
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
	EXPECT_TRUE(cell->state().checked);
	EXPECT_EQ(accessible->text(QAccessible::Value), "Bottom Right");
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
	alignment_access_events.clear();
	QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(record_alignment_access_event);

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
	QApplication::setActiveWindow(&window);
	before->setFocus();
	grid->setCurrentIndex(7);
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
