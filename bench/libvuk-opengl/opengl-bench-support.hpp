// Shared by the OpenGL back-end's benchmarks: the device, the effects beside the core, a test
// picture, the GPU's BT.709 limited-range NV12 conversion as the mixes draw it, surfaces staged in
// turns, and the timing of GPU frames and of the CPU scaler they are compared with.
#pragma once

#include "graphics/effect.h"
#include "graphics/graphics.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstddef>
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
		uint8_t sample = 0;
		const int previous = 1 - current;
		if (staged[previous]) {
			for (gs_stagesurface *surface : surfaces[previous]) {
				uint8_t *data = nullptr;
				uint32_t linesize = 0;
				if (gs_stagesurface_map(surface, &data, &linesize)) {
					sample ^= data[linesize * 100 + 100];
					gs_stagesurface_unmap(surface);
				}
			}
		}
		for (size_t i = 0; i < count; i++)
			gs_stage_texture(surfaces[current][i], textures[i]);
		staged[current] = true;
		current = previous;
		return sample;
	}

	gs_stagesurface *surfaces[2][count] = {};

      private:
	bool staged[2] = {};
	int current = 0;
};

// Times the frames of a pipeline that has `ready` and `frame()`; the first frames compile the
// shaders and fill the staging pair.
template <typename Pipeline> void time_gpu_frames(benchmark::State &state, Pipeline &pipeline)
{
	if (!pipeline.ready) {
		state.SkipWithError("the OpenGL back-end did not start");
		return;
	}
	for (int i = 0; i < 3; i++)
		pipeline.frame();
	for (auto _ : state)
		benchmark::DoNotOptimize(pipeline.frame());
	state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

// Times the CPU scaler turning the test picture into NV12 at the output size, one thread.
inline void time_cpu_scaler(benchmark::State &state, uint32_t width, uint32_t height, uint32_t output_width,
			    uint32_t output_height, int flags)
{
	const std::vector<uint8_t> picture = test_picture(width, height);
	SwsContext *scaler = sws_getContext((int)width, (int)height, AV_PIX_FMT_BGRA, (int)output_width,
					    (int)output_height, AV_PIX_FMT_NV12, flags, nullptr, nullptr, nullptr);
	std::vector<uint8_t> y((size_t)output_width * output_height);
	std::vector<uint8_t> uv((size_t)output_width * output_height / 2);
	const uint8_t *source[] = {picture.data()};
	const int source_lines[] = {(int)width * 4};
	uint8_t *planes[] = {y.data(), uv.data()};
	const int lines[] = {(int)output_width, (int)output_width};
	for (auto _ : state) {
		sws_scale(scaler, source, source_lines, 0, (int)height, planes, lines);
		benchmark::DoNotOptimize(y[100] ^ uv[100]);
	}
	sws_freeContext(scaler);
	state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace opengl_bench
