// Shared by the OpenGL back-end's benchmarks: the device, the effects beside the core, a test
// picture, the GPU's BT.709 limited-range NV12 conversion as the mixes draw it, surfaces staged in
// turns, and the timing of GPU frames and of the CPU scaler they are compared with.
#pragma once

#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "vuk.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstddef>
#include <ctime>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <vector>

namespace opengl_bench {

// The back-end loaded by its bare name, as the program asks for it, and entered on this thread
// for the life of the object.
class device {
      public:
	device()
	{
		if (gs_create(&context, "libvuk-opengl", 0) == 0)
			gs_enter_context(context);
	}
	~device()
	{
		if (context) {
			gs_leave_context();
			gs_destroy(context);
		}
	}
	device(const device &) = delete;
	device &operator=(const device &) = delete;

	bool started() const { return context != nullptr; }

      private:
	graphics *context = nullptr;
};

inline std::string beside_core(const char *file)
{
	Dl_info info = {};
	dladdr(reinterpret_cast<void *>(&gs_create), &info);
	return (std::filesystem::path(info.dli_fname).parent_path() / file).string();
}

// The run directory's copy of the base effects, where the core itself finds them.
inline std::string effect_file(const char *name)
{
	return beside_core((std::string("../../data/libvuk/") + name).c_str());
}

// The base effects added to the core's search for as long as it lives, so that a benchmark started
// from any folder finds them.
class core_effect_path {
      public:
	core_effect_path() : path(effect_file("")) { vuk_add_data_path(path.c_str()); }
	~core_effect_path() { vuk_remove_data_path(path.c_str()); }
	core_effect_path(const core_effect_path &) = delete;
	core_effect_path &operator=(const core_effect_path &) = delete;

