// The remux queue: source checks and derived targets, the trailing row, path lists from a chooser,
// batches, and the path editors' rules for which cells open an editor.
#include "dialogs/remux-path-delegate.hpp"
#include "dialogs/remux-queue-model.hpp"
#include "support/frontend/frontend-test.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Exercises the queue model directly, with real files under the test's root folder so that its
// checks of the sources find or miss them. Paths enter through setData, as typed text or as a list
// from a chooser, and the tests then read the entries, the row count and the signals. Outside a
// batch the model has one row more than it has entries: the blank trailing row, through which new
// entries arrive. The path editor tests build on this fixture and put a delegate between the
// chooser and the model.
class RemuxQueue : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartApp();
	}

	QString Existing(const std::string &name)
	{
		WriteFile(root / name, "recording");
		return QString::fromStdString((root / name).string());
	}
	// Only builds the path and writes nothing. The tests therefore also use it to spell the
	// expected path of a file that does exist, or of a derived target.
	QString Missing(const std::string &name) { return QString::fromStdString((root / name).string()); }
	// Types a path into the trailing row's source cell.
	bool Type(const QString &path) { return model.setData(model.index(model.entryCount(), 1), path, Qt::EditRole); }
	// Stops at entryCount and not at rowCount, since the trailing row has no entry behind it.
	QStringList Sources() const
	{
		QStringList sources;
		for (int row = 0; row < model.entryCount(); row++)
			sources << model.entry(row).sourcePath;
		return sources;
	}

	RemuxQueueModel model;
};

// Adds the two path delegates and a parent widget for their editors. No view is involved, so each
// test itself makes the calls a view would make: create the editor, load it from the model, and
// write it back.
class RemuxPathEditors : public RemuxQueue {
      protected:
	void SetUp() override
	{
		RemuxQueue::SetUp();
		// A widget needs the running application, so the host is made after the base set-up and
		// not as a plain member, which would be constructed before SetUp.
		host = std::make_unique<QWidget>();
	}
	void TearDown() override
	{
		// The host goes before the base class tears down; as a member it would otherwise live
		// until the fixture's destructor, after TearDown.
		host.reset();
		RemuxQueue::TearDown();
	}
	// Gives nullptr where the delegate refuses to edit the cell. The caller owns the editor
	// although the host is its parent: deleting a child widget detaches it from its parent, so it
	// is not deleted twice as long as it goes before the host.
	std::unique_ptr<QWidget> Editor(RemuxEntryPathItemDelegate &delegate, int row, int column)
	{
		return std::unique_ptr<QWidget>(
			delegate.createEditor(host.get(), QStyleOptionViewItem(), model.index(row, column)));
	}
	// Sets the row's state through a batch, the only way a row gets there.
	void MakeState(int row, RemuxEntryState state) { model.setEntryState(row, state); }

	std::unique_ptr<QWidget> host;
	// The flag tells the target delegate from the source delegate, and the path is the folder
	// where a chooser starts if the editor is empty.
	RemuxEntryPathItemDelegate sources{false, "/recordings"};
	RemuxEntryPathItemDelegate targets{true, "/recordings"};
};

} // namespace

TEST_F(RemuxQueue, TargetsAreDerivedNextToTheSource)
{
	struct TargetCase {
		const char *source;
		const char *target;
	};
	// Only the last suffix is replaced, so clip.tar.mkv becomes clip.tar.mp4. The mp4, mov and
	// mp4v sources keep their suffix, letter case included, and gain ".remuxed"; for a.mp4 this
	// keeps the target from being the source itself. A bare file name gets "./" in front.
	const TargetCase cases[] = {
		{"/rec/show.flv", "/rec/show.mp4"},       {"/rec/show.MOV", "/rec/show.remuxed.MOV"},
		{"/rec/a.mp4", "/rec/a.remuxed.mp4"},     {"/rec/clip.tar.mkv", "/rec/clip.tar.mp4"},
		{"/rec/rec.m4v", "/rec/rec.mp4"},         {"/rec/x.mp4v", "/rec/x.remuxed.mp4v"},
		{"/rec/no-suffix", "/rec/no-suffix.mp4"}, {"relative.ts", "./relative.mp4"},
	};
	for (const TargetCase &c : cases)
		EXPECT_EQ(RemuxTargetPath(c.source), c.target) << c.source;
}

