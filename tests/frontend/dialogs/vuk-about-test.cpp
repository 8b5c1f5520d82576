// The about box: its version and link texts, the supporters list fetched once per run from a
// loopback web site, and the authors and licence files of the data folder.
#include "libvuk/util/program-folder-internal.hpp"
#include "app/remote-text.hpp"
#include "app/startup-options.hpp"
#include "common/locale-string.hpp"
#include "dialogs/vuk-about.hpp"
#include "frontend/main-window/main-window-fixture.hpp"
#include "libvuk/vuk.h"
#include "support/frontend/loopback-http-server.hpp"
#include "support/wait-until.hpp"
#include "support/joined.hpp"
#include "support/test-paths.hpp"

#include <QLabel>
#include <QPointer>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// Opens the about box on a main window and reads its labels and text browser by object name. The
// supporters list is fetched over HTTP from the address in the app config, which a test points at
// a loopback server before opening the box. The fetch runs on the main window's patronJsonThread,
// and its result reaches the box through the event loop. The list is kept beyond the box, so a
// reopened box shows it without a second request.
class AboutBox : public MainWindowMadeTest {
      protected:
	void TearDown() override
	{
		// A test may already have deleted the box; the QPointer is null then, and deleting null
		// does nothing.
		delete box.data();
		// The thread belongs to the window, not to the box, and may still be running; it has to
		// finish before the base class tears down.
		if (window->patronJsonThread)
			window->patronJsonThread->wait();
		// The options are shared by the tests, so steam mode must not carry over into the next
		// one.
		startupOptions.steamMode = false;
		MainWindowMadeTest::TearDown();
	}

	void Open() { box = new VUKAbout(window.get()); }
	// Null when the box has no label of that name, which is how the steam mode test sees that
	// donate is missing.
	QLabel *Label(const char *name) { return box->findChild<QLabel *>(name); }
	QString Shown() { return box->findChild<QTextBrowser *>("textBrowser")->toPlainText(); }
	void SetAddress(const char *key, const std::string &address)
	{
		config_set_string(app->GetAppConfig(), "General", key, address.c_str());
	}
	// Emits the signal by name, without a mouse event. A failed ASSERT_TRUE leaves only this
	// helper, so the calling test goes on.
	void Click(const char *label) { ASSERT_TRUE(QMetaObject::invokeMethod(Label(label), "clicked")) << label; }

	QPointer<VUKAbout> box;
};

// Starts the HTML in every case of the table below, even for unreadable JSON, so the cases list
// only what follows it.
const char *const supporters_heading = "<h1>Top Patreon contributors:</h1><p style=\"font-size:16px;\">";

} // namespace

TEST_F(AboutBox, ShowsTheVersionAndTheLinkTexts)
{
	Open();
	EXPECT_EQ(box->windowTitle(), LocaleString("About"));
	EXPECT_EQ(Label("version")->text(), QString(vuk_get_version_string()) + " (64 bit)");
	EXPECT_EQ(Label("contribute")->text(), LocaleString("About.Contribute"));
	EXPECT_EQ(Label("donate")->text(),
		  "&nbsp;&nbsp;<a href=\"" VUK_WEBSITE_URL "/contribute\">" + LocaleString("About.Donate") + "</a>");
	EXPECT_EQ(Label("getInvolved")->text(), "&nbsp;&nbsp;<a href=\"" VUK_CODE_HOSTING_URL
						"/vukproject/vuk-studio/CONTRIBUTING.rst\">" +
							LocaleString("About.GetInvolved") + "</a>");
	EXPECT_TRUE(Label("donate")->openExternalLinks());
	EXPECT_EQ(Label("about")->text(), "<a href='#'>" + LocaleString("About") + "</a>");
	EXPECT_EQ(Label("authors")->text(), "<a href='#'>" + LocaleString("About.Authors") + "</a>");
	EXPECT_EQ(Label("license")->text(), "<a href='#'>" + LocaleString("About.License") + "</a>");
	EXPECT_EQ(Label("name")->property("class").toString(), "text-heading");
	EXPECT_EQ(Label("about")->property("class").toString(), "bg-base");
	EXPECT_FALSE(box->windowFlags() & Qt::WindowContextHelpButtonHint);
}

TEST_F(AboutBox, InSteamModeTheDonateLinkIsLeftOut)
{
	// Has to come before Open, because the labels are made while the box is built.
	startupOptions.steamMode = true;
	Open();
	EXPECT_EQ(Label("donate"), nullptr);
	EXPECT_NE(Label("getInvolved"), nullptr);
}

TEST_F(AboutBox, WithoutAServiceAddressNothingIsFetched)
{
	LoopbackHttpServer server;
	// Plain http to a host other than loopback is refused before a thread is made, so the pointer
	// stays null and the page blank.
	SetAddress("SupportersServiceURL", "http://203.0.113.9");
	Open();
	EXPECT_EQ(window->patronJsonThread, nullptr) << "plain http only to loopback";
	EXPECT_EQ(Shown(), "");
	EXPECT_TRUE(server.Requests().empty());
}

