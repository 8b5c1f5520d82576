// The active profile's configuration: default sizes, migrations, record formats and start-up choice.
#include "app/startup-options.hpp"
#include "common/locale-string.hpp"
#include "libvuk/log-capture.hpp"
#include "frontend/main-window/main-window-fixture.hpp"
#include "main-window/collections/profile-config.hpp"

#include <QMessageBox>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Checks which configuration a profile ends up with when the main window opens it. The first test
// calls the two size functions directly; the others run InitBasicConfig on a new VUKBasic over
// real files under studio_config. Activate writes basic.ini and selects the profile before the
// window exists. Results are read from the window's config in memory, from basic.ini on disk and
// from the boxes gathered in dialogs. A value in memory need not be on disk yet, so the two are
// checked apart.
TEST(ProfileDefaultSizes, FollowTheScreenUpTo1080pAndScaleTheOutputTo720p)
{
	struct Case {
		int screenWidth, screenHeight;
		double ratio;
		bool pre19;
		ProfileVideoSize base, output;
	};
	// With pre19 the ratio multiplies the screen and nothing caps it: 1920x1080 at 1.5 gives
	// 2880x1620. Without it a screen above 1080p gives 1920x1080 and a smaller one is kept. The
	// output is not always 720p: 7680x4320 divided by 3 is 2560x1440, and 1366x768 divided by 1.25
	// is 1092.8x614.4, expected as 1092x614.
	const Case cases[] = {
		{3840, 2160, 1.0, false, {1920, 1080}, {1280, 720}},
		{3840, 2160, 1.0, true, {3840, 2160}, {1280, 720}},
		{1280, 720, 1.0, false, {1280, 720}, {1280, 720}},
		{7680, 4320, 1.0, true, {7680, 4320}, {2560, 1440}},
		{1920, 1080, 1.5, false, {1920, 1080}, {1280, 720}},
		{1920, 1080, 1.5, true, {2880, 1620}, {1280, 720}},
		{2560, 1440, 1.0, false, {1920, 1080}, {1280, 720}},
		{1366, 768, 1.0, false, {1366, 768}, {1092, 614}},
	};
	for (const Case &c : cases) {
		const ProfileVideoSize base = DefaultBaseSize(c.screenWidth, c.screenHeight, c.ratio, c.pre19);
		EXPECT_EQ(base, c.base) << c.screenWidth << "x" << c.screenHeight << " pre19 " << c.pre19;
		EXPECT_EQ(DefaultOutputSize(base), c.output) << c.screenWidth << "x" << c.screenHeight;
	}
	EXPECT_EQ(DefaultOutputSize({2560, 1440}), (ProfileVideoSize{1280, 720}));
}

namespace {

class ProfileConfig : public MainWindowTest {
      protected:
	void TearDown() override
	{
		// The window is a member, so without this it would live until the fixture's destructor,
		// after the base class has been torn down.
		window.reset();
		MainWindowTest::TearDown();
	}

	fs::path Ini() const { return studio_config / "basic/profiles/Test/basic.ini"; }

	void Activate(const std::string &contents)
	{
		WriteFile(Ini(), "[General]\nName=Test\n" + contents);
		config_set_string(app->GetUserConfig(), "Basic", "Profile", "Test");
		window = std::make_unique<VUKBasic>();
		ASSERT_TRUE(window->InitBasicConfig());
	}

	std::string Value(const char *section, const char *key) const
	{
		const char *value = config_get_string(window->Config(), section, key);
		// A std::string cannot be built from null, so a key without a value becomes a text that
		// the tables can expect.
		return value ? value : "(none)";
	}

	std::unique_ptr<VUKBasic> window;
};

} // namespace

