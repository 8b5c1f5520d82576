// What's new: fetching the signed list, the once-per-version revision rule and the wait for the
// browser panel library.
#include "app/update/build-identity.hpp"
#include "app/update/whats-new-browser-init-thread.hpp"
#include "app/update/whats-new-decision.hpp"
#include "app/update/whats-new-info-thread.hpp"
#include "common/browser-panel.hpp"
#include "support/frontend/fake-browser-panel.hpp"

#include "libvuk/log-capture.hpp"
#include "support/frontend/frontend-test.hpp"
#include "support/frontend/update-server-test.hpp"
#include "support/wait-until.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Tests the way a what's-new page travels from the update server to the browser. One thread
// fetches a signed list and hands it over as text, a decision function compares its entry with the
// version and revision stored in the global config, and a second thread holds the page back until
// the browser panel is ready. Test entries carry the running build's own version, so they stay
// valid when that version changes. The threads report through signals that the tests receive by
// direct connection.
std::string entry_list(int increment, const char *url = "https://example.com/whats-new")
{
	const BuildVersion build = GetBuildVersion();
	return "[{\"version\": \"" + std::to_string(build.major) + "." + std::to_string(build.minor) +
	       "\", \"increment\": " + std::to_string(increment) + ", \"url\": \"" + url + "\"}]";
}

uint64_t packed(int major, int minor, int patch)
{
	return PackVersion({major, minor, patch, 0, 0});
}

class WhatsNewFetch : public UpdateServerTest {
      protected:
	// The texts the thread handed over in one run.
	std::vector<QString> Run()
	{
		WhatsNewInfoThread thread;
		std::vector<QString> results;
		// A direct connection runs the lambda on the emitting thread. A queued one would need an
		// event loop, and this thread only blocks in wait(). The vector is read after the wait has
		// returned.
		QObject::connect(
			&thread, &WhatsNewInfoThread::Result, &thread,
			[&](const QString &text) { results.push_back(text); }, Qt::DirectConnection);
		thread.start();
		EXPECT_TRUE(thread.wait(QDeadlineTimer(std::chrono::milliseconds(vuk_test::wait_deadline))));
		return results;
	}
};

class WhatsNewRevision : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartAppInit();
		// Borrowed from the app, so it is fetched after StartAppInit and not freed here.
		global = app->GetAppConfig();
	}
	config_t *global = nullptr;
};

using CountingBrowserPanel = FakeBrowserPanel;

} // namespace

TEST_F(WhatsNewFetch, HandsOverTheVerifiedListAsText)
{
	// The escaped bytes are UTF-8 for accented letters, so a conversion with the wrong encoding
	// would show up in the comparison.
	const std::string list = entry_list(2, "https://example.com/\xc3\xa9t\xc3\xa9");
	RespondSigned(list);
	const std::vector<QString> results = Run();
	ASSERT_EQ(results.size(), 1u);
	EXPECT_EQ(results[0], QString::fromUtf8(list.c_str()));
	ASSERT_EQ(server.Requests().size(), 1u);
	EXPECT_EQ(server.Requests()[0].target, "/update_studio/whatsnew.json");
	// The cached copy on disk must match the served text byte for byte.
	EXPECT_EQ(ReadFile(studio_config / "updates/whatsnew.json"), list);
}

