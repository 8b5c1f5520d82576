// Profiles of the main window: the scan, the menu, activation, the operations, import and export.
#include "app/startup-options.hpp"
#include "libvuk/log-capture.hpp"
#include "frontend/main-window/main-window-fixture.hpp"
#include "main-window/collections/logged-operation.hpp"
#include "main-window/vuk-basic.hpp"

#include "ui_VUKBasic.h"

#include <QAction>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Drives the profile handling of a main window over real folders on disk. AddProfile writes
// folders, Open selects one in the user configuration and starts the window, and the test then
// calls a window method or runs a menu slot. The outcome shows in window->profiles, in the menu,
// in the Basic keys of the user configuration and on disk, which have to agree. Folders added
// after Open stay unknown until RefreshProfiles(true). Answers to dialogs are queued before the
// action that asks, and a log_capture is made before the action whose lines it checks.
class Profiles : public MainWindowTest {
      protected:
	void TearDown() override
	{
		// Destroys the window while the base fixture's state still stands; as a member it would
		// otherwise go only after TearDown.
		window.reset();
		MainWindowTest::TearDown();
	}

	fs::path ProfilesFolder() const { return studio_config / "basic/profiles"; }

	// An empty name leaves out [General], and the scan then names the profile after its folder.
	void AddProfile(const std::string &folder, const std::string &name, const std::string &extra = "")
	{
		WriteFile(ProfilesFolder() / folder / "basic.ini",
			  (name.empty() ? std::string() : "[General]\nName=" + name + "\n") + extra);
	}

	// Returns a value, which rules out ASSERT, so a failed start is recorded and the test goes on.
	// The reference is valid until window is reset or opened again.
	VUKBasic &Open(const std::string &current)
	{
		config_set_string(app->GetUserConfig(), "Basic", "Profile", current.c_str());
		window = std::make_unique<VUKBasic>();
		EXPECT_TRUE(window->InitBasicConfig());
		return *window;
	}

	std::vector<std::string> MenuNames() const
	{
		std::vector<std::string> names;
		// The property marks the entries that stand for profiles, and actions without it are
		// passed over. A trailing * is the checked entry, that is, the current profile.
		for (QAction *action : window->Form()->profileMenu->actions())
			if (action->property("file_name").isValid())
				names.push_back(action->text().toStdString() + (action->isChecked() ? "*" : ""));
		return names;
	}

	std::vector<std::string> MapNames() const
	{
		std::vector<std::string> names;
		for (const auto &entry : window->profiles)
			names.push_back(entry.first);
		return names;
	}

	static bool Logged(const log_capture &log, int level, const std::string &text)
	{
		const std::vector<std::string> lines = log.texts(level);
		return std::find(lines.begin(), lines.end(), text) != lines.end();
	}

	std::unique_ptr<VUKBasic> window;
};

} // namespace

TEST_F(Profiles, ScanSkipsFoldersWithoutBasicIniAndKeepsTheFirstOfEachName)
{
	AddProfile("gamma", "gamma");
	AddProfile("Beta", "Beta");
	AddProfile("named-after-folder", "");
	fs::create_directories(ProfilesFolder() / "empty");
	Open("gamma");
	// Written after Open, so it is in the results only because of the rescan.
	AddProfile("alpha", "alpha");
	window->RefreshProfiles(true);
	EXPECT_EQ(MapNames(), (std::vector<std::string>{"Beta", "alpha", "gamma", "named-after-folder"}));
	// Same profiles, but sorted without regard to case: alpha precedes Beta here, while in the map
	// B (66) precedes a (97).
	EXPECT_EQ(MenuNames(), (std::vector<std::string>{"alpha", "Beta", "gamma*", "named-after-folder"}));
	EXPECT_TRUE(window->Form()->actionRemoveProfile->isEnabled());
}

