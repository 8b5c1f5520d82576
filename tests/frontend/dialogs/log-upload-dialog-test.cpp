// The log upload window beside a main window that posts to a loopback log service: the pages of a
// success and a failure, the retry, the link's copy and its analyzer address.
#include "app/log-files.hpp"
#include "app/remote-text.hpp"
#include "common/locale-string.hpp"
#include "dialogs/log-upload-dialog.hpp"
#include "frontend/main-window/main-window-fixture.hpp"
#include "support/frontend/loopback-http-server.hpp"
#include "support/wait-until.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Uploads real files from the log folder through the dialog to a local server and follows the
// dialog's pages: 0 before the upload, 1 after a success, 2 after a failure. The upload runs on a
// thread held by the main window, so its result shows only once the test processes events. The
// current log's name is a global, which the fixture replaces and later restores.
class LogUpload : public MainWindowCoreTest {
      protected:
	void SetUp() override
	{
		MainWindowCoreTest::SetUp();
		window = std::make_unique<VUKBasic>();
		previousLogFile = currentLogFile;
		currentLogFile = "2026-03-04 05-06-07.txt";
		// Points the upload at the loopback server; this has to happen before a test starts one.
		config_set_string(app->GetAppConfig(), "General", "LogServiceURL", server.Url("").c_str());
	}
	void TearDown() override
	{
		// The dialog was built with a pointer to the window, so it goes first. The upload thread,
		// if there is one, must then finish before the window that holds it is destroyed.
		dialog.reset();
		if (window->logUploadThread)
			window->logUploadThread->wait();
		window.reset();
		currentLogFile = previousLogFile;
		MainWindowCoreTest::TearDown();
	}

	void Open(VUK::LogFileType type) { dialog = std::make_unique<VUK::LogUploadDialog>(window.get(), type); }
	template <typename T> T *Child(const char *name) { return dialog->findChild<T *>(name); }
	int Page() { return Child<QStackedWidget>("stackedWidget")->currentIndex(); }
	// Processes events on each try, because the page cannot change without them. Gives false if
	// the page has not appeared by the deadline.
	bool WaitForPage(int page)
	{
		return vuk_test::wait_until([&] {
			QCoreApplication::processEvents();
			return Page() == page;
		});
	}

	LoopbackHttpServer server;
	std::unique_ptr<VUKBasic> window;
	std::unique_ptr<VUK::LogUploadDialog> dialog;
	std::string previousLogFile;
};

} // namespace

TEST_F(LogUpload, ASuccessfulUploadShowsTheReturnedLink)
{
	WriteFile(studio_config / "logs" / currentLogFile, "12:00:00.000: hello\n");
	// The link contains an ampersand, so escaping it on the way to the edit field or the clipboard
	// would show.
	server.Respond({200, {}, R"({"url":"https://logs.example/abc?x=1&y=2"})"});
	Open(VUK::LogFileType::CurrentLog);
	EXPECT_EQ(Page(), 0);
	EXPECT_EQ(Child<QLabel>("privacyNotice")->text(), LocaleString("LogUploadDialog.Labels.PrivacyNotice"));
	Child<QPushButton>("confirmUploadButton")->click();
	// No events have been processed since the click, so the result cannot have reached the dialog
	// yet.
	EXPECT_FALSE(Child<QPushButton>("confirmUploadButton")->isEnabled()) << "off while the upload runs";
	ASSERT_TRUE(WaitForPage(1));
	EXPECT_EQ(Child<QLineEdit>("urlEdit")->text(), "https://logs.example/abc?x=1&y=2");
	EXPECT_TRUE(Child<QPushButton>("confirmUploadButton")->isEnabled());
	EXPECT_EQ(Child<QLabel>("uploadProgress")->text(), "");

	ASSERT_EQ(server.Requests().size(), 1u);
	const RecordedRequest request = server.Requests()[0];
	EXPECT_EQ(request.method, "POST");
	EXPECT_EQ(request.target, "/logs/upload");
	// Only the end of the heading and the log text are compared; whatever precedes them in the
	// body is left open.
	EXPECT_NE(request.body.find(" (Active Log)\n\n12:00:00.000: hello\n"), std::string::npos) << request.body;

	Child<QPushButton>("copyURL")->click();
	EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), "https://logs.example/abc?x=1&y=2");
}

TEST_F(LogUpload, AFailureShowsTheErrorAndRetryUploadsAgain)
{
	Open(VUK::LogFileType::LastLog);
	lastLogFile = "missing.txt";
	Child<QPushButton>("confirmUploadButton")->click();
	ASSERT_TRUE(WaitForPage(2));
	EXPECT_EQ(
		Child<QLabel>("uploadErrorMessage")->text(),
		LocaleString("LogUploadDialog.Errors.Template").arg(LocaleString("LogUploadDialog.Errors.NoLogFile")));
	// The missing file is noticed before anything is sent.
	EXPECT_TRUE(server.Requests().empty());

	// Changed while the dialog is open: the retry must read the name again to send this file.
	lastLogFile = "previous.txt";
	WriteFile(studio_config / "logs" / lastLogFile, "old run\n");
	server.Respond({500, {}, "broken"});
	Child<QPushButton>("retryButton")->click();
	ASSERT_TRUE(server.WaitForRequests(1));
	// Page 2 is already showing from the first failure, so waiting for the page would return at
	// once. The status code in the text marks the second result.
	ASSERT_TRUE(vuk_test::wait_until([&] {
		QCoreApplication::processEvents();
		return Child<QLabel>("uploadErrorMessage")->text().contains("500");
	})) << "a second failure replaces the error text";
	EXPECT_EQ(Page(), 2);
	EXPECT_NE(server.Requests()[0].body.find(" (Complete Log)\n\nold run\n"), std::string::npos);
}

TEST_F(LogUpload, TheCrashLogPageHasNoAnalyzer)
{
	Open(VUK::LogFileType::LastCrashLog);
	EXPECT_TRUE(Child<QPushButton>("analyzeURL")->isHidden());
	EXPECT_EQ(Child<QLabel>("description")->text(), LocaleString("LogUploadDialog.Labels.Description.CrashLog"));
	Open(VUK::LogFileType::CurrentLog);
	EXPECT_FALSE(Child<QPushButton>("analyzeURL")->isHidden());
}

TEST_F(LogUpload, TheAnalyzerAddressCarriesTheWholeLinkEncoded)
{
	struct AnalyzerCase {
		QString link;
		QString query;
	};
	// The link's own separators must be encoded, or "&c=2" would be read as a second parameter of
	// the analyzer address. Letters, digits and - _ . ~ pass unchanged, and an empty link still
	// leaves the parameter name.
	const AnalyzerCase cases[] = {
		{"https://logs.example/a?b=1&c=2", "log_url=https%3A%2F%2Flogs.example%2Fa%3Fb%3D1%26c%3D2"},
		{"", "log_url="},
		{"plain-text_~.", "log_url=plain-text_~."},
	};
	for (const AnalyzerCase &c : cases) {
		const QUrl url = LogAnalyzerURL(c.link);
		EXPECT_EQ(url.toString(QUrl::RemoveQuery), VUK_WEBSITE_URL "/tools/analyzer");
		EXPECT_EQ(url.query(QUrl::FullyEncoded), c.query) << c.link.toStdString();
	}
}
