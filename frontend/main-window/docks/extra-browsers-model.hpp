// The table of the custom browser docks dialog: one row per dock plus an entry row for a new one,
// edited in place, with a trash button per row; the edits reach the main window on apply.
#pragma once

#include <QAbstractTableModel>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVector>

class QTableView;
class VUKBasic;

struct ExtraBrowsersRow {
	int sourceIndex;
	QString title;
	QString url;
};

class EditWidget : public QLineEdit {
	Q_OBJECT

      public:
	EditWidget(QWidget *parent, const QModelIndex &cell) : QLineEdit(parent), index(cell) {}
	QPersistentModelIndex index;
};

class DelButton : public QPushButton {
	Q_OBJECT

      public:
	explicit DelButton(const QModelIndex &cell) : index(cell) {}
	QPersistentModelIndex index;
};

class ExtraBrowsersModel : public QAbstractTableModel {
	Q_OBJECT

	friend class ExtraBrowsersDelegate;

      public:
	ExtraBrowsersModel(QTableView *view, VUKBasic *main);

	int rowCount(const QModelIndex &parent = QModelIndex()) const override;
	int columnCount(const QModelIndex &parent = QModelIndex()) const override;
	QVariant data(const QModelIndex &index, int role) const override;
	QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
	Qt::ItemFlags flags(const QModelIndex &index) const override;

	void ReloadRows();
	void PlaceDeleteButton(int row);
	void ApplyChanges();
	void ApplyRowToDock(const ExtraBrowsersRow &row);
	void MoveEditCursor(bool forward);

	QVector<ExtraBrowsersRow> rows;
	QVector<int> removedIndexes;
	QString pendingTitle;
	QString pendingUrl;

      public slots:
	void Init();
	void DeleteButtonClicked();

      private:
	QTableView *view;
	VUKBasic *main;
};

class ExtraBrowsersDelegate : public QStyledItemDelegate {
	Q_OBJECT

      public:
	ExtraBrowsersDelegate(ExtraBrowsersModel *model, QObject *parent) : QStyledItemDelegate(parent), model(model) {}

	QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
			      const QModelIndex &index) const override;
	void setEditorData(QWidget *editor, const QModelIndex &index) const override;
	bool eventFilter(QObject *object, QEvent *event) override;
	bool CommitEditorText(QWidget *editor);

      private:
	// The stored text of the editor's cell: the row's title or URL, or the entry row's pending one.
	QString StoredText(const QModelIndex &cell) const;

	ExtraBrowsersModel *model;
};
