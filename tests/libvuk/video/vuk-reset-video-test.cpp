// The public video reset: its refusals and codes, rounding, the settings it logs, the context it
// keeps, the base effects it needs and the video levels.
#include "libvuk/vuk-video-test-support.hpp"

#include "libvuk/util/platform.h"

#include <filesystem>

namespace {

class reset_video_test : public video_test {
      protected:
	// rfind with position 0 can match at the start of the text alone, so it works as a prefix
	// test, and each match adds one.
	size_t settings_lines() const
	{
		size_t total = 0;
		for (const std::string &text : log.texts(LOG_INFO))
			total += text.rfind("video settings reset:", 0) == 0;
		return total;
	}

	// Later matches overwrite earlier ones, so after several resets this gives the last one in the
	// log's order, or an empty string if there was none.
	std::string last_settings() const
	{
		std::string found;
		for (const std::string &text : log.texts(LOG_INFO))
			if (text.rfind("video settings reset:", 0) == 0)
				found = text;
		return found;
	}
};

// Each case spoils one field of settings that are otherwise accepted, so the refusal can be put
// down to that field.
TEST_F(reset_video_test, RefusesSettingsWithoutALineOrARate)
{
	struct invalid_case {
		const char *what;
		// The lambdas below capture nothing, which is what lets them convert to this plain
		// function pointer.
		void (*change)(vuk_video_info &);
	};
	const invalid_case cases[] = {
		{"base width 1", [](vuk_video_info &ovi) { ovi.base_width = 1; }},
		{"base width 32769", [](vuk_video_info &ovi) { ovi.base_width = 32769; }},
		{"base height 1", [](vuk_video_info &ovi) { ovi.base_height = 1; }},
		{"output width 32769", [](vuk_video_info &ovi) { ovi.output_width = 32769; }},
		{"output height 0", [](vuk_video_info &ovi) { ovi.output_height = 0; }},
		{"fps numerator 0", [](vuk_video_info &ovi) { ovi.fps_num = 0; }},
		{"fps denominator 0", [](vuk_video_info &ovi) { ovi.fps_den = 0; }},
	};
	for (const invalid_case &c : cases) {
		vuk_video_info ovi = video_info();
		c.change(ovi);
		EXPECT_EQ(vuk_reset_video(&ovi), VUK_VIDEO_INVALID_PARAM) << c.what;
		// A refusal must leave no trace: no settings line, no context and no stored settings. The
		// cases share one core and one log, so anything left by one would also fail those after
		// it.
		EXPECT_EQ(settings_lines(), 0u) << c.what;
		EXPECT_EQ(vuk->video.context, nullptr) << c.what;
		EXPECT_FALSE(vuk_get_video_info(&ovi)) << c.what;
	}
}

// Three different failures, each with its own code: the module file is missing, the module loads
// but its device fails, and the core is not running.
TEST_F(reset_video_test, AnswersTheCodesOfAMissingCoreModuleAndDevice)
{
	vuk_video_info ovi = video_info();
	ovi.graphics_module = "/nonexistent/libvuk-nothing.so";
	EXPECT_EQ(vuk_reset_video(&ovi), VUK_VIDEO_MODULE_NOT_FOUND);
	EXPECT_EQ(vuk->video.context, nullptr);

	graphics_test::BackendModule failing("failing-device");
	// The settings borrow the string's characters, so the module object has to outlive the reset.
	ovi.graphics_module = failing.path.c_str();
	EXPECT_EQ(vuk_reset_video(&ovi), VUK_VIDEO_NOT_SUPPORTED);
	EXPECT_EQ(vuk->video.context, nullptr);

	vuk_shutdown();
	// Fresh settings drop the failing module, so the code below comes from the missing core. With
	// the core shut down, there is no context left to check.
	ovi = video_info();
	EXPECT_EQ(vuk_reset_video(&ovi), VUK_VIDEO_FAIL);
}

// A connected raw consumer blocks a reset, and the settings in force stay as they were. Once it is
// removed, the same change of format succeeds.
TEST_F(reset_video_test, RefusesWhileARawConsumerIsConnected)
{
	ASSERT_EQ(reset(video_info()), 0);
	auto consumer = [](void *, video_data *) {};
	ASSERT_TRUE(vuk_add_raw_video_callback(nullptr, consumer, nullptr));
	EXPECT_TRUE(vuk_video_active());
	// The first reset logged its own settings line, which would otherwise be counted below.
	log.clear();
	EXPECT_EQ(reset(video_info(VIDEO_FORMAT_I420)), VUK_VIDEO_CURRENTLY_ACTIVE);
	EXPECT_EQ(settings_lines(), 0u);
	vuk_video_info now = {};
	ASSERT_TRUE(vuk_get_video_info(&now));
	EXPECT_EQ(now.output_format, VIDEO_FORMAT_NV12);

	EXPECT_TRUE(vuk_remove_raw_video_callback(consumer, nullptr));
	// The first removal took the consumer away, so a second one finds nothing and answers false.
	EXPECT_FALSE(vuk_remove_raw_video_callback(consumer, nullptr));
	EXPECT_FALSE(vuk_video_active());
	EXPECT_EQ(reset(video_info(VIDEO_FORMAT_I420)), 0);
}

// Calls the reset directly because the rounded size is written back through the pointer. 1922 is
// already even yet becomes 1920, so the width is rounded more coarsely than to even numbers; 1081
// becomes 1080.
TEST_F(reset_video_test, RoundsTheOutputSizeInTheCallersRecord)
{
	vuk_video_info ovi = video_info();
	ovi.output_width = 1922;
	ovi.output_height = 1081;
	ASSERT_EQ(vuk_reset_video(&ovi), 0);
	EXPECT_EQ(ovi.output_width, 1920u);
	EXPECT_EQ(ovi.output_height, 1080u);
	vuk_video_info now = {};
	ASSERT_TRUE(vuk_get_video_info(&now));
	EXPECT_EQ(now.output_width, 1920u);
	EXPECT_EQ(now.output_height, 1080u);
	EXPECT_EQ(video_output_get_width(vuk_get_video()), 1920u);
}

TEST_F(reset_video_test, LogsTheSettingsByteForByte)
{
	ASSERT_EQ(reset(video_info()), 0);
	EXPECT_TRUE(logged(LOG_INFO, "---------------------------------"));
	// Compares the whole message, so the padding after each label counts, and so does the absence
	// of a newline at the end. The dashed line is a message of its own.
	EXPECT_EQ(last_settings(), "video settings reset:\n"
				   "\tbase resolution:   1920x1080\n"
				   "\toutput resolution: 1280x720\n"
				   "\tdownscale filter:  Bicubic\n"
				   "\tfps:               30/1\n"
				   "\tformat:            NV12\n"
				   "\tYUV mode:          Rec. 709/Partial");
}

TEST_F(reset_video_test, NamesTheFilterFormatAndYuvMode)
{
	struct mode_case {
		video_format format;
		int32_t colorspace;
		int32_t range;
		int32_t scale_type;
		std::string tail;
	};
	// Default colour space and range are named as Rec. 709 and Partial. BGRA reports no YUV mode
	// even though a colour space is set. The value 9 is accepted in either field: as a filter it
	// gives an empty name, as a colour space "Unknown".
	const mode_case cases[] = {
		{VIDEO_FORMAT_I444, VIDEO_CS_601, VIDEO_RANGE_FULL, VUK_SCALE_LANCZOS,
		 "\tdownscale filter:  Lanczos\n\tfps:               30/1\n\tformat:            I444\n"
		 "\tYUV mode:          Rec. 601/Full"},
		{VIDEO_FORMAT_I420, VIDEO_CS_DEFAULT, VIDEO_RANGE_DEFAULT, VUK_SCALE_DISABLE,
		 "\tdownscale filter:  Disabled\n\tfps:               30/1\n\tformat:            I420\n"
		 "\tYUV mode:          Rec. 709/Partial"},
		{VIDEO_FORMAT_P010, VIDEO_CS_2100_HLG, VIDEO_RANGE_PARTIAL, VUK_SCALE_AREA,
		 "\tdownscale filter:  Area\n\tfps:               30/1\n\tformat:            P010\n"
		 "\tYUV mode:          Rec. 2100 (HLG)"
		 "/Partial"},
		{VIDEO_FORMAT_BGRA, VIDEO_CS_709, VIDEO_RANGE_FULL, 9,
		 "\tdownscale filter:  \n\tfps:               30/1\n\tformat:            BGRA\n"
		 "\tYUV mode:          None"},
		{VIDEO_FORMAT_NV12, 9, VIDEO_RANGE_PARTIAL, VUK_SCALE_POINT,
		 "\tdownscale filter:  Point\n\tfps:               30/1\n\tformat:            NV12\n"
		 "\tYUV mode:          Unknown/Partial"},
	};
	for (const mode_case &c : cases) {
		vuk_video_info ovi = video_info(c.format);
		ovi.colorspace = c.colorspace;
		ovi.range = c.range;
		ovi.scale_type = c.scale_type;
		ASSERT_EQ(reset(ovi), 0) << c.tail;
		const std::string text = last_settings();
		// Without this check a shorter text would make the subtraction below wrap, and substr
		// would throw instead of failing the test.
		ASSERT_GE(text.size(), c.tail.size());
		EXPECT_EQ(text.substr(text.size() - c.tail.size()), c.tail);
	}
}

TEST_F(reset_video_test, ASecondResetKeepsTheFirstBackEnd)
{
	ASSERT_EQ(reset(video_info()), 0);
	graphics *first = vuk->video.context;
	vuk_video_info ovi = video_info(VIDEO_FORMAT_I420);
	// A first reset with a path to a missing module fails, so success here shows that the second
	// reset does not load it. The new output format is still taken over.
	ovi.graphics_module = "/nonexistent/libvuk-other.so";
	ovi.adapter = 3;
	EXPECT_EQ(vuk_reset_video(&ovi), 0);
	EXPECT_EQ(vuk->video.context, first);
	EXPECT_EQ(rec().count("device_create"), 1u);
	ASSERT_TRUE(vuk_get_video_info(&ovi));
	EXPECT_EQ(ovi.output_format, VIDEO_FORMAT_I420);
}

// Levels set before there is a context are kept but not yet visible: the getters answer 300 and
// 1000 until the reset, then the 100 and 2000 set earlier.
TEST_F(reset_video_test, LevelsReadAsDefaultsWithoutAContext)
{
	vuk_set_video_levels(100.0f, 2000.0f);
	EXPECT_EQ(vuk_get_video_sdr_white_level(), 300.0f);
	EXPECT_EQ(vuk_get_video_hdr_nominal_peak_level(), 1000.0f);
	ASSERT_EQ(reset(video_info()), 0);
	EXPECT_EQ(vuk_get_video_sdr_white_level(), 100.0f);
	EXPECT_EQ(vuk_get_video_hdr_nominal_peak_level(), 2000.0f);
}

TEST_F(reset_video_test, LoadsTheRectangleEffectOnlyOnDeviceTypeOne)
{
	ASSERT_EQ(reset(video_info()), 0);
	EXPECT_EQ(vuk_get_base_effect(VUK_EFFECT_DEFAULT_RECT), nullptr);
	EXPECT_NE(vuk_get_base_effect(VUK_EFFECT_DEFAULT), nullptr);
	EXPECT_NE(vuk_get_base_effect(VUK_EFFECT_AREA), nullptr);
	EXPECT_EQ(vuk_get_base_effect(static_cast<vuk_base_effect>(10)), nullptr);
	// A further reset would keep the existing context, so the core is restarted, and the device
	// type is set before the new core's first reset.
	vuk_shutdown();

	ASSERT_TRUE(vuk_startup("en-US", nullptr, nullptr));
	rec().device_type = 1;
	ASSERT_EQ(reset(video_info()), 0);
	EXPECT_NE(vuk_get_base_effect(VUK_EFFECT_DEFAULT_RECT), nullptr);
}

// Builds a data directory that lacks one base effect, so the reset fails for that reason and must
// leave neither a context nor a video output.
TEST_F(reset_video_test, FailsAndReleasesTheContextWithoutABaseEffect)
{
	namespace fs = std::filesystem;
	// The nanosecond time in the name keeps separate runs from sharing a directory.
	const fs::path dir = fs::temp_directory_path() / ("vuk-effects-" + std::to_string(os_gettime_ns()));
	fs::create_directories(dir);
	for (const auto &entry : fs::directory_iterator(base_effects_dir()))
		if (entry.path().filename() != "solid.effect")
			fs::copy_file(entry.path(), dir / entry.path().filename());
	// The usual directory has to leave the search path first, or the missing effect would still be
	// found there.
	vuk_remove_data_path(base_effects_dir());
	const std::string prefix = dir.string() + "/";
	vuk_add_data_path(prefix.c_str());

	EXPECT_EQ(reset(video_info()), VUK_VIDEO_FAIL);
	EXPECT_TRUE(logged(LOG_ERROR, "Failed to find file 'solid.effect' in libvuk data directory"));
	EXPECT_EQ(vuk->video.context, nullptr);
	EXPECT_EQ(vuk_get_video(), nullptr);

	// Restores the search path for later tests and deletes the copies. The checks above are
	// EXPECTs, which do not return early, so this runs even when one of them fails.
	vuk_remove_data_path(prefix.c_str());
	vuk_add_data_path(base_effects_dir());
	fs::remove_all(dir);
}

} // namespace
