// The main window's start-up: its tables, its failures, and the audio and video it asks the core for.
#include "libvuk/log-capture.hpp"
#include "libvuk/vuk-scene.h"
#include "libvuk/vuk-service.h"
#include "libvuk/vuk-transition.h"
#include "libvuk/vuk-video.h"
#include "libvuk/vuk.h"
#include "frontend/main-window/main-window-fixture.hpp"
#include "main-window/collections/scene-collection.hpp"
#include "main-window/window/vuk-basic-startup.hpp"
#include "support/test-paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

// Checks the main window's start-up at two levels. The first two cases call the lookup functions
// directly; the others write a profile, let Open build a window on it, run the audio reset, the
// video reset or the full VUKInit, and then ask the core what it was really given. Settings are
// spread over the profile, the user configuration and the application configuration, so a case
// must write each one where it belongs and before the step that reads it.
TEST(MainWindowStartupTables, SpeakerLayoutsMatchExactly)
{
	const std::pair<const char *, speaker_layout> cases[] = {
		{"Mono", SPEAKERS_MONO},    {"2.1", SPEAKERS_2POINT1},   {"4.0", SPEAKERS_4POINT0},
		{"4.1", SPEAKERS_4POINT1},  {"5.1", SPEAKERS_5POINT1},   {"7.1", SPEAKERS_7POINT1},
		{"mono", SPEAKERS_STEREO},  {"Stereo", SPEAKERS_STEREO}, {"", SPEAKERS_STEREO},
		{nullptr, SPEAKERS_STEREO},
	};
	for (const auto &[setup, layout] : cases)
		EXPECT_EQ(SpeakerLayoutFromSetup(setup), layout) << (setup ? setup : "(null)");
}

// Codes -5, -3 and -2 have texts of their own, while -4 and -1 share the generic one.
TEST(MainWindowStartupTables, VideoResetCodesHaveTheirTexts)
{
	const char *generic = "Failed to initialize video.  Your GPU may not be supported, or your graphics drivers "
			      "may need to be updated.";
	const std::pair<int, const char *> cases[] = {
		{-5, "Failed to initialize video:  Graphics module not found"},
		{-3, "Failed to initialize video:  Invalid parameters"},
		{-2, "Failed to initialize video:\n\nRequired graphics API functionality not found.  Your GPU may not "
		     "be supported."},
		{-4, generic},
		{-1, generic},
	};
	for (const auto &[code, text] : cases)
		EXPECT_STREQ(VideoResetFailureText(code), text) << code;
}

namespace {

class Startup : public MainWindowCoreTest {
      protected:
	void TearDown() override
	{
		// The window goes first, while the application and core that the base fixture looks after
		// are still there.
		window.reset();
		MainWindowCoreTest::TearDown();
	}

	// Writes the given sections into a profile named Test, selects it in the user configuration
	// and loads it into a new window. The file and the selection must be in place before
	// InitBasicConfig. A window still held here would be destroyed only after the new one is
	// constructed, so cases that open several reset the pointer in between.
	VUKBasic &Open(const std::string &profile)
	{
		WriteFile(studio_config / "basic/profiles/Test/basic.ini", "[General]\nName=Test\n" + profile);
		config_set_string(app->GetUserConfig(), "Basic", "Profile", "Test");
		window = std::make_unique<VUKBasic>();
		EXPECT_TRUE(window->InitBasicConfig());
		return *window;
	}

	std::unique_ptr<VUKBasic> window;
};

} // namespace

TEST_F(Startup, AFullStartLogsTheEncodersAndNamesFailedModulesInOneBox)
{
	LinkRuntimeModules();
	const fs::path modules = root / "modules";
	fs::create_directories(modules);
	// Two copies of a module that is expected to fail, so that the single box has to collect both
	// names.
	fs::copy_file(fs::path(test_paths::modules) / "newer.so", modules / "newer.so");
	fs::copy_file(fs::path(test_paths::modules) / "newer.so", modules / "newer-too.so");
	setenv("VUK_PLUGINS_PATH", modules.c_str(), 1);
	setenv("VUK_PLUGINS_DATA_PATH", (root / "modules-data").c_str(), 1);
	Open("");
	log_capture log;
	window->VUKInit();
	// The variables are needed only while VUKInit runs, and this fixture's TearDown does not unset
	// them.
	unsetenv("VUK_PLUGINS_PATH");
	unsetenv("VUK_PLUGINS_DATA_PATH");

	const std::vector<std::string> lines = log.texts(LOG_INFO);
	// The stand-in encoders, each once and under its own heading, in the block's order.
	const char *block[] = {"Available Encoders:",
			       "  Video Encoders:",
			       "\t- vuk_x264 (x264)",
			       "  Audio Encoders:",
			       "\t- ffmpeg_aac (FFmpeg AAC)",
			       "\t- ffmpeg_opus (FFmpeg Opus)",
			       "==== Startup complete ==============================================="};
	// Each line must lie at or after the one found before it. A missing line leaves previous at
	// the end, so the lines after it are reported as well.
	auto previous = lines.begin();
	for (const char *line : block) {
		EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
		const auto found = std::find(lines.begin(), lines.end(), line);
		EXPECT_TRUE(found != lines.end() && found >= previous) << line;
		previous = found;
	}
	EXPECT_TRUE(window->loaded);
	EXPECT_EQ(window->disableSaving, 0);
	EXPECT_STREQ(vuk_service_get_id(window->GetService()), "rtmp_common");
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title.toStdString(), "Plugin Load Error");
	const std::string text = dialogs->boxes[0].text.toStdString();
	// The line break is part of the search: "newer" alone would also match inside "newer-too" and
	// prove nothing about the first module.
	EXPECT_NE(text.find("newer\n"), std::string::npos) << text;
	EXPECT_NE(text.find("newer-too\n"), std::string::npos) << text;
}

