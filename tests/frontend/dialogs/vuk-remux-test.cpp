// The remux window on recordings made here: a real batch through the core's remux job, failures
// and missing sources in a batch, the overwrite question, drops, and the automatic remux.
#include "dialogs/remux-queue-model.hpp"
#include "dialogs/vuk-remux.hpp"
#include "support/frontend/frontend-test.hpp"
#include "support/pcm-recording.hpp"
#include "support/wait-until.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QTest>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The codec of the file's only stream, or none when it cannot be read.
AVCodecID only_stream_codec(const std::string &path)
{
	AVFormatContext *ctx = nullptr;
	// On failure avformat_open_input frees the context itself, so there is nothing to close on
	// this path.
	if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0)
		return AV_CODEC_ID_NONE;
	AVCodecID codec = AV_CODEC_ID_NONE;
	// Any other number of streams leaves the codec at none, so a damaged or unexpected file fails
	// the comparison in the test.
	if (avformat_find_stream_info(ctx, nullptr) >= 0 && ctx->nb_streams == 1)
		codec = ctx->streams[0]->codecpar->codec_id;
	avformat_close_input(&ctx);
	return codec;
}

class RemuxWindow : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartApp();
	}
	void TearDown() override
	{
		// The window goes first, while what the base fixture set up for it still stands.
		remux.reset();
		FrontendTest::TearDown();
	}

	void Open(bool automatic)
	{
		remux = std::make_unique<VUKRemux>(root.c_str(), nullptr, automatic);
		model = remux->QueueModel();
	}
	QString Path(const std::string &name) const { return QString::fromStdString((root / name).string()); }
	// Writes a mono recording into the test's folder and returns its path. Its single audio stream
	// is what only_stream_codec expects to find after the remux.
	QString Recording(const std::string &name)
	{
		AVChannelLayout mono{};
		av_channel_layout_default(&mono, 1);
		vuk_test::write_pcm_recording((root / name).string(), mono, 40);
		return Path(name);
	}
	// The row after the last entry is the empty trailing one, and column 1 holds the source path.
	// Writing there turns it into an entry, as typing would. entryCount leaves the trailing row
	// out, while rowCount includes it.
	void Add(const QString &path) { model->setData(model->index(model->entryCount(), 1), path, Qt::EditRole); }
	QPushButton *Button(QDialogButtonBox::StandardButton which)
	{
		return remux->findChild<QDialogButtonBox *>("buttonBox")->button(which);
	}
	// Runs the UI thread's events until the batch's end message was shown.
	bool WaitForBoxes(size_t count)
	{
		return vuk_test::wait_until([&] {
			QCoreApplication::processEvents();
			return dialogs->boxes.size() >= count;
		});
	}
	void Drop(const QList<QUrl> &urls)
	{
		// May live on the stack because sendEvent returns only after the event was handled, so the
		// data outlives both events.
		QMimeData data;
		data.setUrls(urls);
		// The drop goes to the widget that took the drag's entry.
		QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
		QCoreApplication::sendEvent(remux.get(), &enter);
		QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
		QCoreApplication::sendEvent(remux.get(), &drop);
	}

	std::unique_ptr<VUKRemux> remux;
	// Belongs to the window, so it must not be used once remux is reset or replaced.
	RemuxQueueModel *model = nullptr;
};

} // namespace