TEST_F(Profiles, ASingleProfileCannotBeRemoved)
{
	AddProfile("Only", "Only");
	Open("Only");
	EXPECT_EQ(MenuNames(), std::vector<std::string>{"Only*"});
	EXPECT_FALSE(window->Form()->actionRemoveProfile->isEnabled());
}

TEST_F(Profiles, AMissingSavedProfileIsCreatedUnderItsName)
{
	Open("Fresh");
	ASSERT_TRUE(window->FindProfile("Fresh"));
	EXPECT_TRUE(fs::exists(ProfilesFolder() / "Fresh/basic.ini"));
	// The folder is stored beside the name, as the two can differ: My Show! lives in My_Show.
	EXPECT_STREQ(config_get_string(app->GetUserConfig(), "Basic", "ProfileDir"), "Fresh");
	EXPECT_STREQ(config_get_string(window->Config(), "General", "Name"), "Fresh");
}

TEST_F(Profiles, NewProfileGetsAFileSafeFolderAndLogsItsBlock)
{
	AddProfile("Base", "Base");
	Open("Base");
	log_capture log;
	EXPECT_TRUE(window->CreateNewProfile("My Show!"));
	// The space becomes _ and the ! is dropped.
	EXPECT_TRUE(fs::exists(ProfilesFolder() / "My_Show/basic.ini"));
	EXPECT_STREQ(config_get_string(app->GetUserConfig(), "Basic", "Profile"), "My Show!");
	EXPECT_TRUE(Logged(log, LOG_INFO, "Created profile 'My Show!' (clean, My_Show)"));
	EXPECT_TRUE(Logged(log, LOG_INFO, std::string(48, '-')));

	// Neither name leaves a usable character, so both map to characters_only, and the second gets
	// a 2 appended to keep the folders apart. The profile names themselves stay distinct.
	EXPECT_TRUE(window->CreateNewProfile("!!!"));
	EXPECT_TRUE(window->CreateNewProfile("???"));
	EXPECT_TRUE(fs::exists(ProfilesFolder() / "characters_only"));
	EXPECT_TRUE(fs::exists(ProfilesFolder() / "characters_only2"));

	EXPECT_FALSE(window->CreateNewProfile("Base"));
	EXPECT_TRUE(Logged(log, LOG_ERROR, "Profile already exists: Base"));
}

TEST_F(Profiles, DuplicatedAndRenamedProfilesGetTheEncoderDefaults)
{
	// Without them the simple output page has no recording encoder and Settings cannot be saved.
	const std::pair<const char *, std::function<bool(VUKBasic &)>> operations[] = {
		{"duplicate", [](VUKBasic &w) { return w.CreateDuplicateProfile("Copy"); }},
		{"rename", [](VUKBasic &w) { return RunLoggedOperation([&] { w.RenameCurrentProfile("Copy"); }); }},
	};
	for (const auto &[label, operation] : operations) {
		// Both rows make a profile called Copy, so the first one's folder must go before the
		// second runs.
		fs::remove_all(ProfilesFolder());
		AddProfile("Base", "Base");
		VUKBasic &w = Open("Base");
		ASSERT_TRUE(operation(w)) << label;
		EXPECT_STREQ(config_get_string(w.Config(), "SimpleOutput", "StreamEncoder"), "x264") << label;
		EXPECT_STREQ(config_get_string(w.Config(), "SimpleOutput", "RecEncoder"), "x264") << label;
		EXPECT_STREQ(config_get_string(w.Config(), "AdvOut", "RecAudioEncoder"), "ffmpeg_aac") << label;
		window.reset();
	}
}

TEST_F(Profiles, RemovingTheCurrentProfileActivatesTheFirstInByteOrder)
{
	// The order of adding differs from byte order: b is written first, yet A (65) sorts before b
	// (98) and is the one activated.
	AddProfile("b", "b");
	AddProfile("A", "A");
	AddProfile("c", "c");
	Open("c");
	dialogs->answers.push_back(QMessageBox::Yes);
	window->DeleteProfile("c");
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].text.toStdString(), "Are you sure you wish to remove 'c'?");
	EXPECT_STREQ(config_get_string(app->GetUserConfig(), "Basic", "Profile"), "A");
	EXPECT_FALSE(fs::exists(ProfilesFolder() / "c"));
	EXPECT_EQ(MapNames(), (std::vector<std::string>{"A", "b"}));
}

