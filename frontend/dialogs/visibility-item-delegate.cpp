// Filter rows follow the list's active colour; Tab in the name editor is left to the editor.
#include "dialogs/visibility-item-delegate.hpp"

#include "dialogs/visibility-item-widget.hpp"
#include "dialogs/vuk-source-label.hpp"

#include <QCheckBox>
#include <QKeyEvent>
#include <QListWidget>

// Draws each row through the base delegate and then recolours the check box and label that sit on
// top of it. The list is found through the delegate's parent, so the delegate must be created as a
// child of the list it serves. The last active and selected states are kept in the row widget
// itself, so a newly made row starts with both false.
VisibilityItemDelegate::VisibilityItemDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void VisibilityItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
				   const QModelIndex &index) const
{
	QStyledItemDelegate::paint(painter, option, index);

	auto *list = qobject_cast<QListWidget *>(parent());
	if (!list)
		return;
	auto *row = qobject_cast<VisibilityItemWidget *>(list->itemWidget(list->item(index.row())));
	if (!row)
		return;

	const bool active = option.state.testFlag(QStyle::State_Active);
	const bool selected = option.state.testFlag(QStyle::State_Selected);
	// Setting a palette or style sheet can itself cause a repaint, so without this check painting
	// could keep triggering itself.
	if (active == row->cachedActive && selected == row->cachedSelected)
		return;

	const QColor color =
		list->palette().color(active ? QPalette::Active : QPalette::Inactive, QPalette::WindowText);
	QPalette boxPalette = row->checkBox->palette();
	boxPalette.setColor(QPalette::WindowText, color);
	row->checkBox->setPalette(boxPalette);
	row->label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexRgb)));
	row->cachedActive = active;
	row->cachedSelected = selected;
}

bool VisibilityItemDelegate::eventFilter(QObject *object, QEvent *event)
{
	if (!object || !object->isWidgetType())
		return false;
	if (event->type() == QEvent::KeyPress) {
		const int key = static_cast<QKeyEvent *>(event)->key();
		// The base filter would take Tab as a command to commit and edit the next item; returning
		// false here passes the key on to the editor.
		if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
			return false;
	}
	return QStyledItemDelegate::eventFilter(object, event);
}
