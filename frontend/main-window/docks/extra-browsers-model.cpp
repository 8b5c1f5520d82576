// The custom browser docks table: rows, in-place editing with Tab walking the cells, deletion and
// the hand-over of the edits to the main window's docks.
#include "main-window/docks/extra-browsers-model.hpp"

#include "common/locale-string.hpp"
#include "main-window/docks/browser-dock.hpp"
#include "common/browser-panel.hpp"
#include "main-window/vuk-basic.hpp"

#include <QAction>
#include <QKeyEvent>
#include <QTableView>

#include <algorithm>

namespace {

// Edits a working copy of the main window's browser docks and hands it over only in ApplyChanges.
// The model's rows hold that copy, each with the position of its dock in the window's lists or -1
// for a new one, and the pending title and URL back the entry row at the end. The delegate writes
// editor text straight into these fields through CommitEditorText, not through setData. Deletions
// are collected as positions in removedIndexes, and after an apply the rows are read afresh.
constexpr int title_column = 0;
constexpr int url_column = 1;
constexpr int delete_column = 2;

} // namespace

// Init is queued because index widgets can only be placed once the view uses this model, and the
// dialog calls setModel after this constructor.
ExtraBrowsersModel::ExtraBrowsersModel(QTableView *table, VUKBasic *window)
    : QAbstractTableModel(table), view(table), main(window)
{
	ReloadRows();
	QMetaObject::invokeMethod(this, "Init", Qt::QueuedConnection);
}

// The extra row is the entry row: with two docks there are three rows, and row 2 takes the new
// title and URL.
int ExtraBrowsersModel::rowCount(const QModelIndex &) const
{
	return int(rows.size()) + 1;
}

int ExtraBrowsersModel::columnCount(const QModelIndex &) const
{
	return 3;
}

// Nothing is returned for the edit role; the delegate fills its editors from the display role
// instead.
QVariant ExtraBrowsersModel::data(const QModelIndex &index, int role) const
{
	if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
		return {};
	const int row = index.row();
	const int column = index.column();
	if (row < rows.size()) {
		if (column == title_column)
			return rows[row].title;
		if (column == url_column)
			return rows[row].url;
	} else {
		if (column == title_column)
			return pendingTitle;
		if (column == url_column)
			return pendingUrl;
	}
	return {};
}

QVariant ExtraBrowsersModel::headerData(int section, Qt::Orientation orientation, int role) const
{
	if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
		return {};
	if (section == title_column)
		return LocaleString("ExtraBrowsers.DockName");
	if (section == url_column)
		return QString("URL");
	return {};
}

Qt::ItemFlags ExtraBrowsersModel::flags(const QModelIndex &index) const
{
	Qt::ItemFlags result = QAbstractTableModel::flags(index);
	if (index.column() != delete_column)
		result |= Qt::ItemIsEditable;
	return result;
}

// The window's title and URL lists run in parallel, so one index serves both. No model signals are
// sent from here.
void ExtraBrowsersModel::ReloadRows()
{
	rows.clear();
	for (qsizetype i = 0; i < main->browserDockTitles.size(); i++)
		rows.push_back({int(i), main->browserDockTitles[i], main->browserDockUrls[i]});
}

void ExtraBrowsersModel::Init()
{
	for (int row = 0; row < rows.size(); row++)
		PlaceDeleteButton(row);
}

// The button keeps a persistent index, which follows its row when rows above it are deleted. The
// view takes ownership of the button.
void ExtraBrowsersModel::PlaceDeleteButton(int row)
{
	auto *button = new DelButton(index(row, delete_column));
	button->setProperty("class", "icon-trash");
	button->setObjectName("extraPanelDelete");
	button->setMinimumSize(QSize(20, 20));
	connect(button, &QPushButton::clicked, this, &ExtraBrowsersModel::DeleteButtonClicked);
	view->setIndexWidget(index(row, delete_column), button);
	view->setRowHeight(row, 20);
	view->setColumnWidth(delete_column, 20);
}

void ExtraBrowsersModel::DeleteButtonClicked()
{
	auto *button = qobject_cast<DelButton *>(sender());
	if (!button)
		return;
	const int row = button->index.row();
	// The view deletes its index widget later.
	view->setIndexWidget(button->index, nullptr);

	beginRemoveRows(QModelIndex(), row, row);
	// Read before the row goes. A value of -1 means no dock exists yet, so nothing is noted for
	// the apply; other positions are inserted in sorted order, so deleting docks 4 and then 1
	// gives 1, 4.
	const int sourceIndex = rows[row].sourceIndex;
	rows.removeAt(row);
	if (sourceIndex != -1)
		removedIndexes.insert(std::lower_bound(removedIndexes.begin(), removedIndexes.end(), sourceIndex),
				      sourceIndex);
	endRemoveRows();
}

// Rows are applied before any dock is erased, because their sourceIndex values refer to the
// window's lists as they were when last read.
void ExtraBrowsersModel::ApplyChanges()
{
	for (const ExtraBrowsersRow &row : rows) {
		if (row.sourceIndex == -1)
			main->AddExtraBrowserDock(row.title, row.url, BrowserDockIdentity(QString()), true);
		else
			ApplyRowToDock(row);
	}
	// From the largest index down, so the smaller ones stay valid; the new docks lie behind them all.
	for (auto it = removedIndexes.rbegin(); it != removedIndexes.rend(); ++it) {
		// The three lists share their indexes and must lose the same entry together.
		main->browserDockUrls.removeAt(*it);
		main->browserDockTitles.removeAt(*it);
		main->browserDocks.erase(main->browserDocks.begin() + *it);
	}
	if (main->browserDocks.empty())
		main->browserDocksSeparator.clear();
	removedIndexes.clear();
	// Gives new rows their real positions in place of -1; otherwise a second apply, such as Apply
	// followed by closing the dialog, would add their docks again.
	ReloadRows();
}