TEST_F(Profiles, DeletingAnUnknownProfileLogsAndChangesNothing)
{
	AddProfile("a", "a");
	AddProfile("b", "b");
	Open("a");
	log_capture log;
	window->DeleteProfile("nope");
	EXPECT_TRUE(Logged(log, LOG_ERROR, "Invalid profile name: nope"));
	EXPECT_EQ(MapNames(), (std::vector<std::string>{"a", "b"}));
	// b is not current, so it goes without a question and a stays checked.
	window->DeleteProfile("b");
	EXPECT_TRUE(dialogs->boxes.empty());
	EXPECT_FALSE(fs::exists(ProfilesFolder() / "b"));
	EXPECT_EQ(MenuNames(), std::vector<std::string>{"a*"});
}

TEST_F(Profiles, RemovalWhoseNextProfileCannotOpenKeepsTheCurrentOne)
{
	AddProfile("a", "a");
	AddProfile("z", "z");
	Open("z");
	// The next profile's folder is gone: its basic.ini cannot be created.
	fs::remove_all(ProfilesFolder() / "a");
	log_capture log;
	// invokeMethod finds the slot by name and, on the window's own thread, runs it before
	// returning, so the checks can follow at once.
	QMetaObject::invokeMethod(window.get(), "on_actionRemoveProfile_triggered", Q_ARG(bool, true));
	EXPECT_TRUE(Logged(log, LOG_ERROR,
			   "failed to open configuration file of new profile: " +
				   (ProfilesFolder() / "a/basic.ini").string()));
	// The switch to a is tried before anything of z is deleted. When it fails, z has to remain in
	// the map, on disk and as the stored profile.
	EXPECT_TRUE(window->FindProfile("z"));
	EXPECT_TRUE(fs::exists(ProfilesFolder() / "z/basic.ini"));
	EXPECT_STREQ(config_get_string(app->GetUserConfig(), "Basic", "Profile"), "z");
}

TEST_F(Profiles, RemovalWithoutACurrentProfileStopsAfterTheLog)
{
	AddProfile("a", "a");
	AddProfile("b", "b");
	Open("a");
	config_set_string(app->GetUserConfig(), "Basic", "Profile", "gone");
	log_capture log;
	QMetaObject::invokeMethod(window.get(), "on_actionRemoveProfile_triggered", Q_ARG(bool, false));
	EXPECT_TRUE(Logged(log, LOG_ERROR, "Profile not found in profile list: gone"));
	// The lookup fails before the question, so no box opens and no folder is touched.
	EXPECT_TRUE(dialogs->boxes.empty());
	EXPECT_TRUE(fs::exists(ProfilesFolder() / "a") && fs::exists(ProfilesFolder() / "b"));
}

TEST_F(Profiles, AStaleMenuEntryIsLoggedAndSwitchesNothing)
{
	AddProfile("a", "a");
	AddProfile("b", "b");
	Open("a");
	QAction *stale = nullptr;
	for (QAction *action : window->Form()->profileMenu->actions())
		if (action->text() == "b")
			stale = action;
	ASSERT_NE(stale, nullptr);
	// Taken from the map alone; the menu is not rebuilt, so its action outlives the entry.
	window->profiles.erase("b");
	log_capture log;
	stale->trigger();
	EXPECT_TRUE(Logged(log, LOG_ERROR, "Selected profile not found: b"));
	EXPECT_STREQ(config_get_string(app->GetUserConfig(), "Basic", "Profile"), "a");
}

