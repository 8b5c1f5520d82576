// The import dialog: its form, the automatic search, its rows and the collection files it writes.
#include "importers/vuk-importer.hpp"

#include "importer-fixture.hpp"
#include "importers/importer-model.hpp"
#include "importers/importer-path-delegate.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/config-file.h"
#include "app/vuk-translator.hpp"
#include "support/frontend/frontend-test.hpp"

#include "ui_VUKImporter.h"

#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QUrl>

#include <cstdarg>
#include <cstdio>
#include <set>

namespace fs = std::filesystem;

namespace {

// Info and warning lines logged while it lives.
class ImportLogLines {
      public:
	ImportLogLines()
	{
		// The old handler and its parameter must be read before they are replaced, or the
		// destructor would have nothing to put back. The handler is given this object's address,
		// so the object has to stay in place while it lives.
		base_get_log_handler(&previous, &previousParam);
		base_set_log_handler(&ImportLogLines::Record, this);
	}
	// Until this runs, messages go to the list alone and are not passed on to the previous
	// handler.
	~ImportLogLines() { base_set_log_handler(previous, previousParam); }

	std::vector<std::string> lines;

      private:
	static void Record(int level, const char *format, va_list args, void *param)
	{
		// Other levels are dropped so that tests can compare the whole list with the exact lines
		// they expect.
		if (level != LOG_INFO && level != LOG_WARNING)
			return;
		// vsnprintf cuts a message at 4095 characters and still terminates it, so a longer line is
		// recorded shortened.
		char text[4096];
		vsnprintf(text, sizeof(text), format, args);
		static_cast<ImportLogLines *>(param)->lines.emplace_back(text);
	}

	log_handler_t previous = nullptr;
	void *previousParam = nullptr;
};

// The dialog with its drop handlers in reach.
class DroppableImporter : public VUKImporter {
      public:
	using VUKImporter::dragEnterEvent;
	using VUKImporter::dropEvent;
	using VUKImporter::VUKImporter;
};

// Builds the dialog against a temporary configuration. Tests queue answers in dialogs before the
// step that asks, then check the boxes and requests recorded there. The dialog itself is made by
// Open or OpenAsIs and not by SetUp, so a test can first place files, queue answers or fill known.
class ImportDialog : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartAppInit();
		// Form texts are locale keys, translated as the program's start installs it.
		app->installTranslator(&translator);
		scenes = config_home / "vuk-studio/basic/scenes";
		// Collections are written into this folder. The test of a failed write removes it again to
		// make the write fail.
		fs::create_directories(scenes);
	}
	void TearDown() override
	{
		// The dialog goes first, while the translator and the application state it was built with
		// are still in place.
		dialog.reset();
		app->removeTranslator(&translator);
		FrontendTest::TearDown();
	}

	// Opens the dialog with the automatic search already answered.
	void Open(bool automatic = false)
	{
		// This setting marks the question as already asked. Without it the constructor would open
		// a box, and tests that count boxes would find one too many.
		config_set_bool(App()->GetUserConfig(), "General", "AutoSearchPrompt", true);
		config_set_bool(App()->GetUserConfig(), "General", "AutomaticCollectionSearch", automatic);
		OpenAsIs();
	}
	void OpenAsIs()
	{
		// The lambda holds the fixture and looks into known at the time of the call, so names
		// added after opening count too.
		dialog = std::make_unique<DroppableImporter>(
			nullptr, [this](const std::string &name) { return known.count(name) > 0; });
	}

	ImporterModel &Model() { return *dialog->Model(); }
	// A cell without data also comes out as an empty string here. Where that difference matters, a
	// test must check isValid on the data itself.
	QString Cell(int row, int column, int role = Qt::DisplayRole)
	{
		return Model().index(row, column).data(role).toString();
	}
	bool Ticked(int row) { return Model().index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked; }
	// Worked out afresh on each call, because the trailing row moves down when a row is added
	// above it.
	QModelIndex Trailing() { return Model().index(Model().rowCount() - 1, ImporterModel::PathColumn); }
	// Hands over a list of paths in one edit, as choosing several files does. A row equal to
	// CandidateCount() is the trailing one, so its paths are appended.
	void SetPaths(int row, const QStringList &paths)
	{
		Model().setData(Model().index(row, ImporterModel::PathColumn), paths, ImporterModel::PathListRole);
	}
	std::vector<QString> Paths()
	{
		std::vector<QString> paths;
		// CandidateCount leaves out the trailing row, which rowCount includes.
		for (int row = 0; row < Model().CandidateCount(); row++)
			paths.push_back(Cell(row, ImporterModel::PathColumn));
		return paths;
	}
	QPushButton *ImportButton() { return dialog->Form()->buttonBox->button(QDialogButtonBox::Ok); }
	// Writes the smallest file the studio importer recognises: the three members it asks for and
	// nothing else. The collection name is pasted into the JSON unescaped, so it must not hold
	// quotes or backslashes.
	QString Collection(const std::string &name, const std::string &collection)
	{
		const fs::path path = root / "in" / name;
		WriteFile(path, R"({"name":")" + collection + R"(","sources":[],"current_scene":"S"})");
		return QString::fromStdString(path.string());
	}
	std::set<std::string> WrittenFiles()
	{
		// A set, because a directory is listed in no fixed order. The folder must exist, since the
		// iterator throws when it cannot open it.
		std::set<std::string> files;
		for (const auto &entry : fs::directory_iterator(scenes))
			files.insert(entry.path().filename().string());
		return files;
	}

	fs::path scenes;
	std::set<std::string> known;
	VUKTranslator translator;
	std::unique_ptr<DroppableImporter> dialog;
};

} // namespace

