// A started core with the four plug-in modules loaded from the run directory, the OpenGL back-end
// headless, and helpers that read the programme's raw frames and audio.
#pragma once

#include <gtest/gtest.h>

#include "libvuk/log-capture.hpp"
#include "libvuk/vuk-properties.h"
#include "libvuk/vuk.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace plugin_test {

// The build's run directory, where the modules and their data are.
std::string rundir();

// A fresh folder under the system's temporary folder, removed with its files by the destructor.
class temporary_folder {
      public:
	temporary_folder();
	~temporary_folder();
	temporary_folder(const temporary_folder &) = delete;
	temporary_folder &operator=(const temporary_folder &) = delete;
	const std::string &path() const { return folder; }
	std::string file(const std::string &name) const { return folder + "/" + name; }

      private:
	std::string folder;
};

// A pixel of the programme's BGRA frames.
struct rgba_pixel {
	int r, g, b, a;
};

// A whole programme frame, as read back.
struct captured_frame {
	uint32_t width = 0, height = 0, linesize = 0;
	std::vector<uint8_t> pixels;
	rgba_pixel at(uint32_t x, uint32_t y) const
	{
		const uint8_t *p = pixels.data() + size_t(y) * linesize + size_t(x) * 4;
		return {p[2], p[1], p[0], p[3]};
	}
};

class frame_reader {
      public:
	frame_reader();
	~frame_reader();
	frame_reader(const frame_reader &) = delete;
	frame_reader &operator=(const frame_reader &) = delete;

	// Waits (long) for a frame whose pixel satisfies the check; the pixel of the last frame seen.
	rgba_pixel wait_for_pixel(uint32_t x, uint32_t y, bool (*check)(const rgba_pixel &));
	// The pixel of the next frame drawn after the call.
	rgba_pixel next_pixel(uint32_t x, uint32_t y);
	// The next whole frame drawn after the call.
	captured_frame next_frame();
	// Waits (long) for a frame that satisfies the check; that frame, or the last one seen.
	captured_frame wait_for_frame(const std::function<bool(const captured_frame &)> &check);

      private:
	static void receive(void *param, video_data *frame);

	std::mutex mutex;
	std::condition_variable changed;
	std::vector<uint8_t> pixels;
	uint32_t width = 0, height = 0, linesize = 0;
	uint64_t frames = 0;
};

// Close to within a tolerance, per channel.
bool near_color(const rgba_pixel &pixel, int r, int g, int b, int tolerance);

// The properties hold a warning text of that name saying exactly that.
void expect_warning_text(vuk_properties *props, const char *name, const char *text);

class plugin_core : public ::testing::Test {
      protected:
	void SetUp() override;
	void TearDown() override;

	// Drawn at base size, output at output size in the format, at 30 frames a second.
	int reset_video(uint32_t base_width, uint32_t base_height, uint32_t output_width, uint32_t output_height,
			video_format format);

	vuk_source *create_source(const char *id, const char *name, vuk_data *settings);

	log_capture log;
	std::vector<vuk_source *> sources;
};

} // namespace plugin_test
