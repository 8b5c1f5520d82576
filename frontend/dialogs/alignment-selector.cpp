// Geometry, painting and input of the alignment grid; screen readers hear of focus and selection.
#include "dialogs/alignment-selector.hpp"

#include "dialogs/accessible-alignment-selector.hpp"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStyleOptionFrame>

namespace {

// Tracks a hovered, a focused and a selected cell, paints them and reports their changes. Painting
// and hit testing both take their geometry from grid(), so what is drawn and what is clicked
// agree. Mouse presses and the confirming keys go through setCurrentIndex, which moves the focus
// before it changes the selection; the arrow keys move the focus alone. Screen reader events need
// the widget's own accessible interface and are skipped when this lookup gives null.
AccessibleAlignmentSelector *accessible_selector(AlignmentSelector *widget)
{
	return dynamic_cast<AccessibleAlignmentSelector *>(QAccessible::queryAccessibleInterface(widget));
}

} // namespace

AlignmentSelector::AlignmentSelector(QWidget *parent) : QWidget(parent)
{
	setFocusPolicy(Qt::StrongFocus);
	// Without tracking, moves arrive only while a button is held, and the hover highlight could
	// not follow the pointer.
	setMouseTracking(true);
	setAttribute(Qt::WA_Hover);
}

QSize AlignmentSelector::sizeHint() const
{
	const int side = fontMetrics().height() * 2;
	return {side, side};
}

QSize AlignmentSelector::minimumSizeHint() const
{
	return {16, 16};
}

Qt::Alignment AlignmentSelector::cellAlignment(int index)
{
	static constexpr Qt::AlignmentFlag rows[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
	static constexpr Qt::AlignmentFlag columns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
	// Cell 5 gives row 1 and column 2, so AlignVCenter with AlignRight. The range checks matter
	// off the grid: -1 gives row 0 and column -1, so AlignTop alone.
	const int row = index / 3;
	const int column = index % 3;
	Qt::Alignment alignment;
	if (row >= 0 && row < 3)
		alignment |= rows[row];
	if (column >= 0 && column < 3)
		alignment |= columns[column];
	return alignment;
}

AlignmentSelector::Grid AlignmentSelector::grid() const
{
	const int w = width();
	const int h = height();
	// The grid is a square on the shorter side, placed by gridAlignment. At 100 × 60 with both
	// centre flags, size is 60, cell 20, x 20 and y 0. Rounding the cell down can leave up to 2
	// pixels unused.
	const int size = std::min(w, h);
	Grid g{0, 0, size / 3};
	if (gridAlignment & Qt::AlignHCenter)
		g.x = (w - size) / 2;
	else if (gridAlignment & Qt::AlignRight)
		g.x = w - size;
	if (gridAlignment & Qt::AlignVCenter)
		g.y = (h - size) / 2;
	else if (gridAlignment & Qt::AlignBottom)
		g.y = h - size;
	return g;
}

QRect AlignmentSelector::cellRect(int index) const
{
	const Grid g = grid();
	return {g.x + g.cell * (index % 3), g.y + g.cell * (index / 3), g.cell, g.cell};
}

int AlignmentSelector::cellAt(const QPointF &position) const
{
	const Grid g = grid();
	// With a side under 3 pixels the cell is 0, and the division below would fail.
	if (g.cell <= 0)
		return -1;
	const QPoint point = position.toPoint();
	if (!QRect(g.x, g.y, 3 * g.cell, 3 * g.cell).contains(point))
		return -1;
	// In the centred 100 × 60 grid, point (65, 25) gives 25 / 20 = 1 and 45 / 20 = 2, so cell 1 *
	// 3 + 2 = 5.
	return (point.y() - g.y) / g.cell * 3 + (point.x() - g.x) / g.cell;
}

void AlignmentSelector::setFocusedCell(int index)
{
	if (index == focusCell)
		return;
	focusCell = index;
	update();
	AccessibleAlignmentSelector *accessible = accessible_selector(this);
	// The index is -1 after the focus is lost; child() then gives null and no event is sent.
	if (QAccessibleInterface *cell = accessible ? accessible->child(index) : nullptr) {
		QAccessibleEvent event(cell, QAccessible::Focus);
		QAccessible::updateAccessibility(&event);
	}
}

void AlignmentSelector::setCurrentIndex(int index)
{
	setFocusedCell(index);
	// The signals go out only on a change and after selectedCell is stored, so a slot that reads
	// currentIndex gets the new value.
	if (index != selectedCell) {
		selectedCell = index;
		emit valueChanged(cellAlignment(index));
		emit currentIndexChanged(index);
	}
	update();
	AccessibleAlignmentSelector *accessible = accessible_selector(this);
	if (QAccessibleInterface *cell = accessible ? accessible->child(index) : nullptr) {
		QAccessible::State changed;
		changed.checked = true;
		QAccessibleStateChangeEvent event(cell, changed);
		QAccessible::updateAccessibility(&event);
	}
}

void AlignmentSelector::paintEvent(QPaintEvent *)
{
	QPainter painter(this);
	// At a side of 54 the cells are 18 wide and the inset is 3, so the indicator gets 17 - 6 = 11
	// pixels.
	const int inset = std::min(width(), height()) / 18;
	for (int index = 0; index < 9; index++) {
		const QRect r = cellRect(index).adjusted(0, 0, -1, -1);
		QStyle::State state;
		if (isEnabled())
			state |= QStyle::State_Enabled;
		if (index == hoveredCell)
			state |= QStyle::State_MouseOver;
		state |= index == selectedCell ? QStyle::State_On : QStyle::State_Off;
		const bool focusHere = index == focusCell && hasFocus();
		if (focusHere)
			state |= QStyle::State_HasFocus;

		QStyleOption radio;
		radio.initFrom(this);
		radio.rect = r.adjusted(inset, inset, -inset, -inset);
		// initFrom takes hover and focus from the whole widget; overwriting the state keeps them
		// off the other cells.
		radio.state = state;
		style()->drawPrimitive(QStyle::PE_IndicatorRadioButton, &radio, &painter, this);

		QStyleOptionFrame frame;
		frame.initFrom(this);
		frame.rect = r;
		frame.lineWidth = 1;
		frame.state = state;
		style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);

		if (focusHere) {
			QStyleOptionFocusRect focus;
			focus.initFrom(this);
			focus.rect = r.adjusted(1, 1, -1, -1);
			focus.state =
				(isEnabled() ? QStyle::State_Enabled : QStyle::State_None) | QStyle::State_HasFocus;
			style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
		}
	}
}