TEST_F(ImportDialog, TheFormCarriesItsNamesAndLocaleTexts)
{
	Open();
	EXPECT_EQ(dialog->objectName(), "VUKImporter");
	EXPECT_EQ(dialog->windowTitle(), LookupQText("Importer"));
	EXPECT_EQ(dialog->size(), QSize(850, 400));
	EXPECT_TRUE(dialog->acceptDrops());
	EXPECT_EQ(dialog->findChild<QLabel *>("label")->text(), LookupQText("Importer.HelpText"));
	EXPECT_EQ(dialog->findChild<QPushButton *>("importerSelectFiles")->text(), LookupQText("Importer.SelectFile"));
	EXPECT_EQ(ImportButton()->text(), "Import");
	// Were the text missing from the locale, the label and the expected value could both be the
	// bare key and the comparison above would still pass.
	EXPECT_NE(LookupQText("Importer.HelpText"), "Importer.HelpText") << "the locale has the dialog's texts";
	QTableView *table = dialog->findChild<QTableView *>("tableView");
	EXPECT_EQ(table->selectionMode(), QAbstractItemView::NoSelection);
	EXPECT_FALSE(table->verticalHeader()->isVisible());
	// With this trigger a cell opens its editor as soon as it becomes current, so making the
	// trailing path cell current gets it ready for typing.
	EXPECT_EQ(table->editTriggers(), QAbstractItemView::CurrentChanged);
	EXPECT_EQ(Model().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Name");
	EXPECT_EQ(Model().headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), LookupQText("Importer.Path"));
	EXPECT_EQ(Model().headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), LookupQText("Importer.Program"));
	EXPECT_FALSE(Model().headerData(0, Qt::Horizontal, Qt::DisplayRole).isValid());
	EXPECT_EQ(Model().rowCount(), 1) << "only the trailing row";
	EXPECT_EQ(Model().columnCount(), 4);

	// The current cell is set through the event loop, so it can be checked after the events are
	// processed and not right after the constructor.
	QCoreApplication::processEvents();
	EXPECT_EQ(table->currentIndex(), Trailing()) << "the trailing path cell is current once the dialog runs";
}