TEST_F(Profiles, RestartReasonsNameTheAudioSettingsThatDiffer)
{
	AddProfile("a", "a", "[Audio]\nChannelSetup=Mono\nSampleRate=44100\n");
	Open("a");
	struct Case {
		std::string audio;
		QStringList reasons;
	};
	// The current profile has Mono and 44100. Reasons come in a fixed order, Channels before
	// Sample Rate. The last row has no SampleRate and expects no reason: a missing key is not
	// counted as a difference.
	const Case cases[] = {
		{"ChannelSetup=Stereo\nSampleRate=48000\n", {"Channels", "Sample Rate"}},
		{"ChannelSetup=Mono\nSampleRate=48000\n", {"Sample Rate"}},
		{"ChannelSetup=Mono\nSampleRate=44100\n", {}},
		{"ChannelSetup=Mono\n", {}},
	};
	for (const Case &c : cases) {
		config_t *other = nullptr;
		ASSERT_EQ(config_open_string(&other, ("[Audio]\n" + c.audio).c_str()), CONFIG_SUCCESS);
		EXPECT_EQ(window->CollectRestartReasons(other), c.reasons) << c.audio;
		config_close(other);
	}
}

TEST_F(Profiles, ImportCopiesTheProfileFilesAndRescans)
{
	// The existing profile sits in Show2 so that the folder name Show is free: the import takes
	// its folder name from the source, and its profile name from the source's basic.ini, here
	// Imported.
	AddProfile("Show2", "Show");
	Open("Show");
	const fs::path source = root / "outside/Show";
	WriteFile(source / "basic.ini", "[General]\nName=Imported\n");
	WriteFile(source / "service.json", "{}");
	WriteFile(source / "other.txt", "not a profile file");
	dialogs->folderAnswers.push_back(QString::fromStdString(source.string()));
	QMetaObject::invokeMethod(window.get(), "on_actionImportProfile_triggered");
	EXPECT_TRUE(fs::exists(ProfilesFolder() / "Show/basic.ini"));
	EXPECT_TRUE(fs::exists(ProfilesFolder() / "Show/service.json"));
	EXPECT_FALSE(fs::exists(ProfilesFolder() / "Show/other.txt"));
	EXPECT_TRUE(window->FindProfile("Imported"));

	// The same source again: now the folder Show is taken. The single box also shows that the
	// first import opened none.
	dialogs->folderAnswers.push_back(QString::fromStdString(source.string()));
	QMetaObject::invokeMethod(window.get(), "on_actionImportProfile_triggered");
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].text.toStdString(), "The profile already exists");
}

TEST_F(Profiles, ImportRefusesAFolderNameThatLeavesTheProfilesFolder)
{
	AddProfile("a", "a");
	Open("a");
	log_capture log;
	// Neither choice ends in a usable folder name: / has none, and the other ends in .., which
	// joined to the profiles folder would lead to its parent.
	for (const std::string &chosen : {std::string("/"), (root / "outside/..").string()}) {
		dialogs->folderAnswers.push_back(QString::fromStdString(chosen));
		QMetaObject::invokeMethod(window.get(), "on_actionImportProfile_triggered");
	}
	const std::vector<std::string> warnings = log.texts(LOG_WARNING);
	ASSERT_EQ(warnings.size(), 2u);
	// rfind with position 0 can match only at the start, so this tests a prefix and leaves the
	// rest of the message open.
	for (const std::string &warning : warnings)
		EXPECT_EQ(warning.rfind("Failed to create profile directory '", 0), 0u) << warning;
	EXPECT_EQ(MapNames(), std::vector<std::string>{"a"});
}

TEST_F(Profiles, ImportWithoutBasicIniStopsWithAnError)
{
	AddProfile("a", "a");
	Open("a");
	const fs::path source = root / "outside/Broken";
	WriteFile(source / "service.json", "{}");
	log_capture log;
	dialogs->folderAnswers.push_back(QString::fromStdString(source.string()));
	QMetaObject::invokeMethod(window.get(), "on_actionImportProfile_triggered");
	EXPECT_TRUE(Logged(log, LOG_ERROR,
			   "Failed to import profile from directory 'Broken' - necessary file 'basic.ini' not found"));
}

