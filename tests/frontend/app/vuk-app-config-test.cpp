// The configuration start-up: folders, global.ini and user.ini with defaults and migrations.
#include "app/run-program.hpp"
#include "app/startup-options.hpp"
#include "app/log-files.hpp"
#include "libvuk/log-capture.hpp"
#include "support/frontend/frontend-test.hpp"

#include <QMessageBox>
#include <tuple>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Runs the application's start-up against folders and ini files prepared on disk, then checks the
// settings in memory, the files left behind, the logged errors and the message boxes. The tests
// write global.ini and user.ini before StartAppInit, because that call reads, migrates and saves
// them; User and Global ask the application for its configurations and so are used only after it.
// A second fixture takes the whole program run through start-up failures instead.
class AppConfig : public FrontendTest {
      protected:
	void WriteGlobal(const std::string &contents) { WriteFile(studio_config / "global.ini", contents); }
	void WriteUser(const std::string &contents) { WriteFile(studio_config / "user.ini", contents); }
	config_t *User() { return app->GetUserConfig(); }
	config_t *Global() { return app->GetAppConfig(); }
	bool UserBool(const char *section, const char *key) { return config_get_bool(User(), section, key); }
};

} // namespace

TEST_F(AppConfig, FreshStartMakesTheFoldersAndTheFirstProfileAndCollection)
{
	// The capture has to exist before the start, or errors logged during it would be missed.
	log_capture logs;
	StartAppInit();
	for (const char *folder : {"basic", "logs", "profiler_data", "crashes", "updates", "plugin_config",
				   "basic/profiles", "basic/scenes", "plugin_manager"})
		EXPECT_TRUE(fs::is_directory(studio_config / folder)) << folder;
	for (const char *key : {"Pre19Defaults", "Pre21Defaults", "Pre23Defaults", "Pre24.1Defaults"}) {
		// config_has_user_value tells a stored value from a registered default. A plain read would
		// give false for a key that was never written too.
		EXPECT_TRUE(config_has_user_value(User(), "General", key)) << key;
		EXPECT_FALSE(UserBool("General", key)) << key;
	}
	for (const char *key : {"Profile", "ProfileDir", "SceneCollection", "SceneCollectionFile"}) {
		EXPECT_TRUE(config_has_user_value(User(), "Basic", key)) << key;
		EXPECT_STREQ(config_get_string(User(), "Basic", key), "Untitled") << key;
	}
	// With no earlier version there is nothing to migrate, so the marker is not stored at all,
	// which differs from a stored false.
	EXPECT_FALSE(config_has_user_value(Global(), "General", "Pre31Migrated"));
	// At this stage the profile exists only as a name in the settings; its folder is not made yet.
	EXPECT_FALSE(fs::exists(studio_config / "basic/profiles/Untitled"));
	// A first start reports nothing false, and has its crash sentinel although no folder existed.
	EXPECT_EQ(logs.texts(LOG_ERROR), std::vector<std::string>{});
	EXPECT_TRUE(fs::is_directory(studio_config / ".sentinel"));
	EXPECT_TRUE(dialogs->boxes.empty());
	EXPECT_NE(ReadFile(studio_config / "user.ini").find("Pre19Defaults=false"), std::string::npos);
}

TEST_F(AppConfig, RegistersTheDefaultsOfBothFiles)
{
	// No settings file is written first, so the values below come from start-up itself and not
	// from a user's choice.
	StartAppInit();
	EXPECT_EQ(config_get_uint(Global(), "General", "MaxLogs"), 10u);
	EXPECT_EQ(config_get_int(Global(), "General", "InfoIncrement"), -1);
	EXPECT_STREQ(config_get_string(Global(), "General", "ProcessPriority"), "Normal");
	EXPECT_TRUE(config_get_bool(Global(), "General", "EnableAutoUpdates"));
	EXPECT_TRUE(config_get_bool(Global(), "General", "BrowserHWAccel"));
	EXPECT_STREQ(config_get_string(Global(), "Video", "Renderer"), "OpenGL");
	EXPECT_TRUE(config_get_bool(Global(), "Audio", "DisableAudioDucking"));
	for (const char *key : {"Configuration", "SceneCollections", "Profiles", "PluginManagerSettings"})
		EXPECT_EQ(config_get_string(Global(), "Locations", key), config_home.string()) << key;
	EXPECT_TRUE(UserBool("General", "ConfirmOnExit"));
	EXPECT_STREQ(config_get_string(User(), "General", "HotkeyFocusType"), "NeverDisableHotkeys");
	EXPECT_TRUE(UserBool("BasicWindow", "PreviewEnabled"));
	EXPECT_FALSE(UserBool("BasicWindow", "CenterSnapping"));
	EXPECT_TRUE(UserBool("BasicWindow", "MediaControlsCountdownTimer"));
	EXPECT_DOUBLE_EQ(config_get_double(User(), "BasicWindow", "SnapDistance"), 10.0);
	EXPECT_EQ(config_get_int(User(), "Appearance", "FontScale"), 10);
	EXPECT_EQ(config_get_int(User(), "Appearance", "Density"), 1);
	EXPECT_TRUE(config_get_bool(User(), "Basic", "ConfigOnNewProfile"));
}

