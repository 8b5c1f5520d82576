// The rows of a hotkey's bindings, applying them to the core, and the pair highlight of labels.
#include "settings/hotkey-widget.hpp"

#include "common/locale-string.hpp"
#include "libvuk/vuk.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The data pointer is the widget that was passed to Connect. Only the hotkey's id travels on, and
// the slot is found by its name, so HandleChangedBindings must stay a slot that takes a single
// vuk_hotkey_id. With AutoConnection the slot runs at once when the signal comes on the widget's
// own thread, and is queued when it comes from another.
void bindings_changed_on_signal(void *data, calldata_t *params)
{
	auto *key = static_cast<vuk_hotkey_t *>(calldata_ptr(params, "key"));
	if (!key)
		return;
	QMetaObject::invokeMethod(static_cast<QObject *>(data), "HandleChangedBindings", Qt::AutoConnection,
				  Q_ARG(vuk_hotkey_id, vuk_hotkey_get_id(key)));
}

void set_class(QWidget *widget, const char *value)
{
	// Changing a dynamic property does not make Qt evaluate the style sheet again, so the style
	// has to be taken off and put back before the new class shows.
	widget->setProperty("class", value);
	widget->style()->unpolish(widget);
	widget->style()->polish(widget);
	widget->update();
}

QPushButton *tool_button(const char *iconClass, const char *tip)
{
	// The button starts without a parent; the row widget becomes its owner when AddEdit puts the
	// row into the widget's layout.
	auto *button = new QPushButton();
	button->setProperty("class", iconClass);
	button->setToolTip(LocaleString(tip));
	return button;
}

} // namespace

std::vector<vuk_key_combination_t> HotkeyBindings(vuk_hotkey_id id)
{
	struct Collect {
		vuk_hotkey_id id;
		std::vector<vuk_key_combination_t> combos;
	} collect{id, {}};
	vuk_enum_hotkey_bindings(
		[](void *data, size_t, vuk_hotkey_binding_t *binding) {
			auto &c = *static_cast<Collect *>(data);
			// The enumeration also passes bindings of other hotkeys, so each one is matched
			// against the wanted id. Returning true afterwards continues the walk, as one hotkey
			// can have several bindings.
			if (vuk_hotkey_binding_get_hotkey_id(binding) == c.id)
				c.combos.push_back(vuk_hotkey_binding_get_key_combination(binding));
			return true;
		},
		&collect);
	return collect.combos;
}

// Sets both labels of the pair, so hovering either one lights them together. Without a partner, or
// once the partner has been destroyed and the QPointer reads null, this label is left alone too.
void VUKHotkeyLabel::highlightPair(bool highlight)
{
	if (!pairPartner)
		return;
	const char *value = highlight ? "text-bright" : "";
	set_class(pairPartner, value);
	set_class(this, value);
}

void VUKHotkeyLabel::enterEvent(QEnterEvent *event)
{
	if (!pairPartner)
		return;
	event->accept();
	highlightPair(true);
}

void VUKHotkeyLabel::leaveEvent(QEvent *event)
{
	if (!pairPartner)
		return;
	event->accept();
	highlightPair(false);
}

VUKHotkeyWidget::VUKHotkeyWidget(QWidget *parent, vuk_hotkey_id id, std::string name, VUKBasicSettings *settings,
				 const std::vector<vuk_key_combination_t> &combos)
    : QWidget(parent), id(id), name(std::move(name)), settings(settings)
{
	bindingsChanged.Connect(vuk_get_signal_handler(), "hotkey_bindings_changed", bindings_changed_on_signal, this);
	auto *rows = new QVBoxLayout();
	rows->setSpacing(0);
	rows->setContentsMargins(0, 0, 0, 0);
	setLayout(rows);
	SetKeyCombinations(combos);
}

VUKHotkeyWidget::~VUKHotkeyWidget()
{
	// Disconnecting here stops the core from handing this pointer to the callback while the
	// members are being destroyed.
	bindingsChanged.Disconnect();
}