      private:
	std::string path;
};

// BGRA ramps with a pattern, so that no plane is flat.
inline std::vector<uint8_t> test_picture(uint32_t width, uint32_t height)
{
	std::vector<uint8_t> bgra((size_t)width * height * 4);
	for (uint32_t y = 0; y < height; y++)
		for (uint32_t x = 0; x < width; x++) {
			uint8_t *p = &bgra[((size_t)y * width + x) * 4];
			p[0] = (uint8_t)(x * 255 / width);
			p[1] = (uint8_t)(y * 255 / height);
			p[2] = (uint8_t)((x ^ y) & 0xFF);
			p[3] = 255;
		}
	return bgra;
}

// Draws into the texture with the 2D projection of its own size.
inline void set_target(gs_texture *texture)
{
	const uint32_t width = gs_texture_get_width(texture);
	const uint32_t height = gs_texture_get_height(texture);
	gs_set_render_target(texture, nullptr);
	gs_ortho(0.0f, (float)width, 0.0f, (float)height, -100.0f, 100.0f);
	gs_set_viewport(0, 0, (int)width, (int)height);
}

// One plane of `source` through the technique: a full-screen triangle, no vertex buffer.
inline void convert_plane(gs_effect *conversion, gs_texture *source, gs_texture *plane, const char *technique_name)
{
	// Y and Cb, Cr rows of BT.709 limited range.
	vec4 rows[3];
	vec4_set(&rows[0], 0.182586f, 0.614231f, 0.062007f, 0.062745f);
	vec4_set(&rows[1], -0.100644f, -0.338572f, 0.439216f, 0.501961f);
	vec4_set(&rows[2], 0.439216f, -0.398942f, -0.040274f, 0.501961f);
	gs_effect_set_vec4(gs_effect_get_param_by_name(conversion, "color_vec0"), &rows[0]);
	gs_effect_set_vec4(gs_effect_get_param_by_name(conversion, "color_vec1"), &rows[1]);
	gs_effect_set_vec4(gs_effect_get_param_by_name(conversion, "color_vec2"), &rows[2]);
	gs_effect_set_texture(gs_effect_get_param_by_name(conversion, "image"), source);
	gs_effect_set_float(gs_effect_get_param_by_name(conversion, "width_i"),
			    1.0f / (float)gs_texture_get_width(source));
	gs_effect_set_float(gs_effect_get_param_by_name(conversion, "height_i"),
			    1.0f / (float)gs_texture_get_height(source));
	set_target(plane);
	gs_load_vertexbuffer(nullptr);
	gs_technique *technique = gs_effect_get_technique(conversion, technique_name);
	const size_t passes = gs_technique_begin(technique);
	for (size_t i = 0; i < passes; i++) {
		if (gs_technique_begin_pass(technique, i)) {
			gs_draw(GS_TRIS, 0, 3);
			gs_technique_end_pass(technique);
		}
	}
	gs_technique_end(technique);
}

// Both planes of `source` into the NV12 pair, unblended, leaving no render target set.
inline void convert_to_nv12(gs_effect *conversion, gs_texture *source, gs_texture *luma, gs_texture *chroma)
{
	gs_enable_blending(false);
	convert_plane(conversion, source, luma, "NV12_Y");
	convert_plane(conversion, source, chroma, "NV12_UV");
	gs_enable_blending(true);
	gs_set_render_target(nullptr, nullptr);
}

inline void begin_frame()
{
	gs_begin_scene();
	gs_enable_depth_test(false);
	gs_set_cull_mode(GS_NEITHER);
}

inline void end_frame()
{
	gs_end_scene();
	gs_flush();
}

// Staging surfaces in two sets taken in turns: each frame maps the set staged one frame earlier,
// as the encode path reads its frames back without waiting for the GPU. Destroyed before the
// device that holds them, so declared after it.
template <size_t count> class staging_turns {
      public:
	~staging_turns()
	{
		for (auto &turn : surfaces)
			for (gs_stagesurface *surface : turn)
				if (surface)
					gs_stagesurface_destroy(surface);
	}

	bool ready() const
	{
		for (const auto &turn : surfaces)
			for (const gs_stagesurface *surface : turn)
				if (!surface)
					return false;
		return true;
	}

	// Stages each texture into this turn's surfaces; answers a byte of each surface staged a turn
	// earlier, so that the download is not optimised out.
	uint8_t stage(gs_texture *const (&textures)[count])
	{
		return stage(textures,
			     [](const uint8_t *data, uint32_t linesize) { return data[linesize * 100 + 100]; });
	}

	// The same, with each surface staged a turn earlier read by `use(data, linesize)` while mapped.
	template <typename Use> uint8_t stage(gs_texture *const (&textures)[count], Use use)
	{
		using clock = std::chrono::steady_clock;
		uint8_t sample = 0;
		const int previous = 1 - current;
		const clock::time_point start = clock::now();
		if (staged[previous]) {
			for (gs_stagesurface *surface : surfaces[previous]) {
				uint8_t *data = nullptr;
				uint32_t linesize = 0;
				if (gs_stagesurface_map(surface, &data, &linesize)) {
					sample ^= use(data, linesize);
					gs_stagesurface_unmap(surface);
				}
			}
		}
		const clock::time_point mapped = clock::now();
		for (size_t i = 0; i < count; i++)
			gs_stage_texture(surfaces[current][i], textures[i]);
		map_ms += std::chrono::duration<double, std::milli>(mapped - start).count();
		stage_ms += std::chrono::duration<double, std::milli>(clock::now() - mapped).count();
		staged[current] = true;
		current = previous;
		return sample;
	}

	void reset_times() { map_ms = stage_ms = 0.0; }

	gs_stagesurface *surfaces[2][count] = {};
	// Milliseconds spent mapping the earlier frame and staging this one, summed over the frames.
	double map_ms = 0.0, stage_ms = 0.0;

      private:
	bool staged[2] = {};
	int current = 0;
};

// CPU time of every thread of the process, the back-end's drawing threads included.
inline double process_cpu_ms()
{
	timespec now = {};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
	return (double)now.tv_sec * 1e3 + (double)now.tv_nsec / 1e6;
}

// Times the frames of a pipeline that has `ready`, `frame()` and `staging`; the first frames
// compile the shaders and fill the staging pair. Beside the rate: the CPU time a frame costs
// across all threads (also returned, 0 when skipped), and how long the frame's thread spends in the
// stage and in the map.
template <typename Pipeline> double time_gpu_frames(benchmark::State &state, Pipeline &pipeline)
{
	if (!pipeline.ready) {
		state.SkipWithError("the OpenGL back-end did not start");
		return 0;
	}
	for (int i = 0; i < 3; i++)
		pipeline.frame();
	pipeline.staging.reset_times();
	const double cpu_before = process_cpu_ms();
	for (auto _ : state)
		benchmark::DoNotOptimize(pipeline.frame());
	const double frames = (double)state.iterations();
	const double cpu_ms = (process_cpu_ms() - cpu_before) / frames;
	state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
	state.counters["process_cpu_ms"] = cpu_ms;
	state.counters["stage_ms"] = pipeline.staging.stage_ms / frames;
	state.counters["map_ms"] = pipeline.staging.map_ms / frames;
	return cpu_ms;
}

// The CPU scaler turning the test picture into NV12 at the output size, one thread.
class cpu_scaler {
      public:
	cpu_scaler(uint32_t width, uint32_t height, uint32_t output_width, uint32_t output_height, int flags)
	    : picture(test_picture(width, height)), y((size_t)output_width * output_height),
	      uv((size_t)output_width * output_height / 2), source_line((int)width * 4), line((int)output_width),
	      height((int)height)
	{
		scaler = sws_getContext((int)width, (int)height, AV_PIX_FMT_BGRA, (int)output_width, (int)output_height,
					AV_PIX_FMT_NV12, flags, nullptr, nullptr, nullptr);
	}
	~cpu_scaler() { sws_freeContext(scaler); }
	cpu_scaler(const cpu_scaler &) = delete;
	cpu_scaler &operator=(const cpu_scaler &) = delete;