TEST_F(AboutBox, TheSupportersListIsBuiltInTheServersOrder)
{
	struct SupportersCase {
		std::string json;
		std::string body;
	};
	// Amounts from 5000 up stay in the large opening paragraph, and the first smaller one closes
	// it: 9000 and 5000 are large, 4999 writes the </p>. After that nothing reopens it, so 20000
	// following 10 is shown small. An entry without a name is skipped, a missing amount counts as
	// small, and an empty link gives plain text.
	const SupportersCase cases[] = {
		{R"([{"name":"Big","link":"https://a.example","amount":9000},{"name":"Also big","amount":5000},)"
		 R"({"name":"Small","amount":4999},{"name":"Smaller","link":"","amount":1}])",
		 "<a href=\"https://a.example\">Big</a><br/>Also big</p>Small<br/>Smaller"},
		{R"([{"name":"First small","amount":10},{"name":"Second","amount":20000}])",
		 "</p>First small<br/>Second"},
		{R"([{"name":"<b>&\"","link":"https://x.example/?a=1&b=\"2\"","amount":100}])",
		 "</p><a href=\"https://x.example/?a=1&amp;b=&quot;2&quot;\">&lt;b&gt;&amp;&quot;</a>"},
		{R"([{"name":"Only large","amount":7000}])", "Only large"},
		{R"([{"amount":6000},{"name":"No amount"}])", "</p>No amount"},
		{R"({"name":"not an array"})", ""},
		{"not json", ""},
	};
	for (const SupportersCase &c : cases)
		EXPECT_EQ(SupportersHtml(c.json).toStdString(), supporters_heading + c.body) << c.json;
}

TEST_F(AboutBox, FetchesTheSupportersOncePerRun)
{
	LoopbackHttpServer server;
	SetAddress("SupportersServiceURL", server.Url(""));
	// Queued before Open, as opening the box starts the fetch.
	server.Respond({200, {}, R"([{"name":"Patron Saint","amount":8000}])"});
	Open();
	ASSERT_TRUE(server.WaitForRequests(1));
	// The request's arrival does not mean that the list is shown. The result needs this thread's
	// event loop, so events are processed until the name appears.
	ASSERT_TRUE(vuk_test::wait_until([&] {
		QCoreApplication::processEvents();
		return Shown().contains("Patron Saint");
	}));
	const RecordedRequest request = server.Requests().at(0);
	EXPECT_EQ(request.method, "GET");
	EXPECT_EQ(request.target, "/patreon/about-box.json");
	EXPECT_EQ(request.Header("Content-Type"), "application/json");

	delete box.data();
	Open();
	EXPECT_TRUE(Shown().contains("Patron Saint")) << "the stored list shows at once";
	// Leaving the list and coming back must redraw it from memory; the request count at the end is
	// still one.
	Click("authors");
	Click("about");
	EXPECT_TRUE(Shown().contains("Patron Saint"));
	EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(AboutBox, AFailedFetchLeavesTheListEmptyForTheRun)
{
	LoopbackHttpServer server;
	SetAddress("SupportersServiceURL", server.Url(""));
	server.Respond({500, {}, "broken"});
	Open();
	ASSERT_TRUE(server.WaitForRequests(1));
	ASSERT_TRUE(vuk_test::wait_until([&] { return window->patronJsonThread->isFinished(); }));
	// Delivers what the finished thread may have posted, so that a blank page means a failed fetch
	// and not a pending result.
	QCoreApplication::processEvents();
	EXPECT_EQ(Shown(), "");
	delete box.data();
	// The failure uses up the run's one attempt: the second box sends no request either.
	Open();
	EXPECT_EQ(Shown(), "");
	EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(AboutBox, ShowsTheAuthorsAndLicenceFilesOrWhereToFindThem)
{
	// A UTF-8 byte order mark comes first and must not show up in the page. The literal is split
	// because the letters of Ada are hex digits and would otherwise become part of the last
	// escape.
	WriteFile(run_dir / "data/vuk-studio/authors/AUTHORS", "\xef\xbb\xbf"
							       "Ada <ada@example.org>\n");
	WriteFile(run_dir / "data/vuk-studio/license/gplv2.txt", "");
	Open();
	Click("authors");
	EXPECT_EQ(Shown(), "Ada <ada@example.org>\n");
	Click("license");
	EXPECT_EQ(Shown(), LocaleString("About.Error").arg(VUK_CODE_HOSTING_URL "/vukproject/vuk-studio/COPYING"))
		<< "an empty file counts as missing";
	// Removed while the box is open: the file is read again at each click, so the page changes
	// from the text to the hint.
	std::filesystem::remove_all(run_dir / "data/vuk-studio/authors");
	Click("authors");
	EXPECT_EQ(Shown(), LocaleString("About.Error").arg(VUK_CODE_HOSTING_URL "/vukproject/vuk-studio/AUTHORS"));
}

TEST_F(AboutBox, TheBuiltProgramShipsItsAuthorsAndLicenceFiles)
{
	os_set_program_folder_for_tests(vuk_test::joined({test_paths::run_dir, "/bin/64bit/"}).c_str());
	Open();
	Click("authors");
	const QString authors = Shown();
	Click("license");
	const QString licence = Shown();
	// Puts the fixture's folder back, since the setting is not tied to this test and would affect
	// later ones.
	os_set_program_folder_for_tests((bin_dir.string() + "/").c_str());

	// Comparing with the source tree catches a stale or shortened copy in the built tree.
	EXPECT_EQ(authors.toStdString(),
		  ReadFile(std::filesystem::path(test_paths::source_dir) / "data/vuk-studio/authors/AUTHORS"));
	EXPECT_TRUE(authors.contains("the vuk developers")) << authors.toStdString();
	EXPECT_TRUE(licence.startsWith(
		"                    GNU GENERAL PUBLIC LICENSE\n                       Version 2, June 1991\n"))
		<< licence.left(200).toStdString();
}