TEST_F(RemuxQueue, TypingIntoTheTrailingRowAddsACheckedEntry)
{
	QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
	EXPECT_EQ(model.rowCount(), 1);
	EXPECT_FALSE(Type(""));
	EXPECT_EQ(model.rowCount(), 1) << "an empty text adds nothing";

	EXPECT_TRUE(Type(Existing("show.flv")));
	EXPECT_TRUE(Type(Missing("gone.mkv")));
	ASSERT_EQ(model.rowCount(), 3) << "two entries and the trailing row";
	ASSERT_EQ(inserted.size(), 2);
	// The arguments of rowsInserted are parent, first and last. The old trailing row 0 turns into
	// the entry in place, so the row announced as new is 1.
	EXPECT_EQ(inserted[0][1].toInt(), 1) << "the new trailing row appears below the old one";

	EXPECT_EQ(model.entry(0).state, SourceReady);
	EXPECT_EQ(model.entry(0).targetPath, Missing("show.mp4"));
	EXPECT_EQ(model.entry(1).state, SourceMissing);
	EXPECT_EQ(model.entry(1).targetPath, "") << "a missing source derives no target";

	EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString(), model.entry(0).sourcePath);
	EXPECT_EQ(model.data(model.index(0, 2), Qt::DisplayRole).toString(), Missing("show.mp4"));
	// The user role of the target cell carries the entry's state as a number.
	EXPECT_EQ(model.data(model.index(1, 2), Qt::UserRole).toInt(), SourceMissing);
	EXPECT_FALSE(model.data(model.index(0, 0), Qt::DecorationRole).isValid()) << "ready rows show no icon";
	const QIcon warning = model.data(model.index(1, 0), Qt::DecorationRole).value<QIcon>();
	// QIcon has no equality operator, so both icons are rendered at the same size and compared as
	// images.
	EXPECT_EQ(warning.pixmap(16).toImage(),
		  QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16).toImage());
	for (int column = 0; column < 3; column++)
		EXPECT_FALSE(model.data(model.index(2, column), Qt::DisplayRole).isValid())
			<< "the trailing row is blank";
}

TEST_F(RemuxQueue, OnlySourceCellsAndEntryTargetsAreEditable)
{
	Type(Existing("a.flv"));
	EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
	EXPECT_TRUE(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);
	EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
	EXPECT_TRUE(model.flags(model.index(1, 1)) & Qt::ItemIsEditable);
	EXPECT_FALSE(model.flags(model.index(1, 2)) & Qt::ItemIsEditable) << "not the trailing row's target";
	EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "");
	EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Remux.SourceFile");
	EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Remux.TargetFile");
	EXPECT_FALSE(model.headerData(1, Qt::Vertical).isValid());
}

TEST_F(RemuxQueue, ChoosingSeveralFilesForAnEntryInsertsTheOthersAheadOfIt)
{
	for (const char *name : {"r0.flv", "r1.flv", "r2.flv"})
		Type(Existing(name));
	const QStringList chosen = {Existing("c1.mkv"), Existing("c2.mkv"), Existing("c3.mkv")};
	EXPECT_TRUE(model.setData(model.index(2, 1), chosen, remux_path_list_role));
	// Row 2 held r2. The entry itself takes the first path, c1, and the others are inserted ahead
	// of it in order, which pushes it down to row 4.
	EXPECT_EQ(Sources(), (QStringList{Missing("r0.flv"), Missing("r1.flv"), Missing("c2.mkv"), Missing("c3.mkv"),
					  Missing("c1.mkv")}));
	EXPECT_EQ(model.entry(4).targetPath, Missing("c1.mp4"));
	// Inserted entries go through the same source check as typed ones.
	EXPECT_EQ(model.entry(2).state, SourceReady);

	EXPECT_TRUE(model.setData(model.index(model.entryCount(), 1), QStringList{Existing("t1.ts"), Existing("t2.ts")},
				  remux_path_list_role));
	EXPECT_EQ(Sources().mid(5), (QStringList{Missing("t1.ts"), Missing("t2.ts")})) << "appended in order";
	// Three entries, two inserted and two appended make seven, plus the trailing row.
	EXPECT_EQ(model.rowCount(), 8);
}

TEST_F(RemuxQueue, EmptyingASourceRemovesTheEntryButAnEmptyTargetChangesNothing)
{
	Type(Existing("a.flv"));
	Type(Existing("b.flv"));
	EXPECT_FALSE(model.setData(model.index(0, 2), "", Qt::EditRole));
	EXPECT_EQ(model.entry(0).targetPath, Missing("a.mp4"));
	// The call returns false although it removes the entry, so a false result does not mean that
	// the model is unchanged.
	EXPECT_FALSE(model.setData(model.index(0, 1), "", Qt::EditRole));
	EXPECT_EQ(Sources(), QStringList{Missing("b.flv")});
	// After the first removal b.flv has moved up to row 0. An empty path list removes an entry
	// just as an empty text does.
	EXPECT_FALSE(model.setData(model.index(0, 1), QStringList(), remux_path_list_role)) << "the clear button";
	EXPECT_EQ(model.entryCount(), 0);
	EXPECT_EQ(model.rowCount(), 1);
}

