// The grid's accessible interfaces; cell names come from the locale.
#include "dialogs/accessible-alignment-selector.hpp"

#include "dialogs/alignment-selector.hpp"
#include "common/locale-string.hpp"

namespace {

// Exposes the painted grid to screen readers as a group with nine check box children, though no
// child widgets exist. The group registers one interface per cell when it is built, keeps the ids,
// and looks cells up by id when asked for a child, the focus or the value. The cells store no
// state: checked, focused and enabled are read from the widget at each query. The keys follow the
// widget's cell numbering, row by row from 0 at the top left to 8 at the bottom right.
constexpr const char *cell_keys[9] = {
	"Basic.TransformWindow.Alignment.TopLeft",     "Basic.TransformWindow.Alignment.TopCenter",
	"Basic.TransformWindow.Alignment.TopRight",    "Basic.TransformWindow.Alignment.CenterLeft",
	"Basic.TransformWindow.Alignment.Center",      "Basic.TransformWindow.Alignment.CenterRight",
	"Basic.TransformWindow.Alignment.BottomLeft",  "Basic.TransformWindow.Alignment.BottomCenter",
	"Basic.TransformWindow.Alignment.BottomRight",
};

} // namespace

AccessibleAlignmentSelector::AccessibleAlignmentSelector(AlignmentSelector *widget)
    : QAccessibleWidget(widget, QAccessible::Grouping)
{
	// Cells have no QObject the toolkit could find them by, so each is registered by hand. The
	// id's slot in the array equals the cell's index, which child() and indexOfChild() depend on.
	for (int index = 0; index < 9; index++)
		cellIds[index] =
			QAccessible::registerAccessibleInterface(new AccessibleAlignmentCell(this, widget, index));
}

AccessibleAlignmentSelector::~AccessibleAlignmentSelector()
{
	// Deleting by id also frees the interface, so a cell must not be deleted directly.
	for (QAccessible::Id id : cellIds)
		QAccessible::deleteAccessibleInterface(id);
}

AlignmentSelector *AccessibleAlignmentSelector::selector() const
{
	// The cast is unchecked but sound: the constructor takes no other widget type.
	return static_cast<AlignmentSelector *>(widget());
}

bool AccessibleAlignmentSelector::isValid() const
{
	return widget() != nullptr;
}

QAccessibleInterface *AccessibleAlignmentSelector::focusChild() const
{
	// A cell reports focus only while the widget has it, so this ends in null for an unfocused
	// grid.
	for (int index = 0; index < 9; index++)
		if (QAccessibleInterface *cell = child(index); cell && cell->state().focused)
			return cell;
	return nullptr;
}

QAccessibleInterface *AccessibleAlignmentSelector::child(int index) const
{
	if (index < 0 || index >= 9)
		return nullptr;
	return QAccessible::accessibleInterface(cellIds[index]);
}

int AccessibleAlignmentSelector::childCount() const
{
	return 9;
}

int AccessibleAlignmentSelector::indexOfChild(const QAccessibleInterface *cell) const
{
	if (!cell)
		return -1;
	// uniqueId takes a non-const pointer, hence the cast. An interface that is not one of the nine
	// cells matches no id and gives -1.
	const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface *>(cell));
	for (int index = 0; index < 9; index++)
		if (cellIds[index] == id)
			return index;
	return -1;
}

QString AccessibleAlignmentSelector::text(QAccessible::Text t) const
{
	if (t == QAccessible::Name) {
		const QString name = widget()->accessibleName();
		return name.isEmpty() ? LocaleString("Accessible.Widget.Name.AlignmentSelector") : name;
	}
	if (t == QAccessible::Value) {
		// The group's value is the name of its checked cell: with currentIndex 2 it is the text
		// for TopRight. With no cell checked it is the locale's "None".
		for (int index = 0; index < 9; index++)
			if (QAccessibleInterface *cell = child(index); cell && cell->state().checked)
				return cell->text(QAccessible::Name);
		return LocaleString("None");
	}
	return QAccessibleWidget::text(t);
}

QRect AccessibleAlignmentSelector::rect() const
{
	return widget()->rect();
}

QAccessible::Role AccessibleAlignmentSelector::role() const
{
	return QAccessible::Grouping;
}

QAccessible::State AccessibleAlignmentSelector::state() const
{
	QAccessible::State state;
	state.focusable = true;
	state.focused = widget()->hasFocus();
	state.disabled = !widget()->isEnabled();
	return state;
}

AccessibleAlignmentCell::AccessibleAlignmentCell(QAccessibleInterface *parent, AlignmentSelector *widget, int index)
    : parentInterface(parent), widget(widget), index(index)
{
}

bool AccessibleAlignmentCell::isValid() const
{
	return widget != nullptr;
}

QObject *AccessibleAlignmentCell::object() const
{
	// Null tells the toolkit that no object stands behind the cell, so events about it are made
	// from the interface, as AlignmentSelector does.
	return nullptr;
}

QAccessibleInterface *AccessibleAlignmentCell::focusChild() const
{
	return nullptr;
}

QAccessibleInterface *AccessibleAlignmentCell::childAt(int, int) const
{
	return nullptr;
}

QAccessibleInterface *AccessibleAlignmentCell::parent() const
{
	return parentInterface;
}

QAccessibleInterface *AccessibleAlignmentCell::child(int) const
{
	return nullptr;
}

int AccessibleAlignmentCell::childCount() const
{
	return 0;
}

int AccessibleAlignmentCell::indexOfChild(const QAccessibleInterface *) const
{
	return -1;
}

QString AccessibleAlignmentCell::text(QAccessible::Text t) const
{
	if (t == QAccessible::Name || t == QAccessible::Value)
		return LocaleString(cell_keys[index]);
	return QString();
}

void AccessibleAlignmentCell::setText(QAccessible::Text, const QString &) {}

QRect AccessibleAlignmentCell::rect() const
{
	return widget ? widget->cellRect(index) : QRect();
}

QAccessible::Role AccessibleAlignmentCell::role() const
{
	return QAccessible::CheckBox;
}

QAccessible::State AccessibleAlignmentCell::state() const
{
	QAccessible::State state;
	// Once the widget is destroyed the guarded pointer is null, and a blank state is answered.
	if (!widget)
		return state;
	state.disabled = !widget->isEnabled();
	state.focusable = widget->isEnabled();
	state.checkable = true;
	// Both conditions are needed: focusedCell is already 4 before the widget has ever had the
	// focus.
	state.focused = widget->hasFocus() && widget->focusedCell() == index;
	state.selected = widget->currentIndex() == index;
	state.checked = state.selected;
	return state;
}
