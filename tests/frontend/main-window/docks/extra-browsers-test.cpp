// The custom browser docks dialog: the entry row, editing in place with trimming, refusals and
// Escape, Tab's walk through the cells, deleting rows and applying the edits to the docks.
#include "browser-docks-fixture.hpp"

#include "main-window/docks/browser-dock.hpp"
#include "main-window/docks/extra-browsers-model.hpp"
#include "main-window/docks/extra-browsers.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTableView>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Works the docks dialog as a user would: a test opens it, types into cells, clicks delete buttons
// and then applies or closes. Edits go into the model's rows first and reach the window's docks
// only on apply or close, so tests look at the model before that point and at the docks after it.
// The model shows one row more than it stores, the entry row for a new dock. Column 0 is the
// title, 1 the address and 2 the delete button.
class DocksDialog : public BrowserDocksTest {
      protected:
	void SetUp() override
	{
		BrowserDocksTest::SetUp();
		// Odd sizes make the rounding of the centre visible: half of 1001 is 500.5, which rounds
		// to 501, where whole-number division would give 500.
		window->setGeometry(100, 80, 1001, 701);
	}
	VUKExtraBrowsers *Open()
	{
		window->OpenCustomBrowserDocksDialog();
		VUKExtraBrowsers *dialog = window->extraBrowsersDialog;
		// Lets the events of the opening run, so that the table is ready before a test looks for
		// its editors and buttons.
		QCoreApplication::processEvents();
		return dialog;
	}
	// The open editor of the current cell; closed ones may still wait for their deletion.
	EditWidget *Editor(VUKExtraBrowsers *dialog)
	{
		const QModelIndex current = Table(dialog)->currentIndex();
		for (EditWidget *editor : Table(dialog)->findChildren<EditWidget *>())
			if (editor->index == current && editor->isVisible())
				return editor;
		return nullptr;
	}
	// Types the text into the cell's editor and leaves the editor with the key.
	void Type(VUKExtraBrowsers *dialog, int row, int column, const QString &text, int key = Qt::Key_Return)
	{
		// Making the cell current is what opens its editor, so no click or double click is needed.
		Table(dialog)->setCurrentIndex(dialog->Model()->index(row, column));
		EditWidget *editor = Editor(dialog);
		// Remembered before the check, so that a test can read what the editor shows after the
		// key. The pointer turns null once the editor is deleted.
		lastEditor = editor;
		ASSERT_NE(editor, nullptr);
		editor->setText(text);
		QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
		// Sent straight to the editor, so the result does not depend on which window has the
		// keyboard focus.
		QCoreApplication::sendEvent(editor, &press);
	}
	QTableView *Table(VUKExtraBrowsers *dialog) { return dialog->findChild<QTableView *>("table"); }

	// The editor the last typing went into; closed editors wait for their deletion.
	QPointer<EditWidget> lastEditor;
};

} // namespace

TEST_F(DocksDialog, ANewRowNeedsATitleAndAnAddressAndApplyOpensItCentred)
{
	VUKExtraBrowsers *dialog = Open();
	ExtraBrowsersModel *model = dialog->Model();
	EXPECT_EQ(model->rowCount(), 1) << "only the entry row";
	// The entry row has no delete button, as there is nothing to delete yet.
	EXPECT_EQ(Table(dialog)->indexWidget(model->index(0, 2)), nullptr);

	Type(dialog, 0, 0, "  Chat  ");
	EXPECT_EQ(model->rows.size(), 0) << "a title alone makes no row";
	// The title waits here, already trimmed, until an address completes the row.
	EXPECT_EQ(model->pendingTitle, "Chat");
	// Still row 0, the entry row. With both parts present it becomes a stored row, and a new entry
	// row follows as row 1.
	Type(dialog, 0, 1, " http://127.0.0.1:9/chat ");
	ASSERT_EQ(model->rows.size(), 1);
	EXPECT_EQ(model->rows[0].title, "Chat");
	EXPECT_EQ(model->rows[0].url, "http://127.0.0.1:9/chat");
	EXPECT_EQ(model->rowCount(), 2);
	auto *trash = qobject_cast<DelButton *>(Table(dialog)->indexWidget(model->index(0, 2)));
	ASSERT_NE(trash, nullptr);
	EXPECT_EQ(trash->objectName(), "extraPanelDelete");
	EXPECT_EQ(trash->property("class").toString(), "icon-trash");
	EXPECT_TRUE(window->browserDocks.empty()) << "nothing before apply";

	// Called by name through Qt's meta-object, which works for a slot whether or not it is public.
	QMetaObject::invokeMethod(dialog, "on_apply_clicked");
	ASSERT_EQ(window->browserDocks.size(), 1u);
	auto *dock = static_cast<BrowserDock *>(window->browserDocks[0].get());
	EXPECT_TRUE(dock->isFloating());
	EXPECT_TRUE(dock->isVisible());
	// Both halves are rounded on their own before they are subtracted. Rounding the difference
	// once could land a pixel away.
	const int x = window->x() + int(std::lround(window->width() * 0.5)) - int(std::lround(dock->width() * 0.5));
	const int y = window->y() + int(std::lround(window->height() * 0.5)) - int(std::lround(dock->height() * 0.5));
	EXPECT_EQ(dock->pos(), QPoint(x, y));
	EXPECT_EQ(model->rows[0].sourceIndex, 0) << "rows refer to their docks after apply";
	dialog->close();
}