TEST_F(RemuxQueue, ANewExistingSourceDerivesTheTargetAnewAMissingOneKeepsIt)
{
	Type(Existing("first.flv"));
	EXPECT_TRUE(model.setData(model.index(0, 2), "/elsewhere/typed.mp4", Qt::EditRole));
	EXPECT_EQ(model.entry(0).targetPath, "/elsewhere/typed.mp4");
	model.setData(model.index(0, 1), Missing("nothing.flv"), Qt::EditRole);
	EXPECT_EQ(model.entry(0).state, SourceMissing);
	// A missing source changes the state but leaves the typed target alone, so a mistyped path
	// does not lose it.
	EXPECT_EQ(model.entry(0).targetPath, "/elsewhere/typed.mp4");
	model.setData(model.index(0, 1), Existing("second.mov"), Qt::EditRole);
	// An existing source replaces even a target that was typed by hand.
	EXPECT_EQ(model.entry(0).targetPath, Missing("second.remuxed.mov"));
}

TEST_F(RemuxQueue, ABatchQueuesReadyEntriesAndHidesTheTrailingRow)
{
	Type(Existing("ready.flv"));
	Type(Missing("missing.flv"));
	Type(Existing("done.flv"));
	model.setEntryState(2, Remuxed);
	// Writing a file at the derived target of the first entry makes it a target that a batch would
	// overwrite, which existingTargets reports.
	WriteFile(root / "ready.mp4", "old");
	ASSERT_EQ(model.existingTargets().size(), 1);
	EXPECT_EQ(model.existingTargets()[0].filePath(), Missing("ready.mp4"));

	model.startProcessing();
	// All three rows are now entries, as the trailing row is gone for the length of the batch.
	// Only the ready entry becomes queued; the missing and the finished one keep their states.
	EXPECT_EQ(model.rowCount(), 3);
	EXPECT_EQ(model.entry(0).state, Queued);
	EXPECT_EQ(model.entry(1).state, SourceMissing);
	EXPECT_EQ(model.entry(2).state, Remuxed);
	EXPECT_EQ(model.firstRowInState(Queued), 0);

	// Fixed during the batch, an entry joins it.
	model.setData(model.index(1, 1), Existing("missing.flv"), Qt::EditRole);
	// While a batch runs, the source check gives Queued where it would otherwise give SourceReady.
	EXPECT_EQ(model.entry(1).state, Queued);

	model.stopProcessing();
	// Stopping brings the trailing row back, three entries plus one, and returns the queued
	// entries to ready.
	EXPECT_EQ(model.rowCount(), 4);
	EXPECT_EQ(model.entry(0).state, SourceReady);
	EXPECT_EQ(model.entry(1).state, SourceReady);
	model.removeRemuxed();
	EXPECT_EQ(model.entryCount(), 2);
	EXPECT_FALSE(model.hasEntryInState(Remuxed));
	model.removeAll();
	EXPECT_EQ(model.rowCount(), 1);
}

TEST_F(RemuxQueue, AnAutomaticBatchAnnouncesNoTrailingRow)
{
	QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
	model.setAutoMode(true);
	model.stopProcessing();
	// The row count stays at 1, so announcing an inserted row here would leave attached views with
	// more rows than the model has.
	EXPECT_EQ(inserted.size(), 0);
	EXPECT_EQ(model.rowCount(), 1);
}

