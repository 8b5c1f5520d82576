// One 1920x1080 mix frame on the OpenGL back-end as the graphics thread renders it: a textured
// quad into the base picture, bicubic scaling to 1280x720, NV12 conversion, staging and mapping
// the frame staged before. Against the CPU scaler doing the same scale and conversion, apart and
// in turns, with the process CPU time a frame of each printed side by side; and over 10,000 frames
// the memory held must stay flat.
#include "bench/support/bench-runner.hpp"
#include "bench/support/resident-memory.hpp"
#include "opengl-bench-support.hpp"

#include "util/bmem.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace opengl_bench;

namespace {

constexpr uint32_t base_width = 1920, base_height = 1080;
constexpr uint32_t output_width = 1280, output_height = 720;

// Each side's process CPU time a frame, for the ratio printed after the run.
double gpu_frame_cpu_ms = 0;
double cpu_scaler_cpu_ms = 0;

// The device, effects, textures and staging surfaces of one video mix.
class Mix {
      public:
	Mix()
	{
		if (!gpu.started())
			return;
		draw = gs_effect_create_from_file(effect_file("default.effect").c_str(), nullptr);
		bicubic = gs_effect_create_from_file(effect_file("bicubic_scale.effect").c_str(), nullptr);
		conversion = gs_effect_create_from_file(effect_file("format_conversion.effect").c_str(), nullptr);
		const std::vector<uint8_t> picture = test_picture(base_width, base_height);
		const uint8_t *levels[] = {picture.data()};
		source = gs_texture_create(base_width, base_height, GS_BGRA, 1, levels, 0);
		render = gs_texture_create(base_width, base_height, GS_BGRA, 1, nullptr, GS_RENDER_TARGET);
		output = gs_texture_create(output_width, output_height, GS_BGRA, 1, nullptr, GS_RENDER_TARGET);
		luma = gs_texture_create(output_width, output_height, GS_R8, 1, nullptr, GS_RENDER_TARGET);
		chroma = gs_texture_create(output_width / 2, output_height / 2, GS_R8G8, 1, nullptr, GS_RENDER_TARGET);
		for (auto &turn : staging.surfaces) {
			turn[0] = gs_stagesurface_create(output_width, output_height, GS_R8);
			turn[1] = gs_stagesurface_create(output_width / 2, output_height / 2, GS_R8G8);
		}
		ready = draw && bicubic && conversion && source && staging.ready();
	}

	~Mix()
	{
		for (gs_texture *t : {source, render, output, luma, chroma})
			if (t)
				gs_texture_destroy(t);
	}

	bool ready = false;

	// Returns a byte of the frame staged one frame earlier.
	uint8_t frame()
	{
		begin_frame();

		set_target(render);
		const vec4 clear = {{{0.0f, 0.0f, 0.0f, 0.0f}}};
		gs_clear(GS_CLEAR_COLOR, &clear, 1.0f, 0);
		gs_effect_set_texture(gs_effect_get_param_by_name(draw, "image"), source);
		while (gs_effect_loop(draw, "Draw"))
			gs_draw_sprite(source, 0, 0, 0);

		set_target(output);
		gs_enable_framebuffer_srgb(true);
		gs_enable_blending(false);
		vec2 size, inverse;
		vec2_set(&size, (float)base_width, (float)base_height);
		vec2_set(&inverse, 1.0f / base_width, 1.0f / base_height);
		gs_effect_set_texture_srgb(gs_effect_get_param_by_name(bicubic, "image"), render);
		gs_effect_set_vec2(gs_effect_get_param_by_name(bicubic, "base_dimension"), &size);
		gs_effect_set_vec2(gs_effect_get_param_by_name(bicubic, "base_dimension_i"), &inverse);
		while (gs_effect_loop(bicubic, "Draw"))
			gs_draw_sprite(render, 0, output_width, output_height);
		gs_enable_framebuffer_srgb(false);

		convert_to_nv12(conversion, output, luma, chroma);
		const uint8_t sample = staging.stage({luma, chroma});
		end_frame();
		return sample;
	}

	device gpu;
	// Read by the timing; declared after the device, which must outlive it.
	staging_turns<2> staging;

      private:
	gs_effect *draw = nullptr, *bicubic = nullptr, *conversion = nullptr;
	gs_texture *source = nullptr, *render = nullptr, *output = nullptr, *luma = nullptr, *chroma = nullptr;
};

void BM_MixFrameOnTheGpu(benchmark::State &state)
{
	Mix mix;
	gpu_frame_cpu_ms = time_gpu_frames(state, mix);
}
BENCHMARK(BM_MixFrameOnTheGpu)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MixFrameMemoryOver10000Frames(benchmark::State &state)
{
	Mix mix;
	if (!mix.ready) {
		state.SkipWithError("the OpenGL back-end did not start");
		return;
	}
	for (int i = 0; i < 100; i++)
		mix.frame();
	const long resident_before = resident_kib();
	const long allocations_before = bnum_allocs();
	for (auto _ : state)
		benchmark::DoNotOptimize(mix.frame());
	state.counters["resident_growth_kib"] = (double)(resident_kib() - resident_before);
	state.counters["core_allocation_growth"] = (double)(bnum_allocs() - allocations_before);
	state.counters["resident_kib"] = (double)resident_kib();
}
BENCHMARK(BM_MixFrameMemoryOver10000Frames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10000);

// The same picture scaled and converted by the CPU scaler.
void BM_MixFrameOnTheCpuScaler(benchmark::State &state)
{
	cpu_scaler_cpu_ms = time_cpu_scaler(state, base_width, base_height, output_width, output_height, SWS_BICUBIC);
}
BENCHMARK(BM_MixFrameOnTheCpuScaler)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both in turns: the ratio counter holds however loaded the machine is.
void BM_MixFrameInTurnsWithTheCpuScaler(benchmark::State &state)
{
	Mix mix;
	cpu_scaler scaler(base_width, base_height, output_width, output_height, SWS_BICUBIC);
	time_against_the_cpu_scaler(state, mix, scaler);
}
BENCHMARK(BM_MixFrameInTurnsWithTheCpuScaler)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

[[maybe_unused]] const bool mix_frame_ratios =
	vuk_bench::add_ratios({{"BM_MixFrameOnTheGpu/real_time", "BM_MixFrameOnTheCpuScaler/real_time",
				"16.7 ms a frame (60 fps on 8 cores)"}});

[[maybe_unused]] const bool mix_frame_cpu_ratio = vuk_bench::after_run([] {
	if (gpu_frame_cpu_ms > 0 && cpu_scaler_cpu_ms > 0)
		std::printf("mix frame process CPU / libswscale's: %.3f (%.2f ms against %.2f ms a frame; goal 2)\n",
			    gpu_frame_cpu_ms / cpu_scaler_cpu_ms, gpu_frame_cpu_ms, cpu_scaler_cpu_ms);
});