// A missing source is no error: it is marked and passed over, and the batch still ends with the
// plain finish message.
TEST_F(RemuxWindow, RemuxesABatchAndSkipsMissingSources)
{
	Open(false);
	EXPECT_FALSE(Button(QDialogButtonBox::Ok)->isEnabled()) << "nothing to remux yet";
	Add(Recording("take.mov"));
	Add(Path("gone.flv"));
	EXPECT_TRUE(Button(QDialogButtonBox::Ok)->isEnabled());
	EXPECT_EQ(Button(QDialogButtonBox::Ok)->text(), "Remux.Remux");

	Button(QDialogButtonBox::Ok)->click();
	// The same button starts and stops a batch. Its text changes within the click, before any
	// event of the job is handled.
	EXPECT_EQ(Button(QDialogButtonBox::Ok)->text(), "Remux.Stop");
	EXPECT_FALSE(remux->acceptDrops());
	ASSERT_TRUE(WaitForBoxes(1));
	EXPECT_EQ(dialogs->boxes[0].title, "Remux.FinishedTitle");
	EXPECT_EQ(dialogs->boxes[0].text, "Remux.Finished");
	EXPECT_EQ(model->entry(0).state, Remuxed);
	EXPECT_EQ(model->entry(1).state, SourceMissing);
	// The target's name gets its addition before the extension, so take.mov becomes
	// take.remuxed.mov. Reading the codec back shows that the stream was really copied.
	EXPECT_EQ(only_stream_codec((root / "take.remuxed.mov").string()), AV_CODEC_ID_PCM_S16LE);
	EXPECT_EQ(remux->findChild<QProgressBar *>("progressBar")->value(), 1000);
	// The bar is hidden at the end but keeps its last value.
	EXPECT_FALSE(remux->findChild<QProgressBar *>("progressBar")->isVisible());
	EXPECT_EQ(model->rowCount(), 3) << "the trailing row is back";
	EXPECT_EQ(Button(QDialogButtonBox::Ok)->text(), "Remux.Remux");
	EXPECT_TRUE(Button(QDialogButtonBox::Reset)->isEnabled()) << "clear finished";
	EXPECT_TRUE(remux->acceptDrops());

	// Reset clears only finished entries, so the missing source stays; RestoreDefaults then
	// empties the whole queue.
	Button(QDialogButtonBox::Reset)->click();
	EXPECT_EQ(model->entryCount(), 1);
	Button(QDialogButtonBox::RestoreDefaults)->click();
	EXPECT_EQ(model->entryCount(), 0);
	EXPECT_FALSE(Button(QDialogButtonBox::Ok)->isEnabled());
}

TEST_F(RemuxWindow, AJobTheCoreFailsEndsTheBatchWithTheErrorMessage)
{
	Open(false);
	// The file exists but holds no media, so the job starts and fails in the core, unlike a
	// missing source, which is only skipped.
	WriteFile(root / "notes.flv", "not a recording");
	Add(Path("notes.flv"));
	Add(Recording("good.mov"));
	Button(QDialogButtonBox::Ok)->click();
	ASSERT_TRUE(WaitForBoxes(1));
	EXPECT_EQ(dialogs->boxes[0].text, "Remux.FinishedError");
	EXPECT_EQ(model->entry(0).state, RemuxFailed);
	EXPECT_EQ(model->entry(1).state, Remuxed) << "the batch goes on after a failure";
}

TEST_F(RemuxWindow, ExistingTargetsAreOnlyOverwrittenAfterAYes)
{
	Open(false);
	Add(Recording("clip.mov"));
	WriteFile(root / "clip.remuxed.mov", "older");
	// The prepared answer is given to the question that the click raises. After a No nothing runs
	// and the entry stays ready.
	dialogs->answers = {QMessageBox::No};
	Button(QDialogButtonBox::Ok)->click();
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, "Remux.FileExistsTitle");
	// The message names the resolved path, which can differ from the plain one when the folder is
	// reached through a link. canonicalFilePath gives an empty string for a file that does not
	// exist, so the target must already be there.
	const QString canonical = QFileInfo(Path("clip.remuxed.mov")).canonicalFilePath();
	EXPECT_EQ(dialogs->boxes[0].text, "Remux.FileExists\n\n" + canonical + "\n");
	EXPECT_EQ(model->entry(0).state, SourceReady);
	EXPECT_EQ(model->rowCount(), 2) << "the trailing row stays";

	dialogs->answers = {QMessageBox::Yes};
	Button(QDialogButtonBox::Ok)->click();
	// The three boxes are the question answered with No, the one answered with Yes, and the finish
	// message.
	ASSERT_TRUE(WaitForBoxes(3));
	EXPECT_EQ(model->entry(0).state, Remuxed);
	EXPECT_EQ(only_stream_codec((root / "clip.remuxed.mov").string()), AV_CODEC_ID_PCM_S16LE);
}

TEST_F(RemuxWindow, ARemuxOfOnlyFinishedEntriesEndsAtOnce)
{
	Open(false);
	Add(Recording("done.mov"));
	// Marked by hand, so the batch has no work left. The finish message then comes within the
	// click, and the test need not wait.
	model->setEntryState(0, Remuxed);
	Button(QDialogButtonBox::Ok)->click();
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].text, "Remux.Finished");
	EXPECT_EQ(model->rowCount(), 2);
}

