// Renaming scenes in place.
#include "main-window/scenes/scene-rename-delegate.hpp"

#include <QKeyEvent>
#include <QLineEdit>

// Adjusts the stock item delegate's name editor: it opens with the text selected, and Escape and
// Tab are handled before the base filter sees them.
SceneRenameDelegate::SceneRenameDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void SceneRenameDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
	QStyledItemDelegate::setEditorData(editor, index);
	if (auto *line_edit = qobject_cast<QLineEdit *>(editor))
		line_edit->selectAll();
}

bool SceneRenameDelegate::eventFilter(QObject *watched, QEvent *event)
{
	if (event->type() == QEvent::KeyPress) {
		const int key = static_cast<QKeyEvent *>(event)->key();
		if (key == Qt::Key_Escape) {
			if (auto *line_edit = qobject_cast<QLineEdit *>(watched))
				line_edit->undo();
		} else if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
			// The base filter would commit the text and open the neighbouring entry's editor on
			// these keys.
			return false;
		}
	}
	return QStyledItemDelegate::eventFilter(watched, event);
}
