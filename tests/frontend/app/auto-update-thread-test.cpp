// The update check against a loopback update server: the branch list, the manifest, the questions
// on the UI thread, the updater's download and its start through the launcher seam.
#include "app/update/auto-update-thread.hpp"

#include "app/startup-options.hpp"
#include "app/update/build-identity.hpp"
#include "app/update/updater-launcher.hpp"
#include "app/update/vuk-update.hpp"
#include "common/locale-string.hpp"
#include "libvuk/log-capture.hpp"
#include "libvuk/vuk.h"
#include "support/frontend/update-server-test.hpp"
#include "support/wait-until.hpp"

#include "ui_VUKUpdate.h"

#include <QCoreApplication>
#include <QPushButton>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <ctime>

namespace fs = std::filesystem;

namespace {

// Scripts the update server's replies in the order they will be asked for, runs AutoUpdateThread
// to its end, then compares the requests, the boxes and dialogs, the settings and the recorded
// launches. A full check asks for the branch list, the manifest and the updater; one that ends
// early sends fewer requests. The check runs on its own thread while its questions are answered on
// the test's thread, so events must be processed during the wait. A replaced launcher records each
// call and returns a chosen result, so no updater is really started. The last tests read the kept
// branch list through the application, without a check.
struct Launch {
	std::string program;
	std::string parameters;
	std::string folder;
};

// Minor and patch are those of the running build, so the major number alone decides: the build's
// own major means nothing new, one more means an offer.
std::string manifest_text(int major, const std::string &notes = "<b>New</b>")
{
	const BuildVersion build = GetBuildVersion();
	return nlohmann::json{{"packages", nlohmann::json::array()},
			      {"version_major", major},
			      {"version_minor", build.minor},
			      {"version_patch", build.patch},
			      {"beta", 0},
			      {"rc", 0},
			      {"commit", ""},
			      {"vc2019_redist_x64", ""},
			      {"notes", notes}}
		.dump();
}

const std::string offered_manifest = manifest_text(GetBuildVersion().major + 1);
const std::string current_manifest = manifest_text(GetBuildVersion().major);
// Must be packed from the same numbers as offered_manifest, because tests preset it as the skipped
// version and compare it with the stored one.
const std::string offered_version = std::to_string(
	PackVersion({GetBuildVersion().major + 1, GetBuildVersion().minor, GetBuildVersion().patch, 0, 0}));

class UpdateCheck : public UpdateServerTest {
      protected:
	void SetUp() override
	{
		UpdateServerTest::SetUp();
		// The setter hands back the launcher it replaces, which TearDown puts back. The new one
		// captures this fixture and must not outlive it.
		previous_launcher = SetUpdaterLauncher(
			[this](const std::string &program, const std::string &parameters, const std::string &folder) {
				launches.push_back({program, parameters, folder});
				return launch_result;
			});
	}
	void TearDown() override
	{
		SetUpdaterLauncher(std::move(previous_launcher));
		// Clears the arguments one test sets, which would otherwise turn up in a later test's
		// updater parameters.
		vuk_set_cmdline_args(0, nullptr);
		UpdateServerTest::TearDown();
	}

	// No branch list on the server, then the manifest and the updater.
	void ScriptOffer(const std::string &manifest = offered_manifest)
	{
		RespondMissing();
		RespondSigned(manifest);
		RespondSigned("updater program");
	}

	// Runs a check to its end, answering its questions on this (the UI) thread.
	void RunCheck(bool manual, bool repair = false)
	{
		AutoUpdateThread thread(manual, repair);
		thread.start();
		// Waiting without processing events would leave the thread's questions unanswered, and the
		// check would never finish.
		ASSERT_TRUE(vuk_test::wait_until([&] {
			QCoreApplication::processEvents();
			return thread.isFinished();
		}));
	}