QVBoxLayout *VUKHotkeyWidget::rowsLayout() const
{
	// The cast relies on the constructor having installed a QVBoxLayout.
	return static_cast<QVBoxLayout *>(QWidget::layout());
}

// Appends to the rows already there, so a caller that wants to replace them must remove them
// first. An empty list still adds one empty edit, which leaves the user a row to record into.
void VUKHotkeyWidget::SetKeyCombinations(const std::vector<vuk_key_combination_t> &combos)
{
	if (combos.empty())
		AddEdit({});
	for (const vuk_key_combination_t &combo : combos)
		AddEdit(combo);
}

// The widget's own flag covers removed bindings, which no remaining edit could report; the edits
// report their own changes. Adding an empty row does not count as a change.
bool VUKHotkeyWidget::Changed() const
{
	return changed ||
	       std::any_of(edits.begin(), edits.end(), [](const auto &edit) { return edit && edit->changed; });
}

// The row is looked up at each click because insertions and removals shift the rows, and an index
// captured when the button was made would go stale.
int VUKHotkeyWidget::RowOf(const std::vector<QPointer<QPushButton>> &buttons, QObject *button) const
{
	const auto found = std::find(buttons.begin(), buttons.end(), button);
	return found == buttons.end() ? -1 : int(found - buttons.begin());
}

// A negative index, or one past the last row, appends. The three vectors and the rows layout must
// keep the same order, since one index addresses all of them.
void VUKHotkeyWidget::AddEdit(vuk_key_combination_t combo, int index)
{
	auto *edit = new VUKHotkeyEdit(parentWidget(), combo, settings);
	edit->setToolTip(toolTip);

	QPushButton *revert = tool_button("icon-revert", "Revert");
	revert->setEnabled(false);
	QPushButton *clear = tool_button("icon-clear", "Clear");
	clear->setEnabled(!EmptyCombination(combo));
	QPushButton *add = tool_button("icon-plus", "Add");
	QPushButton *remove = tool_button("icon-trash", "Remove");
	// The new button is not in the list yet, so the first row gets a disabled remove button and
	// later rows an enabled one.
	remove->setEnabled(!removeButtons.empty());

	connect(edit, &VUKHotkeyEdit::KeyChanged, this, [edit, revert, clear](vuk_key_combination_t newKey) {
		clear->setEnabled(!EmptyCombination(newKey));
		revert->setEnabled(!SameCombination(newKey, edit->loadedKey));
	});
	connect(add, &QPushButton::clicked, this, [this, remove] {
		const int row = RowOf(removeButtons, remove);
		if (row >= 0)
			AddEdit({}, row + 1);
	});
	connect(remove, &QPushButton::clicked, this, [this, remove] {
		const int row = RowOf(removeButtons, remove);
		if (row >= 0)
			RemoveEdit(size_t(row));
	});

	auto *row = new QHBoxLayout();
	row->setContentsMargins(0, 2, 0, 2);
	row->addWidget(edit);
	row->addWidget(revert);
	row->addWidget(clear);
	row->addWidget(add);
	row->addWidget(remove);

	// A row that was alone could not be removed; now that a second one joins, it can. This has to
	// run before the insertion below, while the size is still 1.
	if (removeButtons.size() == 1 && removeButtons.front())
		removeButtons.front()->setEnabled(true);

	if (index < 0 || size_t(index) >= edits.size()) {
		revertButtons.emplace_back(revert);
		removeButtons.emplace_back(remove);
		edits.emplace_back(edit);
		rowsLayout()->addLayout(row);
	} else {
		revertButtons.emplace(revertButtons.begin() + index, revert);
		removeButtons.emplace(removeButtons.begin() + index, remove);
		edits.emplace(edits.begin() + index, edit);
		rowsLayout()->insertLayout(index, row);
	}

	connect(revert, &QPushButton::clicked, edit, &VUKHotkeyEdit::ResetKey);
	connect(clear, &QPushButton::clicked, edit, &VUKHotkeyEdit::ClearKey);
	connect(edit, &VUKHotkeyEdit::KeyChanged, this, [this](vuk_key_combination_t) { emit KeyChanged(); });
	connect(edit, &VUKHotkeyEdit::SearchKey, this,
		[this](vuk_key_combination_t combination) { emit SearchKey(combination); });
}

