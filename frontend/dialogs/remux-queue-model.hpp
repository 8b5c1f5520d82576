// The remux dialog's work list: one row per recording with its state, source and derived target,
// and one trailing empty row (outside a batch) into which new recordings are typed or dropped.
#pragma once

#include <QAbstractTableModel>
#include <QFileInfo>
#include <QList>
#include <QMetaType>
#include <QString>

enum RemuxEntryState { NoSource, SourceReady, Queued, Remuxing, Remuxed, SourceMissing, RemuxFailed };
Q_DECLARE_METATYPE(RemuxEntryState)

struct RemuxQueueEntry {
	RemuxEntryState state = NoSource;
	QString sourcePath;
	QString targetPath;
};

// The role under which a list of paths replaces (or, empty, removes) a row's source.
constexpr int remux_path_list_role = Qt::UserRole + 1;

class RemuxQueueModel : public QAbstractTableModel {
	Q_OBJECT

      public:
	explicit RemuxQueueModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

	int rowCount(const QModelIndex &parent = QModelIndex()) const override;
	int columnCount(const QModelIndex &parent = QModelIndex()) const override;
	QVariant data(const QModelIndex &index, int role) const override;
	QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
	Qt::ItemFlags flags(const QModelIndex &index) const override;
	bool setData(const QModelIndex &index, const QVariant &value, int role) override;

	QList<QFileInfo> existingTargets() const;
	void removeRemuxed();
	void startProcessing();
	void stopProcessing();
	void removeAll();
	int firstRowInState(RemuxEntryState state) const;
	void setEntryState(int row, RemuxEntryState state);
	bool hasEntryInState(RemuxEntryState state) const;
	void setAutoMode(bool enabled) { autoMode = enabled; }

	const RemuxQueueEntry &entry(int row) const { return entries.at(row); }
	int entryCount() const { return static_cast<int>(entries.size()); }

      private:
	void refreshEntry(int row);
	void removeEntry(int row);
	bool setPathList(int row, QStringList paths);
	bool appendTypedSource(const QString &path);

	bool autoMode = false;
	QList<RemuxQueueEntry> entries;
	bool processing = false;
};

// The target next to a source: ".mp4", or ".remuxed." and the source's own suffix for sources that
// are already of those containers.
QString RemuxTargetPath(const QString &sourcePath);