	// The server records requests over the whole test, so after a second RunCheck the list holds
	// those of both checks.
	std::vector<std::string> Targets() const
	{
		std::vector<std::string> targets;
		for (const RecordedRequest &request : server.Requests())
			targets.push_back(request.target);
		return targets;
	}
	std::vector<QString> BoxTitles() const
	{
		std::vector<QString> titles;
		for (const RecordedBox &box : dialogs->boxes)
			titles.push_back(box.title);
		return titles;
	}
	// A missing setting reads as "(none)", since a string must not be built from a null pointer.
	std::string GlobalString(const char *key) const
	{
		const char *value = config_get_string(app->GetAppConfig(), "General", key);
		return value ? value : "(none)";
	}

	std::vector<Launch> launches;
	// Zero stands for a successful start; other values are reported as the error.
	int launch_result = 0;
	UpdaterLauncher previous_launcher;
};

} // namespace

TEST_F(UpdateCheck, AnOfferedBuildAcceptedStartsTheVerifiedUpdater)
{
	ScriptOffer();
	dialogs->dialogResults = {VUKUpdate::UpdateNow};
	QString shown_notes;
	bool skip_offered = false;
	// The widgets can be read while the dialog runs, not after RunCheck returns, so the callback
	// copies out what the test needs.
	dialogs->whileDialogRuns = [&](QDialog &dialog) {
		auto &update = dynamic_cast<VUKUpdate &>(dialog);
		// The notes are HTML, so "<b>New</b>" appears as the plain text "New".
		shown_notes = update.ui->text->toPlainText();
		skip_offered = update.ui->skip != nullptr;
	};
	// A value other than 0 makes the reset by an accepted update visible below.
	config_set_int(app->GetAppConfig(), "General", "LastUpdateCheck", 12345);
	RunCheck(false);

	EXPECT_EQ(Targets(), (std::vector<std::string>{"/update_studio/branches.json", "/update_studio/manifest.json",
						       "/update_studio/updater.exe"}));
	EXPECT_FALSE(server.Requests()[1].HasHeader("X-VUK2-ManualUpdate"));
	EXPECT_EQ(dialogs->dialogsRun, std::vector<QString>{"VUKUpdate"});
	EXPECT_EQ(shown_notes, "New");
	EXPECT_TRUE(skip_offered);
	ASSERT_EQ(launches.size(), 1u);
	EXPECT_EQ(launches[0].program, (studio_config / "updates/updater.exe").string());
	EXPECT_EQ(ReadFile(launches[0].program), "updater program");
	EXPECT_EQ(launches[0].parameters, "");
	// The updater is started with the folder of the running program, here the test binary.
	EXPECT_EQ(launches[0].folder, fs::read_symlink("/proc/self/exe").parent_path().string());
	EXPECT_EQ(config_get_int(app->GetAppConfig(), "General", "LastUpdateCheck"), 0);
	EXPECT_EQ(GlobalString("SkipUpdateVersion"), "0");
}

TEST_F(UpdateCheck, NothingOfferedIsToldOnlyToAManualCheck)
{
	RespondMissing();
	RespondSigned(current_manifest);
	RunCheck(false);
	EXPECT_TRUE(dialogs->boxes.empty());

	RespondMissing();
	// A 304 reply has no body: the copy kept from the first check is still current, and it offers
	// nothing new. This is why the second request must carry If-None-Match.
	server.Respond({304, {}, "", false});
	RunCheck(true);
	EXPECT_EQ(BoxTitles(), std::vector<QString>{LocaleString("Updater.NoUpdatesAvailable.Title")});
	EXPECT_EQ(dialogs->boxes[0].text, LocaleString("Updater.NoUpdatesAvailable.Text"));
	const auto requests = server.Requests();
	// Two checks of two requests each, so index 3 is the manifest request of the manual one.
	ASSERT_EQ(requests.size(), 4u);
	EXPECT_EQ(requests[3].Header("X-VUK2-ManualUpdate"), "1");
	EXPECT_TRUE(requests[3].HasHeader("If-None-Match"));
	EXPECT_TRUE(dialogs->dialogsRun.empty());
	EXPECT_TRUE(launches.empty());
}

