// The undo history: its bound, the folding of repeated edits, nested disabling and the menu entries.
#include "main-window/undo-stack.hpp"
#include "main-window-fixture.hpp"

#include "ui_VUKBasic.h"

#include <QMainWindow>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the undo stack against the menu entries of the main window's form, placed in a plain
// window. Add records an action whose callbacks note in calls which side ran and with what data,
// so a test can compare order and data with the stack's counts and with the entries' text and
// enabled state. The stack uses the form and the form fills the window, so they are built in that
// order and destroyed in reverse.
class UndoStack : public MainWindowTest {
      protected:
	void SetUp() override
	{
		MainWindowTest::SetUp();
		window = std::make_unique<QMainWindow>();
		ui = std::make_unique<Ui::VUKBasic>();
		ui->setupUi(window.get());
		stack = std::make_unique<undo_stack>(ui);
	}
	void TearDown() override
	{
		stack.reset();
		ui.reset();
		window.reset();
		MainWindowTest::TearDown();
	}

	// Records the data each callback receives.
	void Add(const QString &name, const std::string &undoData, const std::string &redoData, bool repeatable = false)
	{
		stack->add_action(
			name, [this](const std::string &data) { calls.push_back("undo " + data); },
			[this](const std::string &data) { calls.push_back("redo " + data); }, undoData, redoData,
			repeatable);
	}

	QAction *UndoEntry() const { return ui->actionMainUndo; }
	QAction *RedoEntry() const { return ui->actionMainRedo; }

	std::unique_ptr<QMainWindow> window;
	std::unique_ptr<Ui::VUKBasic> ui;
	std::unique_ptr<undo_stack> stack;
	std::vector<std::string> calls;
};

} // namespace

TEST_F(UndoStack, KeepsTheNewest5000Actions)
{
	for (int i = 0; i < 5001; i++)
		Add(QString("edit %1").arg(i), std::to_string(i), std::to_string(i));
	EXPECT_EQ(stack->UndoCount(), 5000u);
	// The loop adds "edit 0" to "edit 5000", one more than fits, so "edit 0" is dropped. The front
	// of the list is the newest action, the back the oldest.
	EXPECT_EQ(stack->UndoItems().back().name, "edit 1");
	EXPECT_EQ(stack->UndoItems().front().name, "edit 5000");
}

TEST_F(UndoStack, NamesTheActionsInTheMenuEntries)
{
	EXPECT_FALSE(UndoEntry()->isEnabled());
	Add("Rename 'A'", "a", "b");
	EXPECT_EQ(UndoEntry()->text(), "Undo Rename 'A'");
	EXPECT_TRUE(UndoEntry()->isEnabled());
	EXPECT_EQ(RedoEntry()->text(), "Redo");
	EXPECT_FALSE(RedoEntry()->isEnabled());

	Add("Move 'B'", "c", "d");
	stack->undo();
	// The undo callback gets the action's undo data, here "c" from "Move 'B'", the latest one.
	EXPECT_EQ(calls, std::vector<std::string>{"undo c"});
	EXPECT_EQ(RedoEntry()->text(), "Redo Move 'B'");
	EXPECT_TRUE(RedoEntry()->isEnabled());
	EXPECT_EQ(UndoEntry()->text(), "Undo Rename 'A'");

	stack->undo();
	EXPECT_EQ(UndoEntry()->text(), "Undo");
	EXPECT_FALSE(UndoEntry()->isEnabled());

	stack->redo();
	// Redo goes back in reverse: "Rename 'A'" was undone last, so it is redone first, with its
	// redo data "b".
	EXPECT_EQ(calls, (std::vector<std::string>{"undo c", "undo a", "redo b"}));
	EXPECT_EQ(UndoEntry()->text(), "Undo Rename 'A'");
	EXPECT_EQ(RedoEntry()->text(), "Redo Move 'B'");
	stack->redo();
	EXPECT_EQ(RedoEntry()->text(), "Redo");
	EXPECT_FALSE(RedoEntry()->isEnabled());
}

