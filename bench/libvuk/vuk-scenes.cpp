// Scenes: the per-frame transform pass and render submission of a scene of 500 directly drawn
// items through the recording back-end (target: under 2 ms a frame), against drawing the same
// sources bare; and one audio tick of a scene of 64 audio items that each show and hide inside the
// block, against adding the same blocks without masks.
#include "bench/support/bench-runner.hpp"
#include "bench/libvuk/core-on-recording-backend.hpp"

#include "libvuk/vuk.h"
#include "libvuk/scenes/vuk-scene-internal.hpp"
#include "libvuk/sources/vuk-source-internal.hpp"

#include <string>
#include <vector>

namespace {

constexpr int video_item_count = 500;
constexpr int audio_item_count = 64;
constexpr size_t sample_rate = 48000;
constexpr size_t channels = 2;
// Multiplying before dividing keeps the precision: 1,024 frames, for example, would give
// 21,333,333 ns. The ull suffix makes the product 64 bits wide.
constexpr uint64_t block_ns = 1000000000ull * AUDIO_OUTPUT_FRAMES / sample_rate;

// Handed to bench_core::start() as a callback by each benchmark here. The video source's render
// callback is empty, so what is timed is the work around the sources and not their drawing.
void register_types(void)
{
	vuk_source_info video = {};
	video.id = "bench_scene_video";
	video.type = VUK_SOURCE_TYPE_INPUT;
	video.output_flags = VUK_SOURCE_VIDEO;
	video.get_name = [](void *) { return "Bench scene video"; };
	video.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	video.destroy = [](void *) {};
	video.get_width = [](void *) -> uint32_t { return 320; };
	video.get_height = [](void *) -> uint32_t { return 180; };
	video.video_render = [](void *, gs_effect *) {};
	vuk_register_source(&video);

	// Starts as a copy of the video description, so the size and render callbacks have to be
	// cleared again. The type, name, create and destroy callbacks carry over.
	vuk_source_info audio = video;
	audio.id = "bench_scene_audio";
	audio.output_flags = VUK_SOURCE_AUDIO;
	audio.get_width = nullptr;
	audio.get_height = nullptr;
	audio.video_render = nullptr;
	vuk_register_source(&audio);
}

// A scene of plain items spread over the canvas, each placed by its own transform.
struct video_scene {
	// Created by the member initialiser, so the core must already be running when a video_scene is
	// constructed.
	vuk_scene *scene = vuk_scene_create_private("Bench scene");
	std::vector<vuk_source *> sources;
	std::vector<vuk_sceneitem *> items;

	video_scene()
	{
		for (int i = 0; i < video_item_count; i++) {
			vuk_source *source = vuk_source_create_private("bench_scene_video", "Item", nullptr);
			vuk_sceneitem *item = vuk_scene_add(scene, source);
			item->absolute_coordinates = true;
			// Lays the items out in 25 columns and 20 rows. Item 499 lands at column 24, row 19,
			// which is (1824, 1026). At a quarter scale a 320x180 source covers 80x45, so
			// neighbours in a row overlap by 4.
			vec2_set(&item->pos, float(i % 25) * 76.0f, float(i / 25) * 54.0f);
			vec2_set(&item->scale, 0.25f, 0.25f);
			sources.push_back(source);
			items.push_back(item);
		}
	}
	~video_scene()
	{
		// The scene goes first, then the references this struct has held since it created the
		// sources.
		vuk_scene_release(scene);
		for (vuk_source *source : sources)
			vuk_source_release(source);
	}
};

void BM_scene_transform_pass_and_render_500_items(benchmark::State &state)
{
	// Declared before the core starts, so it is destroyed only after bench_core::stop() has
	// returned.
	bench_graphics::RecordingContext quiet_backend;
	if (!bench_core::start(true, register_types)) {
		state.SkipWithError("the core's video did not start on the recording back-end");
		return;
	}
	{
		// The inner block ends the scene's lifetime before the core is stopped, since its
		// destructor still calls into the core.
		video_scene bench;
		vuk_source *scene_source = vuk_scene_get_source(bench.scene);
		for (auto _ : state) {
			// Every item moved: the pass recomputes all 500 transforms.
			for (vuk_sceneitem *item : bench.items)
				item->update_transform = true;
			// The tick runs outside the graphics context, which is entered only for the render.
			// Both are inside the timed loop and make up one frame.
			vuk_source_video_tick(scene_source, 0.016f);
			vuk_enter_graphics();
			vuk_source_video_render(scene_source);
			vuk_leave_graphics();
		}
	}
	bench_core::stop();
}

void BM_render_500_bare_sources_baseline(benchmark::State &state)
{
	bench_graphics::RecordingContext quiet_backend;
	if (!bench_core::start(true, register_types)) {
		state.SkipWithError("the core's video did not start on the recording back-end");
		return;
	}
	{
		video_scene bench;
		for (auto _ : state) {
			vuk_enter_graphics();
			for (vuk_sceneitem *item : bench.items) {
				// Push and pop keep each item's matrix from being multiplied onto the next one's.
				// The loop calls no tick, so it uses draw_transform as it stands and recomputes
				// nothing.
				gs_matrix_push();
				gs_matrix_mul(&item->draw_transform);
				vuk_source_video_render(item->source);
				gs_matrix_pop();
			}
			vuk_leave_graphics();
		}
	}
	bench_core::stop();
}

// The pointers in mix refer to the vectors in output, so those must not be resized after
// construction, and a copy of this struct would still point into the original. The sources'
// buffers are filled directly with a constant 0.25, so no source has to produce audio during the
// timing.
struct audio_scene {
	vuk_scene *scene = vuk_scene_create_private("Bench audio scene");
	std::vector<vuk_source *> sources;
	std::vector<vuk_sceneitem *> items;
	std::vector<float> output[MAX_AUDIO_MIXES][channels];
	vuk_source_audio_mix mix = {};
	uint64_t block_ts = 1000000000ull;

