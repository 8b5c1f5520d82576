// A started core over the recording graphics back-end, with the base effects of the source tree
// and, unless a test asks for the thread, frames driven by the test itself.
#pragma once

#include "vuk-core-test-support.hpp"
#include "libvuk/graphics/graphics-test-support.hpp"

#include <string>

inline const char *base_effects_dir()
{
	return VUK_TEST_RUNDIR "/data/libvuk/";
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
		vuk_video_info ovi = {};
		ovi.graphics_module = module.path.c_str();
		ovi.fps_num = 30;
		ovi.fps_den = 1;
		ovi.base_width = 1920;
		ovi.base_height = 1080;
		ovi.output_width = 1280;
		ovi.output_height = 720;
		ovi.output_format = format;
		ovi.gpu_conversion = true;
		ovi.colorspace = VIDEO_CS_709;
		ovi.range = VIDEO_RANGE_PARTIAL;
		ovi.scale_type = VUK_SCALE_BICUBIC;
		return ovi;
	}

	int reset(vuk_video_info ovi) { return vuk_reset_video(&ovi); }

	recording::Backend &rec() { return *module.recorder; }

	static std::vector<video_mix *> &mixes() { return vuk->video.state.mixes; }

	graphics_test::BackendModule module{"complete"};
	bool with_thread = false;
};