void AlignmentSelector::mouseMoveEvent(QMouseEvent *event)
{
	const int cell = cellAt(event->position());
	if (cell != hoveredCell) {
		hoveredCell = cell;
		update();
	}
}

void AlignmentSelector::mousePressEvent(QMouseEvent *event)
{
	const int cell = cellAt(event->position());
	if (cell >= 0)
		setCurrentIndex(cell);
}

void AlignmentSelector::leaveEvent(QEvent *)
{
	hoveredCell = -1;
	update();
}

void AlignmentSelector::keyPressEvent(QKeyEvent *event)
{
	int row = focusCell / 3;
	int column = focusCell % 3;
	switch (event->key()) {
	case Qt::Key_Left:
		// Moves stop at the edge and do not wrap: from cell 3, Left stays at 3 and Down goes to 6.
		column = std::max(column - 1, 0);
		break;
	case Qt::Key_Right:
		column = std::min(column + 1, 2);
		break;
	case Qt::Key_Up:
		row = std::max(row - 1, 0);
		break;
	case Qt::Key_Down:
		row = std::min(row + 1, 2);
		break;
	case Qt::Key_Space:
	case Qt::Key_Return:
	case Qt::Key_Enter:
		setCurrentIndex(focusCell);
		return;
	default:
		// Passing other keys on lets a parent act on them, such as Escape in a dialog.
		QWidget::keyPressEvent(event);
		return;
	}
	setFocusedCell(row * 3 + column);
}

void AlignmentSelector::focusInEvent(QFocusEvent *event)
{
	QWidget::focusInEvent(event);
	// Focus restarts at the selected cell, dropping any earlier arrow moves. If focusCell already
	// equals it, as with the initial 4, setFocusedCell returns early and the update below draws
	// the focus ring.
	setFocusedCell(selectedCell);
	update();
}

void AlignmentSelector::focusOutEvent(QFocusEvent *event)
{
	QWidget::focusOutEvent(event);
	hoveredCell = -1;
	setFocusedCell(-1);
	update();
}