TEST_F(AppConfig, VersionBeforeThirtyOneCopiesGlobalIntoAMissingUserFile)
{
	// Any version below 31 kept the user settings in global.ini. SysTrayEnabled stands only there,
	// so reading false from the user configuration shows that the file was copied.
	const uint32_t version = MakeVersion(30, 2, 0);
	WriteGlobal("[General]\nLastVersion=" + std::to_string(version) + "\n[BasicWindow]\nSysTrayEnabled=false\n");
	StartAppInit();
	EXPECT_TRUE(config_has_user_value(Global(), "General", "Pre31Migrated"));
	EXPECT_TRUE(config_get_bool(Global(), "General", "Pre31Migrated"));
	EXPECT_FALSE(UserBool("BasicWindow", "SysTrayEnabled"));
	EXPECT_TRUE(dialogs->boxes.empty());
	EXPECT_NE(ReadFile(studio_config / "global.ini").find("Pre31Migrated=true"), std::string::npos);
}

TEST_F(AppConfig, VersionBeforeThirtyOneWithAUserFileReportsItAndStoresFalse)
{
	// A user file is already there, so the copy would overwrite it. Start-up goes on without it,
	// shows an error box and stores the marker as false, so the key is present although the
	// migration did not happen.
	WriteGlobal("[General]\nLastVersion=" + std::to_string(MakeVersion(30, 2, 0)) + "\n");
	WriteUser("[General]\nConfirmOnExit=false\n");
	StartAppInit();
	EXPECT_TRUE(config_has_user_value(Global(), "General", "Pre31Migrated"));
	EXPECT_FALSE(config_get_bool(Global(), "General", "Pre31Migrated"));
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, "Error");
	EXPECT_EQ(dialogs->boxes[0].icon, QMessageBox::Critical);
	EXPECT_EQ(dialogs->boxes[0].text,
		  "Unable to migrate global configuration - user configuration file already exists.");
	// ConfirmOnExit is true by default, so false here proves that the existing user file was kept
	// and read.
	EXPECT_FALSE(UserBool("General", "ConfirmOnExit"));
}

TEST_F(AppConfig, FilesWithLinesItCannotReadAreKeptAsReadAndTheUserIsTold)
{
	const std::string global = "[General]\nMaxLogs=5\nstray line\n";
	const std::string user = std::string("[General]\nConfirmOnExit=false\n\0[BasicWindow]\nSideDocks=true\n", 60);
	WriteGlobal(global);
	WriteUser(user);
	// A copy from an earlier start must survive, so the new one has to take the next free name,
	// ending in .2.
	WriteFile(studio_config / "user.ini.invalid", "kept earlier");
	StartAppInit();
	EXPECT_EQ(ReadFile(studio_config / "global.ini.invalid"), global);
	EXPECT_EQ(ReadFile(studio_config / "user.ini.invalid"), "kept earlier");
	EXPECT_EQ(ReadFile(studio_config / "user.ini.invalid.2"), user);
	EXPECT_EQ(config_get_uint(Global(), "General", "MaxLogs"), 5u);
	EXPECT_TRUE(UserBool("BasicWindow", "SideDocks"));
	// The order matters: the boxes are compared by index, and global.ini is reported before
	// user.ini.
	const std::tuple<fs::path, fs::path, std::string> kept[] = {
		{studio_config / "global.ini", studio_config / "global.ini.invalid", "3"},
		{studio_config / "user.ini", studio_config / "user.ini.invalid.2", "3"},
	};
	// The count must hold before the loop indexes both boxes.
	ASSERT_EQ(dialogs->boxes.size(), 2u);
	for (size_t i = 0; i < 2; i++) {
		EXPECT_EQ(dialogs->boxes[i].icon, QMessageBox::Warning);
		EXPECT_EQ(dialogs->boxes[i].title, "Settings File Could Not Be Read Whole");
		const auto &[file, copy, lines] = kept[i];
		EXPECT_EQ(dialogs->boxes[i].text.toStdString(),
			  "Some lines of the settings file \"" + file.string() + "\" could not be read (lines " +
				  lines +
				  "), so the settings they held take their defaults; every other line was read. The "
				  "file as it was read is kept as \"" +
				  copy.string() + "\".");
	}
}

