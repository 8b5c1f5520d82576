// The scene of a few sources that the 1080p benchmarks show: a "color_source" background, a
// full-size NV12 "test_pattern_source" at three quarters and an "image_source" picture, with a
// "tone_source" on channel 1.
#pragma once

#include "recording-run.hpp"

#include "bench/support/bench-paths.hpp"
#include "bench/support/plugin-bench-core.hpp"
#include "tests/support/joined.hpp"
#include "tests/support/video-info.hpp"

#include "graphics/vec2.h"
#include "vuk-scene.h"

namespace plugin_bench {

// The size the scene is drawn and put out at.
inline constexpr uint32_t scene_width = 1920, scene_height = 1080;

// Drawn and put out at 1920x1080, 30 fps, NV12 converted on the GPU.
inline vuk_video_info hd_video_info()
{
	vuk_video_info ovi = vuk_test::hd_to_720p_video_info("libvuk-opengl", VIDEO_FORMAT_NV12);
	ovi.output_width = ovi.base_width;
	ovi.output_height = ovi.base_height;
	return ovi;
}

// The scene, or null when a source type is missing.
inline vuk_scene *build_few_sources_scene(started_core &core, uint32_t width, uint32_t height)
{
	vuk_data *settings = vuk_data_create();
	vuk_data_set_int(settings, "color", 0xff402010);
	vuk_source *background = core.source("color_source", "Background", settings);
	vuk_data_clear(settings);
	vuk_data_set_int(settings, "format", VIDEO_FORMAT_NV12);
	vuk_data_set_int(settings, "width", width);
	vuk_data_set_int(settings, "height", height);
	vuk_source *pattern = core.source("test_pattern_source", "Pattern", settings);
	vuk_data_clear(settings);
	vuk_data_set_string(
		settings, "file",
		vuk_test::joined({bench_paths::source_dir, "/data/vuk-virtualcam/placeholder.png"}).c_str());
	vuk_source *image = core.source("image_source", "Image", settings);
	vuk_data_release(settings);
	vuk_source *tone = core.source("tone_source", "Tone", nullptr);
	if (!background || !pattern || !image || !tone)
		return nullptr;
	vuk_scene *scene = vuk_scene_create("Scene");
	vuk_scene_add(scene, background);
	vuk_sceneitem *shown = vuk_scene_add(scene, pattern);
	vec2 position, scale;
	vec2_set(&position, 240.0f, 135.0f);
	vec2_set(&scale, 0.75f, 0.75f);
	vuk_sceneitem_set_pos(shown, &position);
	vuk_sceneitem_set_scale(shown, &scale);
	shown = vuk_scene_add(scene, image);
	vec2_set(&position, 1200.0f, 60.0f);
	vuk_sceneitem_set_pos(shown, &position);
	vuk_set_output_source(1, tone);
	return scene;
}

// The core started at 1080p30 showing the scene on channel 0, with the graphics thread's pass times
// kept from before its start; `scene` stays null, and the case is skipped, when the core, the
// back-end or a source type is missing.
struct few_sources_program {
	explicit few_sources_program(benchmark::State &state)
	{
		scene = core.ready ? build_few_sources_scene(core, ovi.base_width, ovi.base_height) : nullptr;
		if (scene)
			vuk_set_output_source(0, vuk_scene_get_source(scene));
		else
			state.SkipWithError("the core, the back-end or the source modules did not start");
	}
	~few_sources_program()
	{
		vuk_set_output_source(0, nullptr);
		vuk_scene_release(scene);
	}
	few_sources_program(const few_sources_program &) = delete;
	few_sources_program &operator=(const few_sources_program &) = delete;

	const pass_times times;
	const vuk_video_info ovi = hd_video_info();
	started_core core{ovi};
	vuk_scene *scene = nullptr;
};

} // namespace plugin_bench
