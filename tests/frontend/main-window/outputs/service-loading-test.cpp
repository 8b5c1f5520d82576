// The profile's stream service: its file, the default service, the saved file and the module's
// two types.
#include "libvuk/util/profiler.h"
#include "libvuk/vuk-service.h"
#include "frontend/main-window/main-window-fixture.hpp"
#include "support/frontend/core-with-modules.hpp"
#include "support/frontend/idle-encoder-type.hpp"
#include "support/frontend/whip-service-type.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The context is a pair of the name sought and a flag. The flag is set on a match and never
// cleared, so later roots cannot undo it; returning true keeps the enumeration going.
bool has_root(void *context, profiler_snapshot_entry *entry)
{
	auto *found = static_cast<std::pair<const char *, bool> *>(context);
	if (strcmp(profiler_snapshot_entry_name(entry), found->first) == 0)
		found->second = true;
	return true;
}

class ServiceLoading : public MainWindowCoreTest {
      protected:
	// The profile file and the user's profile setting come before InitBasicConfig, which reads
	// them. The service itself is not loaded here, so that a test can first write its own
	// service.json.
	void SetUp() override
	{
		MainWindowCoreTest::SetUp();
		LinkRuntimeModules();
		StartCoreWithModules(*app, run_dir / "vuk-plugins/64bit", root / "module-config");
		WriteFile(Folder() / "basic.ini", "[General]\nName=Test\n");
		config_set_string(app->GetUserConfig(), "Basic", "Profile", "Test");
		window = std::make_unique<VUKBasic>();
		ASSERT_TRUE(window->InitBasicConfig());
	}
	void TearDown() override
	{
		// The window holds the service, so it is deleted while the core is still running.
		window.reset();
		MainWindowCoreTest::TearDown();
	}

	fs::path Folder() const { return studio_config / "basic/profiles/Test"; }

	std::unique_ptr<VUKBasic> window;
};

} // namespace

// Loading alone must not create service.json: the default service exists only in memory until it
// is saved.
TEST_F(ServiceLoading, WithoutAFileTheDefaultServiceIsMadeAndNothingWritten)
{
	ASSERT_TRUE(window->InitService());
	EXPECT_STREQ(vuk_service_get_id(window->GetService()), "rtmp_common");
	EXPECT_STREQ(vuk_service_get_name(window->GetService()), "default_service");
	EXPECT_STREQ(vuk_service_get_protocol(window->GetService()), "RTMP");
	EXPECT_FALSE(fs::exists(Folder() / "service.json"));
}

// The rtmps scheme of the server address, not the type, makes the protocol RTMPS. Connect info 0
// is the server and 2 is the stream key.
TEST_F(ServiceLoading, TheFileNamesTheTypeAndTheServerItsProtocol)
{
	WriteFile(Folder() / "service.json",
		  R"({"type": "rtmp_custom", "settings": {"server": "rtmps://127.0.0.1/live", "key": "secret"}})");
	ASSERT_TRUE(window->InitService());
	vuk_service *service = window->GetService();
	EXPECT_STREQ(vuk_service_get_id(service), "rtmp_custom");
	EXPECT_STREQ(vuk_service_get_protocol(service), "RTMPS");
	EXPECT_STREQ(vuk_service_get_connect_info(service, 0), "rtmps://127.0.0.1/live");
	EXPECT_STREQ(vuk_service_get_connect_info(service, 2), "secret");
}

// A file from before, readable by others, ends the owner's alone; so does the backup that keeps it.
TEST_F(ServiceLoading, TheSavedFileAndItsBackupAreTheOwnersAlone)
{
	const fs::path file = Folder() / "service.json";
	// Written with spaces after the colons and commas. Saving produces compact JSON, so the text
	// tells the rewritten file from the backup, which must keep the old bytes.
	const std::string old_text = R"({"type": "rtmp_common", "settings": {"key": "secret"}})";
	WriteFile(file, old_text);
	fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
				      fs::perms::others_read);
	ASSERT_TRUE(window->InitService());
	window->SaveService();

	// Masking with 07777 drops the file-type bits and keeps the permissions. A file that cannot be
	// examined yields 0, so a missing one fails the comparison with 0600.
	const auto mode_of = [](const fs::path &path) {
		struct stat status = {};
		return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
	};
	EXPECT_EQ(mode_of(file), 0600u);
	EXPECT_EQ(ReadFile(file), R"({"type":"rtmp_common","settings":{"key":"secret"}})");
	EXPECT_EQ(mode_of(Folder() / "service.json.bak"), 0600u);
	EXPECT_EQ(ReadFile(Folder() / "service.json.bak"), old_text);
	// No temporary file, which would hold the key as well, may stay behind after the save.
	EXPECT_FALSE(fs::exists(Folder() / "service.json.tmp"));
}