	audio_scene()
	{
		for (int i = 0; i < audio_item_count; i++) {
			vuk_source *source = vuk_source_create_private("bench_scene_audio", "Voice", nullptr);
			for (size_t bus = 0; bus < MAX_AUDIO_MIXES; bus++)
				for (size_t channel = 0; channel < channels; channel++)
					std::fill(source->audio_output_buf[bus][channel],
						  source->audio_output_buf[bus][channel] + AUDIO_OUTPUT_FRAMES, 0.25f);
			source->audio_pending = false;
			vuk_sceneitem *item = vuk_scene_add(scene, source);
			apply_item_audio_actions(item, nullptr, 0, sample_rate);
			sources.push_back(source);
			items.push_back(item);
		}
		for (size_t bus = 0; bus < MAX_AUDIO_MIXES; bus++)
			for (size_t channel = 0; channel < channels; channel++) {
				output[bus][channel].assign(AUDIO_OUTPUT_FRAMES, 0.0f);
				mix.output[bus].data[channel] = output[bus][channel].data();
			}
	}
	~audio_scene()
	{
		vuk_scene_release(scene);
		for (vuk_source *source : sources)
			vuk_source_release(source);
	}

	// The next block: every source's audio starts at it, and every item hides and shows again
	// inside it, as a hotkey pressed twice would.
	void next_block()
	{
		block_ts += block_ns;
		for (size_t i = 0; i < items.size(); i++) {
			sources[i]->audio_ts = block_ts;
			vuk_sceneitem *item = items[i];
			// Spreads the hides over the first half of the block: item 0 hides at its start, item
			// 32 a quarter in and item 63 at 63/128. Showing comes a quarter block later, at
			// 95/128 at the latest, so both actions fall inside the block for all 64 items.
			const uint64_t hide_at = block_ts + (i * block_ns) / (2 * items.size());
			// Held until the end of this pass of the loop, so the hide and the show are queued
			// together, in time order.
			mutex_lock lock(&item->actions_mutex);
			item->audio_actions.push_back({false, hide_at});
			item->audio_actions.push_back({true, hide_at + block_ns / 4});
			item->active_refs = 2;
		}
	}
};

void BM_scene_audio_tick_64_items_with_actions(benchmark::State &state)
{
	if (!bench_core::start(true, register_types)) {
		state.SkipWithError("the core did not start");
		return;
	}
	{
		audio_scene bench;
		for (auto _ : state) {
			// Queuing the actions is part of the timed work: 64 locks and 128 entries per tick.
			bench.next_block();
			// Reset for each tick, because audio_render() receives its address.
			uint64_t ts = 0;
			// Calls the scene's audio callback directly through scene_info. The mask 0x1 selects a
			// single mix, in line with the baseline, which adds into output[0] alone.
			benchmark::DoNotOptimize(
				scene_info.audio_render(bench.scene, &ts, &bench.mix, 0x1, channels, sample_rate));
		}
	}
	bench_core::stop();
}

void BM_add_64_blocks_baseline(benchmark::State &state)
{
	if (!bench_core::start(true, register_types)) {
		state.SkipWithError("the core did not start");
		return;
	}
	{
		audio_scene bench;
		for (auto _ : state) {
			// With 64 sources and two channels, a pass makes 128 calls, each given a null mask.
			for (vuk_source *source : bench.sources)
				for (size_t channel = 0; channel < channels; channel++)
					mix_audio_with_mask(bench.output[0][channel].data(),
							    source->audio_output_buf[0][channel], nullptr, 0,
							    AUDIO_OUTPUT_FRAMES);
			benchmark::DoNotOptimize(bench.output[0][0][0]);
		}
	}
	bench_core::stop();
}

BENCHMARK(BM_scene_transform_pass_and_render_500_items)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_render_500_bare_sources_baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scene_audio_tick_64_items_with_actions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_add_64_blocks_baseline)->Unit(benchmark::kMicrosecond);

} // namespace

// As these strings must match the registered function names, a renamed benchmark has to be renamed
// here too.
[[maybe_unused]] const bool vuk_scenes_ratios = vuk_bench::add_ratios(
	{{"BM_scene_transform_pass_and_render_500_items", "BM_render_500_bare_sources_baseline",
	  "the scene's own work over bare drawing"},
	 {"BM_scene_audio_tick_64_items_with_actions", "BM_add_64_blocks_baseline", "masks over plain adds"}});