void ExtraBrowsersModel::ApplyRowToDock(const ExtraBrowsersRow &row)
{
	const int i = row.sourceIndex;
	auto *dock = static_cast<BrowserDock *>(main->browserDocks[size_t(i)].get());
	dock->setWindowTitle(row.title);
	dock->setObjectName(row.title + "_extraBrowser");
	if (main->browserDockTitles[i] != row.title) {
		main->browserDockTitles[i] = row.title;
		dock->toggleViewAction()->setText(row.title);
		// BrowserDock::showEvent sets the window title from this field, so an old value here would
		// bring the old title back at the next show.
		dock->title = row.title;
	}
	if (main->browserDockUrls[i] != row.url) {
		if (QCefWidget *browser = dock->Browser())
			browser->setURL(row.url.toStdString());
		main->browserDockUrls[i] = row.url;
	}
}

// With two docks, Tab goes from the URL of row 1 to the title of entry row 2, and stays put on
// that row's URL. Back-Tab stays on the title of row 0. If the commit just before has turned the
// entry row into a dock row, rows has grown and Tab moves on to the new entry row.
void ExtraBrowsersModel::MoveEditCursor(bool forward)
{
	const QModelIndex current = view->currentIndex();
	const int row = current.row();
	QModelIndex target = current;
	if (current.column() == title_column) {
		if (forward)
			target = index(row, url_column);
		else if (row > 0)
			target = index(row - 1, url_column);
	} else if (current.column() == url_column) {
		if (!forward)
			target = index(row, title_column);
		else if (row < rows.size())
			target = index(row + 1, title_column);
	}
	view->setCurrentIndex(target);
}

QWidget *ExtraBrowsersDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
					     const QModelIndex &index) const
{
	auto *editor = new EditWidget(parent, index);
	// createEditor is const while the filter must be a non-const object, hence the cast.
	editor->installEventFilter(const_cast<ExtraBrowsersDelegate *>(this));
	editor->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding, QSizePolicy::LineEdit));
	return editor;
}

void ExtraBrowsersDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
	auto *line = qobject_cast<QLineEdit *>(editor);
	if (!line)
		return;
	QSignalBlocker blocker(line);
	line->setText(index.data().toString());
}

QString ExtraBrowsersDelegate::StoredText(const QModelIndex &cell) const
{
	const int row = cell.row();
	const bool title = cell.column() == title_column;
	if (row < model->rows.size())
		return title ? model->rows[row].title : model->rows[row].url;
	return title ? model->pendingTitle : model->pendingUrl;
}

bool ExtraBrowsersDelegate::eventFilter(QObject *object, QEvent *event)
{
	auto *editor = qobject_cast<EditWidget *>(object);
	if (!editor)
		return false;
	if (event->type() == QEvent::KeyPress) {
		const int key = static_cast<QKeyEvent *>(event)->key();
		if (key == Qt::Key_Escape) {
			// With the stored text back in place, the commit on focus loss has no edit left to
			// save.
			editor->setText(StoredText(editor->index));
			return false;
		}
		if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter) {
			CommitEditorText(editor);
			if (key == Qt::Key_Tab)
				model->MoveEditCursor(true);
			else if (key == Qt::Key_Backtab)
				model->MoveEditCursor(false);
			// Consumed, so neither the line edit nor the view handles the key a second time.
			return true;
		}
		return false;
	}
	if (event->type() == QEvent::FocusOut) {
		CommitEditorText(editor);
		return true;
	}
	return false;
}

bool ExtraBrowsersDelegate::CommitEditorText(QWidget *widget)
{
	auto *editor = qobject_cast<EditWidget *>(widget);
	if (!editor || !editor->index.isValid())
		return false;
	const int n = int(model->rows.size());
	const int row = editor->index.row();
	const int column = editor->index.column();
	const QString text = editor->text().trimmed();

	// A dock's title or URL cannot be emptied, but the entry row may be, which clears its pending
	// text.
	if (row != n && text.isEmpty())
		return false;
	if (column == title_column) {
		const QString old = row == n ? model->pendingTitle : model->rows[row].title;
		const bool taken = std::any_of(model->rows.begin(), model->rows.end(),
					       [&](const ExtraBrowsersRow &other) { return other.title == text; });
		// An unchanged title matches its own row, so only a changed one counts as a duplicate. The
		// comparison is exact and case-sensitive; URLs may repeat.
		if (text != old && taken) {
			editor->setText(old);
			return false;
		}
	}

	if (row == n) {
		(column == title_column ? model->pendingTitle : model->pendingUrl) = text;
		if (!model->pendingTitle.isEmpty() && !model->pendingUrl.isEmpty()) {
			// The row typed into becomes the dock row and a fresh entry row appears below it. With
			// n = 2, row 2 holds the new dock and the inserted row is 3; the delete button
			// therefore goes on row n.
			model->beginInsertRows(QModelIndex(), n + 1, n + 1);
			model->rows.push_back({-1, model->pendingTitle, model->pendingUrl});
			model->pendingTitle.clear();
			model->pendingUrl.clear();
			model->endInsertRows();
			model->PlaceDeleteButton(n);
		}
	} else {
		(column == title_column ? model->rows[row].title : model->rows[row].url) = text;
	}
	emit commitData(editor);
	return true;
}