// The signal argument decides only whether losing a filled row marks the widget as changed;
// KeyChanged is emitted in both cases. Removing an empty row never sets the mark.
void VUKHotkeyWidget::RemoveEdit(size_t index, bool signal)
{
	if (index >= edits.size())
		return;
	VUKHotkeyEdit *edit = edits[index];
	if (edit && !EmptyCombination(edit->key) && signal)
		changed = true;

	revertButtons.erase(revertButtons.begin() + std::ptrdiff_t(index));
	removeButtons.erase(removeButtons.begin() + std::ptrdiff_t(index));
	edits.erase(edits.begin() + std::ptrdiff_t(index));

	// takeAt passes ownership to the caller. Deleting a layout does not delete the widgets it
	// arranges, so the edit and its buttons are deleted one by one before the row itself.
	QLayoutItem *item = rowsLayout()->takeAt(int(index));
	if (QLayout *row = item->layout()) {
		while (QLayoutItem *child = row->takeAt(0)) {
			delete child->widget();
			delete child;
		}
	}
	delete item;

	if (removeButtons.size() == 1 && removeButtons.front())
		removeButtons.front()->setEnabled(false);

	emit KeyChanged();
}

// Replaces the content of combos and skips empty rows, so three rows with an empty one in the
// middle give two combinations.
void VUKHotkeyWidget::GetCombinations(std::vector<vuk_key_combination_t> &combos) const
{
	combos.clear();
	for (const QPointer<VUKHotkeyEdit> &edit : edits)
		if (edit && !EmptyCombination(edit->key))
			combos.push_back(edit->key);
}

void VUKHotkeyWidget::Apply()
{
	std::vector<vuk_key_combination_t> combos;
	GetCombinations(combos);
	for (const QPointer<VUKHotkeyEdit> &edit : edits) {
		if (!edit)
			continue;
		// The applied key becomes the one that revert compares with, so the revert buttons are
		// switched off below.
		edit->loadedKey = edit->key;
		edit->changed = false;
	}
	changed = false;
	for (const QPointer<QPushButton> &revert : revertButtons)
		if (revert)
			revert->setEnabled(false);

	struct Write {
		VUKHotkeyWidget *widget;
		std::vector<vuk_key_combination_t> &combos;
	} write{this, combos};
	vuk_hotkey_update_atomic(
		[](void *data) {
			auto &w = *static_cast<Write *>(data);
			// The flag keeps the change signal of this widget's own write from rebuilding its
			// rows. It only covers slot calls that arrive during the load.
			w.widget->ignoreChangedBindings = true;
			vuk_hotkey_load_bindings(w.widget->id, w.combos.data(), w.combos.size());
			w.widget->ignoreChangedBindings = false;
		},
		&write);
}

// Rebuilds the rows from the core's bindings, replacing unsaved entries as well. The rows are
// removed from the end without marking the widget as changed.
void VUKHotkeyWidget::HandleChangedBindings(vuk_hotkey_id changedId)
{
	if (ignoreChangedBindings || changedId != id)
		return;
	const std::vector<vuk_key_combination_t> combos = HotkeyBindings(id);
	while (!edits.empty())
		RemoveEdit(edits.size() - 1, false);
	SetKeyCombinations(combos);
}

// Hovering the edits lights the label pair just as hovering the label does.
void VUKHotkeyWidget::enterEvent(QEnterEvent *event)
{
	if (!label || !label->pairPartner)
		return;
	event->accept();
	label->highlightPair(true);
}

void VUKHotkeyWidget::leaveEvent(QEvent *event)
{
	if (!label || !label->pairPartner)
		return;
	event->accept();
	label->highlightPair(false);
}
