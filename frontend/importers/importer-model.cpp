// Rows of the import dialog: adding, detecting, editing and removing collection files.
#include "importers/importer-model.hpp"

#include "app/vuk-app.hpp"
#include "importers/importer.hpp"

// Keeps the candidate rows of the import table and answers the view's questions about them. The
// last row is not stored: rowCount reports one more than there are candidates, and a path set on
// that row appends a new candidate. Edits arrive through setData, which hands path lists to
// SetPathList and writes single cells itself. Whenever a path changes, DetectRow derives program
// and name from it again, so the path is the source of both.
int ImporterModel::rowCount(const QModelIndex &) const
{
	return CandidateCount() + 1;
}

int ImporterModel::columnCount(const QModelIndex &) const
{
	return ColumnCount;
}

// The row must be below CandidateCount(), since the lookup is unchecked. The stored tick can be
// set while the program text is empty, and the box then still shows unticked.
bool ImporterModel::ShowsTicked(int row) const
{
	const ImportCandidate &candidate = candidates[static_cast<size_t>(row)];
	return !candidate.program.isEmpty() && candidate.ticked;
}

QVariant ImporterModel::data(const QModelIndex &index, int role) const
{
	const int row = index.row();
	// The trailing row has no candidate behind it, so it must be answered before the lookup below.
	if (row >= CandidateCount())
		return role == EmptyRowRole ? QVariant(true) : QVariant();
	const ImportCandidate &candidate = candidates[static_cast<size_t>(row)];
	if (role == EmptyRowRole)
		return candidate.empty;
	switch (index.column()) {
	case CheckColumn:
		if (role == Qt::CheckStateRole)
			return static_cast<int>(ShowsTicked(row) ? Qt::Checked : Qt::Unchecked);
		break;
	case NameColumn:
		if (role == Qt::DisplayRole || role == Qt::EditRole)
			return candidate.name;
		break;
	case PathColumn:
		if (role == Qt::DisplayRole)
			return candidate.path;
		break;
	case ProgramColumn:
		if (role == Qt::DisplayRole)
			return candidate.program;
		break;
	default:
		break;
	}
	return {};
}

QVariant ImporterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
	if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
		return {};
	switch (section) {
	case NameColumn:
		return LookupQText("Name");
	case PathColumn:
		return LookupQText("Importer.Path");
	case ProgramColumn:
		return LookupQText("Importer.Program");
	default:
		return {};
	}
}

Qt::ItemFlags ImporterModel::flags(const QModelIndex &index) const
{
	Qt::ItemFlags result = QAbstractTableModel::flags(index);
	// On the trailing row only the path column can be edited, as that is where a new path is
	// entered.
	const bool stored = index.row() < CandidateCount();
	if (index.column() == CheckColumn && stored)
		result |= Qt::ItemIsUserCheckable;
	else if ((index.column() == NameColumn && stored) || index.column() == PathColumn)
		result |= Qt::ItemIsEditable;
	return result;
}

void ImporterModel::DetectRow(int row)
{
	ImportCandidate &candidate = candidates[static_cast<size_t>(row)];
	if (candidate.path.isEmpty()) {
		candidate.program.clear();
		candidate.name.clear();
		candidate.ticked = false;
		candidate.empty = true;
	} else {
		// The tick is left alone in this branch, so changing a path keeps the user's choice,
		// whereas clearing the path above unticks the row.
		candidate.empty = false;
		const std::string path = candidate.path.toStdString();
		const std::string program = DetectProgram(path);
		candidate.program = LookupQText(program.c_str());
		candidate.name = QStringLiteral("Null");
		// The comparison uses the raw program id, because candidate.program already holds the
		// looked-up text. If no importer has that id, the name stays "Null".
		for (const auto &importer : Importers())
			if (importer->ProgramId() == program) {
				candidate.name = QString::fromStdString(importer->CollectionName(path));
				break;
			}
	}
	emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void ImporterModel::SetPathList(int row, QStringList paths)
{
	// An empty list is the request to remove the row; on the trailing row there is nothing to
	// remove.
	if (paths.isEmpty()) {
		if (row < CandidateCount()) {
			beginRemoveRows(QModelIndex(), row, row);
			candidates.erase(candidates.begin() + row);
			endRemoveRows();
		}
		return;
	}
	if (row < CandidateCount()) {
		// The stored row takes the first path and the rest are inserted at its index. With row 2
		// and paths A, B, C, row 2 takes A, then B and C go in at 2 and 3 and A moves to 4.
		candidates[static_cast<size_t>(row)].path = paths.takeFirst();
		DetectRow(row);
		if (paths.isEmpty())
			return;
	}
	const int count = static_cast<int>(paths.size());
	beginInsertRows(QModelIndex(), row, row + count - 1);
	for (int i = 0; i < count; i++)
		candidates.insert(candidates.begin() + row + i, ImportCandidate{paths[i], {}, {}, true, false});
	endInsertRows();
	// DetectRow emits dataChanged, so it waits until the insertion has been announced as complete.
	for (int i = 0; i < count; i++)
		DetectRow(row + i);
}

bool ImporterModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
	const int row = index.row();
	if (role == PathListRole) {
		SetPathList(row, value.toStringList());
	} else if (row >= CandidateCount()) {
		const QString path = value.toString();
		if (!path.isEmpty()) {
			// The new row takes the trailing row's place, which moves one down.
			beginInsertRows(QModelIndex(), CandidateCount() + 1, CandidateCount() + 1);
			// A path set through AutoPathRole starts unticked; one set through another role starts
			// ticked.
			candidates.push_back(ImportCandidate{path, {}, {}, role != AutoPathRole, false});
			endInsertRows();
			DetectRow(CandidateCount() - 1);
		}
	} else {
		ImportCandidate &candidate = candidates[static_cast<size_t>(row)];
		switch (index.column()) {
		case CheckColumn:
			// A check state or a boolean.
			candidate.ticked = value.toInt() != 0;
			break;
		case NameColumn:
			candidate.name = value.toString();
			break;
		case PathColumn:
			candidate.path = value.toString();
			DetectRow(row);
			break;
		default:
			break;
		}
	}
	if (row < rowCount())
		emit dataChanged(index, index);
	return true;
}