TEST_F(ImportDialog, AsksAboutTheAutomaticSearchOnlyOnce)
{
	// The question is asked inside the constructor, so the answer must be queued before the dialog
	// is opened.
	dialogs->answers.push_back(QMessageBox::No);
	OpenAsIs();
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, LookupQText("Importer.AutomaticCollectionPrompt"));
	EXPECT_EQ(dialogs->boxes[0].text, LookupQText("Importer.AutomaticCollectionText"));
	ASSERT_EQ(dialogs->boxes[0].buttons.size(), 2u);
	EXPECT_EQ(dialogs->boxes[0].buttons[0].first, QMessageBox::Yes);
	EXPECT_EQ(dialogs->boxes[0].buttons[1].first, QMessageBox::No);
	EXPECT_EQ(dialogs->boxes[0].defaultButton, QMessageBox::NoButton);
	EXPECT_FALSE(config_get_bool(App()->GetUserConfig(), "General", "AutomaticCollectionSearch"));
	EXPECT_TRUE(config_get_bool(App()->GetUserConfig(), "General", "AutoSearchPrompt"));

	// No second answer is queued: the new dialog must find AutoSearchPrompt set in the
	// configuration and stay silent.
	dialog.reset();
	OpenAsIs();
	EXPECT_EQ(dialogs->boxes.size(), 1u) << "asked once per configuration";
}

TEST_F(ImportDialog, FoundCollectionsAreOfferedWithoutATick)
{
	// Both files must lie in their programs' usual places before the dialog is built, since the
	// search runs in the constructor.
	WriteFile(config_home / "VUK/sceneCollection/Show.xconfig", "scenes : {\r\n}\r\n");
	WriteFile(config_home / "slvuk-client/SceneCollections/abc.json", R"({"nodeType":"RootNode"})");
	dialogs->answers.push_back(QMessageBox::Yes);
	OpenAsIs();
	EXPECT_TRUE(config_get_bool(App()->GetUserConfig(), "General", "AutomaticCollectionSearch"));
	ASSERT_EQ(Model().CandidateCount(), 2);
	EXPECT_EQ(Cell(0, 2).toStdString(), (config_home / "VUK/sceneCollection/Show.xconfig").string());
	EXPECT_EQ(Cell(0, 3), LookupQText("VUKClassic"));
	EXPECT_EQ(Cell(0, 1), "Show");
	EXPECT_EQ(Cell(1, 2).toStdString(), (config_home / "slvuk-client/SceneCollections/abc.json").string());
	EXPECT_EQ(Cell(1, 3), LookupQText("Streamlabs"));
	// The file has no name of its own, so the importer's fallback name fills the cell.
	EXPECT_EQ(Cell(1, 1), "Unknown Streamlabs Import");
	// Rows found by the search wait for the user to tick them, unlike chosen or dropped files,
	// which arrive ticked.
	EXPECT_FALSE(Ticked(0));
	EXPECT_FALSE(Ticked(1));
}

TEST_F(ImportDialog, ChosenFilesAreAddedTickedInOrder)
{
	Open();
	const QString a = Collection("a.json", "A");
	const QString b = Collection("b.json", "B");
	// One entry answers one request, so both files come back from a single file dialog.
	dialogs->openFilesAnswers.push_back({a, b});
	dialog->browseImport();
	ASSERT_EQ(dialogs->openFilesRequests.size(), 1u);
	EXPECT_EQ(dialogs->openFilesRequests[0].parent, dialog.get());
	EXPECT_EQ(dialogs->openFilesRequests[0].caption, LookupQText("Importer.SelectCollection"));
	EXPECT_EQ(dialogs->openFilesRequests[0].startFolder, "");
	EXPECT_EQ(dialogs->openFilesRequests[0].filter,
		  LookupQText("Importer.Collection") + " (*.json *.bpres *.xml *.xconfig)");
	EXPECT_EQ(Paths(), (std::vector<QString>{a, b}));
	EXPECT_TRUE(Ticked(0));
	EXPECT_EQ(Cell(0, 1), "A");
	EXPECT_EQ(Cell(0, 3), LookupQText("VUKStudio"));
}

