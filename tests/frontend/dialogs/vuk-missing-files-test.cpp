// The missing-files dialog over real sources: rows and statuses, the automatic and the folder
// search, and the settings that Apply writes back through the sources' replace callbacks.
#include "common/locale-string.hpp"
#include "dialogs/missing-files-path-delegate.hpp"
#include "dialogs/vuk-missing-files.hpp"
#include "frontend/main-window/main-window-fixture.hpp"
#include "libvuk/vuk-missing-files.h"
#include "support/frontend/core-sources.hpp"
#include "support/frontend/frontend-test.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// What a file-based source does with a replacement: it keeps the new path as its "file" setting.
void replace_picture_file(void *data, const char *new_path, void *)
{
	// The stand-in type's instances are their own plug-in data.
	auto *source = static_cast<vuk_source *>(data);
	// The settings come as a counted reference to the source's own data, so the new string lands
	// in the source and the release drops just this reference.
	vuk_data *settings = vuk_source_get_settings(source);
	vuk_data_set_string(settings, "file", new_path);
	vuk_data_release(settings);
}

class MissingFilesDialog : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartAppInit();
		core = std::make_unique<CoreSources>();
	}
	void TearDown() override
	{
		// The dialog's entries refer to the sources, so it goes before the core that holds them.
		dialog.reset();
		// Null once Open has handed the list to a dialog; otherwise the test still owns it and
		// frees it here.
		vuk_missing_files_destroy(list);
		core.reset();
		FrontendTest::TearDown();
	}

	// A source named after its file, whose setting "file" names the missing path.
	void Miss(const std::string &name, const std::string &path)
	{
		vuk_source *source = core->AddVideo(name.c_str());
		sources.push_back(source);
		vuk_data *settings = vuk_source_get_settings(source);
		vuk_data_set_string(settings, "file", path.c_str());
		vuk_data_release(settings);
		// Made with the first missing file. Each further call appends to the same list, so rows
		// come in the order of the calls.
		if (!list)
			list = vuk_missing_files_create();
		vuk_missing_files_add_file(list, vuk_missing_file_create(path.c_str(), replace_picture_file,
									 VUK_MISSING_FILE_SOURCE, source, nullptr));
	}
	// The dialog takes the list over, and clearing the pointer keeps TearDown from destroying it a
	// second time. The model belongs to the dialog and must not be used after it.
	void Open()
	{
		dialog = std::make_unique<VUKMissingFiles>(list);
		list = nullptr;
		model = dialog->FilesModel();
	}
	std::string FileSetting(size_t i)
	{
		vuk_data *settings = vuk_source_get_settings(sources.at(i));
		std::string file = vuk_data_get_string(settings, "file");
		vuk_data_release(settings);
		return file;
	}
	// Column 2 holds the new path. The search that an edit starts runs before setData returns, so
	// the answers to its question must be queued beforehand. The result is false when nothing
	// changed.
	bool SetNew(int row, const QString &path) { return model->setData(model->index(row, 2), path, Qt::EditRole); }
	std::vector<MissingFileStatus> Statuses()
	{
		std::vector<MissingFileStatus> statuses;
		for (int row = 0; row < model->rowCount(); row++)
			statuses.push_back(model->entry(row).status);
		return statuses;
	}
	QString FoundLabel() { return dialog->findChild<QLabel *>("found")->text(); }
	std::string Where(const std::string &name) { return (root / name).string(); }
	// The content is arbitrary; the search only needs a file of that name to exist.
	void Touch(const std::string &name) { WriteFile(root / name, "x"); }

	std::unique_ptr<CoreSources> core;
	std::vector<vuk_source *> sources; // held by the core's stand-ins
	vuk_missing_files_t *list = nullptr;
	std::unique_ptr<VUKMissingFiles> dialog;
	MissingFilesModel *model = nullptr;
};

} // namespace

TEST_F(MissingFilesDialog, ShowsOneRowPerMissingFile)
{
	Miss("Logo", "C:\\media\\logo.png");
	Miss("Intro", "/old/intro.mp4");
	Open();
	ASSERT_EQ(model->rowCount(), 2);
	// Backslashes in the reported path are turned into slashes, which also lets the file name be
	// split off on every platform.
	EXPECT_EQ(model->entry(0).missingPath, "C:/media/logo.png");
	// Column 0 names the source, column 1 shows the bare file name with the full path as its tool
	// tip, column 2 takes the new path and column 3 shows the status.
	EXPECT_EQ(model->data(model->index(0, 0), Qt::DisplayRole).toString(), "Logo");
	EXPECT_EQ(model->data(model->index(0, 1), Qt::DisplayRole).toString(), "logo.png");
	EXPECT_EQ(model->data(model->index(0, 1), Qt::ToolTipRole).toString(), "C:/media/logo.png");
	EXPECT_EQ(model->data(model->index(1, 3), Qt::DisplayRole).toString(), LocaleString("MissingFiles.Missing"));
	EXPECT_TRUE(model->data(model->index(1, 3), Qt::FontRole).value<QFont>().bold());
	EXPECT_FALSE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
	EXPECT_TRUE(model->flags(model->index(0, 2)) & Qt::ItemIsEditable);
	EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), LocaleString("MissingFiles.MissingFile"));
	EXPECT_EQ(FoundLabel(), LocaleString("MissingFiles.NumFound").arg("0", "2"));
	EXPECT_EQ(dialog->windowTitle(), LocaleString("MissingFiles"));
}

