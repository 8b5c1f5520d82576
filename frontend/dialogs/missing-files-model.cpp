// The missing-files rows: their statuses as new paths are set, and the folder search that fills
// the other rows after one file was found.
#include "dialogs/missing-files-model.hpp"

#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "libvuk/util/platform.h"
#include "libvuk/vuk.h"
#include "common/dialog-host.hpp"
#include "common/main-window-host.hpp"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QStyle>
#include <QUrl>

namespace {

// Keeps one entry per missing file and turns edits of the new-file column into statuses. Each such
// edit goes through setData, which stores the path, sets the status and, for a real path, starts
// autoSearch in that path's folder. The search writes its finds back through setData as well, so
// views are notified in the same way; searchDepth tells these nested calls from the user's own and
// keeps them from starting further searches. The enum values are the column numbers and also index
// the header texts.
enum MissingFilesColumn { SourceColumn, MissingColumn, NewColumn, StateColumn, MissingFilesColumnCount };

// Folders this far below the last one with a find are not entered.
constexpr int deepest_search_level = 2;

QString status_text(MissingFileStatus status)
{
	switch (status) {
	case Found:
		return LocaleString("MissingFiles.Found");
	case Replaced:
		return LocaleString("MissingFiles.Replaced");
	case Cleared:
		return LocaleString("MissingFiles.Cleared");
	default:
		return LocaleString("MissingFiles.Missing");
	}
}

QString url_file_name(const QString &path)
{
	return QUrl(path, QUrl::TolerantMode).fileName(QUrl::FullyDecoded);
}

// The lookup by name hands over a reference, so the source must be released on the way out. With
// no such source, or no host window to ask, the result is an invalid variant and the cell has no
// icon.
QVariant source_icon(const QString &sourceName)
{
	DialogHost *main = ProgramHost<DialogHost>();
	vuk_source *source = vuk_get_source_by_name(sourceName.toUtf8().constData());
	if (!source)
		return {};
	QVariant icon;
	if (main)
		icon = main->GetSourceIcon(vuk_source_get_id(source));
	vuk_source_release(source);
	return icon;
}

} // namespace

MissingFilesModel::MissingFilesModel(QObject *parent)
    : QAbstractTableModel(parent), warningIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning))
{
}

int MissingFilesModel::rowCount(const QModelIndex &) const
{
	return static_cast<int>(entries.size());
}

int MissingFilesModel::columnCount(const QModelIndex &) const
{
	return MissingFilesColumnCount;
}

// Cleared rows do not count as found, only those that have a replacement file.
int MissingFilesModel::foundCount() const
{
	int found = 0;
	for (const MissingFileEntry &entry : entries)
		if (entry.status == Found || entry.status == Replaced)
			found++;
	return found;
}

QVariant MissingFilesModel::data(const QModelIndex &index, int role) const
{
	if (index.row() >= rowCount())
		return {};
	const MissingFileEntry &row = entries[index.row()];
	const int column = index.column();
	if (role == Qt::DisplayRole) {
		switch (column) {
		case SourceColumn:
			return row.sourceName;
		case MissingColumn:
			return QFileInfo(row.missingPath).fileName();
		case NewColumn:
			return row.newPath;
		case StateColumn:
			return status_text(row.status);
		}
	} else if (role == Qt::DecorationRole && column == SourceColumn) {
		return source_icon(row.sourceName);
	} else if (role == Qt::ToolTipRole) {
		if (column == MissingColumn)
			return row.missingPath;
		if (column == NewColumn)
			return row.newPath;
		if (column == StateColumn)
			return status_text(row.status);
	} else if (role == Qt::FontRole && column == StateColumn) {
		QFont bold;
		bold.setBold(true);
		return bold;
	}
	return {};
}

QVariant MissingFilesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
	if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
		return {};
	static const char *const keys[] = {"Basic.Main.Source", "MissingFiles.MissingFile", "MissingFiles.NewFile",
					   "MissingFiles.State"};
	if (section < 0 || section >= MissingFilesColumnCount)
		return {};
	return LocaleString(keys[section]);
}

Qt::ItemFlags MissingFilesModel::flags(const QModelIndex &index) const
{
	Qt::ItemFlags flags = QAbstractTableModel::flags(index);
	if (index.column() == MissingColumn)
		flags &= ~Qt::ItemIsEditable;
	else if (index.column() == NewColumn)
		flags |= Qt::ItemIsEditable;
	return flags;
}