TEST_F(RemuxPathEditors, EditorsOpenOnlyWhereTheRowAllows)
{
	Type(Existing("ready.flv"));
	Type(Missing("missing.flv"));
	struct EditorCase {
		RemuxEntryState state;
		bool source;
		bool target;
	};
	// A source can be edited while the entry is ready or has a problem that another path may
	// solve, but not once it is queued, running or done. A target can be edited only in the ready
	// state.
	const EditorCase cases[] = {
		{SourceReady, true, true}, {Queued, false, false},       {Remuxing, false, false},
		{Remuxed, false, false},   {SourceMissing, true, false}, {RemuxFailed, true, false},
	};
	for (const EditorCase &c : cases) {
		MakeState(0, c.state);
		EXPECT_EQ(Editor(sources, 0, 1) != nullptr, c.source) << c.state;
		EXPECT_EQ(Editor(targets, 0, 2) != nullptr, c.target) << c.state;
	}
	const std::unique_ptr<QWidget> trailing = Editor(sources, model.entryCount(), 1);
	ASSERT_NE(trailing, nullptr);
	EXPECT_EQ(trailing->findChildren<QToolButton *>().size(), 1) << "no clear button without a source";
	// Without a source there is nothing to derive or name a target for, so the trailing row offers
	// a source editor only.
	EXPECT_EQ(Editor(targets, model.entryCount(), 2), nullptr);
	const std::unique_ptr<QWidget> entry = Editor(sources, 1, 1);
	// Row 1 has a source, even if its file is missing, so the clear button joins the browse
	// button.
	ASSERT_EQ(entry->findChildren<QToolButton *>().size(), 2);
	// The focus proxy passes the keyboard focus from the editor to its text field, so typing works
	// as soon as a view focuses the editor.
	EXPECT_EQ(entry->focusProxy(), entry->findChild<QLineEdit *>("text"));
}

TEST_F(RemuxPathEditors, BrowsingForSourcesPutsTheChosenFilesIntoTheQueue)
{
	// The queue is empty, so row 0 is the trailing row and the chosen files will be appended.
	std::unique_ptr<QWidget> editor = Editor(sources, 0, 1);
	QSignalSpy committed(&sources, &QAbstractItemDelegate::commitData);
	sources.setEditorData(editor.get(), model.index(0, 1));
	sources.browse(editor.get());
	ASSERT_EQ(dialogs->openFilesRequests.size(), 1u);
	EXPECT_EQ(dialogs->openFilesRequests[0].startFolder, "/recordings") << "an empty editor starts there";
	EXPECT_EQ(dialogs->openFilesRequests[0].caption, "Remux.SelectRecording");
	EXPECT_EQ(dialogs->openFilesRequests[0].filter, "Remux.VUKRecording (*.mp4 *.flv *.mov *.mkv *.ts *.m3u8)");
	EXPECT_EQ(committed.size(), 0) << "a cancelled chooser commits nothing";

	dialogs->openFilesAnswers.push_back({Existing("one.flv"), Existing("two.flv")});
	sources.browse(editor.get());
	ASSERT_EQ(committed.size(), 1);
	// A view would answer commitData with this call. Without one, the test has to carry the chosen
	// files into the model itself.
	sources.setModelData(editor.get(), &model, model.index(0, 1));
	EXPECT_EQ(Sources(), (QStringList{Missing("one.flv"), Missing("two.flv")}));

	std::unique_ptr<QWidget> first = Editor(sources, 0, 1);
	sources.setEditorData(first.get(), model.index(0, 1));
	EXPECT_EQ(first->findChild<QLineEdit *>()->text(), Missing("one.flv"));
	// The buttons come in the order of their creation: index 0 browses and index 1 clears.
	first->findChildren<QToolButton *>().at(1)->click();
	sources.setModelData(first.get(), &model, model.index(0, 1));
	EXPECT_EQ(Sources(), QStringList{Missing("two.flv")}) << "the X button removes the entry";
}

TEST_F(RemuxPathEditors, BrowsingForATargetStartsAtTheTypedPath)
{
	Type(Existing("show.flv"));
	std::unique_ptr<QWidget> editor = Editor(targets, 0, 2);
	targets.setEditorData(editor.get(), model.index(0, 2));
	dialogs->saveFileAnswers.push_back("/out/chosen.mkv");
	targets.browse(editor.get());
	ASSERT_EQ(dialogs->saveFileRequests.size(), 1u);
	// The chooser starts from the path in the editor, here the derived target, and not from the
	// delegate's default folder.
	EXPECT_EQ(dialogs->saveFileRequests[0].startPath, Missing("show.mp4"));
	EXPECT_EQ(dialogs->saveFileRequests[0].caption, "Remux.SelectTarget");
	targets.setModelData(editor.get(), &model, model.index(0, 2));
	EXPECT_EQ(model.entry(0).targetPath, "/out/chosen.mkv");

	editor->findChild<QLineEdit *>()->setText("/out/typed.mov");
	targets.setEditorData(editor.get(), model.index(0, 2));
	// Loading the editor puts the model's path back into the text field, so the text has to be
	// typed again after it. The value written next is then this text and not the earlier choice,
	// /out/chosen.mkv.
	editor->findChild<QLineEdit *>()->setText("/out/typed.mov");
	targets.setModelData(editor.get(), &model, model.index(0, 2));
	EXPECT_EQ(model.entry(0).targetPath, "/out/typed.mov") << "typed text goes in as it is";
}