TEST_F(MissingFilesDialog, ANewFileIsFoundByItsNameAndStartsASearchThatAsksOnce)
{
	Touch("new/a.png");
	Touch("new/b.png");
	Touch("new/deeper/c.png");
	Touch("new/other.png");
	Miss("A", "/gone/a.png");
	Miss("B", "/gone/b.png");
	Miss("C", "/gone/c.png");
	Miss("D", "/gone/d.png");
	Open();
	dialogs->answers = {QMessageBox::Yes};
	// Row 3 misses d.png and gets other.png, so it counts as Replaced and not as Found. The search
	// then looks beside the chosen file and below it: a.png and b.png lie in the same folder,
	// c.png one level deeper.
	EXPECT_TRUE(SetNew(3, QString::fromStdString(Where("new/other.png"))));
	ASSERT_EQ(dialogs->boxes.size(), 1u) << "one question for the whole search";
	EXPECT_EQ(dialogs->boxes[0].title, LocaleString("MissingFiles.AutoSearch"));
	EXPECT_EQ(Statuses(), (std::vector<MissingFileStatus>{Found, Found, Found, Replaced}));
	EXPECT_EQ(model->entry(2).newPath, QString::fromStdString(Where("new/deeper/c.png")));
	// A replaced row counts as found too: three Found and one Replaced make 4 of 4.
	EXPECT_EQ(FoundLabel(), LocaleString("MissingFiles.NumFound").arg("4", "4"));
}

TEST_F(MissingFilesDialog, NoToTheSearchLeavesTheOtherRowsMissing)
{
	Touch("new/a.png");
	Touch("new/b.png");
	Miss("A", "/gone/a.png");
	Miss("B", "/gone/b.png");
	Open();
	dialogs->answers = {QMessageBox::No};
	SetNew(0, QString::fromStdString(Where("new/a.png")));
	EXPECT_EQ(dialogs->boxes.size(), 1u);
	// Row 0 is Found because the chosen file has the missing file's own name. Row 1 stays Missing
	// although b.png lies right beside it, because the search was declined.
	EXPECT_EQ(Statuses(), (std::vector<MissingFileStatus>{Found, Missing}));

	EXPECT_FALSE(SetNew(0, QString::fromStdString(Where("new/a.png")))) << "the same path changes nothing";
	EXPECT_EQ(dialogs->boxes.size(), 1u) << "and starts no search";
	// An empty path undoes the choice and makes the row Missing again, which is different from
	// Cleared.
	EXPECT_TRUE(SetNew(0, ""));
	EXPECT_EQ(Statuses(), (std::vector<MissingFileStatus>{Missing, Missing}));
}

TEST_F(MissingFilesDialog, TheSearchButtonNeverAsksAndSkipsHiddenFolders)
{
	Touch("lib/one.wav");
	Touch("lib/sub/two.wav");
	// The file exists, but only in a folder whose name starts with a dot, so Three has to stay
	// Missing.
	Touch("lib/.cache/three.wav");
	Touch("lib/a/b/c/four.wav");
	Miss("One", "/x/one.wav");
	Miss("Two", "/x/two.wav");
	Miss("Three", "/x/three.wav");
	Miss("Four", "/x/four.wav");
	Open();
	// The folder dialog's answer has to be waiting before the click, which opens the dialog and
	// runs the whole search.
	dialogs->folderAnswers.push_back(QString::fromStdString(Where("lib")));
	dialog->findChild<QPushButton *>("browseButton")->click();
	EXPECT_TRUE(dialogs->boxes.empty());
	ASSERT_EQ(dialogs->folderRequests.size(), 1u);
	EXPECT_EQ(dialogs->folderRequests[0].caption, LocaleString("MissingFiles.SelectDir"));
	EXPECT_EQ(Statuses(), (std::vector<MissingFileStatus>{Found, Found, Missing, Found}))
		<< "a find in lib lets the search go three levels below it";
}