TEST_F(Profiles, ARefusedImportSaysWhyAndLeavesNothingBehind)
{
	struct RefusedImport {
		const char *folder;
		const char *basicIni; // null: the folder has none
		const char *text;
	};
	// In the second row the folder SameName is free but the name in its basic.ini is taken. In the
	// third basic.ini is empty, so the name falls back to the folder, Show Copy, which clashes
	// with the profile kept in Show_Copy: names are compared, not just folders.
	const RefusedImport cases[] = {
		{"NoSettings", nullptr, "holds no readable basic.ini, so it is not a profile. Nothing was imported."},
		{"SameName", "[General]\nName=Show\n",
		 "A profile named \"Show\" already exists. Rename that profile first, then import again. Nothing was "
		 "imported."},
		{"Show Copy", "",
		 "A profile named \"Show Copy\" already exists. Rename that profile first, then import again. "
		 "Nothing was imported."},
	};
	AddProfile("Show", "Show");
	AddProfile("Show_Copy", "Show Copy");
	Open("Show");
	for (const RefusedImport &c : cases) {
		const fs::path source = root / "outside" / c.folder;
		WriteFile(source / "service.json", "{}");
		if (c.basicIni)
			WriteFile(source / "basic.ini", c.basicIni);
		dialogs->boxes.clear();
		dialogs->folderAnswers.push_back(QString::fromStdString(source.string()));
		QMetaObject::invokeMethod(window.get(), "on_actionImportProfile_triggered");
		ASSERT_EQ(dialogs->boxes.size(), 1u) << c.folder;
		EXPECT_EQ(dialogs->boxes[0].title.toStdString(), "Import Profile");
		const std::string text = dialogs->boxes[0].text.toStdString();
		// Compares the tail. The min keeps the start at 0 when the text is shorter than expected,
		// where the unsigned subtraction would otherwise wrap and substr throw.
		EXPECT_EQ(text.substr(text.size() - std::min(text.size(), std::strlen(c.text))), c.text) << text;
		EXPECT_FALSE(fs::exists(ProfilesFolder() / c.folder)) << c.folder;
	}
	EXPECT_EQ(MapNames(), (std::vector<std::string>{"Show", "Show Copy"}));
}

TEST_F(Profiles, ExportCopiesOnlyTheFilesThatExistAndOverwrites)
{
	AddProfile("Show", "Show");
	Open("Show");
	WriteFile(ProfilesFolder() / "Show/service.json", "{\"first\":1}");
	const fs::path target = root / "export";
	fs::create_directories(target);
	// The second pass writes over the files of the first and must end with the same list.
	for (int i = 0; i < 2; i++) {
		dialogs->folderAnswers.push_back(QString::fromStdString(target.string()));
		QMetaObject::invokeMethod(window.get(), "on_actionExportProfile_triggered");
	}
	std::vector<std::string> files;
	for (const fs::directory_entry &entry : fs::directory_iterator(target / "Show"))
		files.push_back(entry.path().filename().string());
	// directory_iterator gives no fixed order.
	std::sort(files.begin(), files.end());
	EXPECT_EQ(files, (std::vector<std::string>{"basic.ini", "service.json"}));
}

TEST_F(Profiles, ExportWithoutACurrentProfileLogsAndAsksNothing)
{
	AddProfile("a", "a");
	Open("a");
	config_set_string(app->GetUserConfig(), "Basic", "Profile", "gone");
	log_capture log;
	QMetaObject::invokeMethod(window.get(), "on_actionExportProfile_triggered");
	EXPECT_TRUE(Logged(log, LOG_ERROR, "Profile not found in profile list: gone"));
	EXPECT_TRUE(dialogs->folderRequests.empty());
}