TEST_F(UpdateCheck, ABadlySignedManifestOrUpdaterIsRefused)
{
	log_capture log;
	RespondMissing();
	RespondSigned(offered_manifest, "other-signing-key.pem");
	RunCheck(true);
	// The branch list and the manifest were asked for; with a bad manifest signature the updater
	// is never requested.
	EXPECT_EQ(Targets().size(), 2u);

	RespondMissing();
	RespondSigned(offered_manifest);
	// This time the manifest is good and the updater is signed with the wrong key. The updater is
	// fetched and verified before the user is asked, so no dialog appears in this round either.
	RespondSigned("tampered updater", "other-signing-key.pem");
	RunCheck(true);

	const auto warnings = log.texts(LOG_WARNING);
	EXPECT_NE(std::find(warnings.begin(), warnings.end(), "AutoUpdateThread::run: Invalid manifest signature"),
		  warnings.end());
	EXPECT_NE(std::find(warnings.begin(), warnings.end(), "AutoUpdateThread::run: Invalid updater signature"),
		  warnings.end());
	EXPECT_TRUE(dialogs->dialogsRun.empty()) << "nothing is asked for an unverified updater";
	EXPECT_TRUE(launches.empty());
	EXPECT_FALSE(fs::exists(studio_config / "updates/updater.exe"));
}

TEST_F(UpdateCheck, AServerErrorOnTheBranchListEndsTheCheckWithAWarning)
{
	log_capture log;
	// A missing branch list lets the check go on to the manifest, while a server error ends it
	// after this one request.
	server.Respond({500, {}, "", false});
	RunCheck(true);
	EXPECT_EQ(Targets(), std::vector<std::string>{"/update_studio/branches.json"});
	const auto warnings = log.texts(LOG_WARNING);
	ASSERT_EQ(warnings.size(), 1u);
	// Finding the text at position 0 tests the start of the line; the rest is the request's own
	// error text.
	EXPECT_EQ(warnings[0].rfind("AutoUpdateThread::run: Failed to fetch branches file: ", 0), 0u) << warnings[0];
	EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(UpdateCheck, WithoutAnUpdateServerNothingIsAsked)
{
	config_set_string(app->GetAppConfig(), "General", "UpdateServiceURL", "");
	// Manual checks are used because they are the ones told when nothing is offered, so the
	// absence of a box says more here.
	RunCheck(true);
	config_set_string(app->GetAppConfig(), "General", "UpdateServiceURL", "http://example.com/");
	RunCheck(true);
	EXPECT_TRUE(server.Requests().empty());
	EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(UpdateCheck, AMissingManifestOrUpdaterEndsTheCheckSilently)
{
	log_capture log;
	RespondMissing();
	RespondMissing();
	RunCheck(true);
	RespondMissing();
	RespondSigned(offered_manifest);
	RespondMissing();
	RunCheck(true);
	// The first check ends after two requests, at the missing manifest; the second makes three and
	// ends at the missing updater.
	EXPECT_EQ(Targets().size(), 5u);
	EXPECT_TRUE(log.warnings_and_errors().empty());
	EXPECT_TRUE(dialogs->boxes.empty());
	EXPECT_TRUE(dialogs->dialogsRun.empty());
}

TEST_F(UpdateCheck, ChoosesTheConfiguredBranchWhileItIsOfferedAndEnabled)
{
	const std::string branches = R"([{"name": "beta", "enabled": true, "linux": true},
		{"name": "frozen", "enabled": false, "linux": true}])";
	struct BranchCase {
		const char *configured;
		std::string manifest_target;
		std::string parameters;
		std::string stored_after;
	};
	// A disabled branch falls back to the stable manifest but stays in the settings. A branch that
	// is no longer listed is replaced by "stable" in the settings, and the user is told.
	const BranchCase cases[] = {
		{"beta", "/update_studio/manifest_beta.json", "--branch=beta", "beta"},
		{"frozen", "/update_studio/manifest.json", "", "frozen"},
		{"gone", "/update_studio/manifest.json", "", "stable"},
		{"stable", "/update_studio/manifest.json", "", "stable"},
	};
	for (const BranchCase &c : cases) {
		dialogs->boxes.clear();
		launches.clear();
		config_set_string(app->GetAppConfig(), "General", "UpdateBranch", c.configured);
		// Earlier rounds stay in the request list, so positions are counted from here: in the
		// second round before is 3 and the manifest is target 4.
		const size_t before = server.Requests().size();
		RespondSigned(branches);
		RespondSigned(offered_manifest);
		RespondSigned("updater program");
		dialogs->dialogResults = {VUKUpdate::UpdateNow};
		RunCheck(true);
		const auto targets = Targets();
		ASSERT_EQ(targets.size(), before + 3) << c.configured;
		EXPECT_EQ(targets[before + 1], c.manifest_target) << c.configured;
		ASSERT_EQ(launches.size(), 1u) << c.configured;
		EXPECT_EQ(launches[0].parameters, c.parameters) << c.configured;
		EXPECT_EQ(GlobalString("UpdateBranch"), c.stored_after) << c.configured;
		const bool told = !dialogs->boxes.empty();
		EXPECT_EQ(told, std::string(c.configured) == "gone") << c.configured;
		if (told) {
			EXPECT_EQ(dialogs->boxes[0].title, LocaleString("Updater.BranchNotFound.Title"));
		}
	}
}