// A file that came with an imported profile, readable by others, is narrowed before it is read.
TEST_F(ServiceLoading, LoadingMakesAFileOthersCouldReadTheOwnersAlone)
{
	const fs::path file = Folder() / "service.json";
	const fs::path backup = Folder() / "service.json.bak";
	for (const fs::path &path : {file, backup}) {
		WriteFile(path, R"({"type": "rtmp_common", "settings": {"key": "secret"}})");
		// Sets mode 0644 outright, so the starting point does not depend on the umask of the test
		// run.
		fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
					      fs::perms::others_read);
	}
	ASSERT_TRUE(window->InitService());
	for (const fs::path &path : {file, backup}) {
		struct stat status = {};
		ASSERT_EQ(stat(path.c_str(), &status), 0);
		// Loading is enough to narrow both files to 0600, including the backup, although the main
		// file is valid; SaveService is not called.
		EXPECT_EQ(status.st_mode & 07777, 0600u) << path;
	}
}

// A file cut short is kept for the user beside the profile, never written over by its backup.
TEST_F(ServiceLoading, AnUnreadableFileIsKeptAsideAndItsBackupLoaded)
{
	const fs::path file = Folder() / "service.json";
	// The text ends inside the server string, so it is not valid JSON.
	const std::string cut = R"({"type": "rtmp_custom", "settings": {"server": "rtmp://127.0.0.1/li)";
	WriteFile(file, cut);
	// The plain .invalid name is already taken, so the cut file must move to the next one,
	// .invalid.2, and leave the earlier copy untouched.
	WriteFile(Folder() / "service.json.invalid", "kept the time before");
	WriteFile(Folder() / "service.json.bak",
		  R"({"type": "rtmp_custom", "settings": {"server": "rtmp://127.0.0.1/backup"}})");
	ASSERT_TRUE(window->InitService());
	EXPECT_STREQ(vuk_service_get_connect_info(window->GetService(), 0), "rtmp://127.0.0.1/backup");
	EXPECT_EQ(ReadFile(Folder() / "service.json.invalid.2"), cut);
	EXPECT_EQ(ReadFile(Folder() / "service.json.invalid"), "kept the time before");
}

TEST_F(ServiceLoading, AWhipServiceStreamsOpusAudioInBothModes)
{
	RegisterWhipServiceType();
	// Gives the advanced setting an Opus encoder other than ffmpeg_opus, which a WHIP service must
	// accept as it is.
	RegisterIdleEncoderType("test_opus_encoder", VUK_ENCODER_AUDIO, "opus");
	WriteFile(Folder() / "service.json",
		  R"({"type": "whip_custom", "settings": {"server": "http://127.0.0.1/whip"}})");
	struct AudioCase {
		const char *simple;
		const char *advanced;
		const char *simpleAfter;
		const char *advancedAfter;
	};
	// A simple setting other than the exact "opus" is rewritten, even "Opus". The advanced setting
	// is judged by the encoder's codec: ffmpeg_aac and an unknown id both become ffmpeg_opus,
	// while test_opus_encoder stays.
	const AudioCase cases[] = {
		{"aac", "ffmpeg_aac", "opus", "ffmpeg_opus"},
		{"opus", "test_opus_encoder", "opus", "test_opus_encoder"},
		{"Opus", "no_such_encoder", "opus", "ffmpeg_opus"},
	};
	config_t *profile = window->Config();
	// Taken before the loop changes the profile, so that the comparison at the end shows whether
	// loading a service wrote the file.
	const std::string savedProfile = ReadFile(Folder() / "basic.ini");
	for (const AudioCase &c : cases) {
		config_set_string(profile, "SimpleOutput", "StreamAudioEncoder", c.simple);
		config_set_string(profile, "AdvOut", "AudioEncoder", c.advanced);
		// Loads the service anew on the same window, which is what applies the audio rule to the
		// values just set.
		ASSERT_TRUE(window->InitService());
		EXPECT_STREQ(vuk_service_get_id(window->GetService()), "whip_custom");
		EXPECT_STREQ(config_get_string(profile, "SimpleOutput", "StreamAudioEncoder"), c.simpleAfter)
			<< c.simple;
		EXPECT_STREQ(config_get_string(profile, "AdvOut", "AudioEncoder"), c.advancedAfter) << c.advanced;
	}
	EXPECT_EQ(ReadFile(Folder() / "basic.ini"), savedProfile) << "the change is not saved here";
}

// The same AAC settings that a WHIP service replaces must survive here. The file has no type, so
// the default rtmp_common is assumed.
TEST_F(ServiceLoading, AnRtmpServiceLeavesTheAudioEncodersAlone)
{
	WriteFile(Folder() / "service.json", R"({"settings": {"server": "rtmp://127.0.0.1/live"}})");
	config_t *profile = window->Config();
	config_set_string(profile, "SimpleOutput", "StreamAudioEncoder", "aac");
	config_set_string(profile, "AdvOut", "AudioEncoder", "ffmpeg_aac");
	ASSERT_TRUE(window->InitService());
	EXPECT_STREQ(vuk_service_get_id(window->GetService()), "rtmp_common") << "a file without a type";
	EXPECT_STREQ(config_get_string(profile, "SimpleOutput", "StreamAudioEncoder"), "aac");
	EXPECT_STREQ(config_get_string(profile, "AdvOut", "AudioEncoder"), "ffmpeg_aac");
}

// LoadService reports failure both for a missing file and for a type nobody registered. In the
// second case the window already has a service, and the same pointer must still be in place
// afterwards.
TEST_F(ServiceLoading, LoadingKeepsTheServiceWhenTheFileHoldsNone)
{
	EXPECT_FALSE(window->LoadService()) << "no file";
	EXPECT_EQ(window->service.Get(), nullptr);
	ASSERT_TRUE(window->InitService());
	vuk_service *before = window->GetService();
	WriteFile(Folder() / "service.json", R"({"type": "no_such_service"})");
	EXPECT_FALSE(window->LoadService());
	EXPECT_EQ(window->GetService(), before);
}

// Reading the service member creates nothing, whereas GetService makes a service on first use and
// returns that same one later. Unlike InitService, it does not name it default_service.
TEST_F(ServiceLoading, WithoutAnyServiceTheFirstRequestMakesOneUnnamedOnce)
{
	EXPECT_EQ(window->service.Get(), nullptr);
	vuk_service *made = window->GetService();
	ASSERT_NE(made, nullptr);
	EXPECT_STREQ(vuk_service_get_id(made), "rtmp_common");
	EXPECT_STRNE(vuk_service_get_name(made), "default_service") << "the core names it";
	EXPECT_EQ(window->GetService(), made);
}

TEST_F(ServiceLoading, InitialisingIsProfiledUnderItsOwnName)
{
	profiler_start();
	// Profiling must be on for this thread before InitService runs, or its call would not be
	// recorded.
	profile_reenable_thread();
	ASSERT_TRUE(window->InitService());
	profiler_snapshot *snapshot = profile_snapshot_create();
	std::pair<const char *, bool> found = {"VUKBasic::InitService", false};
	// The names are compared while the snapshot exists; only the flag in found is used after it is
	// freed.
	profiler_snapshot_enumerate_roots(snapshot, has_root, &found);
	profile_snapshot_free(snapshot);
	profiler_stop();
	profiler_free();
	EXPECT_TRUE(found.second);
}
