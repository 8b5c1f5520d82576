// The scene list's delegate for in-place renaming: the whole name selected, Escape restores it,
// Tab and Backtab neither commit nor move.
#pragma once

#include <QStyledItemDelegate>

class SceneRenameDelegate : public QStyledItemDelegate {
	Q_OBJECT

      public:
	explicit SceneRenameDelegate(QObject *parent);
	void setEditorData(QWidget *editor, const QModelIndex &index) const override;

      protected:
	bool eventFilter(QObject *watched, QEvent *event) override;
};
