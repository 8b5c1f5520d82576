// The basic sources drawn and mixed for real: the colour source placed in a scene, the test
// pattern's bars through the core's colour conversion, the tone's level through the mix.
#include "plugins-fixture.hpp"

#include "libvuk/log-capture.hpp"
#include "libvuk/scenes/vuk-scene-internal.hpp"
#include "support/wait-until.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>
#include <mutex>
#include <string>

namespace {

using plugin_test::rgba_pixel;

class basic_sources : public plugin_test::plugin_core {
      protected:
	void TearDown() override
	{
		vuk_set_output_source(0, nullptr);
		vuk_set_output_source(1, nullptr);
		if (scene)
			vuk_scene_release(scene);
		plugin_core::TearDown();
	}

	vuk_source *pattern(video_format format, uint32_t width, uint32_t height)
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_int(settings, "format", format);
		vuk_data_set_int(settings, "width", width);
		vuk_data_set_int(settings, "height", height);
		vuk_source *source = create_source("test_pattern_source", get_video_format_name(format), settings);
		vuk_data_release(settings);
		return source;
	}

	vuk_scene *scene = nullptr;
};

TEST_F(basic_sources, ColorSourceFillsItsRectangleOfTheCanvas)
{
	ASSERT_EQ(reset_video(1920, 1080, 1920, 1080, VIDEO_FORMAT_BGRA), VIDEO_OUTPUT_SUCCESS);
	vuk_data *settings = vuk_data_create();
	vuk_data_set_int(settings, "color", 0xff0000ff);
	vuk_data_set_int(settings, "width", 64);
	vuk_data_set_int(settings, "height", 64);
	vuk_source *red = create_source("color_source", "Red", settings);
	vuk_data_release(settings);
	ASSERT_NE(red, nullptr);
	EXPECT_EQ(vuk_source_get_width(red), 64u);

	scene = vuk_scene_create("Scene");
	vuk_sceneitem *item = vuk_scene_add(scene, red);
	ASSERT_NE(item, nullptr);
	const vec2 position = {{{100.0f, 100.0f}}};
	item->pos = item->absolute_coordinates ? position : pos_to_relative(position, item);
	item->update_transform = true;
	vuk_set_output_source(0, vuk_scene_get_source(scene));

	plugin_test::frame_reader frames;
	const rgba_pixel inside = frames.wait_for_pixel(110, 110, [](const rgba_pixel &p) { return p.r == 255; });
	EXPECT_EQ(inside.r, 255);
	EXPECT_EQ(inside.g, 0);
	EXPECT_EQ(inside.b, 0);
	EXPECT_EQ(inside.a, 255);
	const rgba_pixel outside = frames.next_pixel(10, 10);
	EXPECT_TRUE(plugin_test::near_color(outside, 0, 0, 0, 0)) << outside.r << " " << outside.g << " " << outside.b;
}