TEST_F(ProfileConfig, MigrationsRunOnceAndASecondActivationWritesNothing)
{
	struct Case {
		std::string contents;
		const char *section;
		const char *key;
		std::string value;
	};
	// FFAudioTrack=3 becomes 1 << (3 - 1) = 4. EnforceBitrate=true turns into
	// IgnoreRecommended=false, the opposite sense. A RetryDelay of 0 is raised to 1, while a
	// missing one gets 2. Old format names are replaced when they come from RecFormat and also
	// when already stored in RecFormat2, as m3u8 shows.
	const Case cases[] = {
		{"[AdvOut]\nFFAudioTrack=3\n", "AdvOut", "FFAudioMixes", "4"},
		{"[AdvOut]\nFFAudioTrack=3\n", "AdvOut", "Pre22.1Settings", "true"},
		{"[AdvOut]\nRecTrackIndex=2\n", "AdvOut", "RecTracks", "2"},
		{"[AdvOut]\nRecTrackIndex=2\n", "AdvOut", "RecTrackIndex", "(none)"},
		{"[SimpleOutput]\nEnforceBitrate=true\n", "Stream1", "IgnoreRecommended", "false"},
		{"[SimpleOutput]\nEnforceBitrate=true\n", "Stream1", "MovedOldEnforce", "true"},
		{"[Output]\nRetryDelay=0\n", "Output", "RetryDelay", "1"},
		{"", "Output", "RetryDelay", "2"},
		{"[AdvOut]\nRecFormat=fmp4\n", "AdvOut", "RecFormat2", "fragmented_mp4"},
		{"[AdvOut]\nRecFormat=mkv\n", "AdvOut", "RecFormat2", "mkv"},
		{"[SimpleOutput]\nRecFormat2=m3u8\n", "SimpleOutput", "RecFormat2", "hls"},
		{"[AdvOut]\nRecFormat2=hls\n", "AdvOut", "RecFormat2", "hls"},
		{"[AdvOut]\nRescale=true\n", "AdvOut", "RescaleFilter", "3"},
	};
	for (const Case &c : cases) {
		Activate(c.contents);
		EXPECT_EQ(Value(c.section, c.key), c.value) << c.contents;
		const std::string first = ReadFile(Ini());
		// The assignment destroys the first window after its file was read into first, so a write
		// made while closing it would show up below, as would one made by the second
		// InitBasicConfig.
		window = std::make_unique<VUKBasic>();
		ASSERT_TRUE(window->InitBasicConfig());
		EXPECT_EQ(ReadFile(Ini()), first) << c.contents;
		window.reset();
	}
}

TEST_F(ProfileConfig, ARescaleFilterStaysInMemoryUntilTheNextSave)
{
	// All four sizes are given because a missing one makes start-up write the file, and the
	// pending filter could go to disk with it.
	Activate("[AdvOut]\nRescale=true\n[Video]\nBaseCX=800\nBaseCY=800\nOutputCX=800\nOutputCY=800\n");
	EXPECT_EQ(Value("AdvOut", "RescaleFilter"), "3");
	EXPECT_EQ(ReadFile(Ini()).find("RescaleFilter"), std::string::npos);
}

TEST_F(ProfileConfig, SizesAreWrittenThroughWhenEitherOfAPairIsMissing)
{
	// Only half of the base pair is present. The lone 1000 is dropped rather than joined to a
	// height taken from the screen, so the base does not mix two sources.
	Activate("[Video]\nBaseCX=1000\n");
	const std::string file = ReadFile(Ini());
	EXPECT_NE(file.find("BaseCY="), std::string::npos);
	EXPECT_NE(file.find("OutputCX="), std::string::npos);
	EXPECT_EQ(file.find("BaseCX=1000"), std::string::npos) << "both values come from the screen";
	EXPECT_EQ(Value("Output", "Mode"), "Simple");
	EXPECT_EQ(Value("Audio", "MonitoringDeviceName"), "Default");
}

TEST_F(ProfileConfig, TheCommandLineProfileWinsAndAnUnknownOneIsIgnored)
{
	WriteFile(studio_config / "basic/profiles/Other/basic.ini", "[General]\nName=Other\n");
	startupOptions.startProfile = "Other";
	Activate("");
	// Activate stored Test, so reading Other here means start-up saved the command-line choice
	// over it.
	EXPECT_STREQ(config_get_string(app->GetUserConfig(), "Basic", "Profile"), "Other");
	window.reset();
	startupOptions.startProfile = "Nowhere";
	Activate("");
	EXPECT_STREQ(config_get_string(app->GetUserConfig(), "Basic", "Profile"), "Test");
}