TEST_F(UpdateCheck, ASkippedBuildIsLeftAloneByAutomaticChecksOnly)
{
	config_set_string(app->GetAppConfig(), "General", "SkipUpdateVersion", offered_version.c_str());
	RespondMissing();
	RespondSigned(offered_manifest);
	// The automatic check stops once the manifest turns out to name the skipped version, so the
	// updater is not downloaded and the request count is 2.
	RunCheck(false);
	EXPECT_EQ(Targets().size(), 2u);
	EXPECT_TRUE(dialogs->dialogsRun.empty());

	ScriptOffer();
	QString no_text;
	// Starts as true so that the false expected below can come only from the callback having run.
	bool skip_offered = true;
	dialogs->whileDialogRuns = [&](QDialog &dialog) {
		auto &update = dynamic_cast<VUKUpdate &>(dialog);
		no_text = update.ui->no->text();
		skip_offered = update.ui->skip != nullptr;
	};
	config_set_int(app->GetAppConfig(), "General", "LastUpdateCheck", 777);
	// No dialog result is set for this manual check, so the dialog ends as postponed.
	RunCheck(true);
	EXPECT_EQ(dialogs->dialogsRun, std::vector<QString>{"VUKUpdate"});
	EXPECT_FALSE(skip_offered);
	EXPECT_EQ(no_text, LocaleString("Cancel"));
	EXPECT_EQ(config_get_int(app->GetAppConfig(), "General", "LastUpdateCheck"), 777)
		<< "postponing a manual check keeps the time of the last one";
	EXPECT_TRUE(launches.empty());
}

TEST_F(UpdateCheck, PostponingOrSkippingIsRemembered)
{
	ScriptOffer();
	dialogs->dialogResults = {VUKUpdate::RemindLater};
	// The stored time has no known exact value, so it is bracketed by the clock before and after
	// the check.
	const int64_t before = time(nullptr);
	RunCheck(false);
	EXPECT_GE(config_get_int(app->GetAppConfig(), "General", "LastUpdateCheck"), before);
	EXPECT_LE(config_get_int(app->GetAppConfig(), "General", "LastUpdateCheck"),
		  static_cast<int64_t>(time(nullptr)));

	ScriptOffer();
	dialogs->dialogResults = {VUKUpdate::Skip};
	RunCheck(false);
	// The version is stored in packed form, the same form an automatic check compares with the
	// manifest.
	EXPECT_EQ(GlobalString("SkipUpdateVersion"), offered_version);
	EXPECT_TRUE(launches.empty());
}