TEST_F(MissingFilesDialog, ApplyWritesTheChosenPathsBackAndClearsClearedOnes)
{
	Touch("new/keep.png");
	Miss("Kept", "/gone/keep.png");
	Miss("Other", "/gone/other.png");
	Miss("Cleared", "/gone/cleared.png");
	Miss("Untouched", "/gone/untouched.png");
	Open();
	// Answers the question that the first new path raises, so that no search fills in the
	// remaining rows.
	dialogs->answers = {QMessageBox::No};
	SetNew(0, QString::fromStdString(Where("new/keep.png")));
	// The test creates no such file. The path is still taken and written back by Apply.
	SetNew(1, "/elsewhere/replacement.png");

	// The delegate is driven by hand in a view's order: create the editor, change it, then commit
	// it to the model.
	MissingFilesPathItemDelegate delegate;
	QWidget host;
	// The editor is also a child of host. It is declared after host and so destroyed first; the
	// other way round, host would delete it and the pointer would delete it again.
	std::unique_ptr<QWidget> editor(delegate.createEditor(&host, QStyleOptionViewItem(), model->index(2, 2)));
	const QList<QToolButton *> buttons = editor->findChildren<QToolButton *>();
	ASSERT_EQ(buttons.size(), 2);
	EXPECT_EQ(buttons[1]->property("class").toString(), "icon-close");
	buttons[1]->click();
	delegate.setModelData(editor.get(), model, model->index(2, 2));
	EXPECT_EQ(model->entry(2).status, Cleared);
	// For a cleared row newPath holds a translated label and not a path, so it must not be used as
	// the start folder when browsing.
	EXPECT_EQ(model->entry(2).newPath, LocaleString("MissingFiles.Clear"));
	delegate.setEditorData(editor.get(), model->index(2, 2));
	buttons[0]->click();
	ASSERT_EQ(dialogs->openFileRequests.size(), 1u);
	EXPECT_EQ(dialogs->openFileRequests[0].startPath, "") << "a cleared cell browses from nowhere";

	dialog->findChild<QPushButton *>("doneButton")->click();
	EXPECT_EQ(dialog->result(), QDialog::Accepted);
	EXPECT_EQ(FileSetting(0), Where("new/keep.png"));
	EXPECT_EQ(FileSetting(1), "/elsewhere/replacement.png");
	// Cleared writes an empty path into the source, whereas the row left Missing below keeps its
	// old setting.
	EXPECT_EQ(FileSetting(2), "");
	EXPECT_EQ(FileSetting(3), "/gone/untouched.png");
}

TEST_F(MissingFilesDialog, CancelChangesNoSource)
{
	Miss("Logo", "/gone/logo.png");
	Open();
	SetNew(0, "/new/logo.png");
	// Shown first, so that the later check on visibility proves that Cancel closed it.
	dialog->show();
	dialog->findChild<QPushButton *>("cancelButton")->click();
	EXPECT_FALSE(dialog->isVisible());
	EXPECT_EQ(FileSetting(0), "/gone/logo.png");
}

TEST_F(MissingFilesDialog, TheMainWindowShowsAListOrSaysNothingIsMissing)
{
	auto window = std::make_unique<VUKBasic>();
	// A non-zero disableSaving stands for a scene collection that is still loading. An empty list
	// is then dropped without a message.
	window->disableSaving = 1;
	VUKBasicTestAccess::ShowMissingFilesDialog(*window, vuk_missing_files_create());
	EXPECT_TRUE(dialogs->boxes.empty()) << "a loading collection says nothing";
	window->disableSaving = 0;
	VUKBasicTestAccess::ShowMissingFilesDialog(*window, vuk_missing_files_create());
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, LocaleString("MissingFiles.NoMissing.Title"));
	EXPECT_EQ(dialogs->boxes[0].text, LocaleString("MissingFiles.NoMissing.Text"));

	Miss("Logo", "/gone/logo.png");
	VUKBasicTestAccess::ShowMissingFilesDialog(*window, list);
	// The window has taken the list over, so TearDown must not destroy it as well.
	list = nullptr;
	EXPECT_FALSE(window->missDialog) << "made after the loading has ended";
	// The dialog is made from a queued call, so it exists only after the event loop has run.
	QCoreApplication::processEvents();
	// A guarded pointer, so the check after closing can see that the dialog was deleted and not
	// merely hidden.
	QPointer<VUKMissingFiles> shown = window->missDialog;
	ASSERT_TRUE(shown);
	EXPECT_TRUE(shown->isVisible());
	EXPECT_EQ(shown->parentWidget(), window.get());
	EXPECT_EQ(shown->FilesModel()->rowCount(), 1);
	shown->close();
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	EXPECT_FALSE(shown) << "it goes with its list when closed";
}