TEST_F(UndoStack, UndoWithNothingToUndoChangesNothing)
{
	stack->undo();
	stack->redo();
	EXPECT_TRUE(calls.empty());
	EXPECT_EQ(UndoEntry()->text(), "Undo");
	EXPECT_FALSE(UndoEntry()->isEnabled());
}

TEST_F(UndoStack, RepeatedActionsFoldIntoTheFirst)
{
	Add("Volume", "v0", "v1", true);
	Add("Volume", "v1", "v2", true);
	Add("Volume", "v2", "v3", true);
	ASSERT_EQ(stack->UndoCount(), 1u);
	stack->undo();
	stack->redo();
	// The folded entry keeps the undo data of the first edit and takes the redo data of the last,
	// so one step covers the whole run from v0 to v3.
	EXPECT_EQ(calls, (std::vector<std::string>{"undo v0", "redo v3"}));
}

TEST_F(UndoStack, AMergedAddLeavesTheRedoHistoryAlone)
{
	Add("Volume", "v0", "v1", true);
	Add("Other", "o0", "o1");
	stack->undo();
	ASSERT_EQ(stack->RedoCount(), 1u);
	// The undo closed the run; a new repeatable run clears the redo history once.
	Add("Volume", "v1", "v2", true);
	EXPECT_EQ(stack->RedoCount(), 0u);
	EXPECT_FALSE(RedoEntry()->isEnabled());
	Add("Volume", "v2", "v3", true);
	// One entry goes from v0 to v1 and the other from v1 to v3: the last edit folded into the new
	// run, not into the old entry of the same name.
	EXPECT_EQ(stack->UndoCount(), 2u);
}

// One way to end a run. After a first repeatable "Volume" edit, between is called and a second
// edit is added with the name and the flag given here; a third, repeatable "Volume" then follows.
struct BreakCase {
	const char *what;
	std::function<void(undo_stack &)> between;
	QString second_name;
	bool second_repeatable;
};

TEST_F(UndoStack, ARunEndsWithItsWindowANewNameOrAnUndo)
{
	const BreakCase cases[] = {
		{"the repeat window ended", [](undo_stack &s) { s.reset_repeatable_state(); }, "Volume", true},
		{"another name", [](undo_stack &) {}, "Balance", true},
		{"a plain action", [](undo_stack &) {}, "Volume", false},
	};
	for (const BreakCase &c : cases) {
		// The case before ended with an open "Volume" run, so clearing must close that run as well
		// as empty the history.
		stack->clear();
		Add("Volume", "a", "b", true);
		c.between(*stack);
		Add(c.second_name, "b", "c", c.second_repeatable);
		Add("Volume", "c", "d", true);
		// When only the window ended, the second and third edits still fold together, which makes
		// 2. A different name or a plain action folds with neither neighbour, which makes 3.
		EXPECT_EQ(stack->UndoCount(), c.second_name == "Volume" && c.second_repeatable ? 2u : 3u) << c.what;
	}

	stack->clear();
	Add("Volume", "a", "b", true);
	Add("Volume", "b", "c", true);
	stack->undo();
	stack->redo();
	Add("Volume", "c", "d", true);
	// Redo brings the entry back but does not reopen its run, so the next edit starts a second
	// entry.
	EXPECT_EQ(stack->UndoCount(), 2u) << "after an undo";
}

TEST_F(UndoStack, NestedDisablingNeedsAsManyEnables)
{
	Add("Group", "a", "b");
	stack->disable();
	stack->disable();
	EXPECT_FALSE(UndoEntry()->isEnabled());
	// While disabled, a new action is dropped and not kept for later; undo does nothing either.
	Add("Inner", "x", "y");
	stack->undo();
	EXPECT_TRUE(calls.empty());
	EXPECT_EQ(stack->UndoCount(), 1u);

	stack->enable();
	// Two disables and one enable leave the history off.
	EXPECT_FALSE(UndoEntry()->isEnabled());
	Add("Inner", "x", "y");
	EXPECT_EQ(stack->UndoCount(), 1u);

	stack->enable();
	EXPECT_TRUE(UndoEntry()->isEnabled());
	EXPECT_FALSE(RedoEntry()->isEnabled());
	// The entry still names "Group", so neither "Inner" got into the history.
	EXPECT_EQ(UndoEntry()->text(), "Undo Group");
	Add("Outer", "c", "d");
	EXPECT_EQ(stack->UndoCount(), 2u);
}