TEST_F(ProfileConfig, AProfileThatCannotBeCreatedFailsWithTheOpenMessage)
{
	// A file where the profiles folder should be: no profile folder can be made.
	fs::remove_all(studio_config / "basic/profiles");
	WriteFile(studio_config / "basic/profiles", "not a folder");
	config_set_string(app->GetUserConfig(), "Basic", "Profile", "Lost");
	window = std::make_unique<VUKBasic>();
	EXPECT_FALSE(window->InitBasicConfig());
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title.toStdString(), "Error");
	EXPECT_EQ(dialogs->boxes[0].text.toStdString(), "Failed to open basic.ini: -1");
}

// A profile folder whose basic.ini went away keeps its other files; the profile made in its place
// starts from defaults in a folder of its own, and the user is told, not left to find the settings gone.
TEST_F(ProfileConfig, AProfileFolderLeftWithoutItsSettingsGivesANewProfileAndSaysSo)
{
	struct LeftCase {
		const char *what;
		bool folderMade;
		bool told;
	};
	const LeftCase cases[] = {
		{"basic.ini removed", true, true},
		{"the whole folder removed", false, false},
	};
	for (const LeftCase &c : cases) {
		SCOPED_TRACE(c.what);
		fs::remove_all(studio_config / "basic/profiles");
		fs::create_directories(studio_config / "basic/profiles");
		const fs::path folder = studio_config / "basic/profiles/Test";
		if (c.folderMade)
			WriteFile(folder / "service.json", "{\"type\": \"rtmp_custom\"}");
		config_set_string(app->GetUserConfig(), "Basic", "Profile", "Test");
		// ProfileDir ties the name to the folder that lost its basic.ini. Both keys are set again
		// for each row, as start-up may have pointed them at the new profile.
		config_set_string(app->GetUserConfig(), "Basic", "ProfileDir", "Test");
		dialogs->boxes.clear();
		window = std::make_unique<VUKBasic>();
		ASSERT_TRUE(window->InitBasicConfig());

		EXPECT_STREQ(config_get_string(app->GetUserConfig(), "Basic", "Profile"), "Test");
		if (c.folderMade) {
			EXPECT_EQ(ReadFile(folder / "service.json"), "{\"type\": \"rtmp_custom\"}");
			EXPECT_FALSE(fs::exists(folder / "basic.ini"))
				<< "the new profile went into a folder of its own";
		}
		if (!c.told) {
			EXPECT_TRUE(dialogs->boxes.empty());
			window.reset();
			continue;
		}
		ASSERT_EQ(dialogs->boxes.size(), 1u);
		EXPECT_EQ(dialogs->boxes[0].icon, QMessageBox::Warning);
		EXPECT_EQ(dialogs->boxes[0].title, LocaleString("ProfileSettingsMissing.Title"));
		// The text takes the name and then the old folder, where service.json still lies, not the
		// folder of the new profile.
		EXPECT_EQ(dialogs->boxes[0].text, LocaleString("ProfileSettingsMissing.Text")
							  .arg("Test", QString::fromStdString(folder.string())));
		window.reset();
	}
}

TEST_F(ProfileConfig, EncoderIdsWithoutTheirEncoderBecomeX264)
{
	Activate("[SimpleOutput]\nStreamEncoder=qsv\nRecEncoder=future_encoder\n");
	// Start-up opens the profile before the modules that register encoders are loaded: an encoder
	// judged missing then would be one the user chose and still has.
	EXPECT_EQ(Value("SimpleOutput", "StreamEncoder"), "qsv");
	EXPECT_NE(ReadFile(Ini()).find("StreamEncoder=qsv"), std::string::npos);
	// The later step, for when encoders can be looked up. qsv gives way to x264 as value and as
	// default, and the file is written. future_encoder stays, so an unfamiliar id is not treated
	// like qsv.
	window->SetEncoderDefaults();
	EXPECT_EQ(Value("SimpleOutput", "StreamEncoder"), "x264");
	EXPECT_EQ(Value("SimpleOutput", "RecEncoder"), "future_encoder");
	EXPECT_EQ(config_get_default_string(window->Config(), "SimpleOutput", "StreamEncoder"), std::string("x264"));
	EXPECT_EQ(Value("AdvOut", "AudioEncoder"), "ffmpeg_aac");
	EXPECT_EQ(Value("AdvOut", "RecAudioEncoder"), "ffmpeg_aac");
	EXPECT_NE(ReadFile(Ini()).find("StreamEncoder=x264"), std::string::npos);
}

