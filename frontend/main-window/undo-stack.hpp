// The one undo and redo history of the program, which drives the Edit menu's undo and redo entries.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace Ui {
class VUKBasic;
}

using undo_redo_cb = std::function<void(const std::string &data)>;

struct undo_action {
	QString name;
	std::string undo_data;
	std::string redo_data;
	undo_redo_cb undo;
	undo_redo_cb redo;
};

class undo_stack : public QObject {
	Q_OBJECT

      public:
	static constexpr size_t MaxEntries = 5000;
	static constexpr int RepeatMergeMs = 3000;

	explicit undo_stack(const std::unique_ptr<Ui::VUKBasic> &ui);

	void add_action(const QString &name, const undo_redo_cb &undo, const undo_redo_cb &redo,
			const std::string &undo_data, const std::string &redo_data, bool repeatable = false);
	void undo();
	void redo();
	void clear();
	void disable();
	void enable();
	void set_enabled(bool enabled);

	size_t UndoCount() const { return undo_items.size(); }
	size_t RedoCount() const { return redo_items.size(); }
	const std::deque<undo_action> &UndoItems() const { return undo_items; }

      public slots:
	void reset_repeatable_state();

      private:
	bool IsActive() const { return disable_refs == 0 && enabled; }
	void Replay(std::deque<undo_action> &from, std::deque<undo_action> &to, bool undoing);
	void ShowActive();
	void ShowInactive();

	const std::unique_ptr<Ui::VUKBasic> &ui;
	std::deque<undo_action> undo_items;
	std::deque<undo_action> redo_items;
	int32_t disable_refs = 0;
	bool enabled = true;
	bool last_is_repeatable = false;
	// True while an undo or redo callback runs: what it records would make us drop the wrong entry.
	bool running_callback = false;
	QTimer repeat_reset_timer;
};