TEST_F(ImportDialog, SeveralPathsForAStoredRowGoAboveIt)
{
	Open();
	SetPaths(0, {"/x/first.json"});
	SetPaths(1, {"/x/last.json"});
	// The first path replaces the one in the row and the others are inserted above it in their
	// order. Row 0 turns from first into one, then two and three go in before it, which gives two,
	// three, one, last.
	SetPaths(0, {"/x/one.json", "/x/two.json", "/x/three.json"});
	EXPECT_EQ(Paths(), (std::vector<QString>{"/x/two.json", "/x/three.json", "/x/one.json", "/x/last.json"}));
	// With four rows stored, row 4 is the trailing one. There is nothing to replace, so the three
	// paths are appended in the order given.
	SetPaths(Model().CandidateCount(), {"/x/t1.json", "/x/t2.json", "/x/t3.json"});
	EXPECT_EQ(Paths(), (std::vector<QString>{"/x/two.json", "/x/three.json", "/x/one.json", "/x/last.json",
						 "/x/t1.json", "/x/t2.json", "/x/t3.json"}));
	EXPECT_EQ(Cell(0, 3), LookupQText("Null")) << "a missing file is nobody's";
	EXPECT_EQ(Cell(0, 1), "Null");
}

TEST_F(ImportDialog, AnEmptyListRemovesAStoredRowOnly)
{
	Open();
	SetPaths(0, {"/x/a.json"});
	SetPaths(1, {"/x/b.json"});
	// Removing a.json moves b.json up to row 0. Row 1 is then the trailing row, where the second
	// empty list changes nothing.
	SetPaths(0, {});
	EXPECT_EQ(Paths(), (std::vector<QString>{"/x/b.json"}));
	SetPaths(1, {});
	EXPECT_EQ(Paths(), (std::vector<QString>{"/x/b.json"}));
}

TEST_F(ImportDialog, TypingIntoTheTrailingRowAppendsATickedRow)
{
	Open();
	const QString a = Collection("a.json", "A");
	Model().setData(Trailing(), a, Qt::EditRole);
	// Trailing() now means row 1, since the first edit filled row 0. Empty text there adds no row.
	Model().setData(Trailing(), "", Qt::EditRole);
	EXPECT_EQ(Paths(), (std::vector<QString>{a}));
	EXPECT_TRUE(Ticked(0));
	EXPECT_TRUE(Model().index(1, 0).data(ImporterModel::EmptyRowRole).toBool());
	// Checked with isValid because Cell would give an empty string for missing data and for empty
	// text alike.
	EXPECT_FALSE(Model().index(1, 1).data(Qt::DisplayRole).isValid()) << "the trailing row shows nothing";
	EXPECT_FALSE(Model().flags(Model().index(1, 0)).testFlag(Qt::ItemIsUserCheckable));
	EXPECT_FALSE(Model().flags(Model().index(1, 1)).testFlag(Qt::ItemIsEditable));
	EXPECT_TRUE(Model().flags(Model().index(1, 2)).testFlag(Qt::ItemIsEditable));
	EXPECT_FALSE(Model().flags(Model().index(0, 3)).testFlag(Qt::ItemIsEditable));
}

TEST_F(ImportDialog, ClearingAStoredPathKeepsAnEmptyUntickedRow)
{
	Open();
	const QString a = Collection("a.json", "A");
	SetPaths(0, {a});
	// Empty text through the edit role clears the row but keeps it, whereas an empty list through
	// PathListRole takes it out.
	Model().setData(Model().index(0, 2), "", Qt::EditRole);
	ASSERT_EQ(Model().CandidateCount(), 1);
	EXPECT_FALSE(Ticked(0));
	EXPECT_EQ(Cell(0, 1), "");
	EXPECT_EQ(Cell(0, 3), "");
	EXPECT_TRUE(Model().index(0, 0).data(ImporterModel::EmptyRowRole).toBool());
}