TEST_F(basic_sources, TestPatternBarsSurviveTheColourConversion)
{
	constexpr uint32_t width = 320, height = 180;
	ASSERT_EQ(reset_video(width, height, width, height, VIDEO_FORMAT_BGRA), VIDEO_OUTPUT_SUCCESS);
	// 75 % bars: white, yellow, cyan, green, magenta, red, blue, black.
	const int bars[8][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
				{191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {0, 0, 0}};
	plugin_test::frame_reader frames;
	for (video_format format : {VIDEO_FORMAT_I420, VIDEO_FORMAT_NV12, VIDEO_FORMAT_BGRA}) {
		// The canvas empties first, so that the previous pattern's frames are not taken for this one's.
		vuk_set_output_source(0, nullptr);
		frames.wait_for_pixel(width / 16 * 3, height / 2, [](const rgba_pixel &p) { return p.g < 10; });
		vuk_source *source = pattern(format, width, height);
		ASSERT_NE(source, nullptr);
		vuk_set_output_source(0, source);
		// The yellow bar tells the pattern's frames from an empty canvas.
		frames.wait_for_pixel(width / 16 * 3, height / 2,
				      [](const rgba_pixel &p) { return p.g > 150 && p.b < 40; });
		for (int bar = 0; bar < 8; bar++) {
			const rgba_pixel pixel = frames.next_pixel(width / 16 * (2 * bar + 1), height / 2);
			EXPECT_TRUE(plugin_test::near_color(pixel, bars[bar][0], bars[bar][1], bars[bar][2], 2))
				<< get_video_format_name(format) << " bar " << bar << ": " << pixel.r << " " << pixel.g
				<< " " << pixel.b;
		}
	}
}

// The level of mix 0's first channel: the median RMS of 100 ms windows (a whole number of the
// tone's periods), so that a block the loaded machine mixed late does not move it.
class mix_meter {
      public:
	mix_meter() { vuk_add_raw_audio_callback(0, nullptr, receive, this); }
	~mix_meter() { vuk_remove_raw_audio_callback(0, receive, this); }

	// Skips half a second for a change to reach the mix, then measures a second.
	double measure_dbfs()
	{
		size_t skip_until;
		{
			std::lock_guard lock(mutex);
			skip_until = windows.size() + 5;
		}
		wait_for_windows(skip_until);
		wait_for_windows(skip_until + 10);
		std::lock_guard lock(mutex);
		std::vector<double> levels(windows.begin() + long(skip_until), windows.begin() + long(skip_until) + 10);
		std::sort(levels.begin(), levels.end());
		return levels[levels.size() / 2];
	}

      private:
	static constexpr uint32_t window_frames = 4800;

	static void receive(void *param, size_t, audio_data *data)
	{
		mix_meter *meter = static_cast<mix_meter *>(param);
		const float *samples = reinterpret_cast<const float *>(data->data[0]);
		std::lock_guard lock(meter->mutex);
		for (uint32_t i = 0; i < data->frames; i++) {
			meter->sum_of_squares += double(samples[i]) * samples[i];
			if (++meter->frames_in_window == window_frames) {
				const double mean = meter->sum_of_squares / window_frames;
				meter->windows.push_back(mean > 0.0 ? 10.0 * std::log10(mean) : -INFINITY);
				meter->sum_of_squares = 0.0;
				meter->frames_in_window = 0;
			}
		}
	}

	void wait_for_windows(size_t count)
	{
		const auto end = std::chrono::steady_clock::now() + vuk_test::wait_deadline;
		for (;;) {
			{
				std::lock_guard lock(mutex);
				if (windows.size() >= count || std::chrono::steady_clock::now() > end)
					return;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
	}

	std::mutex mutex;
	double sum_of_squares = 0.0;
	uint32_t frames_in_window = 0;
	std::vector<double> windows;
};

TEST_F(basic_sources, ToneLevelFollowsVolumeAndMute)
{
	ASSERT_EQ(reset_video(64, 64, 64, 64, VIDEO_FORMAT_BGRA), VIDEO_OUTPUT_SUCCESS);
	vuk_data *settings = vuk_data_create();
	vuk_data_set_double(settings, "frequency", 1000.0);
	vuk_data_set_double(settings, "level", -6.0);
	vuk_source *tone = create_source("tone_source", "Tone", settings);
	vuk_data_release(settings);
	ASSERT_NE(tone, nullptr);
	mix_meter meter;
	vuk_set_output_source(1, tone);

	// A sine's RMS is 3.01 dB under its peak.
	EXPECT_NEAR(meter.measure_dbfs(), -9.03, 0.1);
	vuk_source_set_volume(tone, 0.5f);
	EXPECT_NEAR(meter.measure_dbfs(), -9.03 - 6.02, 0.1);
	vuk_source_set_muted(tone, true);
	EXPECT_EQ(meter.measure_dbfs(), -INFINITY);
}

// The source dock makes an image source before the user has chosen its file.
TEST_F(basic_sources, ImageSourceWithoutAFileWarnsOfNothing)
{
	log_capture logs;
	vuk_source *image = create_source("image_source", "Image", nullptr);
	ASSERT_NE(image, nullptr);
	EXPECT_EQ(vuk_source_get_width(image), 0u);
	vuk_missing_files_t *files = vuk_source_get_missing_files(image);
	EXPECT_EQ(vuk_missing_files_count(files), 0u);
	vuk_missing_files_destroy(files);
	EXPECT_EQ(logs.warnings_and_errors(), std::vector<std::string>{});
}

TEST_F(basic_sources, ImageSourceListsAFileItCannotRead)
{
	plugin_test::temporary_folder folder;
	const std::string missing = folder.file("gone.png");
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "file", missing.c_str());
	vuk_source *image = create_source("image_source", "Image", settings);
	vuk_data_release(settings);
	ASSERT_NE(image, nullptr);
	EXPECT_EQ(vuk_source_get_width(image), 0u);

	vuk_missing_files_t *files = vuk_source_get_missing_files(image);
	ASSERT_EQ(vuk_missing_files_count(files), 1u);
	EXPECT_STREQ(vuk_missing_file_get_path(vuk_missing_files_get_file(files, 0)), missing.c_str());
	// The replacement the missing-files window picks is written to the source.
	const std::string replacement = folder.file("found.png");
	vuk_missing_file_issue_callback(vuk_missing_files_get_file(files, 0), replacement.c_str());
	vuk_missing_files_destroy(files);
	vuk_data *updated = vuk_source_get_settings(image);
	EXPECT_STREQ(vuk_data_get_string(updated, "file"), replacement.c_str());
	vuk_data_release(updated);
}

} // namespace
