// Undo and redo of recorded edits, the 5000-entry bound and the folding of repeated edits.
#include "main-window/undo-stack.hpp"

#include "common/locale-string.hpp"

#include "ui_VUKBasic.h"

// Keeps recorded edits in two histories, newest at the front, and moves an entry from one to the
// other as it is undone or redone. A new edit clears the redo history, and quick repeats of the
// same edit fold into the front entry. The history is active only while it is enabled and no
// disable call is outstanding; otherwise nothing is recorded or replayed. Each change of state
// also updates the menu entries.
undo_stack::undo_stack(const std::unique_ptr<Ui::VUKBasic> &ui) : ui(ui)
{
	connect(&repeat_reset_timer, &QTimer::timeout, this, &undo_stack::reset_repeatable_state);
	repeat_reset_timer.setSingleShot(true);
	repeat_reset_timer.setInterval(RepeatMergeMs);
}

void undo_stack::reset_repeatable_state()
{
	last_is_repeatable = false;
}

void undo_stack::add_action(const QString &name, const undo_redo_cb &undo, const undo_redo_cb &redo,
			    const std::string &undo_data, const std::string &redo_data, bool repeatable)
{
	if (!IsActive() || running_callback)
		return;

	// Makes room before the push: at 5000 entries the oldest goes, leaving 4999 plus the new one.
	while (undo_items.size() >= MaxEntries)
		undo_items.pop_back();

	// Restarted by each repeatable edit, so the 3000 ms run from the latest one and a long burst
	// can stay a single entry.
	if (repeatable)
		repeat_reset_timer.start();

	// Folding keeps the first edit's undo data and takes the latest redo data. The redo history
	// needs no clearing here: the push that set last_is_repeatable emptied it, and a replay resets
	// the flag.
	if (last_is_repeatable && repeatable && !undo_items.empty() && name == undo_items.front().name) {
		undo_items.front().redo = redo;
		undo_items.front().redo_data = redo_data;
		return;
	}

	last_is_repeatable = repeatable;
	undo_items.push_front(undo_action{name, undo_data, redo_data, undo, redo});
	redo_items.clear();

	ui->actionMainUndo->setText(LocaleString("Undo.Item.Undo").arg(name));
	ui->actionMainUndo->setEnabled(true);
	ui->actionMainRedo->setText(LocaleString("Undo.Redo"));
	ui->actionMainRedo->setEnabled(false);
}

void undo_stack::undo()
{
	Replay(undo_items, redo_items, true);
}

void undo_stack::redo()
{
	Replay(redo_items, undo_items, false);
}

// Undo and redo are mirror images: run the front entry of one history and move it to the other.
void undo_stack::Replay(std::deque<undo_action> &from, std::deque<undo_action> &to, bool undoing)
{
	if (from.empty() || !IsActive())
		return;

	// An edit made after an undo or redo starts an entry of its own.
	last_is_repeatable = false;
	undo_action action = from.front();
	running_callback = true;
	if (undoing)
		action.undo(action.undo_data);
	else
		action.redo(action.redo_data);
	running_callback = false;
	to.push_front(action);
	from.pop_front();

	QAction *reverse = undoing ? ui->actionMainRedo : ui->actionMainUndo;
	QAction *again = undoing ? ui->actionMainUndo : ui->actionMainRedo;
	reverse->setText(LocaleString(undoing ? "Undo.Item.Redo" : "Undo.Item.Undo").arg(action.name));
	reverse->setEnabled(true);
	if (!from.empty()) {
		again->setText(LocaleString(undoing ? "Undo.Item.Undo" : "Undo.Item.Redo").arg(from.front().name));
	} else {
		again->setEnabled(false);
		again->setText(LocaleString(undoing ? "Undo.Undo" : "Undo.Redo"));
	}
}

void undo_stack::clear()
{
	undo_items.clear();
	redo_items.clear();
	last_is_repeatable = false;
	ui->actionMainUndo->setText(LocaleString("Undo.Undo"));
	ui->actionMainRedo->setText(LocaleString("Undo.Redo"));
	ui->actionMainUndo->setDisabled(true);
	ui->actionMainRedo->setDisabled(true);
}

void undo_stack::ShowInactive()
{
	last_is_repeatable = false;
	ui->actionMainUndo->setDisabled(true);
	ui->actionMainRedo->setDisabled(true);
}

// An empty history leaves the undo entry off too: triggering it would do nothing.
void undo_stack::ShowActive()
{
	last_is_repeatable = false;
	ui->actionMainUndo->setEnabled(!undo_items.empty());
	ui->actionMainRedo->setEnabled(!redo_items.empty());
}

void undo_stack::disable()
{
	// Calls nest: only the one that ends the active state greys the menu entries, and each needs a
	// matching enable.
	if (IsActive())
		ShowInactive();
	disable_refs++;
}

void undo_stack::enable()
{
	disable_refs--;
	if (IsActive())
		ShowActive();
}

void undo_stack::set_enabled(bool on)
{
	if (!on) {
		// Tested before enabled changes, as IsActive depends on it.
		if (IsActive())
			ShowInactive();
		enabled = false;
		return;
	}
	enabled = true;
	// With a disable call still outstanding the entries stay grey until the last enable shows
	// them.
	if (disable_refs == 0)
		ShowActive();
}
