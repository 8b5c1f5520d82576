// The missing-files dialog: its rows from the core list, the found count, the folder search and
// the replace calls of Apply.
#include "dialogs/vuk-missing-files.hpp"

#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "dialogs/missing-files-path-delegate.hpp"
#include "libvuk/util/bmem.h"
#include "libvuk/vuk-missing-files.h"

#include "ui_VUKMissingFiles.h"

#include <QHeaderView>

namespace {

// Fills a table model from the core's missing-file list and turns the user's edits back into
// callbacks on that list. The constructor adds the rows in list order, and applyFiles() relies on
// this when it uses a row number as the list index. Edits land in the model, whose dataChanged
// signal refreshes the count and the column widths. This dialog issues the callbacks only on
// Apply; Cancel just closes it, and the destructor frees the list.
constexpr int new_file_column = 2;
constexpr int warning_icon_size = 32;

} // namespace

VUKMissingFiles::VUKMissingFiles(vuk_missing_files *files, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::VUKMissingFiles>()), filesModel(new MissingFilesModel(this)),
      pathDelegate(std::make_unique<MissingFilesPathItemDelegate>()), missingList(files)
{
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
	ui->setupUi(this);
	setWindowTitle(LocaleString("MissingFiles"));
	ui->label->setText(LocaleString("MissingFiles.HelpText"));
	ui->browseButton->setText(LocaleString("MissingFiles.Search"));
	ui->doneButton->setText(LocaleString("Apply"));
	ui->cancelButton->setText(LocaleString("Cancel"));

	ui->tableView->setModel(filesModel);
	// The view does not take ownership of a delegate, so pathDelegate has to keep it alive.
	ui->tableView->setItemDelegateForColumn(new_file_column, pathDelegate.get());
	QHeaderView *header = ui->tableView->horizontalHeader();
	header->setSectionResizeMode(QHeaderView::ResizeToContents);
	// Computed once from the current width: 800 pixels give a cap of 200, which later resizing
	// does not change.
	header->setMaximumSectionSize(width() / 4);
	header->setSectionResizeMode(new_file_column, QHeaderView::Stretch);
	ui->tableView->setEditTriggers(QAbstractItemView::CurrentChanged);
	ui->tableView->setWordWrap(false);

	ui->warningIcon->setPixmap(filesModel->warningIcon.pixmap(warning_icon_size, warning_icon_size));

	const size_t count = vuk_missing_files_count(missingList);
	for (size_t i = 0; i < count; i++) {
		vuk_missing_file_t *file = vuk_missing_files_get_file(missingList, static_cast<int>(i));
		addMissingFile(vuk_missing_file_get_path(file), vuk_missing_file_get_source_name(file));
	}
	// The rows went in before dataChanged is connected below, so the first count is set by hand.
	ShowFoundCount(0);

	connect(ui->doneButton, &QPushButton::clicked, this, &VUKMissingFiles::applyFiles);
	connect(ui->browseButton, &QPushButton::clicked, this, &VUKMissingFiles::searchFolder);
	connect(ui->cancelButton, &QPushButton::clicked, this, &VUKMissingFiles::close);
	connect(filesModel, &MissingFilesModel::dataChanged, this, &VUKMissingFiles::dataChanged);

	// Waits for the event loop. With the CurrentChanged trigger, making a cell current also starts
	// editing it where the model allows that.
	QMetaObject::invokeMethod(ui->tableView, "setCurrentIndex", Qt::QueuedConnection,
				  Q_ARG(QModelIndex, filesModel->index(0, 1)));
}

VUKMissingFiles::~VUKMissingFiles()
{
	// The view must not reach the delegate while both go.
	ui->tableView->setItemDelegateForColumn(new_file_column, nullptr);
	vuk_missing_files_destroy(missingList);
}

void VUKMissingFiles::addMissingFile(const char *originPath, const char *sourceName)
{
	const QStringList fields = {QString::fromUtf8(originPath ? originPath : ""),
				    QString::fromUtf8(sourceName ? sourceName : "")};
	// Path and source name travel as one list, addressed to the model's last row under a role of
	// its own.
	filesModel->setData(filesModel->index(filesModel->rowCount() - 1, 0), fields, missing_file_row_role);
}

QIcon VUKMissingFiles::GetWarningIcon() const
{
	return filesModel->warningIcon;
}

void VUKMissingFiles::SetWarningIcon(const QIcon &icon)
{
	ui->warningIcon->setPixmap(icon.pixmap(warning_icon_size, warning_icon_size));
	filesModel->warningIcon = icon;
}

void VUKMissingFiles::ShowFoundCount(int found)
{
	ui->found->setText(LocaleString("MissingFiles.NumFound")
				   .arg(QString::number(found), QString::number(vuk_missing_files_count(missingList))));
}

void VUKMissingFiles::dataChanged()
{
	ShowFoundCount(filesModel->foundCount());
	ui->tableView->resizeColumnToContents(3);
	ui->tableView->resizeColumnToContents(0);
}

void VUKMissingFiles::applyFiles()
{
	for (int row = 0; row < filesModel->rowCount(); row++) {
		const MissingFileEntry &entry = filesModel->entry(row);
		// A row still missing gets no callback at all, while a cleared one gets an empty path.
		if (entry.status == Missing)
			continue;
		vuk_missing_file_t *file = vuk_missing_files_get_file(missingList, row);
		if (entry.status == Cleared) {
			vuk_missing_file_issue_callback(file, "");
			continue;
		}
		const QByteArray path = entry.newPath.toUtf8();
		// The extra byte takes in the null that QByteArray keeps after its data: a 5-byte path
		// copies 6 bytes. The copy belongs to this loop and is freed once the callback returns.
		char *copy = static_cast<char *>(bmemdup(path.constData(), size_t(path.size()) + 1));
		vuk_missing_file_issue_callback(file, copy);
		bfree(copy);
	}
	accept();
}

void VUKMissingFiles::searchFolder()
{
	const QString folder =
		GetDialogProvider().ShowFolderChooser({this, LocaleString("MissingFiles.SelectDir"), QString()});
	// Stopping on an empty answer also keeps the slash appended below from turning it into the
	// root folder.
	if (folder.isEmpty())
		return;
	filesModel->searchDone = false;
	filesModel->autoSearch(folder + "/", true, 0);
}