TEST_F(Startup, AudioFollowsTheProfileAndTheUserBuffering)
{
	struct Case {
		std::string audio;
		bool lowLatency;
		uint32_t rate;
		speaker_layout speakers;
		uint32_t buffering;
		bool fixed;
	};
	// The lower-case "mono" is not a known layout and ends as stereo, and the missing sample rate
	// ends as 48000. The buffering of 0 in the first case is not compared, because only fixed
	// buffering is checked for its length.
	const Case cases[] = {
		{"SampleRate=44100\nChannelSetup=5.1\n", false, 44100, SPEAKERS_5POINT1, 0, false},
		{"ChannelSetup=mono\n", true, 48000, SPEAKERS_STEREO, 20, true},
	};
	for (const Case &c : cases) {
		// This setting is in the user configuration, which outlasts the window, so each case
		// writes it, false included.
		config_set_bool(app->GetUserConfig(), "Audio", "LowLatencyAudioBuffering", c.lowLatency);
		Open("[Audio]\n" + c.audio);
		ASSERT_TRUE(VUKBasicTestAccess::ResetAudio(*window)) << c.audio;
		vuk_audio_info2 info = {};
		ASSERT_TRUE(vuk_get_audio_info2(&info));
		EXPECT_EQ(info.samples_per_sec, c.rate) << c.audio;
		EXPECT_EQ(info.speakers, c.speakers) << c.audio;
		EXPECT_EQ(info.fixed_buffering, c.fixed) << c.audio;
		// The core rounds the buffering up to whole audio ticks.
		if (c.fixed) {
			// For the low-latency case this accepts 20 to 49 ms.
			EXPECT_GE(info.max_buffering_ms, c.buffering) << c.audio;
			EXPECT_LT(info.max_buffering_ms, c.buffering + 30) << c.audio;
		}
		window.reset();
	}
}

TEST_F(Startup, VideoFollowsTheProfileRecord)
{
	LinkRuntimeModules();
	struct Case {
		std::string video;
		uint32_t fpsNum, fpsDen;
		int32_t format, colorspace, range, scale;
	};
	// FPSCommon=59.94 becomes 60000/1001, while 144 is not accepted and gives 30/1. FPSType=1
	// takes FPSInt over 1, and FPSType=2 takes FPSNum over FPSDen, here 25/2. Names must match
	// exactly: "709" gives 2, but "709 " with its trailing space gives 3. A missing ColorRange
	// gives the same 1 as Partial, and the unknown scale type gives 2.
	const Case cases[] = {
		{"FPSCommon=59.94\nColorFormat=nv12\nColorSpace=709\nColorRange=full\nScaleType=LANCZOS\n", 60000, 1001,
		 2, 2, 2, 4},
		{"FPSCommon=144\nColorFormat=I444\nColorSpace=709 \nColorRange=Partial\nScaleType=area\n", 30, 1, 10, 3,
		 1, 5},
		{"FPSType=1\nFPSInt=24\nColorFormat=RGB\nColorSpace=2100PQ\nScaleType=bilinear\n", 24, 1, 7, 4, 1, 3},
		{"FPSType=2\nFPSNum=25\nFPSDen=2\nColorFormat=P010\nColorSpace=601\nScaleType=other\n", 25, 2, 18, 1, 1,
		 2},
	};
	for (const Case &c : cases) {
		// Base and output differ in size, so mixing up the two would show in the checks below.
		Open("[Video]\nBaseCX=640\nBaseCY=360\nOutputCX=320\nOutputCY=180\n" + c.video);
		ASSERT_EQ(window->ResetVideo(), 0) << c.video;
		vuk_video_info info = {};
		ASSERT_TRUE(vuk_get_video_info(&info));
		EXPECT_STREQ(info.graphics_module, "libvuk-opengl");
		EXPECT_EQ(info.fps_num, c.fpsNum) << c.video;
		EXPECT_EQ(info.fps_den, c.fpsDen) << c.video;
		EXPECT_EQ(info.output_format, c.format) << c.video;
		EXPECT_EQ(info.colorspace, c.colorspace) << c.video;
		EXPECT_EQ(info.range, c.range) << c.video;
		EXPECT_EQ(info.scale_type, c.scale) << c.video;
		EXPECT_EQ(info.base_width, 640u);
		EXPECT_EQ(info.output_height, 180u);
		window.reset();
	}
}