// A dropped folder is searched for recordings at any depth, which leaves out skip.txt. A file
// dropped by itself is taken whatever its extension, so notes.txt goes in.
TEST_F(RemuxWindow, DropsAddFoldersRecursivelyAndFilesAsTheyAre)
{
	Open(false);
	WriteFile(root / "drop/a.mkv", "a");
	WriteFile(root / "drop/deeper/b.flv", "b");
	WriteFile(root / "drop/deeper/skip.txt", "x");
	WriteFile(root / "notes.txt", "n");
	WriteFile(root / "empty/readme", "r");
	Drop({QUrl::fromLocalFile(Path("drop")), QUrl::fromLocalFile(Path("notes.txt"))});
	QStringList sources;
	for (int row = 0; row < model->entryCount(); row++)
		sources << model->entry(row).sourcePath;
	// Sorted because the order in which a folder is walked is not part of what the test promises.
	sources.sort();
	EXPECT_EQ(sources, (QStringList{Path("drop/a.mkv"), Path("drop/deeper/b.flv"), Path("notes.txt")}));
	EXPECT_TRUE(dialogs->boxes.empty());

	// The folder holds no recording, so nothing is added, the user is told, and the three earlier
	// entries remain.
	Drop({QUrl::fromLocalFile(Path("empty"))});
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, "Remux.NoFilesAddedTitle");
	EXPECT_EQ(dialogs->boxes[0].text, "Remux.NoFilesAdded");
	EXPECT_EQ(model->entryCount(), 3);
}

TEST_F(RemuxWindow, TheAutomaticRemuxRunsWithoutAQueueAndCloses)
{
	Open(true);
	// Asks whether the table would show along with the window; isVisible would be false here in
	// any case, as the window is not shown yet.
	EXPECT_FALSE(remux->findChild<QTableView *>("tableView")->isVisibleTo(remux.get()));
	remux->show();
	remux->startAutoRemux(Recording("auto.mov"), "");
	EXPECT_FALSE(remux->findChild<QProgressBar *>("progressBar")->isVisible()) << "both paths are needed";
	remux->startAutoRemux(Path("auto.mov"), Path("auto.mp4.mov"));
	EXPECT_TRUE(remux->findChild<QProgressBar *>("progressBar")->isVisible());
	// No box ends this mode, so the sign to wait for is the window closing itself.
	ASSERT_TRUE(vuk_test::wait_until([&] {
		QCoreApplication::processEvents();
		return !remux->isVisible();
	}));
	EXPECT_EQ(only_stream_codec((root / "auto.mp4.mov").string()), AV_CODEC_ID_PCM_S16LE);
	EXPECT_TRUE(dialogs->boxes.empty()) << "no finish message in automatic mode";
	// Just the trailing row: the job ran without an entry in the queue.
	EXPECT_EQ(model->rowCount(), 1);
}

namespace {

// The Qt warnings written while it lives.
class QtWarnings {
      public:
	QtWarnings()
	{
		collected.clear();
		// A message handler is a plain function pointer and cannot capture the object, which is
		// why the list is static. While it is installed, messages do not reach the earlier
		// handler.
		previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
			if (type == QtWarningMsg)
				collected << text;
		});
	}
	~QtWarnings() { qInstallMessageHandler(previous); }
	QStringList texts() const { return collected; }

      private:
	static inline QStringList collected;
	QtMessageHandler previous;
};

} // namespace

TEST_F(RemuxWindow, TypedPathsGoInWithoutWarnings)
{
	Open(false);
	remux->show();
	auto *view = remux->findChild<QTableView *>("tableView");
	const QString first = Recording("first.mov");
	const QString second = Recording("second.mov");
	// Made after the window and the recordings, so that only warnings caused by the typing are
	// collected.
	QtWarnings warnings;
	for (const QString &path : {first, second}) {
		// The trailing row's source cell opens its editor when it becomes current.
		view->setCurrentIndex(model->index(model->entryCount(), 1));
		QCoreApplication::processEvents();
		auto *text = view->viewport()->findChild<QLineEdit *>("text");
		ASSERT_NE(text, nullptr) << path.toStdString();
		text->setFocus();
		QTest::keyClicks(text, path);
		// Return commits the text to the model, which adds the entry and a new trailing row for
		// the next path.
		QTest::keyClick(text, Qt::Key_Return);
		QCoreApplication::processEvents();
		// Moves off the source cell, so that selecting the trailing row in the next round is a
		// change again and opens a fresh editor.
		view->setCurrentIndex(model->index(0, 0));
		// Closed editors are deleted later, and processEvents alone does not do it in a loop like
		// this one. Without this call the next lookup by name could find the old editor.
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		QCoreApplication::processEvents();
	}
	ASSERT_EQ(model->entryCount(), 2);
	EXPECT_EQ(model->entry(0).sourcePath, first);
	EXPECT_EQ(model->entry(1).sourcePath, second);
	EXPECT_EQ(warnings.texts(), QStringList()) << warnings.texts().join('\n').toStdString();
}