TEST_F(ImportDialog, TheImportButtonFollowsTheTicks)
{
	Open();
	// There is no candidate yet and the button is enabled all the same; it starts to follow the
	// ticks once rows change.
	EXPECT_TRUE(ImportButton()->isEnabled()) << "before any edit";
	SetPaths(0, {Collection("a.json", "A")});
	EXPECT_TRUE(ImportButton()->isEnabled());
	Model().setData(Model().index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
	EXPECT_FALSE(ImportButton()->isEnabled());
	Model().setData(Model().index(0, 0), Qt::Checked, Qt::CheckStateRole);
	EXPECT_TRUE(ImportButton()->isEnabled());
}

TEST_F(ImportDialog, PressingImportWithNothingTickedWritesNothing)
{
	Open();
	ImportLogLines log;
	ImportButton()->click();
	EXPECT_TRUE(WrittenFiles().empty());
	EXPECT_TRUE(log.lines.empty());
	// The disabled dialog shows that the click was acted on, so the empty folder and log are the
	// result of an import with no rows and not of a click that was lost.
	EXPECT_FALSE(dialog->isEnabled());
}

TEST_F(ImportDialog, TwoCollectionsOfOneNameGetNumberedFiles)
{
	Open();
	// Neither name is known to the program, so both documents keep "Show" and just the files must
	// differ. The first takes Show.json, the second finds it there and becomes Show2.json. The log
	// shows the file name as it was before that number was added.
	SetPaths(0, {Collection("a.json", "Show"), Collection("b.json", "Show")});
	ImportLogLines log;
	dialog->importCollections();
	EXPECT_EQ(WrittenFiles(), (std::set<std::string>{"Show.json", "Show2.json"}));
	EXPECT_EQ(ReadFile(scenes / "Show.json"), R"({"current_scene":"S","name":"Show","sources":[]})");
	EXPECT_EQ(ReadFile(scenes / "Show2.json"), R"({"current_scene":"S","name":"Show","sources":[]})");
	EXPECT_EQ(log.lines, (std::vector<std::string>{"Import Scene Collection: Show (Show) - SUCCESS",
						       "Import Scene Collection: Show (Show) - SUCCESS"}));
}

TEST_F(ImportDialog, AKnownNameIsNumberedAndNamesItsFile)
{
	// "Show" and "Show 2" are taken, so the count goes on to "Show 3". The number becomes part of
	// the collection's name, and the file name follows from it with the space turned into an
	// underscore, giving Show_3.json.
	known = {"Show", "Show 2"};
	Open();
	SetPaths(0, {Collection("a.json", "Show")});
	ImportLogLines log;
	dialog->importCollections();
	EXPECT_EQ(WrittenFiles(), (std::set<std::string>{"Show_3.json"}));
	EXPECT_EQ(ReadFile(scenes / "Show_3.json"), R"({"current_scene":"S","name":"Show 3","sources":[]})");
	EXPECT_EQ(log.lines, (std::vector<std::string>{"Import Scene Collection: Show 3 (Show_3) - SUCCESS"}));
}

TEST_F(ImportDialog, TheRowsNameIsTheCollectionsName)
{
	Open();
	SetPaths(0, {Collection("a.json", "Show")});
	// The edited cell wins over the name inside the file. A name with nothing usable for a file
	// name is still a name: the log keeps !!! while the file gets a substitute.
	Model().setData(Model().index(0, 1), "!!!", Qt::EditRole);
	ImportLogLines log;
	dialog->importCollections();
	EXPECT_EQ(WrittenFiles(), (std::set<std::string>{"characters_only.json"}));
	EXPECT_EQ(log.lines, (std::vector<std::string>{"Import Scene Collection: !!! (characters_only) - SUCCESS"}));
}

TEST_F(ImportDialog, ACollectionNameCannotWriteOutsideTheFolder)
{
	Open();
	SetPaths(0, {Collection("a.json", "x")});
	// Dots and slashes are dropped and the space becomes an underscore, so "../../evil/.. name"
	// shrinks to "evil name" and then to evil_name.
	Model().setData(Model().index(0, 1), "../../evil/.. name", Qt::EditRole);
	dialog->importCollections();
	EXPECT_EQ(WrittenFiles(), (std::set<std::string>{"evil_name.json"}));
	EXPECT_FALSE(fs::exists(config_home / "evil"));
}

TEST_F(ImportDialog, ANamelessCollectionIsNotWrittenAsAHiddenFile)
{
	Open();
	// The classic importer names a collection after its file, and a file called .xconfig has
	// nothing before the dot. The name is empty, no file name can be made from it, and the row is
	// reported by its path instead of being written.
	WriteFile(root / "in/.xconfig", "scenes : {\r\n}\r\n");
	SetPaths(0, {QString::fromStdString((root / "in/.xconfig").string())});
	ASSERT_EQ(Cell(0, 3), LookupQText("VUKClassic"));
	EXPECT_EQ(Cell(0, 1), "") << "the file's base name is empty";
	ImportLogLines log;
	dialog->importCollections();
	EXPECT_TRUE(WrittenFiles().empty());
	EXPECT_EQ(log.lines, (std::vector<std::string>{"Failed to create safe file name for ''"}));
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(
		dialogs->boxes[0].text,
		LookupQText("Importer.NotImported.Text").arg(QString::fromStdString((root / "in/.xconfig").string())));
}

TEST_F(ImportDialog, UnrecognisedBrokenAndVanishedFilesAreNamedInOneBoxAndTheRestImported)
{
	Open();
	const QString unknown = QString::fromStdString((root / "in/unknown.txt").string());
	WriteFile(root / "in/unknown.txt", "text\n");
	const QString broken = QString::fromStdString((root / "in/broken.json").string());
	WriteFile(root / "in/broken.json", R"({"name":"Cut","sources":[],"curr)");
	const QString gone = Collection("gone.json", "Gone");
	SetPaths(0, {unknown, broken, gone, Collection("kept.json", "Kept")});
	// The file is deleted after its row was added and recognised, so the import has to read it
	// again and cope with its absence. The other two failing rows were never recognised as a
	// collection at all.
	fs::remove(gone.toStdString());
	EXPECT_TRUE(Ticked(0)) << "an unrecognised file can be ticked";
	ImportLogLines log;
	dialog->importCollections();
	EXPECT_EQ(WrittenFiles(), (std::set<std::string>{"Kept.json"}));
	EXPECT_EQ(log.lines, (std::vector<std::string>{"Import Scene Collection: Kept (Kept) - SUCCESS"}));
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].icon, QMessageBox::Warning);
	EXPECT_EQ(dialogs->boxes[0].title, LookupQText("Importer.NotImported.Title"));
	// Failures are gathered over the whole run and shown once, in row order, one path to a line.
	EXPECT_EQ(dialogs->boxes[0].text,
		  LookupQText("Importer.NotImported.Text").arg(QStringList{unknown, broken, gone}.join("\n")));
}