TEST_F(AppConfig, VersionTwentyThreeStoresTheOlderDefaultsAndMovesTheFocusSetting)
{
	// The stored marker holds back the copy made for versions before 31, so the user.ini written
	// next is used without an error box.
	WriteGlobal("[General]\nLastVersion=" + std::to_string(MakeVersion(23, 0, 0)) + "\nPre31Migrated=true\n");
	WriteUser("[General]\nDisableHotkeysInFocus=true\n");
	StartAppInit();
	// Each flag compares the last version with the one in its name: 23.0.0 is not below 19, 21 or
	// 23, but it is below 24.1, so only the last is true.
	EXPECT_FALSE(UserBool("General", "Pre19Defaults"));
	EXPECT_FALSE(UserBool("General", "Pre21Defaults"));
	EXPECT_FALSE(UserBool("General", "Pre23Defaults"));
	EXPECT_TRUE(UserBool("General", "Pre24.1Defaults"));
	EXPECT_STREQ(config_get_string(User(), "General", "HotkeyFocusType"), "DisableHotkeysInFocus");
	EXPECT_FALSE(app->HotkeysEnabledInFocus());
	// Reading the file again shows that the migrated values were saved and do not live only in
	// memory.
	const std::string saved = ReadFile(studio_config / "user.ini");
	EXPECT_NE(saved.find("HotkeyFocusType=DisableHotkeysInFocus"), std::string::npos);
	EXPECT_NE(saved.find("Pre24.1Defaults=true"), std::string::npos);
}

TEST_F(AppConfig, OldMultiviewLayoutTextsBecomeNumbers)
{
	// The four names are matched without regard to case and numbered from 0. A value that is
	// already a number stays, and so does a text that is not one of the names.
	const std::pair<const char *, const char *> cases[] = {
		{"horizontaltop", "0"},
		{"HorizontalBottom", "1"},
		{"verticalleft", "2"},
		{"VERTICALRIGHT", "3"},
		{"1", "1"},
		{"diagonal", "diagonal"},
	};
	for (const auto &[stored, expected] : cases) {
		WriteUser(std::string("[BasicWindow]\nMultiviewLayout=") + stored + "\n");
		StartAppInit();
		EXPECT_STREQ(config_get_string(User(), "BasicWindow", "MultiviewLayout"), expected) << stored;
		// The application has to stop before the next round, since only a new start reads the
		// user.ini written for the next case.
		StopApp();
	}
}

TEST_F(AppConfig, StoredLocationsHoldOnlyWhileTheirFoldersExist)
{
	const fs::path profiles = root / "elsewhere";
	fs::create_directories(profiles);
	// One stored folder exists and the other does not. The first is used as it stands; the second
	// falls back to the default location, so a folder that has gone does not stop the start.
	WriteGlobal("[Locations]\nProfiles=" + profiles.string() + "\nSceneCollections=" + (root / "gone").string() +
		    "\n");
	StartAppInit();
	EXPECT_EQ(app->GetUserProfilesLocation(), profiles);
	EXPECT_EQ(app->GetUserScenesLocation(), config_home);
	EXPECT_TRUE(fs::is_directory(profiles / "vuk-studio/basic/profiles"));
}

TEST_F(AppConfig, PortableModeKeepsEverythingInTheConfigFolderBesideTheProgram)
{
	// This must be set before the start, which chooses the configuration folder from it.
	startupOptions.portableMode = true;
	// The stored profile folder really exists, so a normal start would use it. Only portable mode
	// can explain that it is ignored below.
	fs::create_directories(root / "elsewhere");
	WriteFile(run_dir / "config/vuk-studio/global.ini",
		  "[Locations]\nProfiles=" + (root / "elsewhere").string() + "\n");
	StartAppInit();
	// Paths compare by their parts without resolving "..", so the expected value is spelt just as
	// the application builds it and not as run_dir / "config".
	EXPECT_EQ(app->GetUserProfilesLocation(), fs::path(bin_dir.string() + "/../../config"));
	EXPECT_EQ(app->GetUserConfigLocation(), fs::path(bin_dir.string() + "/../../config"));
	EXPECT_TRUE(fs::is_directory(run_dir / "config/vuk-studio/basic/profiles"));
	EXPECT_TRUE(fs::exists(run_dir / "config/vuk-studio/user.ini"));
	EXPECT_FALSE(fs::exists(studio_config));
}

