// The advanced output tests' core, window and profile.
#include "advanced-output-fixture.hpp"

#include "support/video-info.hpp"
#include "support/wait-until.hpp"
#include "support/joined.hpp"
#include "support/test-paths.hpp"

#include "libvuk/vuk.h"

#include <QCoreApplication>

#include <cstdlib>

// Read at each start and not at registration, so a test can change the text after the type is
// registered. SetUp empties it, so no text carries over to the next test.
std::string idleOutputStartError;

void RegisterIdleOutputType(const char *id, uint32_t flags, const char *protocols)
{
	vuk_output_info info = {};
	info.id = id;
	info.flags = flags;
	info.protocols = protocols;
	info.get_name = [](void *) { return "Idle"; };
	// The output serves as its own instance data: start can set the error on it, and destroy has
	// nothing to free.
	info.create = [](vuk_data *, vuk_output *output) -> void * { return output; };
	info.destroy = [](void *) {};
	info.start = [](void *data) {
		if (!idleOutputStartError.empty())
			vuk_output_set_last_error(static_cast<vuk_output *>(data), idleOutputStartError.c_str());
		return false;
	};
	info.stop = [](void *, uint64_t) {};
	info.encoded_packet = [](void *, vuk_encoder_packet *) {};
	info.raw_video = [](void *, video_data *) {};
	vuk_register_output(&info);
}

namespace {

void RegisterAdjustingService()
{
	vuk_service_info info = {};
	info.id = "adjusting_service";
	info.get_name = [](void *) { return "Adjusting"; };
	// The settings object is the instance data, which lets get_protocol read the protocol a test
	// chose. No reference is added, so destroy releases none.
	info.create = [](vuk_data *settings, vuk_service *) -> void * { return settings; };
	info.destroy = [](void *) {};
	info.get_protocol = [](void *data) { return vuk_data_get_string(static_cast<vuk_data *>(data), "protocol"); };
	info.apply_encoder_settings = [](void *, vuk_data *video, vuk_data *audio) {
		// A video bitrate of 6000 becomes 2500 while 2000 stays. The keyframe interval is
		// overwritten with 4 whatever it was, so keeping a lower value of the user's is up to the
		// calling code.
		if (video) {
			if (vuk_data_get_int(video, "bitrate") > 2500)
				vuk_data_set_int(video, "bitrate", 2500);
			vuk_data_set_int(video, "keyint_sec", 4);
		}
		if (audio && vuk_data_get_int(audio, "bitrate") > 64)
			vuk_data_set_int(audio, "bitrate", 64);
	};
	info.get_max_bitrate = [](void *, int *video, int *audio) {
		*video = 2500;
		*audio = 64;
	};
	vuk_register_service(&info);
}

} // namespace

void AdvancedOutputTest::UseAdjustingService(const char *protocol, const char *serviceName)
{
	VUKDataAutoRelease settings = vuk_data_create();
	vuk_data_set_string(settings, "protocol", protocol);
	vuk_data_set_string(settings, "service", serviceName);
	VUKOwnedRef<vuk_service, vuk_service_release> service =
		vuk_service_create("adjusting_service", "default_service", settings, nullptr);
	window->service = service.Get();
}

void AdvancedOutputTest::SetUp()
{
	MainWindowTest::SetUp();
	// The last argument of 0 keeps a value the environment already has; otherwise EGL runs without
	// a display server.
	setenv("EGL_PLATFORM", "surfaceless", 0);
	// The camera's queue is named per test process.
	setenv("VUK_OBJECT_NAMESPACE", ("vuk-advout-" + std::to_string(getpid())).c_str(), 1);
	// Each test starts the core afresh, even when something before it left one running.
	if (vuk_initialized())
		vuk_shutdown();
	ASSERT_TRUE(vuk_startup("en-US", nullptr, nullptr));
	const std::string rundir = test_paths::run_dir;
	vuk_add_data_path((rundir + "/data/libvuk/").c_str());
	vuk_add_module_path((rundir + "/vuk-plugins/64bit").c_str(), (rundir + "/data/vuk-plugins/%module%").c_str());
	// These tests stand in for the stream and FFmpeg outputs with types of their own.
	vuk_add_disabled_module("stream-outputs");
	// The paths and the disabled module have to be known by now, as this call acts on them.
	vuk_load_all_modules();
	vuk_post_load_modules();
	RegisterAdjustingService();
	vuk_audio_info audio = {48000, SPEAKERS_STEREO};
	ASSERT_TRUE(vuk_reset_audio(&audio));
	ResetVideo(320, 180);
	// Capturing starts after the core is up, so tests do not see the lines of startup and module
	// loading.
	log = std::make_unique<log_capture>();
	idleOutputStartError.clear();

	window = std::make_unique<VUKBasic>();
	profileFolder = studio_config / "basic/profiles/Test";
	recordings = root / "recordings";
	std::filesystem::create_directories(profileFolder);
	std::filesystem::create_directories(recordings);
	// The name matches the key in window->profiles below, so the configured profile is one the
	// window has.
	config_set_string(app->GetUserConfig(), "Basic", "Profile", "Test");
	window->profiles["Test"] = VUKProfile{"Test", "Test", profileFolder, profileFolder / "basic.ini"};
}

void AdvancedOutputTest::TearDown()
{
	// The window goes first, while the core that made its service is still running.
	window.reset();
	log.reset();
	vuk_shutdown();
	// The string must equal the one SetUp added for the path to be found.
	vuk_remove_data_path(vuk_test::joined({test_paths::run_dir, "/data/libvuk/"}).c_str());
	unsetenv("VUK_OBJECT_NAMESPACE");
	MainWindowTest::TearDown();
}

void AdvancedOutputTest::LoadProfile(const std::string &basicIni)
{
	WriteProfileFile("basic.ini", basicIni);
	config_t *config = nullptr;
	// The file must exist before this call, hence the write above. A failed ASSERT leaves only
	// this function, so the calling test runs on.
	ASSERT_EQ(config_open(&config, (profileFolder / "basic.ini").c_str(), CONFIG_OPEN_EXISTING), CONFIG_SUCCESS);
	window->profileConfig.reset(config);
	ASSERT_TRUE(window->InitBasicConfigDefaults());
}

void AdvancedOutputTest::WriteProfileFile(const std::string &name, const std::string &contents)
{
	WriteFile(profileFolder / name, contents);
}

bool AdvancedOutputTest::WaitWithEvents(const std::function<bool()> &condition)
{
	// Events are processed before each check, so a condition that depends on queued calls can
	// become true while this thread waits.
	return vuk_test::wait_until([&] {
		QCoreApplication::processEvents();
		return condition();
	});
}

void AdvancedOutputTest::ResetVideo(uint32_t width, uint32_t height, video_format format)
{
	// The preset supplies everything but the sizes. Base and output size are made equal, so the
	// core itself does no scaling and a different encoder size comes from the encoder's own
	// rescaling.
	vuk_video_info video = vuk_test::hd_to_720p_video_info("libvuk-opengl", format);
	video.base_width = width;
	video.base_height = height;
	video.output_width = width;
	video.output_height = height;
	ASSERT_EQ(vuk_reset_video(&video), VUK_VIDEO_SUCCESS);
}