TEST_F(ImportDialog, AFailedWriteIsLoggedToldAndTheNextRowGoesOn)
{
	Open();
	const QString show = Collection("a.json", "Show");
	SetPaths(0, {show});
	// Removed after the row was recognised, so reading and converting succeed and the write is the
	// step that fails.
	fs::remove_all(scenes);
	ImportLogLines log;
	dialog->importCollections();
	EXPECT_EQ(log.lines, (std::vector<std::string>{"Import Scene Collection: Show (Show) - FAILURE"}));
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].text, LookupQText("Importer.NotImported.Text").arg(show));
}

TEST_F(ImportDialog, ThePathEditorCommitsTextChosenFilesOrRemoval)
{
	Open();
	const QString a = Collection("a.json", "A");
	SetPaths(0, {a});
	ImporterEntryPathItemDelegate delegate;
	// The parent must be declared before the editors. Locals are destroyed in reverse order, so
	// the editors go first and take themselves off the parent. The other way round, the parent
	// would delete its children and the pointers would delete them again.
	QWidget parent;
	std::unique_ptr<QWidget> stored(delegate.createEditor(&parent, QStyleOptionViewItem(), Model().index(0, 2)));
	std::unique_ptr<QWidget> trailing(delegate.createEditor(&parent, QStyleOptionViewItem(), Trailing()));
	// Also pins the order of the buttons, on which the indexes 0 for choosing and 1 for removal
	// rely further down. The trailing row has no removal button because there is no stored row to
	// remove.
	auto buttons = [](QWidget *editor) {
		QStringList texts;
		for (QToolButton *button : editor->findChildren<QToolButton *>())
			texts << button->text();
		return texts;
	};
	EXPECT_EQ(buttons(stored.get()), (QStringList{"...", "X"}));
	EXPECT_EQ(buttons(trailing.get()), (QStringList{"..."}));
	auto *text = stored->findChild<QLineEdit *>("text");
	ASSERT_NE(text, nullptr);
	EXPECT_EQ(stored->focusProxy(), text);

	QModelIndex stored_index = Model().index(0, 2);
	// Does the work of the table view, which is absent here: when an editor reports a commit, its
	// data goes to the model at the editor's index. stored_index is captured by reference, so the
	// test can redirect the editor once rows have moved.
	QObject::connect(&delegate, &QAbstractItemDelegate::commitData, [&](QWidget *editor) {
		delegate.setModelData(editor, &Model(), editor == stored.get() ? stored_index : Trailing());
	});
	delegate.setEditorData(stored.get(), Model().index(0, 2));
	EXPECT_EQ(text->text(), a);

	const QString b = Collection("b.json", "B");
	const QString c = Collection("c.json", "C");
	dialogs->openFilesAnswers.push_back({b, c});
	stored->findChildren<QToolButton *>()[0]->click();
	ASSERT_EQ(dialogs->openFilesRequests.size(), 1u);
	EXPECT_EQ(dialogs->openFilesRequests[0].parent, stored.get());
	EXPECT_EQ(dialogs->openFilesRequests[0].startFolder, a);
	// The first chosen file replaces a in the row and the second is inserted above it, hence c
	// before b.
	EXPECT_EQ(Paths(), (std::vector<QString>{c, b}));

	// The insertion pushed b down to row 1. The editor must be pointed there and filled again, or
	// the removal would hit c.
	stored_index = Model().index(1, 2);
	delegate.setEditorData(stored.get(), stored_index);
	stored->findChildren<QToolButton *>()[1]->click();
	EXPECT_EQ(Paths(), (std::vector<QString>{c})) << "X removes the row";

	auto *trailing_text = trailing->findChild<QLineEdit *>("text");
	delegate.setEditorData(trailing.get(), Trailing());
	trailing_text->setText(a);
	// setText clears the modified flag, so it has to be set after the text and before the signal.
	trailing_text->setModified(true); // as typing leaves it
	emit trailing_text->editingFinished();
	EXPECT_EQ(Paths(), (std::vector<QString>{c, a}));
}

