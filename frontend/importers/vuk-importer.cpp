// The import dialog: its table, the automatic search, file choosing and dropping, and the import.
#include "importers/vuk-importer.hpp"

#include "app/output-file-names.hpp"
#include "app/vuk-app.hpp"
#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "importers/importer-model.hpp"
#include "importers/importer-path-delegate.hpp"
#include "importers/importer.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/config-file.h"
#include "libvuk/util/platform.h"
#include "main-window/collections/scene-collection.hpp"
#include "common/importer-host.hpp"
#include "common/main-window-host.hpp"

#include "ui_VUKImporter.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>

namespace {

// Runs the import dialog around one table model whose last row takes new paths. The automatic
// search, the file chooser and dropped files all go through AddImportOption, which writes into
// that row. Changes in the model come back through dataChanged, which lets the user import only
// while a row is ticked. importCollections then detects the program of each ticked file, converts
// it, gives it an unused name and writes it as a JSON file. Sources that fail are gathered and
// reported together at the end.
bool main_window_knows_collection(const std::string &name)
{
	ImporterHost *main = ProgramHost<ImporterHost>();
	return main && main->HasSceneCollection(name);
}

} // namespace

VUKImporter::VUKImporter(QWidget *parent) : VUKImporter(parent, main_window_knows_collection) {}

// The name lookup is passed in, so the dialog can work without a main window; the other
// constructor supplies the one that asks the host. The model has the dialog as its Qt parent and
// is deleted with it.
VUKImporter::VUKImporter(QWidget *parent, CollectionLookup knownCollection)
    : QDialog(parent), ui(std::make_unique<Ui::VUKImporter>()), optionsModel(new ImporterModel(this)),
      knownCollection(std::move(knownCollection))
{
	ui->setupUi(this);
	setAcceptDrops(true);
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
	ui->tableView->setModel(optionsModel);
	ui->tableView->setItemDelegateForColumn(ImporterModel::PathColumn,
						new ImporterEntryPathItemDelegate(ui->tableView));
	QHeaderView *header = ui->tableView->horizontalHeader();
	header->setSectionResizeMode(QHeaderView::ResizeToContents);
	header->setSectionResizeMode(ImporterModel::NameColumn, QHeaderView::Stretch);
	header->setSectionResizeMode(ImporterModel::PathColumn, QHeaderView::Stretch);
	// Connected before any path is offered, so changes from the automatic search also reach the
	// Import button.
	connect(optionsModel, &ImporterModel::dataChanged, this, &VUKImporter::dataChanged);
	// Moving to a cell is enough to open its editor, which the queued call at the end of the
	// constructor relies on.
	ui->tableView->setEditTriggers(QAbstractItemView::CurrentChanged);

	QPushButton *import = ui->buttonBox->button(QDialogButtonBox::Ok);
	import->setText(LocaleString("Import"));
	connect(import, &QPushButton::clicked, this, &VUKImporter::importCollections);
	connect(ui->importerSelectFiles, &QPushButton::clicked, this, &VUKImporter::browseImport);
	connect(ui->buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &VUKImporter::close);

	// Comes before the search, which walks Importers().
	ImportersRegistry();
	OfferFoundCollections();

	ui->tableView->resizeColumnsToContents();
	// The trailing row's editor opens once the dialog runs.
	QMetaObject::invokeMethod(
		this,
		[this] {
			ui->tableView->setCurrentIndex(
				optionsModel->index(optionsModel->rowCount() - 1, ImporterModel::PathColumn));
		},
		Qt::QueuedConnection);
}

VUKImporter::~VUKImporter() = default;

