// The plug-in tests' started core: modules loaded through the real loader from the run directory.
#include "plugins-fixture.hpp"
#include "support/test-paths.hpp"

#include "libvuk/util/platform.h"
#include "support/video-info.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>

// Mesa's driver stays mapped, as in the OpenGL back-end's tests, so the leak check can leave out
// the driver's own cached allocations.
#include "platform/libvuk-opengl/driver-fixture.cpp"
#include "support/wait-until.hpp"
#include "support/joined.hpp"

namespace plugin_test {

// Starts a core for each test, loads the plug-in modules into it, and copies the raw frames it
// puts out so that tests can inspect pixels. SetUp configures audio only, so a test calls
// reset_video before it expects frames. A frame_reader registers its receive callback for its own
// lifetime; receive stores the latest frame under the mutex and wakes the waiting methods, which
// look at that copy. Sources made by create_source stay with the fixture until TearDown.
std::string rundir()
{
	return test_paths::run_dir;
}

temporary_folder::temporary_folder()
{
	// mkdtemp replaces the trailing X characters in place, so the pattern must be a writable
	// string. On failure the folder stays empty and the destructor removes nothing.
	std::string pattern = (std::filesystem::temp_directory_path() / "vuk-plugins-XXXXXX").string();
	folder = mkdtemp(pattern.data()) ? pattern : std::string();
}

temporary_folder::~temporary_folder()
{
	std::error_code ignored;
	if (!folder.empty())
		std::filesystem::remove_all(folder, ignored);
}

frame_reader::frame_reader()
{
	vuk_add_raw_video_callback(nullptr, receive, this);
}

frame_reader::~frame_reader()
{
	vuk_remove_raw_video_callback(receive, this);
}

// Keeps the first plane only, row padding included: a linesize of 2560 and 360 rows make 921600
// bytes. The pixel readers take four bytes per pixel, so they suit packed BGRA output, not planar
// formats.
void frame_reader::receive(void *param, video_data *frame)
{
	frame_reader *reader = static_cast<frame_reader *>(param);
	vuk_video_info ovi = {};
	vuk_get_video_info(&ovi);
	std::lock_guard lock(reader->mutex);
	reader->width = ovi.output_width;
	reader->height = ovi.output_height;
	reader->linesize = frame->linesize[0];
	reader->pixels.assign(frame->data[0],
			      frame->data[0] + static_cast<size_t>(frame->linesize[0]) * ovi.output_height);
	reader->frames++;
	reader->changed.notify_all();
}

rgba_pixel frame_reader::wait_for_pixel(uint32_t x, uint32_t y, bool (*check)(const rgba_pixel &))
{
	std::unique_lock lock(mutex);
	rgba_pixel pixel = {-1, -1, -1, -1};
	// The check runs with the mutex held, so it must not call back into this reader. After the
	// deadline the last pixel seen is returned although it failed the check, or -1 in each channel
	// when no frame came.
	changed.wait_for(lock, vuk_test::wait_deadline, [&] {
		if (!frames)
			return false;
		// With a linesize of 2560, pixel (10, 2) starts at byte 2 * 2560 + 40 = 5160.
		const uint8_t *at = pixels.data() + static_cast<size_t>(y) * linesize + x * 4;
		pixel = {at[2], at[1], at[0], at[3]};
		return check(pixel);
	});
	return pixel;
}

rgba_pixel frame_reader::next_pixel(uint32_t x, uint32_t y)
{
	return next_frame().at(x, y);
}

captured_frame frame_reader::next_frame()
{
	std::unique_lock lock(mutex);
	const uint64_t seen = frames;
	// Two frames on: the one being drawn at the call may predate it.
	changed.wait_for(lock, vuk_test::wait_deadline, [&] { return frames >= seen + 2; });
	return {width, height, linesize, pixels};
}

captured_frame frame_reader::wait_for_frame(const std::function<bool(const captured_frame &)> &check)
{
	std::unique_lock lock(mutex);
	captured_frame frame;
	changed.wait_for(lock, vuk_test::wait_deadline, [&] {
		if (!frames)
			return false;
		// Copied under the lock, so the frame returned is the very one the check judged, even if
		// another arrives at once.
		frame = {width, height, linesize, pixels};
		return check(frame);
	});
	return frame;
}

void expect_warning_text(vuk_properties *props, const char *name, const char *text)
{
	vuk_property *warning = vuk_properties_get(props, name);
	ASSERT_NE(warning, nullptr) << name;
	EXPECT_EQ(vuk_property_get_type(warning), VUK_PROPERTY_TEXT);
	EXPECT_EQ(vuk_property_text_type(warning), VUK_TEXT_INFO);
	EXPECT_EQ(vuk_property_text_info_type(warning), VUK_TEXT_INFO_WARNING);
	EXPECT_STREQ(vuk_property_description(warning), text);
}

bool near_color(const rgba_pixel &pixel, int r, int g, int b, int tolerance)
{
	// Alpha is not compared. With a tolerance of 3, a red of 252 matches 255 and 251 does not.
	return std::abs(pixel.r - r) <= tolerance && std::abs(pixel.g - g) <= tolerance &&
	       std::abs(pixel.b - b) <= tolerance;
}

void plugin_core::SetUp()
{
	// The final 0 keeps a platform already set in the environment.
	setenv("EGL_PLATFORM", "surfaceless", 0);
	ASSERT_TRUE(vuk_startup("en-US", nullptr, nullptr));
	vuk_add_data_path(vuk_test::joined({rundir(), "/data/libvuk/"}).c_str());
	vuk_add_module_path(vuk_test::joined({rundir(), "/vuk-plugins/64bit"}).c_str(),
			    vuk_test::joined({rundir(), "/data/vuk-plugins/%module%"}).c_str());
	vuk_load_all_modules();
	vuk_post_load_modules();
	vuk_audio_info oai = {48000, SPEAKERS_STEREO};
	ASSERT_TRUE(vuk_reset_audio(&oai));
}

void plugin_core::TearDown()
{
	// The channel is emptied and the sources released while the core still runs; vuk_shutdown must
	// come after both.
	vuk_set_output_source(0, nullptr);
	for (vuk_source *source : sources)
		vuk_source_release(source);
	vuk_shutdown();
	vuk_remove_data_path(vuk_test::joined({rundir(), "/data/libvuk/"}).c_str());
}

int plugin_core::reset_video(uint32_t base_width, uint32_t base_height, uint32_t output_width, uint32_t output_height,
			     video_format format)
{
	vuk_video_info ovi = vuk_test::hd_to_720p_video_info("libvuk-opengl", format);
	ovi.base_width = base_width;
	ovi.base_height = base_height;
	ovi.output_width = output_width;
	ovi.output_height = output_height;
	// RGB frames are read back as drawn.
	ovi.gpu_conversion = format_is_yuv(format);
	if (!format_is_yuv(format)) {
		ovi.colorspace = VIDEO_CS_SRGB;
		ovi.range = VIDEO_RANGE_FULL;
	}
	return vuk_reset_video(&ovi);
}

vuk_source *plugin_core::create_source(const char *id, const char *name, vuk_data *settings)
{
	vuk_source *source = vuk_source_create(id, name, settings, nullptr);
	// The fixture owns this reference and releases it in TearDown, so a test must not release it
	// too.
	if (source)
		sources.push_back(source);
	return source;
}

} // namespace plugin_test
