// The tests' video environment and their noise picture.
#include "wizards/test-video-scope.hpp"

#include "libvuk/graphics/effect.h"
#include "libvuk/graphics/graphics.h"
#include "libvuk/graphics/math-extra.h"
#include "libvuk/graphics/vec4.h"

// Takes over the core video for a test by saving its settings, drawing noise through a render
// callback and emptying the output channels. ResetVideo can then run repeatedly at different
// sizes. The destructor refills the channels, removes the callback and resets the video to the
// saved settings.
TestVideoScope::TestVideoScope()
{
	vuk_get_video_info(&saved);
	vuk_add_main_render_callback(DrawRandomNoise, this);
	for (uint32_t channel = 0; channel < channelSources.size(); channel++) {
		channelSources[channel] = vuk_get_output_source(channel);
		vuk_set_output_source(channel, nullptr);
	}
}

TestVideoScope::~TestVideoScope()
{
	for (uint32_t channel = 0; channel < channelSources.size(); channel++)
		vuk_set_output_source(channel, channelSources[channel]);
	vuk_remove_main_render_callback(DrawRandomNoise, this);
	vuk_video_info restored = saved;
	vuk_reset_video(&restored);
	// The references held since the constructor go last, after the channels have their sources
	// back.
	for (vuk_source *source : channelSources)
		vuk_source_release(source);
}

void TestVideoScope::ResetVideo(int32_t cx, int32_t cy, int32_t fpsNum, int32_t fpsDen)
{
	// Starts from the saved settings each time, so one test's size never carries into the next.
	vuk_video_info ovi = saved;
	ovi.output_width = uint32_t(cx);
	ovi.output_height = uint32_t(cy);
	ovi.fps_num = uint32_t(fpsNum);
	ovi.fps_den = uint32_t(fpsDen);
	vuk_reset_video(&ovi);
}

void DrawRandomNoise(void *, uint32_t cx, uint32_t cy)
{
	gs_effect *solid = vuk_get_base_effect(VUK_EFFECT_SOLID);
	if (!solid)
		return;
	for (const char *name : {"randomvals1", "randomvals2", "randomvals3"}) {
		const float r1 = rand_float(1);
		const float r2 = rand_float(1);
		const float r3 = rand_float(1);
		struct vec4 values;
		// The third value has an offset: r1 = 0.5 gives 0.5 * 50000 + 10000 = 35000.
		vec4_set(&values, r3 * 100.0f, r2 * 100.0f, r1 * 50000.0f + 10000.0f, 0.0f);
		gs_effect_set_vec4(gs_effect_get_param_by_name(solid, name), &values);
	}
	while (gs_effect_loop(solid, "Random"))
		gs_draw_sprite(nullptr, 0, cx, cy);
}
