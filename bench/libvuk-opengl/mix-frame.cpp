// One 1920x1080 mix frame on the OpenGL back-end as the graphics thread renders it: the base
// picture drawn as a textured quad, or, on a renderer that draws on the CPU, copied as the product
// copies a picture that a draw would not change (its clear held back and left out), with a case
// that still draws a scaled picture; bicubic scaling to 1280x720 (the mix's own scale step), NV12
// conversion, staging and mapping the frame staged before. Against the CPU scaler doing the same
// scale and conversion, apart and in turns, with the process CPU time a frame of each printed side
// by side; each pass's own CPU time, so that the frame's cost can be placed; the base picture read
// back and converted by the CPU scaler instead, as the price of the GPU's picture; the base picture
// read back and scaled and converted by the mix's own CPU output stage, as a renderer that draws on
// the CPU makes raw frames; and over 10,000 frames the memory held must stay flat.
#include "bench/support/bench-runner.hpp"
#include "bench/support/resident-memory.hpp"
#include "opengl-bench-support.hpp"

#include "media-io/media-formats.h"
#include "util/bmem.h"
#include "video/vuk-mix-cpu-output.hpp"
#include "video/vuk-mix-scale.hpp"

#include <array>
#include <cstdio>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace opengl_bench;

namespace {

constexpr uint32_t base_width = 1920, base_height = 1080;
constexpr uint32_t output_width = 1280, output_height = 720;

// Each side's process CPU time a frame, for the ratio printed after the run.
double gpu_frame_cpu_ms = 0;
double cpu_scaler_cpu_ms = 0;
double read_back_and_cpu_scaler_cpu_ms = 0;
double cpu_output_stage_cpu_ms = 0;
double cpu_output_stage_alone_ms = 0;

// The frame's passes, each of which a run can keep alone.
enum Pass : unsigned {
	PASS_MAIN_TEXTURE = 1u << 0, // clear and draw (or copy) the base picture
	PASS_SCALE = 1u << 1,        // bicubic to the output size, in linear light, as the mix scales
	PASS_LUMA = 1u << 2,         // NV12 Y plane
	PASS_CHROMA = 1u << 3,       // NV12 interleaved Cb, Cr plane
	ALL_PASSES = PASS_MAIN_TEXTURE | PASS_SCALE | PASS_LUMA | PASS_CHROMA,
	// Cheaper scales than the mix's, which draw other pictures: what its exact picture costs.
	PASS_SCALE_STORED = 1u << 4,        // the same bicubic on the stored sRGB values
	PASS_SCALE_BILINEAR = 1u << 5,      // one linear fetch a pixel, in linear light
	PASS_SCALE_SINGLE = 1u << 6,        // the same picture in one pass of twelve filtered fetches a pixel
	PASS_MAIN_TEXTURE_SCALED = 1u << 7, // clear and draw a 1280x720 picture over the base picture
};

struct PassName {
	unsigned pass;
	const char *name;
};
// Index 0 is staging alone: what every other run's figure is counted from; 2 to 4 are the output
// stage that the CPU scaler's work matches.
constexpr std::array<PassName, 9> pass_names = {
	{{0, "staging and map"},
	 {PASS_MAIN_TEXTURE, "main texture (clear, draw or copy)"},
	 {PASS_SCALE, "bicubic scale 1920x1080 to 1280x720 (rows, columns)"},
	 {PASS_LUMA, "NV12 Y 1280x720"},
	 {PASS_CHROMA, "NV12 UV 640x360"},
	 {PASS_SCALE_STORED, "(other picture) bicubic on stored values"},
	 {PASS_SCALE_BILINEAR, "(other picture) bilinear scale"},
	 {PASS_SCALE_SINGLE, "(same picture) bicubic scale in one pass"},
	 {PASS_MAIN_TEXTURE_SCALED, "main texture from 1280x720 (clear, draw)"}}};
std::array<double, pass_names.size()> pass_cpu_ms = {};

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
		const std::vector<uint8_t> smaller = test_picture(output_width, output_height);
		const uint8_t *smaller_levels[] = {smaller.data()};
		scaled_source = gs_texture_create(output_width, output_height, GS_BGRA, 1, smaller_levels, 0);
		copies_picture = gs_renderer_draws_on_the_cpu();
		gs_hold_back_clears(copies_picture);
		render = gs_texture_create(base_width, base_height, GS_BGRA, 1, nullptr, GS_RENDER_TARGET);
		output = gs_texture_create(output_width, output_height, GS_BGRA, 1, nullptr, GS_RENDER_TARGET);
		luma = gs_texture_create(output_width, output_height, GS_R8, 1, nullptr, GS_RENDER_TARGET);
		chroma = gs_texture_create(output_width / 2, output_height / 2, GS_R8G8, 1, nullptr, GS_RENDER_TARGET);
		rows = gs_texture_create(output_width, base_height, mix_scale_rows_format, 1, nullptr,
					 GS_RENDER_TARGET);
		for (auto &turn : staging.surfaces) {
			turn[0] = gs_stagesurface_create(output_width, output_height, GS_R8);
			turn[1] = gs_stagesurface_create(output_width / 2, output_height / 2, GS_R8G8);
		}
		ready = draw && bicubic && conversion && source && scaled_source && staging.ready();
	}

	~Mix()
	{
		for (gs_texture *t : {source, scaled_source, render, output, luma, chroma, rows})
			if (t)
				gs_texture_destroy(t);
	}

	bool ready = false;
	unsigned passes = ALL_PASSES;

	// Returns a byte of the frame staged one frame earlier. Passes left out keep the textures
	// their last run drew.
	uint8_t frame()
	{
		begin_frame();
		if (passes & PASS_MAIN_TEXTURE)
			draw_main_texture();
		if (passes & PASS_MAIN_TEXTURE_SCALED)
			draw_main_texture_from(scaled_source);
		if (passes & PASS_SCALE)
			mix_scale_picture(bicubic, render, rows, output, GS_CS_SRGB);
		if (passes & PASS_SCALE_SINGLE)
			scale(bicubic, true);
		if (passes & PASS_SCALE_STORED)
			scale(bicubic, false);
		if (passes & PASS_SCALE_BILINEAR)
			scale(draw, true);
		gs_enable_blending(false);
		if (passes & PASS_LUMA)
			convert_plane(conversion, output, luma, "NV12_Y");
		if (passes & PASS_CHROMA)
			convert_plane(conversion, output, chroma, "NV12_UV");
		gs_enable_blending(true);
		gs_set_render_target(nullptr, nullptr);
		const uint8_t sample = staging.stage({luma, chroma});
		end_frame();
		return sample;
	}

	// The base picture alone, for a pipeline that reads it back. A picture of the target's size
	// and format is copied where the product copies it.
	void draw_main_texture()
	{
		if (!copies_picture) {
			draw_main_texture_from(source);
			return;
		}
		set_target(render);
		const vec4 clear = {{{0.0f, 0.0f, 0.0f, 0.0f}}};
		gs_clear(GS_CLEAR_COLOR, &clear, 1.0f, 0);
		gs_copy_texture(render, source);
	}

	// The picture drawn over the whole base picture, scaled when it is smaller.
	void draw_main_texture_from(gs_texture *picture)
	{
		set_target(render);
		const vec4 clear = {{{0.0f, 0.0f, 0.0f, 0.0f}}};
		gs_clear(GS_CLEAR_COLOR, &clear, 1.0f, 0);
		gs_effect_set_texture(gs_effect_get_param_by_name(draw, "image"), picture);
		while (gs_effect_loop(draw, "Draw"))
			gs_draw_sprite(picture, 0, base_width, base_height);
	}

	// The mix filters in linear light: its sRGB texture decoded by the sampler, the result encoded
	// by the target.
	void scale(gs_effect *effect, bool linear_light)
	{
		set_target(output);
		gs_enable_framebuffer_srgb(linear_light);
		gs_enable_blending(false);
		gs_effect_param *image = gs_effect_get_param_by_name(effect, "image");
		if (linear_light)
			gs_effect_set_texture_srgb(image, render);
		else
			gs_effect_set_texture(image, render);
		if (gs_effect_param *param = gs_effect_get_param_by_name(effect, "base_dimension")) {
			vec2 size;
			vec2_set(&size, (float)base_width, (float)base_height);
			gs_effect_set_vec2(param, &size);
		}
		if (gs_effect_param *param = gs_effect_get_param_by_name(effect, "base_dimension_i")) {
			vec2 inverse;
			vec2_set(&inverse, 1.0f / base_width, 1.0f / base_height);
			gs_effect_set_vec2(param, &inverse);
		}
		while (gs_effect_loop(effect, "Draw"))
			gs_draw_sprite(render, 0, output_width, output_height);
		gs_enable_framebuffer_srgb(false);
	}

	device gpu;
	gs_texture *render = nullptr;
	// Read by the timing; declared after the device, which must outlive it.
	staging_turns<2> staging;

      private:
	gs_effect *draw = nullptr, *bicubic = nullptr, *conversion = nullptr;
	bool copies_picture = false;
	gs_texture *source = nullptr, *scaled_source = nullptr, *output = nullptr, *luma = nullptr, *chroma = nullptr,
		   *rows = nullptr;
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

