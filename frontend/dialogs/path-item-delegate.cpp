// The shared behaviour of the path columns' delegates.
#include "dialogs/path-item-delegate.hpp"

#include "dialogs/path-editor.hpp"

#include <QApplication>
#include <QLineEdit>

void PathItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
	editor->findChild<QLineEdit *>("text")->setText(index.data(Qt::DisplayRole).toString());
	editor->setProperty(path_list_property, QVariant());
}

void PathItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
	QStyleOptionViewItem cell = option;
	initStyleOption(&cell, index);
	QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &cell, painter, nullptr);
}

void PathItemDelegate::updateText()
{
	auto *text = qobject_cast<QLineEdit *>(sender());
	// Editing also finishes when the view, closing the editor after it has taken the text, moves the
	// focus away: only text typed since the last commit is committed, so a closed editor never is.
	if (!text || !text->isModified())
		return;
	text->setModified(false);
	emit commitData(text->parentWidget());
}