TEST_F(AppConfig, LegacyBasicFilesBecomeTheUntitledProfileAndCollection)
{
	// The old layout had a single set of files directly under basic. The profile files go to a
	// folder named Untitled, while the scenes become a file of that name, so scenes.json must not
	// end up in the profile folder.
	WriteFile(studio_config / "basic/basic.ini", "[General]\nName=Untitled\n");
	WriteFile(studio_config / "basic/service.json", "{}");
	WriteFile(studio_config / "basic/scenes.json", "{\"scenes\":[]}");
	log_capture logs;
	StartAppInit();
	EXPECT_EQ(ReadFile(studio_config / "basic/profiles/Untitled/basic.ini"), "[General]\nName=Untitled\n");
	EXPECT_TRUE(fs::exists(studio_config / "basic/profiles/Untitled/service.json"));
	EXPECT_FALSE(fs::exists(studio_config / "basic/profiles/Untitled/scenes.json"));
	EXPECT_EQ(ReadFile(studio_config / "basic/scenes/Untitled.json"), "{\"scenes\":[]}");
	EXPECT_FALSE(fs::exists(studio_config / "basic/scenes.json"));
	EXPECT_TRUE(logs.texts(LOG_ERROR).empty());
}

// A fixture of its own, because these tests call run_program and look at its return value instead
// of starting the application through StartAppInit.
class StartupErrors : public FrontendTest {};

TEST_F(StartupErrors, EachEndsTheRunWithMinusOneAfterItsBox)
{
	struct ErrorCase {
		const char *name;
		std::function<void()> arrange;
		std::vector<std::string> box_texts;
	};
	// Each case blocks one stage of start-up, and the texts are the boxes in the order shown.
	// Where there are two, the first names the cause and the second the stage that gave up.
	const ErrorCase cases[] = {
		{"folders",
		 [this]() { WriteFile(studio_config, "a file where the folder goes"); },
		 {"Failed to create directory <studio>/basic", "Failed to create required user directories"}},
		{"global.ini",
		 [this]() {
			 // A link into a missing folder: the file can be neither read nor made.
			 fs::create_directories(studio_config);
			 fs::create_symlink(root / "missing/global.ini", studio_config / "global.ini");
		 },
		 {"Failed to open global.ini: -1", "Failed to initialize global config"}},
		{"locale",
		 [this]() { fs::remove(run_dir / "data/vuk-studio/locale/en-US.ini"); },
		 {"Failed to find locale/en-US.ini", "Failed to load locale"}},
		{"profiles",
		 [this]() {
			 // The stored folder exists, so the location is accepted, but a plain file sits where
			 // its vuk-studio subfolder belongs and the profile folders cannot be made.
			 WriteFile(root / "blocked/vuk-studio", "a file where the folder goes");
			 WriteFile(studio_config / "global.ini",
				   "[Locations]\nProfiles=" + (root / "blocked").string() + "\n");
		 },
		 {"Failed to create profile directories"}},
	};
	for (const ErrorCase &c : cases) {
		// GoogleTest calls SetUp once before the body and TearDown once after it. Ending the
		// current set-up and starting a new one gives every case clean folders and keeps the calls
		// paired, as the last SetUp is matched by the framework's TearDown.
		TearDown();
		SetUp();
		c.arrange();
		log_capture logs;
		LogFile log;
		char name[] = "vuk64";
		// By the rules for main, argv ends with a null pointer that argc does not count.
		char *argv[] = {name, nullptr};
		EXPECT_EQ(run_program(log, 1, argv), -1) << c.name;
		std::vector<std::string> expected = c.box_texts;
		// The studio folder is known only after SetUp, so the table holds an eight-character mark
		// that is replaced here with the real path.
		for (std::string &text : expected)
			if (const size_t at = text.find("<studio>"); at != std::string::npos)
				text.replace(at, 8, studio_config.string());
		std::vector<std::string> texts;
		for (const RecordedBox &box : dialogs->boxes) {
			EXPECT_EQ(box.title, "Error") << c.name;
			texts.push_back(box.text.toStdString());
		}
		EXPECT_EQ(texts, expected) << c.name;
		const std::vector<std::string> errors = logs.texts(LOG_ERROR);
		// Calling back() on an empty list is undefined, so the test has to stop here if nothing
		// was logged.
		ASSERT_FALSE(errors.empty()) << c.name;
		// The final box text must also be the last error logged. It never contains the folder
		// mark, so the unexpanded table text can be compared directly.
		EXPECT_EQ(errors.back(), c.box_texts.back()) << c.name;
		EXPECT_EQ(log.file, nullptr) << c.name;
	}
}
