// One asynchronous source on a started core over the recording back-end, ticked by the test at
// the video times it chooses, with the effect values of each draw captured.
#pragma once

#include "vuk-video-test-support.hpp"
#include "draw-values-capture.hpp"
#include "support/video-source-types.hpp"

#include "libvuk/sources/vuk-source-internal.hpp"
#include "libvuk/sources/vuk-source-video-internal.hpp"

class async_source_test : public video_test {
      protected:
	void SetUp() override
	{
		video_test::SetUp();
		ASSERT_EQ(reset(video_info()), 0);
		vuk_source_info info =
			vuk_test::video_source_type("async_test", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_ASYNC_VIDEO);
		info.get_width = nullptr;
		info.get_height = nullptr;
		vuk_register_source(&info);
		source = vuk_source_create_private("async_test", "Camera", nullptr);
	}

	void TearDown() override
	{
		vuk_source_release(source);
		video_test::TearDown();
	}

	void tick(uint64_t now)
	{
		vuk->video.state.video_time.store(now);
		vuk_source_video_tick(source, 0.016f);
	}

	// Draws the source at that video time into a target of the colour space, from a clean record.
	void render_at(uint64_t now, gs_color_space target_space = GS_CS_SRGB)
	{
		vuk->video.state.video_time.store(now);
		vuk_enter_graphics();
		rec().color_space = target_space;
		rec().calls.clear();
		values.clear();
		gs_matrix_push();
		gs_matrix_identity();
		vuk_source_video_render(source);
		gs_matrix_pop();
		vuk_leave_graphics();
	}

	async_texture_state &texture() { return source->video.texture; }

	vuk_source *source = nullptr;
	draw_values_capture values{rec()};
};