	// Returns a byte of each plane, so that the conversion is not optimised out.
	uint8_t convert() { return convert(picture.data(), source_line); }

	// The same for a picture of the size given at construction, elsewhere in memory.
	uint8_t convert(const uint8_t *bgra, int bgra_line)
	{
		const uint8_t *source[] = {bgra};
		const int source_lines[] = {bgra_line};
		uint8_t *planes[] = {y.data(), uv.data()};
		const int lines[] = {line, line};
		sws_scale(scaler, source, source_lines, 0, height, planes, lines);
		return y[100] ^ uv[100];
	}

      private:
	std::vector<uint8_t> picture, y, uv;
	int source_line, line, height;
	SwsContext *scaler = nullptr;
};

// Returns the CPU time a conversion costs, as the GPU frames count theirs.
inline double time_cpu_scaler(benchmark::State &state, uint32_t width, uint32_t height, uint32_t output_width,
			      uint32_t output_height, int flags)
{
	cpu_scaler scaler(width, height, output_width, output_height, flags);
	const double cpu_before = process_cpu_ms();
	for (auto _ : state)
		benchmark::DoNotOptimize(scaler.convert());
	const double cpu_ms = (process_cpu_ms() - cpu_before) / (double)state.iterations();
	state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
	state.counters["process_cpu_ms"] = cpu_ms;
	return cpu_ms;
}

// A GPU frame and a CPU scaler conversion in turns, so that both see the same load on the machine:
// the ratio of their times is the counter to read when other work shares the cores.
template <typename Pipeline>
void time_against_the_cpu_scaler(benchmark::State &state, Pipeline &pipeline, cpu_scaler &scaler)
{
	if (!pipeline.ready) {
		state.SkipWithError("the OpenGL back-end did not start");
		return;
	}
	for (int i = 0; i < 3; i++)
		pipeline.frame();
	using clock = std::chrono::steady_clock;
	clock::duration gpu = {}, cpu = {};
	for (auto _ : state) {
		const clock::time_point start = clock::now();
		benchmark::DoNotOptimize(pipeline.frame());
		const clock::time_point middle = clock::now();
		benchmark::DoNotOptimize(scaler.convert());
		gpu += middle - start;
		cpu += clock::now() - middle;
	}
	const double frames = (double)state.iterations();
	const double gpu_ms = std::chrono::duration<double, std::milli>(gpu).count() / frames;
	const double cpu_ms = std::chrono::duration<double, std::milli>(cpu).count() / frames;
	state.counters["gpu_frame_ms"] = gpu_ms;
	state.counters["cpu_scaler_ms"] = cpu_ms;
	state.counters["gpu_over_cpu_scaler"] = cpu_ms > 0 ? gpu_ms / cpu_ms : 0.0;
}

} // namespace opengl_bench
