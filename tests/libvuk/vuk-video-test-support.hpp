// A started core over the recording graphics back-end, with the base effects of the source tree
// and, unless a test asks for the thread, frames driven by the test itself.
#pragma once

#include "vuk-core-test-support.hpp"
#include "libvuk/core/vuk-core-internal.hpp"
#include "support/joined.hpp"
#include "support/test-paths.hpp"
#include "libvuk/graphics/graphics-test-support.hpp"
#include "support/video-info.hpp"

#include <string>

inline const char *base_effects_dir()
{
	static const std::string dir = vuk_test::joined({test_paths::run_dir, "/data/libvuk/"});
	return dir.c_str();
}

class video_test : public core_test {
      protected:
	void SetUp() override
	{
		ASSERT_NE(module.recorder, nullptr);
		vuk_set_graphics_thread_disabled(!with_thread);
		core_test::SetUp();
		vuk_add_data_path(base_effects_dir());
	}

	void TearDown() override
	{
		core_test::TearDown();
		vuk_remove_data_path(base_effects_dir());
		vuk_set_graphics_thread_disabled(false);
	}

	vuk_video_info video_info(video_format format = VIDEO_FORMAT_NV12) const
	{
		return vuk_test::hd_to_720p_video_info(module.path.c_str(), format);
	}

	int reset(vuk_video_info ovi) { return vuk_reset_video(&ovi); }

	recording::Backend &rec() { return *module.recorder; }

	// A 640x480 display on the recording back-end's swap chain.
	static vuk_display *create_display()
	{
		gs_init_data data = {};
		data.cx = 640;
		data.cy = 480;
		data.num_backbuffers = 1;
		data.format = GS_BGRA;
		return vuk_display_create(&data, 0xff336699);
	}

	static std::vector<video_mix *> &mixes() { return vuk->video.state.mixes; }

	graphics_test::BackendModule module{"complete"};
	bool with_thread = false;
};