TEST_F(WhatsNewFetch, AMissingListIsSilentAndABadSignatureIsLogged)
{
	log_capture log;
	RespondMissing();
	EXPECT_TRUE(Run().empty());
	EXPECT_TRUE(log.warnings_and_errors().empty());

	const std::string list = entry_list(2);
	// Signed with another key, so the list arrives but is not handed over.
	RespondSigned(list, "other-signing-key.pem");
	EXPECT_TRUE(Run().empty());
	const auto warnings = log.texts(LOG_WARNING);
	ASSERT_FALSE(warnings.empty());
	EXPECT_EQ(warnings.back(), "WhatsNewInfoThread::run: Invalid whatsnew signature");

	config_set_string(app->GetAppConfig(), "General", "UpdateServiceURL", "");
	EXPECT_TRUE(Run().empty());
	// One request for the missing list and one for the badly signed one; the last run sends none.
	EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(WhatsNewRevision, ShowsEachRevisionOncePerMajorAndMinorVersion)
{
	const BuildVersion build = GetBuildVersion();
	struct RevisionCase {
		const char *what;
		uint64_t last_version;
		int64_t stored;
		int entry_increment;
		bool shown;
		int64_t stored_after;
	};
	const uint64_t this_version = GetBuildPackedVersion();
	// Steps back one minor version, or to minor 9 of the major before when the minor is 0: 5.2
	// gives 5.1 and 5.0 gives 4.9. This avoids a negative minor.
	const uint64_t previous_minor =
		build.minor > 0 ? packed(build.major, build.minor - 1, 0) : packed(build.major - 1, 9, 0);
	// For the same major and minor, a page is due only when the entry's revision is above the
	// stored one: 3 against 2 shows it, 3 against 3 does not. A new minor version makes the stored
	// number irrelevant, so 0 is shown despite the 7. A differing patch number changes nothing,
	// and an entry of -1 is not shown.
	const RevisionCase cases[] = {
		{"already shown", this_version, 3, 3, false, 3},
		{"menu reset", this_version, -1, 3, true, 3},
		{"newer revision", this_version, 2, 3, true, 3},
		{"new minor version", previous_minor, 7, 0, true, 0},
		{"patch update", packed(build.major, build.minor, build.patch + 5), 3, 3, false, 3},
		{"entry turned off", this_version, -1, -1, false, -1},
	};
	for (const RevisionCase &c : cases) {
		config_set_uint(global, "General", "InfoLastVersion", c.last_version);
		config_set_int(global, "General", "InfoIncrement", c.stored);
		// The call both decides and records: when a page is due, the entry's revision becomes the
		// stored one.
		const auto page = TakeDueWhatsNewPage(global, entry_list(c.entry_increment));
		EXPECT_EQ(page.has_value(), c.shown) << c.what;
		if (page) {
			EXPECT_EQ(*page, "https://example.com/whats-new") << c.what;
		}
		EXPECT_EQ(config_get_int(global, "General", "InfoIncrement"), c.stored_after) << c.what;
	}
	EXPECT_EQ(config_get_uint(global, "General", "InfoLastVersion"), this_version)
		<< "the new minor version is recorded";
}

TEST_F(WhatsNewRevision, ASavedRevisionSurvivesAndFaultsAreLogged)
{
	config_set_int(global, "General", "InfoIncrement", -1);
	ASSERT_TRUE(TakeDueWhatsNewPage(global, entry_list(4)).has_value());
	// Reads the file rather than the config in memory, which proves that the revision was saved at
	// once.
	EXPECT_NE(ReadFile(studio_config / "global.ini").find("InfoIncrement=4"), std::string::npos);

	log_capture log;
	EXPECT_FALSE(TakeDueWhatsNewPage(global, "{\"not\": \"a list\"}").has_value());
	EXPECT_FALSE(TakeDueWhatsNewPage(global, "[]").has_value());
	const auto warnings = log.texts(LOG_WARNING);
	// The object fails to parse as a list and logs one warning; the empty list is silent.
	ASSERT_EQ(warnings.size(), 1u);
	// rfind with position 0 tests for a prefix, as the parser's own words follow it.
	EXPECT_EQ(warnings[0].rfind("Parsing whatsnew data failed: ", 0), 0u) << warnings[0];
	EXPECT_EQ(config_get_int(global, "General", "InfoIncrement"), 4);
}

TEST(WhatsNewBrowserWait, WaitsForTheLibraryThenHandsOverThePage)
{
	CountingBrowserPanel panel;
	// The global points at a local object. It is cleared only after the thread has finished, since
	// the thread uses the panel, and before the panel goes out of scope.
	browserPanel = &panel;
	WhatsNewBrowserInitThread thread("https://example.com/page");
	QString handed;
	QObject::connect(
		&thread, &WhatsNewBrowserInitThread::Result, &thread, [&](const QString &url) { handed = url; },
		Qt::DirectConnection);
	thread.start();
	EXPECT_TRUE(thread.wait(QDeadlineTimer(std::chrono::milliseconds(vuk_test::wait_deadline))));
	browserPanel = nullptr;
	EXPECT_EQ(panel.waits, 1);
	EXPECT_EQ(handed, "https://example.com/page");
}
