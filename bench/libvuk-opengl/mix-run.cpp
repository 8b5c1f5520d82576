// A running core on the OpenGL back-end: one mix 1920x1080 to 1280x720 NV12 at 30 fps, read by a
// raw consumer for a run of seconds, with an empty scene (a still picture) and with a box that moves
// every frame. Reports the lagged share (target under 1%), the memory held over the run (flat), the
// allocations per frame once warm (none) and the cores the process kept busy.
#include "bench/support/new-counter.hpp"
#include "raw-consumer-run.hpp"

#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "graphics/vec4.h"
#include "vuk-video.h"

namespace {

// A box one pixel further right each frame, so that no two frames hold the same picture.
void render_moving_box(void *, gs_effect *)
{
	static uint32_t frame = 0;
	gs_effect *solid = vuk_get_base_effect(VUK_EFFECT_SOLID);
	vec4 color;
	vec4_set(&color, 0.9f, 0.6f, 0.1f, 1.0f);
	gs_effect_set_vec4(gs_effect_get_param_by_name(solid, "color"), &color);
	gs_matrix_push();
	gs_matrix_translate3f(static_cast<float>(frame++ % 1000), 200.0f, 0.0f);
	while (gs_effect_loop(solid, "Solid"))
		gs_draw_sprite(nullptr, 0, 600, 400);
	gs_matrix_pop();
}

vuk_source_info moving_box_type()
{
	vuk_source_info info = {};
	info.id = "bench_moving_box";
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_VIDEO | VUK_SOURCE_CUSTOM_DRAW;
	info.get_name = [](void *) { return "Moving box"; };
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	info.get_width = [](void *) -> uint32_t { return 1920; };
	info.get_height = [](void *) -> uint32_t { return 1080; };
	info.video_render = render_moving_box;
	return info;
}

void BM_MixRunWithARawConsumer(benchmark::State &state)
{
	opengl_bench::run_mix_with_a_raw_consumer(state, opengl_bench::hd_nv12_mix_info(30, 1280, 720), nullptr,
						  operator_new_calls);
}
BENCHMARK(BM_MixRunWithARawConsumer)->Arg(20)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_MixRunWithAMovingPicture(benchmark::State &state)
{
	const vuk_source_info picture = moving_box_type();
	opengl_bench::run_mix_with_a_raw_consumer(state, opengl_bench::hd_nv12_mix_info(30, 1280, 720), &picture,
						  operator_new_calls);
}
BENCHMARK(BM_MixRunWithAMovingPicture)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