TEST_F(Profiles, ASwitchThatChangesTheAudioFormatAsksToRestart)
{
	AddProfile("a", "a", "[Audio]\nChannelSetup=Mono\nSampleRate=44100\n");
	AddProfile("b", "b", "[Audio]\nChannelSetup=Stereo\nSampleRate=48000\n");
	AddProfile("c", "c", "[Audio]\nChannelSetup=Stereo\nSampleRate=48000\n");
	Open("a");
	const auto trigger = [this](const char *name) {
		for (QAction *action : window->Form()->profileMenu->actions()) {
			if (action->text() == name) {
				action->trigger();
				// Stops here because the switch may rebuild the menu, and the pointers left in the
				// loop's list could go stale.
				return;
			}
		}
	};
	// Answers the restart question. No declines only the restart: the switch to b is made and
	// stays.
	dialogs->answers.push_back(QMessageBox::No);
	trigger("b");
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title.toStdString(), "Restart");
	EXPECT_NE(dialogs->boxes[0].text.toStdString().find("\n\nChannels\nSample Rate\n\n"), std::string::npos)
		<< dialogs->boxes[0].text.toStdString();
	EXPECT_FALSE(startupOptions.restartRequested);
	EXPECT_STREQ(config_get_string(app->GetUserConfig(), "Basic", "Profile"), "b");
	EXPECT_EQ(MenuNames(), (std::vector<std::string>{"a", "b*", "c"}));

	// b and c share Stereo and 48000. The comparison is with b, the profile being left, not with
	// a, which the window started on; against a it would ask again.
	trigger("c");
	EXPECT_EQ(dialogs->boxes.size(), 1u) << "the same audio format needs no restart";
}

TEST_F(Profiles, ImportIntoALeftoverFolderFailsAtTheFirstCopy)
{
	AddProfile("a", "a");
	Open("a");
	// The rescan takes this folder in, and the erase then drops it from the map. The import
	// therefore gets past the check for known profiles and fails only when it finds a basic.ini
	// where its own should go.
	WriteFile(ProfilesFolder() / "Leftover/basic.ini", "");
	window->RefreshProfiles(true);
	// Left behind by an import that failed: on disk, not yet scanned.
	window->profiles.erase("Leftover");
	const fs::path source = root / "outside/Leftover";
	WriteFile(source / "basic.ini", "[General]\nName=Leftover\n");
	log_capture log;
	dialogs->folderAnswers.push_back(QString::fromStdString(source.string()));
	QMetaObject::invokeMethod(window.get(), "on_actionImportProfile_triggered");
	const std::vector<std::string> warnings = log.texts(LOG_WARNING);
	ASSERT_EQ(warnings.size(), 1u);
	EXPECT_EQ(warnings[0].rfind("Failed to copy import file 'basic.ini' for profile 'Leftover':\n", 0), 0u)
		<< warnings[0];
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].text.toStdString().rfind(
			  "The profile could not be imported from \"" + source.string() + "\": ", 0),
		  0u)
		<< dialogs->boxes[0].text.toStdString();
}

TEST_F(Profiles, AnExportThatCannotCreateItsFolderStops)
{
	AddProfile("Show", "Show");
	Open("Show");
	WriteFile(root / "export/Show", "a file where the folder goes");
	log_capture log;
	dialogs->folderAnswers.push_back(QString::fromStdString((root / "export").string()));
	QMetaObject::invokeMethod(window.get(), "on_actionExportProfile_triggered");
	const std::vector<std::string> warnings = log.texts(LOG_WARNING);
	// A single warning shows that the export ended there and did not go on to copy files into a
	// folder that could not be made.
	ASSERT_EQ(warnings.size(), 1u);
	EXPECT_EQ(warnings[0].rfind("Failed to create export folder", 0), 0u) << warnings[0];
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].text.toStdString().rfind(
			  "The profile could not be exported to \"" + (root / "export/Show").string() + "\": ", 0),
		  0u)
		<< dialogs->boxes[0].text.toStdString();
}