// The frame with only one pass kept (the argument indexes pass_names), its inputs drawn once
// before: its CPU time less staging's alone is the pass's own.
void BM_MixFramePass(benchmark::State &state)
{
	const size_t index = (size_t)state.range(0);
	state.SetLabel(pass_names[index].name);
	Mix mix;
	if (mix.ready)
		mix.frame();
	mix.passes = pass_names[index].pass;
	pass_cpu_ms[index] = time_gpu_frames(state, mix);
}
BENCHMARK(BM_MixFramePass)->DenseRange(0, (int)pass_names.size() - 1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The base picture read back as it is and scaled and converted by the CPU scaler on this thread:
// what the frame would cost if the GPU only drew the mix (a different picture from the GPU's).
class ReadBack {
      public:
	ReadBack() : scaler(base_width, base_height, output_width, output_height, SWS_BICUBIC)
	{
		if (!mix.ready)
			return;
		for (auto &turn : staging.surfaces)
			turn[0] = gs_stagesurface_create(base_width, base_height, GS_BGRA);
		ready = staging.ready();
	}

	uint8_t frame()
	{
		begin_frame();
		mix.draw_main_texture();
		gs_set_render_target(nullptr, nullptr);
		const uint8_t sample = staging.stage({mix.render}, [this](const uint8_t *data, uint32_t linesize) {
			return scaler.convert(data, (int)linesize);
		});
		end_frame();
		return sample;
	}

	Mix mix;
	bool ready = false;
	staging_turns<1> staging;

      private:
	cpu_scaler scaler;
};

void BM_MixFrameReadBackAndCpuScaler(benchmark::State &state)
{
	ReadBack pipeline;
	read_back_and_cpu_scaler_cpu_ms = time_gpu_frames(state, pipeline);
}
BENCHMARK(BM_MixFrameReadBackAndCpuScaler)->Unit(benchmark::kMillisecond)->UseRealTime();

// The mix's frame where the renderer draws on the CPU: the base picture drawn, read back and
// scaled (bicubic, in linear light) and converted to NV12 by the mix's CPU output stage (this
// thread and its helpers), with the renderer's own sRGB curve, the same picture the GPU's passes
// give.
class CpuOutputStage {
      public:
	CpuOutputStage()
	{
		if (!mix.ready)
			return;
		for (auto &turn : staging.surfaces)
			turn[0] = gs_stagesurface_create(base_width, base_height, GS_BGRA);
		gs_effect *draw = gs_effect_create_from_file(effect_file("default.effect").c_str(), nullptr);
		if (!mix_srgb_tables_measure(tables, draw))
			return;
		vuk_video_info ovi = {};
		ovi.base_width = base_width;
		ovi.base_height = base_height;
		ovi.output_width = output_width;
		ovi.output_height = output_height;
		ovi.output_format = VIDEO_FORMAT_NV12;
		ovi.colorspace = VIDEO_CS_709;
		ovi.range = VIDEO_RANGE_PARTIAL;
		ovi.scale_type = VUK_SCALE_BICUBIC;
		// BT.709 limited range, as the mix keeps its rows: Cb, Y, Cr.
		const float matrix[16] = {-0.100644f, -0.338572f, 0.439216f, 0.501961f,  0.182586f,  0.614231f,
					  0.062007f,  0.062745f,  0.439216f, -0.398942f, -0.040274f, 0.501961f,
					  0.0f,       0.0f,       0.0f,      1.0f};
		stage = std::make_unique<mix_cpu_output>(ovi, GS_BGRA, matrix, tables);
		ready = staging.ready();
	}

	uint8_t frame()
	{
		begin_frame();
		mix.draw_main_texture();
		gs_set_render_target(nullptr, nullptr);
		const uint8_t sample = staging.stage({mix.render}, [this](const uint8_t *data, uint32_t linesize) {
			// The renderer is idle here, having finished its draws for the map.
			const double before = process_cpu_ms();
			const auto started = std::chrono::steady_clock::now();
			stage->convert(data, linesize);
			stage_ms += process_cpu_ms() - before;
			stage_wall_ms +=
				std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
					.count();
			conversions++;
			return stage->planes()[0][100];
		});
		end_frame();
		return sample;
	}

	Mix mix;
	bool ready = false;
	staging_turns<1> staging;
	// The stage's own CPU time and wall time over its conversions.
	double stage_ms = 0, stage_wall_ms = 0;
	int conversions = 0;

      private:
	mix_srgb_tables tables;
	std::unique_ptr<mix_cpu_output> stage;
};

void BM_MixFrameWithTheCpuOutputStage(benchmark::State &state)
{
	CpuOutputStage pipeline;
	cpu_output_stage_cpu_ms = time_gpu_frames(state, pipeline);
	if (pipeline.conversions > 0) {
		cpu_output_stage_alone_ms = pipeline.stage_ms / pipeline.conversions;
		state.counters["output_stage_cpu_ms"] = cpu_output_stage_alone_ms;
		state.counters["output_stage_wall_ms"] = pipeline.stage_wall_ms / pipeline.conversions;
	}
}
BENCHMARK(BM_MixFrameWithTheCpuOutputStage)->Unit(benchmark::kMillisecond)->UseRealTime();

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
	if (pass_cpu_ms[0] > 0) {
		std::printf("mix frame process CPU a frame by pass (less staging's %.2f ms):\n", pass_cpu_ms[0]);
		for (size_t i = 1; i < pass_names.size(); i++)
			if (pass_cpu_ms[i] > 0)
				std::printf("  %-42s %7.2f ms\n", pass_names[i].name, pass_cpu_ms[i] - pass_cpu_ms[0]);
		const double output_stage_ms = pass_cpu_ms[2] + pass_cpu_ms[3] + pass_cpu_ms[4] - 2 * pass_cpu_ms[0];
		if (pass_cpu_ms[2] > 0 && pass_cpu_ms[3] > 0 && pass_cpu_ms[4] > 0 && cpu_scaler_cpu_ms > 0)
			std::printf(
				"output stage (scale, NV12, staging) / libswscale's: %.3f (%.2f ms against %.2f ms)\n",
				output_stage_ms / cpu_scaler_cpu_ms, output_stage_ms, cpu_scaler_cpu_ms);
	}
	if (cpu_output_stage_cpu_ms > 0 && cpu_scaler_cpu_ms > 0)
		std::printf("mix frame with the CPU output stage, process CPU / libswscale's: %.3f (%.2f ms against "
			    "%.2f ms a frame; goal 2); the stage alone %.2f ms, %.3f of libswscale\n",
			    cpu_output_stage_cpu_ms / cpu_scaler_cpu_ms, cpu_output_stage_cpu_ms, cpu_scaler_cpu_ms,
			    cpu_output_stage_alone_ms, cpu_output_stage_alone_ms / cpu_scaler_cpu_ms);
	if (read_back_and_cpu_scaler_cpu_ms > 0 && cpu_scaler_cpu_ms > 0)
		std::printf("base picture read back and converted by libswscale: %.2f ms a frame, %.3f of libswscale "
			    "alone\n",
			    read_back_and_cpu_scaler_cpu_ms, read_back_and_cpu_scaler_cpu_ms / cpu_scaler_cpu_ms);
});
