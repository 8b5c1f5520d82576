// Tests of the "browser_source" type over the real engine: an application object on Qt's offscreen
// platform, a core that loaded only the "vuk-browser" module, and video at the source's own size so
// that the programme's centre pixel is the page's. The engine can start once per process, so each
// test file holds one test.
#pragma once

#include "libvuk/log-capture.hpp"
#include "libvuk/vuk.h"
#include "support/frontend/frontend-test.hpp"
#include "support/video-info.hpp"
#include "support/wait-until.hpp"
#include "support/test-paths.hpp"

#include <QCoreApplication>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

struct CentrePixel {
	int r = -1, g = -1, b = -1;
	bool Near(int red, int green, int blue) const
	{
		return std::abs(r - red) <= 3 && std::abs(g - green) <= 3 && std::abs(b - blue) <= 3;
	}
};

inline std::ostream &operator<<(std::ostream &os, const CentrePixel &pixel)
{
	return os << "(" << pixel.r << ", " << pixel.g << ", " << pixel.b << ")";
}

class BrowserSourceEngineTest : public FrontendTest {
      protected:
	static constexpr uint32_t width = 320;
	static constexpr uint32_t height = 240;

	void SetUp() override
	{
		FrontendTest::SetUp();
		StartApp();
		setenv("EGL_PLATFORM", "surfaceless", 0);
		const std::filesystem::path modules = root / "modules";
		std::filesystem::create_directories(modules);
		std::filesystem::create_symlink(rundir / "vuk-plugins/64bit/vuk-browser.so",
						modules / "vuk-browser.so");
		if (vuk_initialized())
			vuk_shutdown();
		ASSERT_TRUE(vuk_startup("en-US", (root / "module-config").c_str(), nullptr));
		vuk_add_data_path((rundir.string() + "/data/libvuk/").c_str());
		vuk_add_module_path(modules.c_str(), (rundir / "data/vuk-plugins/%module%").c_str());
		vuk_load_all_modules();
		vuk_post_load_modules();
		// With audio too, the core's wait for its destruction queue waits.
		vuk_audio_info audio = {48000, SPEAKERS_STEREO};
		ASSERT_TRUE(vuk_reset_audio(&audio));
		vuk_video_info video = vuk_test::hd_to_720p_video_info("libvuk-opengl", VIDEO_FORMAT_BGRA);
		video.base_width = video.output_width = width;
		video.base_height = video.output_height = height;
		// The programme's pixels are read back as drawn.
		video.gpu_conversion = false;
		video.colorspace = VIDEO_CS_SRGB;
		video.range = VIDEO_RANGE_FULL;
		ASSERT_EQ(vuk_reset_video(&video), VUK_VIDEO_SUCCESS);
		vuk_add_raw_video_callback(nullptr, ReceiveFrame, this);
	}

	void TearDown() override
	{
		vuk_remove_raw_video_callback(ReceiveFrame, this);
		vuk_set_output_source(0, nullptr);
		for (vuk_source *source : sources)
			vuk_source_release(source);
		// The pages go on the GUI thread, after the core's destruction thread let them go.
		do {
			QCoreApplication::sendPostedEvents();
		} while (vuk_wait_for_destroy_queue());
		QCoreApplication::sendPostedEvents();
		vuk_shutdown();
		QCoreApplication::sendPostedEvents();
		vuk_remove_data_path((rundir.string() + "/data/libvuk/").c_str());
		FrontendTest::TearDown();
	}

	// A page whose whole body is the colour, given as six hexadecimal digits.
	void WritePage(const std::filesystem::path &path, const std::string &colour)
	{
		WriteFile(path,
			  "<!DOCTYPE html><html><head><style>html, body { margin: 0; height: 100%; background: #" +
				  colour + "; }</style></head><body></body></html>");
	}

	// A source shown as the programme; the settings are released.
	vuk_source *ShowBrowserSource(vuk_data *settings)
	{
		vuk_data_set_int(settings, "width", width);
		vuk_data_set_int(settings, "height", height);
		vuk_source *source = vuk_source_create("browser_source", "Overlay", settings, nullptr);
		vuk_data_release(settings);
		if (source) {
			sources.push_back(source);
			vuk_set_output_source(0, source);
		}
		return source;
	}

	static vuk_data *LocalFileSettings(const std::filesystem::path &path)
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_bool(settings, "is_local_file", true);
		vuk_data_set_string(settings, "local_file", path.c_str());
		return settings;
	}

	// Runs the event loop, where the pages live, until the condition holds.
	static bool WaitWithEvents(const std::function<bool()> &condition)
	{
		return vuk_test::wait_until([&] {
			QCoreApplication::processEvents();
			return condition();
		});
	}

	// Waits for a programme frame drawn after the call whose centre is the colour; the centre of the
	// last frame seen.
	CentrePixel WaitForCentre(int red, int green, int blue)
	{
		const uint64_t after = FramesSeen();
		CentrePixel seen;
		WaitWithEvents([&] {
			std::lock_guard lock(mutex);
			seen = centre;
			return frames > after && centre.Near(red, green, blue);
		});
		return seen;
	}

	bool Logged(const std::string &text) const
	{
		for (const std::string &line : log.warnings_and_errors())
			if (line == text)
				return true;
		return false;
	}

	const std::filesystem::path rundir = test_paths::run_dir;
	log_capture log;
	std::vector<vuk_source *> sources;

      private:
	uint64_t FramesSeen()
	{
		std::lock_guard lock(mutex);
		return frames;
	}

	static void ReceiveFrame(void *param, video_data *frame)
	{
		auto *self = static_cast<BrowserSourceEngineTest *>(param);
		const uint8_t *pixel = frame->data[0] + size_t(height / 2) * frame->linesize[0] + size_t(width / 2) * 4;
		std::lock_guard lock(self->mutex);
		self->centre = {pixel[2], pixel[1], pixel[0]};
		self->frames++;
	}

	std::mutex mutex;
	CentrePixel centre;
	uint64_t frames = 0;
};
