// The missing-files table: one row per file a source failed to find, with the replacement the user
// chose, and the automatic search for the others next to a found one.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QString>

enum MissingFileStatus { Missing, Found, Replaced, Cleared };

struct MissingFileEntry {
	MissingFileStatus status = Missing;
	QString sourceName;
	QString missingPath;
	QString newPath;
};

// The role under which (missing path, source name) appends a row.
constexpr int missing_file_row_role = Qt::UserRole + 1;

class MissingFilesModel : public QAbstractTableModel {
	Q_OBJECT

	friend class VUKMissingFiles;

      public:
	explicit MissingFilesModel(QObject *parent = nullptr);

	int rowCount(const QModelIndex &parent = QModelIndex()) const override;
	int columnCount(const QModelIndex &parent = QModelIndex()) const override;
	QVariant data(const QModelIndex &index, int role) const override;
	QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
	Qt::ItemFlags flags(const QModelIndex &index) const override;
	bool setData(const QModelIndex &index, const QVariant &value, int role) override;

	// Fills the missing rows whose file names exist in the path's folder, then in its subfolders.
	void autoSearch(const QString &path, bool skipPrompt, int level);
	int foundCount() const;
	const MissingFileEntry &entry(int row) const { return entries.at(row); }

	bool searchDone = false;
	QIcon warningIcon;

      private:
	int searchDepth = 0;
	QList<MissingFileEntry> entries;
};