TEST_F(ImportDialog, DroppedFoldersAddTheirPlainFiles)
{
	Open();
	// Written in reverse order, so the sorted result cannot come from the order of creation. The
	// hidden file and the one in the subfolder must not turn up.
	WriteFile(root / "drop/b.json", "{}");
	WriteFile(root / "drop/a.json", "{}");
	WriteFile(root / "drop/.hidden.json", "{}");
	WriteFile(root / "drop/sub/inner.json", "{}");
	const QString single = Collection("single.json", "S");
	QMimeData data;
	data.setUrls(
		{QUrl::fromLocalFile(QString::fromStdString((root / "drop").string())), QUrl::fromLocalFile(single)});
	QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
	// Cleared beforehand so that the check sees the handler's own decision and not a state the
	// event started with.
	enter.setAccepted(false);
	dialog->dragEnterEvent(&enter);
	EXPECT_TRUE(enter.isAccepted()) << "a drag of addresses is taken";
	QMimeData text;
	text.setText("no addresses");
	QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
	refused.setAccepted(false);
	dialog->dragEnterEvent(&refused);
	EXPECT_FALSE(refused.isAccepted());

	QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
	dialog->dropEvent(&drop);
	const QString folder = QString::fromStdString((root / "drop").string());
	// Addresses are taken in the order of the drop: the folder gives its two files in its place,
	// then the single file follows.
	EXPECT_EQ(Paths(), (std::vector<QString>{folder + "/a.json", folder + "/b.json", single}));
	EXPECT_TRUE(Ticked(2));
}