TEST_F(UndoStack, EnablingWithAnEmptyHistoryKeepsUndoOff)
{
	stack->disable();
	stack->enable();
	// Enabling only allows undo again; the entry also needs something to undo.
	EXPECT_FALSE(UndoEntry()->isEnabled());
	EXPECT_FALSE(RedoEntry()->isEnabled());
	stack->set_enabled(false);
	stack->set_enabled(true);
	EXPECT_FALSE(UndoEntry()->isEnabled());
}

TEST_F(UndoStack, ThePlainSwitchAndNestedDisablingStack)
{
	Add("Edit", "a", "b");
	stack->undo();
	ASSERT_TRUE(RedoEntry()->isEnabled());
	Add("Edit", "a", "b");
	stack->disable();
	ASSERT_FALSE(UndoEntry()->isEnabled());
	// A marker in the entry shows whether the plain switch rewrites it while nested disabling is
	// in force.
	UndoEntry()->setText("marker");
	stack->set_enabled(false);
	EXPECT_EQ(UndoEntry()->text(), "marker");
	stack->set_enabled(true);
	// The plain switch cannot lift a nested disable: the entry comes on only when both allow it.
	EXPECT_FALSE(UndoEntry()->isEnabled());
	stack->enable();
	EXPECT_TRUE(UndoEntry()->isEnabled());

	stack->set_enabled(false);
	EXPECT_FALSE(UndoEntry()->isEnabled());
	Add("Dropped", "x", "y");
	EXPECT_EQ(stack->UndoCount(), 1u);
	stack->set_enabled(true);
	EXPECT_TRUE(UndoEntry()->isEnabled());
}

TEST_F(UndoStack, ClearWorksWhileDisabled)
{
	Add("One", "a", "b");
	Add("Two", "c", "d");
	// Leaves one action on each side, so that the clear has both an undo and a redo history to
	// empty.
	stack->undo();
	stack->disable();
	stack->clear();
	EXPECT_EQ(stack->UndoCount(), 0u);
	EXPECT_EQ(stack->RedoCount(), 0u);
	EXPECT_EQ(UndoEntry()->text(), "Undo");
	EXPECT_EQ(RedoEntry()->text(), "Redo");
	EXPECT_FALSE(UndoEntry()->isEnabled());
	EXPECT_FALSE(RedoEntry()->isEnabled());
	stack->enable();
	EXPECT_FALSE(UndoEntry()->isEnabled());
}

TEST_F(UndoStack, ACallbackThatRecordsAnEditDoesNotUnsettleTheHistory)
{
	Add("First", "a", "b");
	stack->add_action(
		"Second",
		[this](const std::string &) {
			// Recording from inside a callback must be ignored. If this were added, it would sit
			// above "First" and clear the redo history that the undo is filling.
			Add("Recorded while undoing", "x", "y");
			calls.push_back("undo second");
		},
		[this](const std::string &) {
			Add("Recorded while redoing", "x", "y");
			calls.push_back("redo second");
		},
		"c", "d");
	stack->undo();
	ASSERT_EQ(stack->UndoCount(), 1u);
	EXPECT_EQ(stack->UndoItems().front().name, "First");
	EXPECT_EQ(stack->RedoCount(), 1u);
	stack->redo();
	// "First" and the redone "Second", without the edit recorded by the redo callback.
	ASSERT_EQ(stack->UndoCount(), 2u);
	EXPECT_EQ(stack->UndoItems().front().name, "Second");
	EXPECT_EQ(calls, (std::vector<std::string>{"undo second", "redo second"}));
}