bool MissingFilesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
	if (role == missing_file_row_role) {
		const QStringList fields = value.toStringList();
		if (fields.size() < 2)
			return false;
		// The new row goes below the given index. An invalid index has row -1, so the entry lands
		// at row 0.
		const int row = index.row() + 1;
		beginInsertRows(QModelIndex(), row, row);
		QString missingPath = fields[0];
		// Backslashes become slashes so that the file name can be split off on every platform.
		entries.insert(row, MissingFileEntry{Missing, fields[1], missingPath.replace('\\', '/'), QString()});
		endInsertRows();
		return true;
	}
	if (index.column() != NewColumn || index.row() >= rowCount())
		return false;

	const QString path = value.toString();
	MissingFileEntry &row = entries[index.row()];
	// Setting the same path again changes nothing and starts no search, so a repeated commit from
	// an editor is harmless.
	if (path == row.newPath)
		return false;
	row.newPath = path;
	if (path.isEmpty()) {
		row.status = Missing;
	} else if (path == LocaleString("MissingFiles.Clear")) {
		row.status = Cleared;
	} else {
		// Only the file names are compared: for a missing "/old/a.png", "/new/a.png" counts as
		// Found and "/new/b.png" as Replaced.
		row.status = url_file_name(path) == url_file_name(row.missingPath) ? Found : Replaced;
		// An edit of the user's, not one of a running search.
		if (searchDepth == 0) {
			// An earlier search may have left the flag set, and autoSearch would then return at
			// once.
			searchDone = false;
			autoSearch(path, false, 0);
		}
	}
	emit dataChanged(index, index);
	return true;
}

// Handles one folder, then calls itself for the subfolders. level counts the folders passed since
// the last find, with 0 for the folder of the user's own edit.
void MissingFilesModel::autoSearch(const QString &path, bool skipPrompt, int level)
{
	if (searchDone)
		return;
	if (foundCount() == rowCount()) {
		searchDone = true;
		return;
	}
	// A counter rather than a flag, because the end of an inner call must not make the outer
	// search look finished. The early returns stand above it, so that each increment meets its
	// decrement below.
	searchDepth++;
	// The folder keeps its trailing slash, so names can be appended directly: "/media/a.png" gives
	// "/media/". The recursive call adds a slash for the same reason; without it the subfolder's
	// name would be removed as a file name.
	const QString folder =
		QUrl::fromLocalFile(path).toString(QUrl::RemoveScheme | QUrl::RemoveFilename | QUrl::PreferLocalFile);
	int nextLevel = level + 1;
	bool prompt = !skipPrompt;
	for (int row = 0; row < rowCount(); row++) {
		if (entries[row].status != Missing)
			continue;
		const QString candidate =
			folder + QUrl::fromLocalFile(entries[row].missingPath).fileName(QUrl::FullyDecoded);
		if (!os_file_exists(candidate.toUtf8().constData()))
			continue;
		nextLevel = 0;
		if (prompt) {
			const QMessageBox::StandardButton answer = ShowStandardBox(
				nullptr, QMessageBox::Question, LocaleString("MissingFiles.AutoSearch"),
				LocaleString("MissingFiles.AutoSearchText"), {QMessageBox::Yes, QMessageBox::No});
			if (answer != QMessageBox::Yes)
				break;
			prompt = false;
		}
		setData(index(row, NewColumn), candidate, Qt::DisplayRole);
	}

	// With no find, the edit's folder passes on 1, its subfolders 2, and theirs 3, which ends the
	// descent two levels down. A find passes on 0 instead, so the search reaches three levels
	// below that folder.
	if (nextLevel <= deepest_search_level) {
		os_dir_t *dir = os_opendir(folder.toUtf8().constData());
		// Skipping names that begin with a dot leaves out "." and "..", which would lead the
		// search back into this folder or up to its parent.
		for (os_dirent *entry = os_readdir(dir); entry; entry = os_readdir(dir)) {
			if (entry->directory && entry->d_name[0] != '.')
				autoSearch(folder + QString::fromUtf8(entry->d_name) + "/", true, nextLevel);
		}
		os_closedir(dir);
	}
	searchDepth--;
}
