// The remux queue's rows and states: the source check and target derivation, path lists from the
// file chooser or a drop, and the start and end of a batch.
#include "dialogs/remux-queue-model.hpp"

#include "common/locale-string.hpp"

#include <QApplication>
#include <QDir>
#include <QStyle>

namespace {

// Holds the remux queue as table rows and moves each entry through its states. Outside a batch,
// one extra trailing row without an entry takes new sources, so rowCount is one more than the
// entries; the processing flag hides it. Edits arrive in setData, which adds, changes or removes
// entries, and refreshEntry then checks the source and derives the target. startProcessing turns
// ready entries into queued ones, and stopProcessing turns those still queued back.
enum RemuxColumn { StateColumn, SourceColumn, TargetColumn, RemuxColumnCount };

QVariant state_icon(RemuxEntryState state)
{
	QStyle *style = QApplication::style();
	switch (state) {
	case Remuxing:
		return style->standardIcon(QStyle::SP_ArrowRight);
	case Remuxed:
		return style->standardIcon(QStyle::SP_DialogApplyButton);
	case SourceMissing:
		return style->standardIcon(QStyle::SP_MessageBoxWarning);
	case RemuxFailed:
		return style->standardIcon(QStyle::SP_DialogCancelButton);
	// Rows that are ready, queued or without a source show no icon.
	default:
		return {};
	}
}

} // namespace

// Puts the target beside the source. A source that is already mov or mp4 keeps its suffix behind
// ".remuxed", so the target does not name the source itself: a.mp4 gives a.remuxed.mp4, and
// rec.1.flv gives rec.1.mp4, since completeBaseName cuts only the last suffix.
QString RemuxTargetPath(const QString &sourcePath)
{
	const QFileInfo source(sourcePath);
	const QString suffix = source.suffix();
	const bool alreadyTarget =
		suffix.contains("mov", Qt::CaseInsensitive) || suffix.contains("mp4", Qt::CaseInsensitive);
	const QString targetSuffix = alreadyTarget ? ".remuxed." + suffix : QString(".mp4");
	return QDir::toNativeSeparators(source.path() + QDir::separator() + source.completeBaseName() + targetSuffix);
}

int RemuxQueueModel::rowCount(const QModelIndex &) const
{
	return entryCount() + (processing ? 0 : 1);
}

int RemuxQueueModel::columnCount(const QModelIndex &) const
{
	return RemuxColumnCount;
}

QVariant RemuxQueueModel::data(const QModelIndex &index, int role) const
{
	// The trailing row has no entry to read, so it answers every role with an empty value.
	if (index.row() >= entryCount())
		return {};
	const RemuxQueueEntry &row = entries[index.row()];
	if (role == Qt::DisplayRole) {
		if (index.column() == SourceColumn)
			return row.sourcePath;
		if (index.column() == TargetColumn)
			return row.targetPath;
	} else if (role == Qt::DecorationRole && index.column() == StateColumn) {
		return state_icon(row.state);
	} else if (role == Qt::UserRole) {
		// The path delegate reads the state through this role, in whichever column it edits or
		// paints.
		return static_cast<int>(row.state);
	}
	return {};
}

QVariant RemuxQueueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
	if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
		return {};
	switch (section) {
	case StateColumn:
		return QString();
	case SourceColumn:
		return LocaleString("Remux.SourceFile");
	case TargetColumn:
		return LocaleString("Remux.TargetFile");
	default:
		return {};
	}
}

Qt::ItemFlags RemuxQueueModel::flags(const QModelIndex &index) const
{
	Qt::ItemFlags flags = QAbstractTableModel::flags(index);
	// The trailing row accepts a source but no target, as it has no entry to hold one.
	if (index.column() == SourceColumn || (index.column() == TargetColumn && index.row() < entryCount()))
		flags |= Qt::ItemIsEditable;
	return flags;
}

// Call this after a change to sourcePath. It replaces the target with the derived one whenever the
// source exists, so a target typed earlier is lost.
void RemuxQueueModel::refreshEntry(int row)
{
	RemuxQueueEntry &entry = entries[row];
	if (entry.sourcePath.isEmpty()) {
		entry.state = NoSource;
	} else {
		entry.sourcePath = QDir::toNativeSeparators(entry.sourcePath);
		entry.state = QFileInfo::exists(entry.sourcePath) ? SourceReady : SourceMissing;
		// A missing source keeps the target it had.
		if (entry.state == SourceReady) {
			entry.targetPath = RemuxTargetPath(entry.sourcePath);
			// Corrected during a batch, it joins that batch.
			if (processing)
				entry.state = Queued;
		}
	}
	// StateColumn and TargetColumn are the first and last columns, so this covers the whole row.
	emit dataChanged(index(row, StateColumn), index(row, TargetColumn));
}

void RemuxQueueModel::removeEntry(int row)
{
	beginRemoveRows(QModelIndex(), row, row);
	entries.removeAt(row);
	endRemoveRows();
}

