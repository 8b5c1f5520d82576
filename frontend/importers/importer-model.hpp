// The import dialog's table: one row per collection file, then one empty row through which new paths
// are entered.
#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <vector>

struct ImportCandidate {
	QString path;
	QString program; // the locale text of the detected program id
	QString name;
	bool ticked = false;
	bool empty = false;
};

class ImporterModel : public QAbstractTableModel {
	Q_OBJECT

      public:
	enum Roles {
		PathListRole = Qt::UserRole + 1,
		AutoPathRole,
		EmptyRowRole,
	};
	enum Columns { CheckColumn, NameColumn, PathColumn, ProgramColumn, ColumnCount };

	using QAbstractTableModel::QAbstractTableModel;

	int rowCount(const QModelIndex &parent = QModelIndex()) const override;
	int columnCount(const QModelIndex &parent = QModelIndex()) const override;
	QVariant data(const QModelIndex &index, int role) const override;
	QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
	Qt::ItemFlags flags(const QModelIndex &index) const override;
	bool setData(const QModelIndex &index, const QVariant &value, int role) override;

	// Stored rows, the trailing row excluded.
	int CandidateCount() const { return static_cast<int>(candidates.size()); }
	// A stored row whose box shows ticked.
	bool ShowsTicked(int row) const;

      private:
	void DetectRow(int row);
	void SetPathList(int row, QStringList paths);

	std::vector<ImportCandidate> candidates;
};
