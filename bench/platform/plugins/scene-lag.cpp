// A 1080p scene on llvmpipe mixed to 1280x720 NV12 at 30 fps: a full-picture "color_source" under a
// 1920x1080 NV12 "test_pattern_source" shown at three quarters, the pattern drawn through three
// filters that each render it off screen. Reports the mix's lagged frames over the run (60 s),
// counted from the warm frame by a raw consumer.
#include "bench/libvuk-opengl/raw-consumer-run.hpp"
#include "bench/support/plugin-bench-core.hpp"

#include "graphics/vec2.h"
#include "vuk-scene.h"

namespace {

// Allocations go uncounted: llvmpipe's shader compiler frees, under the sanitizers, blocks that a
// replaced operator new would not have made.
const std::atomic<uint64_t> scene_lag_uncounted_new_calls{0};

// Renders its target off screen and draws that, as an effect filter does around its shader.
void draw_scene_filter_pass(void *data, gs_effect *)
{
	vuk_source *filter = static_cast<vuk_source *>(data);
	vuk_source *target = vuk_filter_get_target(filter);
	if (vuk_source_process_filter_begin(filter, GS_RGBA, VUK_NO_DIRECT_RENDERING))
		vuk_source_process_filter_end(filter, vuk_get_base_effect(VUK_EFFECT_DEFAULT),
					      vuk_source_get_base_width(target), vuk_source_get_base_height(target));
}

void register_scene_filter()
{
	vuk_source_info filter = {};
	filter.id = "bench_offscreen_pass_filter";
	filter.type = VUK_SOURCE_TYPE_FILTER;
	filter.output_flags = VUK_SOURCE_VIDEO;
	filter.get_name = [](void *) { return "Off-screen pass"; };
	filter.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	filter.destroy = [](void *) {};
	filter.video_render = draw_scene_filter_pass;
	vuk_register_source(&filter);
}

// The scene, or null when a source type is missing.
vuk_scene *build_filtered_scene(plugin_bench::started_core &core)
{
	register_scene_filter();
	vuk_data *settings = vuk_data_create();
	vuk_data_set_int(settings, "color", 0xff402010);
	vuk_source *background = core.source("color_source", "Background", settings);
	vuk_data_clear(settings);
	vuk_data_set_int(settings, "format", VIDEO_FORMAT_NV12);
	vuk_data_set_int(settings, "width", 1920);
	vuk_data_set_int(settings, "height", 1080);
	vuk_source *pattern = core.source("test_pattern_source", "Pattern", settings);
	vuk_data_release(settings);
	if (!background || !pattern)
		return nullptr;
	for (const char *name : {"Pass 1", "Pass 2", "Pass 3"}) {
		vuk_source *filter = core.source("bench_offscreen_pass_filter", name, nullptr);
		if (!filter)
			return nullptr;
		vuk_source_filter_add(pattern, filter);
	}
	vuk_scene *scene = vuk_scene_create("Scene");
	vuk_scene_add(scene, background);
	vuk_sceneitem *item = vuk_scene_add(scene, pattern);
	vec2 position, scale;
	vec2_set(&position, 240.0f, 135.0f);
	vec2_set(&scale, 0.75f, 0.75f);
	vuk_sceneitem_set_pos(item, &position);
	vuk_sceneitem_set_scale(item, &scale);
	return scene;
}

void BM_Scene1080pOnLlvmpipe(benchmark::State &state)
{
	const auto seconds = static_cast<unsigned>(state.range(0));
	plugin_bench::started_core core(opengl_bench::hd_nv12_mix_info(30, 1280, 720));
	vuk_scene *scene = core.ready ? build_filtered_scene(core) : nullptr;
	opengl_bench::raw_consumer consumer;
	consumer.new_calls = &scene_lag_uncounted_new_calls;
	if (!scene || !vuk_add_raw_video_callback(nullptr, opengl_bench::raw_consumer::receive, &consumer)) {
		vuk_scene_release(scene);
		state.SkipWithError("the core, the back-end or the source modules did not start");
		return;
	}
	vuk_set_output_source(0, vuk_scene_get_source(scene));
	for (auto _ : state)
		sleep(seconds);
	vuk_remove_raw_video_callback(opengl_bench::raw_consumer::receive, &consumer);
	const uint32_t total = vuk_get_total_frames() - consumer.warm_total_frames;
	const uint32_t lagged = vuk_get_lagged_frames() - consumer.warm_lagged_frames;
	state.counters["frames_received"] = static_cast<double>(consumer.frames.load());
	state.counters["total_frames"] = total;
	state.counters["lagged_frames"] = lagged;
	state.counters["lagged_percent"] = total ? 100.0 * lagged / total : 0.0;
	vuk_set_output_source(0, nullptr);
	vuk_scene_release(scene);
}
BENCHMARK(BM_Scene1080pOnLlvmpipe)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
