// The program's picture at 1080p60 on the OpenGL back-end: a mix 1920x1080 to 1920x1080 NV12 at
// 60 fps showing a scene of three solid-colour sources (a background and two overlapping boxes,
// drawn by one source), read by a raw consumer. Reports the lagged share (target under 1%).
#include "bench/support/new-counter.hpp"
#include "raw-consumer-run.hpp"

#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "graphics/vec4.h"
#include "vuk-video.h"

namespace {

constexpr uint32_t width = 1920, height = 1080;

struct solid_box {
	float x, y, cx, cy;
	float red, green, blue, alpha;
};

// The scene's three sources, back to front; the front one is half transparent.
constexpr solid_box scene[] = {
	{0, 0, width, height, 0.1f, 0.2f, 0.4f, 1.0f},
	{200, 150, 1100, 620, 0.9f, 0.6f, 0.1f, 1.0f},
	{800, 400, 900, 560, 0.2f, 0.8f, 0.3f, 0.5f},
};

void render_scene(void *, gs_effect *)
{
	gs_effect *solid = vuk_get_base_effect(VUK_EFFECT_SOLID);
	gs_effect_param *color_param = gs_effect_get_param_by_name(solid, "color");
	for (const solid_box &box : scene) {
		vec4 color;
		vec4_set(&color, box.red, box.green, box.blue, box.alpha);
		gs_effect_set_vec4(color_param, &color);
		gs_matrix_push();
		gs_matrix_translate3f(box.x, box.y, 0.0f);
		while (gs_effect_loop(solid, "Solid"))
			gs_draw_sprite(nullptr, 0, static_cast<uint32_t>(box.cx), static_cast<uint32_t>(box.cy));
		gs_matrix_pop();
	}
}

vuk_source_info scene_source_type()
{
	vuk_source_info info = {};
	info.id = "bench_three_solid_sources";
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_VIDEO | VUK_SOURCE_CUSTOM_DRAW;
	info.get_name = [](void *) { return "Three solid sources"; };
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	info.get_width = [](void *) -> uint32_t { return width; };
	info.get_height = [](void *) -> uint32_t { return height; };
	info.video_render = render_scene;
	return info;
}

void BM_Program1080p60WithThreeSources(benchmark::State &state)
{
	const vuk_source_info picture = scene_source_type();
	opengl_bench::run_mix_with_a_raw_consumer(state, opengl_bench::hd_nv12_mix_info(60, width, height), &picture,
						  operator_new_calls);
}
BENCHMARK(BM_Program1080p60WithThreeSources)->Arg(20)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