TEST_F(UpdateCheck, RepairReinstallsTheCurrentBuildAfterConfirmation)
{
	// The manifest names the running version, for which an ordinary check would offer nothing; a
	// repair installs it again once confirmed.
	ScriptOffer(current_manifest);
	dialogs->answers = {QMessageBox::Yes};
	RunCheck(false, true);
	EXPECT_EQ(BoxTitles(), std::vector<QString>{LocaleString("Updater.RepairConfirm.Title")});
	EXPECT_EQ(launches.size(), 1u);

	ScriptOffer(current_manifest);
	dialogs->answers = {QMessageBox::Cancel};
	RunCheck(false, true);
	EXPECT_EQ(launches.size(), 1u) << "a declined repair starts nothing";

	// Drops the two confirmation boxes so that the list compared below holds this round's box
	// alone.
	dialogs->boxes.clear();
	RespondMissing();
	// A newer build on offer stops the repair: the user is told to update instead, and the check
	// ends with the manifest.
	RespondSigned(offered_manifest);
	const size_t before = server.Requests().size();
	RunCheck(false, true);
	EXPECT_EQ(BoxTitles(), std::vector<QString>{LocaleString("Updater.RepairButUpdatesAvailable.Title")});
	const auto targets = Targets();
	ASSERT_EQ(targets.size(), before + 2) << "the updater is not downloaded";
	EXPECT_EQ(targets.back(), "/update_studio/manifest.json");
	EXPECT_EQ(launches.size(), 1u);
}

TEST_F(UpdateCheck, AFailedStartIsToldAndLogged)
{
	// A launcher result other than 0 is a failure, and the number ends up in the warning.
	launch_result = 13;
	ScriptOffer();
	dialogs->dialogResults = {VUKUpdate::UpdateNow};
	// A successful start would reset this to 0; after a failed one it must still read 55.
	config_set_int(app->GetAppConfig(), "General", "LastUpdateCheck", 55);
	log_capture log;
	RunCheck(true);
	EXPECT_EQ(BoxTitles(), std::vector<QString>{LocaleString("Updater.FailedToLaunch")});
	EXPECT_EQ(dialogs->boxes[0].text, LocaleString("Updater.FailedToLaunch"));
	EXPECT_EQ(log.texts(LOG_WARNING),
		  std::vector<std::string>{"AutoUpdateThread::run: Can't launch updater '" +
					   (studio_config / "updates/updater.exe").string() + "': 13"});
	EXPECT_EQ(config_get_int(app->GetAppConfig(), "General", "LastUpdateCheck"), 55);
}

TEST_F(UpdateCheck, PassesTheProgramsArgumentsOnToTheUpdater)
{
	// The first entry is the program's own name and is not passed on.
	const char *argv[] = {"vuk64", "--portable", "--multi"};
	vuk_set_cmdline_args(3, argv);
	// With the option off, "--portable" in the result can come only from the arguments.
	startupOptions.portableMode = false;
	ScriptOffer();
	dialogs->dialogResults = {VUKUpdate::UpdateNow};
	RunCheck(true);
	ASSERT_EQ(launches.size(), 1u);
	EXPECT_EQ(launches[0].parameters, "--portable --multi");
}

TEST(UpdaterParameters, JoinsBranchArgumentsAndThePortableFlag)
{
	struct ParameterCase {
		std::string branch;
		std::vector<std::string> arguments;
		bool portable;
		std::string parameters;
	};
	// The branch comes first and is left out for "stable", then the arguments in their order.
	// "--portable" is added at the end when the flag is set, unless the arguments already hold it.
	const ParameterCase cases[] = {
		{"stable", {}, false, ""},
		{"stable", {}, true, "--portable"},
		{"stable", {"--portable", "--multi"}, true, "--portable --multi"},
		{"beta", {"--multi"}, true, "--branch=beta --multi --portable"},
		{"beta", {}, false, "--branch=beta"},
		{"stable", {"a b", "--verbose"}, false, "a b --verbose"},
	};
	for (const ParameterCase &c : cases)
		EXPECT_EQ(BuildUpdaterParameters(c.branch, c.arguments, c.portable), c.parameters) << c.parameters;
}