// Applies a list of paths to a row. An empty list removes the entry, or does nothing on the
// trailing row. On an existing entry the first path replaces its source; on the trailing row all
// paths become new entries.
bool RemuxQueueModel::setPathList(int row, QStringList paths)
{
	if (paths.isEmpty()) {
		if (row < entryCount())
			removeEntry(row);
		return false;
	}
	if (row < entryCount()) {
		entries[row].sourcePath = paths.takeFirst();
		refreshEntry(row);
	}
	if (paths.isEmpty())
		return true;
	// The other paths go ahead of the edited row, in the order chosen.
	const int last = row + static_cast<int>(paths.size()) - 1;
	beginInsertRows(QModelIndex(), row, last);
	for (int i = 0; i < paths.size(); i++)
		entries.insert(row + i, RemuxQueueEntry{NoSource, paths[i], QString()});
	endInsertRows();
	// The new entries start as NoSource and get their real state and target only once they are in
	// place.
	for (int i = row; i <= last; i++)
		refreshEntry(i);
	return true;
}

bool RemuxQueueModel::appendTypedSource(const QString &path)
{
	if (path.isEmpty())
		return false;
	const int row = entryCount();
	// The trailing row itself becomes the entry, so the row announced as new is the next trailing
	// one: with 3 entries, row 3 is filled and row 4 appears.
	beginInsertRows(QModelIndex(), row + 1, row + 1);
	entries.append(RemuxQueueEntry{NoSource, path, QString()});
	endInsertRows();
	refreshEntry(row);
	return true;
}

bool RemuxQueueModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
	const int row = index.row();
	if (role == remux_path_list_role)
		return setPathList(row, value.toStringList());
	const QString text = value.toString();
	if (row == entryCount())
		return appendTypedSource(text);
	if (row > entryCount())
		return false;
	// Emptying the source removes the entry, while an empty target is ignored and the old one
	// stays.
	if (text.isEmpty()) {
		if (index.column() == SourceColumn)
			removeEntry(row);
		return false;
	}
	if (index.column() == SourceColumn) {
		entries[row].sourcePath = text;
		refreshEntry(row);
		return true;
	}
	if (index.column() == TargetColumn) {
		entries[row].targetPath = text;
		emit dataChanged(index, index);
		return true;
	}
	return false;
}

QList<QFileInfo> RemuxQueueModel::existingTargets() const
{
	QList<QFileInfo> existing;
	for (const RemuxQueueEntry &entry : entries) {
		const QFileInfo target(entry.targetPath);
		// Only ready entries count, as these are the ones startProcessing will queue.
		if (entry.state == SourceReady && target.exists())
			existing.append(target);
	}
	return existing;
}

void RemuxQueueModel::removeRemuxed()
{
	// The row advances only when nothing was removed, because a removal moves the next entry into
	// the same place.
	for (int row = 0; row < entryCount();) {
		if (entries[row].state == Remuxed)
			removeEntry(row);
		else
			row++;
	}
}

// Expects processing to be false, since the row announced as removed is the trailing one. The flag
// changes between begin and end because it is what makes rowCount drop.
void RemuxQueueModel::startProcessing()
{
	for (RemuxQueueEntry &entry : entries)
		if (entry.state == SourceReady)
			entry.state = Queued;
	beginRemoveRows(QModelIndex(), entryCount(), entryCount());
	processing = true;
	endRemoveRows();
	if (!entries.isEmpty())
		emit dataChanged(index(0, StateColumn), index(entryCount() - 1, StateColumn));
}

void RemuxQueueModel::stopProcessing()
{
	// Finished, failed and missing entries keep their state; only those not yet started become
	// ready again.
	for (RemuxQueueEntry &entry : entries)
		if (entry.state == Queued)
			entry.state = SourceReady;
	// In automatic mode no batch ever hid the trailing row.
	if (autoMode) {
		processing = false;
	} else {
		beginInsertRows(QModelIndex(), entryCount(), entryCount());
		processing = false;
		endInsertRows();
	}
	emit dataChanged(index(0, StateColumn), index(rowCount() - 1, StateColumn));
}

void RemuxQueueModel::removeAll()
{
	if (entries.isEmpty())
		return;
	// Covers the entries alone; a trailing row stays. The early return is needed because an empty
	// queue would give a last row of -1.
	beginRemoveRows(QModelIndex(), 0, entryCount() - 1);
	entries.clear();
	endRemoveRows();
}

// Searches from the top and returns -1 when no entry has the state, which hasEntryInState relies
// on.
int RemuxQueueModel::firstRowInState(RemuxEntryState state) const
{
	for (int row = 0; row < entryCount(); row++)
		if (entries[row].state == state)
			return row;
	return -1;
}

// row must belong to an entry; the trailing row has no state to set.
void RemuxQueueModel::setEntryState(int row, RemuxEntryState state)
{
	entries[row].state = state;
	emit dataChanged(index(row, StateColumn), index(row, StateColumn));
}

bool RemuxQueueModel::hasEntryInState(RemuxEntryState state) const
{
	return firstRowInState(state) != -1;
}