TEST_F(Startup, SmallSizesAreRepairedAndAStoredDirect3DChoiceRunsOnOpenGL)
{
	LinkRuntimeModules();
	config_set_string(app->GetAppConfig(), "Video", "Renderer", "direct3d 11");
	// One zero is enough to replace the whole base size: 0x1080 becomes 1920x1080. The output size
	// of 0x0 then ends as 1920x1080 too.
	Open("[Video]\nBaseCX=0\nBaseCY=1080\nOutputCX=0\nOutputCY=0\n");
	log_capture log;
	ASSERT_EQ(window->ResetVideo(), 0);
	vuk_video_info info = {};
	ASSERT_TRUE(vuk_get_video_info(&info));
	EXPECT_EQ(info.base_width, 1920u);
	EXPECT_EQ(info.output_width, 1920u);
	EXPECT_EQ(info.output_height, 1080u);
	// The repaired sizes are also written back to the profile, not just handed to the core.
	EXPECT_EQ(config_get_uint(window->Config(), "Video", "BaseCX"), 1920u);
	EXPECT_EQ(config_get_uint(window->Config(), "Video", "OutputCY"), 1080u);
	EXPECT_STREQ(info.graphics_module, "libvuk-opengl");
	const std::vector<std::string> lines = log.texts(LOG_INFO);
	// The log gives the renderer's proper name although the stored choice is in lower case.
	EXPECT_EQ(std::count(lines.begin(), lines.end(), "Renderer 'Direct3D 11' is not available here: using OpenGL"),
		  1);
}

TEST_F(Startup, AnActiveOutputRefusesTheResetSilently)
{
	Open("");
	auto handler = std::make_unique<FakeOutputHandler>(&*window);
	// The flag is set before the move, since the local pointer is empty afterwards.
	handler->streamingActive = true;
	window->outputHandler = std::move(handler);
	// A width that a reset would normally repair. If it is still 0 afterwards, the refusal came
	// before the repair touched the profile.
	config_set_uint(window->Config(), "Video", "BaseCX", 0);
	log_capture log;
	EXPECT_EQ(window->ResetVideo(), VUK_VIDEO_CURRENTLY_ACTIVE);
	EXPECT_TRUE(log.lines.empty());
	EXPECT_EQ(config_get_uint(window->Config(), "Video", "BaseCX"), 0u);
}

TEST_F(Startup, StudioModeStartsWithTheSavedProgramSceneOnAirAndTheSavedSceneInThePreview)
{
	LinkRuntimeModules();
	// Builds the JSON of an empty scene; the name goes in unescaped, so it must hold no quotes or
	// backslashes.
	const auto scene = [](const char *name) {
		return std::string(R"({"id": "scene", "versioned_id": "scene", "name": ")") + name +
		       R"(", "settings": {"items": []}})";
	};
	fs::create_directories(SceneCollectionsFolder());
	// The two saved scenes differ, so swapping preview and program cannot go unnoticed.
	WriteFile(SceneCollectionsFolder() / "studio.json",
		  R"({"name": "Studio", "sources": [)" + scene("Scene") + ", " + scene("Second") +
			  R"(], "current_scene": "Scene", "current_program_scene": "Second"})");
	config_t *user = app->GetUserConfig();
	// The collection is selected by both its display name and its file name, and this must happen
	// before VUKInit loads it.
	config_set_string(user, "Basic", "SceneCollection", "Studio");
	config_set_string(user, "Basic", "SceneCollectionFile", "studio.json");
	config_set_bool(user, "BasicWindow", "PreviewProgramMode", true);
	Open("");
	window->VUKInit();
	ASSERT_TRUE(window->IsPreviewProgramMode());

	// In studio mode currentScene is the scene in the preview; the one on air is kept apart in
	// programScene.
	vuk_scene *preview = window->currentScene.load();
	ASSERT_TRUE(preview);
	EXPECT_STREQ(vuk_source_get_name(vuk_scene_get_source(preview)), "Scene");
	VUKSourceAutoRelease program = window->programScene.Source();
	ASSERT_TRUE(program);
	EXPECT_STREQ(vuk_source_get_name(program), "Second");
	// Output channel 0 carries the transition rather than the scene, so the scene on air is the
	// transition's active source. This checks the real output besides the window's own record.
	VUKSourceAutoRelease transition = vuk_get_output_source(0);
	VUKSourceAutoRelease onAir = vuk_transition_get_active_source(transition);
	ASSERT_TRUE(onAir);
	EXPECT_STREQ(vuk_source_get_name(onAir), "Second");
	window->SetPreviewProgramMode(false);
}