TEST_F(UpdateCheck, OffersStableFirstAndKeepsTheLastGoodBranchList)
{
	log_capture log;
	std::vector<UpdateBranch> offered = app->GetUpdateBranches();
	ASSERT_EQ(offered.size(), 1u);
	EXPECT_EQ(offered[0].name, "stable");
	EXPECT_TRUE(offered[0].enabled && offered[0].visible);
	EXPECT_TRUE(log.texts(LOG_WARNING).empty()) << "no copy is kept before the first check";

	// The first list is good and is kept. Neither of the next two replaces it: an array without
	// proper entries and an empty array both leave the earlier list standing, and the pair logs a
	// single warning.
	app->StoreUpdateBranches(R"([{"name": "beta", "linux": true}, {"name": "stable", "linux": true}])");
	app->StoreUpdateBranches("[1]");
	app->StoreUpdateBranches("[]");
	offered = app->GetUpdateBranches();
	// The built-in stable entry plus the two stored ones; the list's own "stable" is kept as a
	// separate entry.
	ASSERT_EQ(offered.size(), 3u);
	EXPECT_EQ(offered[0].name, "stable");
	EXPECT_TRUE(offered[0].enabled);
	EXPECT_EQ(offered[1].name, "beta");
	EXPECT_EQ(offered[2].name, "stable");
	// The stored entry has no "enabled" key, which counts as not enabled. The built-in stable
	// entry does not depend on it.
	EXPECT_FALSE(offered[2].enabled);
	const auto warnings = log.texts(LOG_WARNING);
	ASSERT_EQ(warnings.size(), 1u);
	EXPECT_EQ(warnings[0].rfind("Reading branches JSON response failed: ", 0), 0u) << warnings[0];
}

namespace {

// A kept copy that exists but cannot be used: one warning with its reason, the list read once.
void ExpectKeptBranchListRefused(VUKApp &app, const std::string &warningStart)
{
	log_capture log;
	EXPECT_EQ(app.GetUpdateBranches().size(), 1u);
	// The second call would log again if the refused file were read again.
	EXPECT_EQ(app.GetUpdateBranches().size(), 1u);
	const auto warnings = log.texts(LOG_WARNING);
	ASSERT_EQ(warnings.size(), 1u);
	EXPECT_EQ(warnings[0].rfind(warningStart, 0), 0u) << warnings[0];
	// The parse test passes just the bare prefix as the expected start, so this makes sure a
	// reason follows it.
	EXPECT_GT(warnings[0].size(), std::string("Loading branches from file failed: ").size()) << warnings[0];
}

} // namespace

TEST_F(UpdateCheck, AnEmptyKeptBranchListIsReported)
{
	WriteFile(studio_config / "updates/branches.json", "");
	ExpectKeptBranchListRefused(*app, "Loading branches from file failed: File empty.");
}

TEST_F(UpdateCheck, AKeptBranchListThatDoesNotParseIsReported)
{
	// The text breaks off inside an object, so the parser fails on content that is not empty.
	WriteFile(studio_config / "updates/branches.json", "[{\"name\": ");
	ExpectKeptBranchListRefused(*app, "Loading branches from file failed: ");
}

TEST_F(UpdateCheck, ReadsTheKeptBranchListOnFirstUse)
{
	// The file must be in place before the first call, because that call reads it and later ones
	// reuse the result.
	WriteFile(studio_config / "updates/branches.json", R"([{"name": "nightly", "linux": true}])");
	const std::vector<UpdateBranch> offered = app->GetUpdateBranches();
	// The built-in stable entry comes first, so the kept one is at index 1.
	ASSERT_EQ(offered.size(), 2u);
	EXPECT_EQ(offered[1].name, "nightly");
}