void VUKImporter::OfferFoundCollections()
{
	config_t *config = App()->GetUserConfig();
	// The question is put once: AutoSearchPrompt records that it was asked, and
	// AutomaticCollectionSearch holds the answer for later openings. Anything but Yes is stored as
	// no.
	if (!config_get_bool(config, "General", "AutoSearchPrompt")) {
		const QMessageBox::StandardButton answer =
			VUKMessageBox::question(parentWidget(), LocaleString("Importer.AutomaticCollectionPrompt"),
						LocaleString("Importer.AutomaticCollectionText"),
						QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
		config_set_bool(config, "General", "AutomaticCollectionSearch", answer == QMessageBox::Yes);
		config_set_bool(config, "General", "AutoSearchPrompt", true);
	}
	if (!config_get_bool(config, "General", "AutomaticCollectionSearch"))
		return;
	// The paths of all importers are gathered first, and rows are added only afterwards.
	std::vector<std::string> found;
	for (const auto &importer : Importers())
		for (const std::string &path : importer->DefaultFiles())
			found.push_back(path);
	for (const std::string &path : found)
		AddImportOption(QString::fromStdString(path).replace('\\', '/'), true);
}

void VUKImporter::AddImportOption(const QString &path, bool automatic)
{
	// The row count is read anew on each call, because an earlier path may have added a row and
	// moved the trailing one.
	const QModelIndex trailing = optionsModel->index(optionsModel->rowCount() - 1, ImporterModel::PathColumn);
	// The role tells the model where the path came from, which decides whether the new row starts
	// ticked.
	optionsModel->setData(trailing, QStringList{path},
			      automatic ? ImporterModel::AutoPathRole : ImporterModel::PathListRole);
}

void VUKImporter::browseImport()
{
	const QStringList files = GetDialogProvider().ShowOpenFilesChooser(
		{this, LocaleString("Importer.SelectCollection"), QString(), ImporterFileFilter()});
	for (const QString &file : files)
		AddImportOption(file, false);
}

void VUKImporter::dataChanged()
{
	ui->tableView->resizeColumnToContents(ImporterModel::NameColumn);
	bool anyTicked = false;
	// The loop ends at the first ticked row, as one is enough to enable the button.
	for (int row = 0; row < optionsModel->CandidateCount() && !anyTicked; row++)
		anyTicked = optionsModel->ShowsTicked(row);
	ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(anyTicked);
}

// Numbers start at 2: if "Show" and "Show 2" are known, the result is "Show 3". The loop ends only
// when the lookup denies a name, so a lookup that accepts everything must not be passed in.
std::string VUKImporter::MakeUnusedCollectionName(const std::string &name) const
{
	if (!knownCollection(name))
		return name;
	std::string candidate;
	for (int number = 2;; number++) {
		candidate = name + " " + std::to_string(number);
		if (!knownCollection(candidate))
			return candidate;
	}
}

void VUKImporter::importCollections()
{
	// Blocks further input while the files are converted; the dialog is not enabled again because
	// it closes at the end.
	setEnabled(false);
	const std::string folder = SceneCollectionsFolder().string();
	QStringList notImported;
	for (int row = 0; row < optionsModel->CandidateCount(); row++) {
		if (!optionsModel->ShowsTicked(row))
			continue;
		const std::string path =
			optionsModel->index(row, ImporterModel::PathColumn).data().toString().toStdString();
		// Only a proposal for the converter; the name used further down is read back from the
		// finished document.
		std::string name = optionsModel->index(row, ImporterModel::NameColumn).data().toString().toStdString();
		Json document;
		if (os_file_exists(path.c_str())) {
			const std::string program = DetectProgram(path);
			if (program != "Null")
				ImportCollection(path, name, program, document);
		}
		// A null document stands for each way to fail so far: the file is gone, no program was
		// detected, or the converter returned without filling it in. The loop goes on with the
		// next row.
		if (document.is_null()) {
			notImported << QString::fromStdString(path);
			continue;
		}

		Json::object members = document.object_items();
		// Looked up per row at the moment of writing, on the name the converter settled on.
		const std::string collection_name = MakeUnusedCollectionName(members["name"].string_value());
		members["name"] = collection_name;

		std::string file_name;
		if (!GetFileSafeName(collection_name.c_str(), file_name)) {
			// A nameless file would be a hidden ".json" beside the collections.
			blog(LOG_WARNING, "Failed to create safe file name for '%s'", file_name.c_str());
			notImported << QString::fromStdString(path);
			continue;
		}
		// The extension is handed over separately, so target has none before this call. A free
		// display name says nothing about files on disk, hence the second search.
		std::string target = folder + file_name;
		if (!FindUnusedFileName(target, "json"))
			blog(LOG_WARNING, "Failed to get closest file name for %s", file_name.c_str());

		const std::string text = Json(std::move(members)).dump();
		const bool written = os_quick_write_utf8_file(target.c_str(), text.c_str(), text.size(), false);
		blog(LOG_INFO, "Import Scene Collection: %s (%s) - %s", collection_name.c_str(), file_name.c_str(),
		     written ? "SUCCESS" : "FAILURE");
		// A failed write joins the same list as a failed conversion, so the user sees one message
		// for both.
		if (!written)
			notImported << QString::fromStdString(path);
	}
	if (!notImported.isEmpty())
		VUKMessageBox::warning(parentWidget(), LocaleString("Importer.NotImported.Title"),
				       LocaleString("Importer.NotImported.Text").arg(notImported.join("\n")));
	close();
}

void VUKImporter::dragEnterEvent(QDragEnterEvent *event)
{
	// Qt delivers a drop only after the drag was accepted, so drags without URLs do not reach
	// dropEvent.
	if (event->mimeData()->hasUrls())
		event->accept();
}

void VUKImporter::dropEvent(QDropEvent *event)
{
	for (const QUrl &url : event->mimeData()->urls()) {
		const QFileInfo dropped(url.toLocalFile());
		if (dropped.isDir()) {
			// Takes the files directly inside the folder; subfolders are not entered.
			const QFileInfoList files = QDir(dropped.filePath()).entryInfoList(QDir::Files);
			for (const QFileInfo &file : files)
				AddImportOption(file.filePath(), false);
		} else {
			// The canonical path has symbolic links and ".." resolved.
			AddImportOption(dropped.canonicalFilePath(), false);
		}
	}
}