TEST_F(DocksDialog, RefusedEditsKeepTheStoredTextAndEscapeRestoresIt)
{
	window->AddExtraBrowserDock("One", "https://one.example", "", false);
	window->AddExtraBrowserDock("Two", "https://two.example", "", false);
	VUKExtraBrowsers *dialog = Open();
	ExtraBrowsersModel *model = dialog->Model();
	ASSERT_EQ(model->rows.size(), 2);

	// Row 0 already has this title. The refusal must also put the stored title back into the
	// editor, or the cell would show text the model does not have.
	Type(dialog, 1, 0, "One");
	EXPECT_EQ(model->rows[1].title, "Two") << "a title in use is refused";
	ASSERT_TRUE(lastEditor);
	EXPECT_EQ(lastEditor->text(), "Two");
	// Spaces alone are empty after trimming, so the stored address stays.
	Type(dialog, 1, 1, "   ");
	EXPECT_EQ(model->rows[1].url, "https://two.example") << "an empty address is ignored";

	// Escape ends the editing without storing, and the editor shows the old title again.
	Type(dialog, 0, 0, "Changed", Qt::Key_Escape);
	ASSERT_TRUE(lastEditor);
	EXPECT_EQ(lastEditor->text(), "One");
	dialog->close();
}

TEST_F(DocksDialog, TabWalksTheCellsAndStopsAtTheEnds)
{
	window->AddExtraBrowserDock("One", "https://one.example", "", false);
	VUKExtraBrowsers *dialog = Open();
	ExtraBrowsersModel *model = dialog->Model();
	QTableView *table = Table(dialog);
	struct Step {
		int row, column;
		bool forward;
		int toRow, toColumn;
	};
	// Row 0 is the dock and row 1 the entry row. Tab goes from the address to the next row's title
	// and skips the button column. At the last cell, 1,1, and at the first, 0,0, the cursor stays
	// where it is.
	const Step steps[] = {
		{0, 0, true, 0, 1},  {0, 1, true, 1, 0},  {1, 0, true, 1, 1},  {1, 1, true, 1, 1},
		{1, 1, false, 1, 0}, {1, 0, false, 0, 1}, {0, 1, false, 0, 0}, {0, 0, false, 0, 0},
	};
	for (const Step &s : steps) {
		table->setCurrentIndex(model->index(s.row, s.column));
		model->MoveEditCursor(s.forward);
		EXPECT_EQ(table->currentIndex(), model->index(s.toRow, s.toColumn))
			<< s.row << "," << s.column << (s.forward ? " forward" : " backward");
	}
	dialog->close();
}

TEST_F(DocksDialog, DeletedRowsRemoveTheirDocksWhateverTheOrderAndClosingApplies)
{
	for (const char *title : {"A", "B", "C", "D"})
		window->AddExtraBrowserDock(title, QString("https://%1.example").arg(title), "", false);
	VUKExtraBrowsers *dialog = Open();
	ExtraBrowsersModel *model = dialog->Model();
	QTableView *table = Table(dialog);
	// D first, then B: the indexes stay sorted for the removal.
	for (int row : {3, 1})
		static_cast<DelButton *>(table->indexWidget(model->index(row, 2)))->click();
	// These are positions in the window's list of docks, not table rows, kept in ascending order
	// although 3 came first.
	EXPECT_EQ(model->removedIndexes, QVector<int>({1, 3}));
	// The table now holds A and C, so row 1 is C. Its dock was at index 2 and moves to 1 once B is
	// removed, and the edit has to reach the right dock all the same.
	Type(dialog, 1, 1, "https://c2.example");

	// No apply before this: closing alone must carry out the removals and the edit.
	dialog->close();
	EXPECT_EQ(window->browserDockTitles, QStringList({"A", "C"}));
	EXPECT_EQ(window->browserDockUrls, QStringList({"https://A.example", "https://c2.example"}));
	auto *c = static_cast<BrowserDock *>(window->browserDocks[1].get());
	EXPECT_EQ(static_cast<FakeBrowserWidget *>(c->Browser())->url, "https://c2.example") << "the page reloads";
	EXPECT_EQ(c->title, "C");
}

TEST_F(DocksDialog, ARenameReachesTheDockItsMenuEntryAndItsName)
{
	window->AddExtraBrowserDock("Old", "https://one.example", "", false);
	VUKExtraBrowsers *dialog = Open();
	Type(dialog, 0, 0, "New");
	QMetaObject::invokeMethod(dialog, "on_apply_clicked");
	auto *dock = static_cast<BrowserDock *>(window->browserDocks[0].get());
	EXPECT_EQ(dock->windowTitle(), "New");
	// The object name is built from the title with a fixed suffix, so a rename has to change it
	// along with the visible texts.
	EXPECT_EQ(dock->objectName(), "New_extraBrowser");
	EXPECT_EQ(dock->toggleViewAction()->text(), "New");
	EXPECT_EQ(dock->title, "New");
	// Only the title changed, so the page keeps its address.
	EXPECT_EQ(static_cast<FakeBrowserWidget *>(dock->Browser())->url, "https://one.example");
	dialog->close();
}

TEST_F(DocksDialog, TheLastDockGoneClearsTheSeparator)
{
	window->AddExtraBrowserDock("Only", "https://one.example", "", false);
	// The separator exists as long as there is at least one custom dock in the menu.
	ASSERT_TRUE(window->browserDocksSeparator);
	VUKExtraBrowsers *dialog = Open();
	static_cast<DelButton *>(Table(dialog)->indexWidget(dialog->Model()->index(0, 2)))->click();
	QMetaObject::invokeMethod(dialog, "on_apply_clicked");
	EXPECT_TRUE(window->browserDocks.empty());
	// The pointer has to be null again, so that a dock added later can get a new separator.
	EXPECT_FALSE(window->browserDocksSeparator);
	dialog->close();
}