TEST_F(ProfileConfig, ADamagedLineCostsThatLineOnlyAndTheFileAsReadIsKept)
{
	struct LossCase {
		std::string contents;
		// The box's list of lost lines, counted with the two lines Activate puts first; empty when
		// nothing was lost.
		QString lostLines;
		std::vector<std::array<const char *, 3>> read;
		// A key on a lost line: no default is written in its place.
		std::array<const char *, 2> unwritten;
	};
	const LossCase cases[] = {
		{"[Video]\nBaseCX=1920\nBaseCY=1080\n", "", {{"Video", "BaseCY", "1080"}}, {}},
		{std::string("[Video]\nBaseCX=1920\nBaseCY=1080\n") + '\0' + "[Output]\nMode=Advanced\n",
		 "6",
		 {{"Video", "BaseCX", "1920"}, {"Output", "Mode", "Advanced"}},
		 {}},
		{std::string("[Output]\nMode=Advanced") + '\0' +
			 "\nRecFormat2=mp4\n[Video]\nBaseCX=1280\n[\nBaseCY=720\n[Audio]\nSampleRate=44100\n[Hotkeys\n"
			 "vuk_studio_mode={}\n",
		 "4, 8, 12",
		 {{"Output", "RecFormat2", "mp4"},
		  {"Video", "BaseCX", "1280"},
		  {"Video", "BaseCY", "720"},
		  {"Audio", "SampleRate", "44100"},
		  {"Hotkeys", "vuk_studio_mode", "{}"}},
		 {"Output", "Mode"}},
	};
	for (const LossCase &c : cases) {
		SCOPED_TRACE(c.contents);
		// A copy kept for an earlier row would satisfy the exists check below without this row
		// having made one.
		fs::remove(studio_config / "basic/profiles/Test/basic.ini.invalid");
		dialogs->boxes.clear();
		log_capture log;
		Activate(c.contents);
		for (const auto &[section, name, value] : c.read)
			EXPECT_EQ(Value(section, name), value) << section << "/" << name;
		const fs::path kept = studio_config / "basic/profiles/Test/basic.ini.invalid";
		ASSERT_EQ(fs::exists(kept), !c.lostLines.isEmpty());
		if (c.lostLines.isEmpty()) {
			EXPECT_TRUE(dialogs->boxes.empty());
			continue;
		}
		EXPECT_EQ(ReadFile(kept), "[General]\nName=Test\n" + c.contents);
		const std::string written = ReadFile(Ini());
		EXPECT_NE(written, ReadFile(kept)) << "the profile's file was written at once";
		// The newlines on both sides make the match cover a full line, so 1280 is not found inside
		// 12800.
		for (const auto &[section, name, value] : c.read)
			EXPECT_NE(written.find("\n" + std::string(name) + "=" + value + "\n"), std::string::npos)
				<< name;
		// Rows without such a key leave both pointers null. Mode has the default Simple; writing
		// that would pass a default off as the user's own choice.
		if (c.unwritten[0]) {
			EXPECT_FALSE(config_has_user_value(window->Config(), c.unwritten[0], c.unwritten[1]));
			EXPECT_EQ(written.find("\n" + std::string(c.unwritten[1]) + "="), std::string::npos) << written;
		}
		const std::vector<std::string> warnings = log.texts(LOG_WARNING);
		EXPECT_NE(std::find(warnings.begin(), warnings.end(),
				    "'" + Ini().string() + "' holds lines that could not be read (" +
					    c.lostLines.toStdString() + "); the file as read is kept as '" +
					    kept.string() + "'"),
			  warnings.end());
		ASSERT_EQ(dialogs->boxes.size(), 1u);
		EXPECT_EQ(dialogs->boxes[0].icon, QMessageBox::Warning);
		EXPECT_EQ(dialogs->boxes[0].text, LocaleString("ConfigFileUnparsed.Text")
							  .arg(QString::fromStdString(Ini().string()),
							       QString::fromStdString(kept.string()), c.lostLines));
		window.reset();
	}
}
