// What one 1280x720 draw into an sRGB render target costs on the back-end, by kind, as the scene
// and the preview draw them: a solid fill (the baseline), a 1920x1080 picture scaled down with
// sRGB decoding and encoding, the same read as stored, the same blended, the same scaled by the CPU
// as a display's picture is on a software renderer, and a picture of the target's size. Each frame
// is staged and mapped so that the driver's threads finish it; the CPU time of all threads per
// draw and per pixel is the figure to read.
#include "opengl-bench-support.hpp"

#include "bench/support/bench-runner.hpp"

#include "graphics/vec4.h"
#include "video/vuk-display-cpu-picture.hpp"

#include <memory>

namespace {

constexpr uint32_t target_width = 1280, target_height = 720;

enum class draw_kind {
	solid_fill,
	scaled_srgb,
	scaled_as_stored,
	scaled_srgb_blended,
	scaled_on_the_cpu,
	same_size_srgb
};

class draw_pipeline {
      public:
	explicit draw_pipeline(draw_kind kind) : kind(kind)
	{
		if (!device.started())
			return;
		textured = gs_effect_create_from_file(opengl_bench::effect_file("default.effect").c_str(), nullptr);
		solid = gs_effect_create_from_file(opengl_bench::effect_file("solid.effect").c_str(), nullptr);
		const bool same_size = kind == draw_kind::same_size_srgb;
		const uint32_t width = same_size ? target_width : 1920, height = same_size ? target_height : 1080;
		const std::vector<uint8_t> bgra = opengl_bench::test_picture(width, height);
		const uint8_t *levels[] = {bgra.data()};
		// Red first where the CPU scales it, as a software renderer's mix keeps its picture.
		const gs_color_format format = kind == draw_kind::scaled_on_the_cpu ? GS_RGBA : GS_BGRA;
		picture = gs_texture_create(width, height, format, 1, levels, 0);
		target = gs_texture_create(target_width, target_height, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
		staging.surfaces[0][0] = gs_stagesurface_create(target_width, target_height, GS_RGBA);
		staging.surfaces[1][0] = gs_stagesurface_create(target_width, target_height, GS_RGBA);
		ready = textured && solid && picture && target && staging.ready();
		if (kind == draw_kind::scaled_on_the_cpu) {
			gs_sampler_info point = {};
			point.max_anisotropy = 1;
			point_sampler = gs_samplerstate_create(&point);
			cpu_picture = std::make_unique<display_cpu_picture>();
			ready = ready && point_sampler && mix_srgb_tables_measure(tables, textured);
		}
	}
	~draw_pipeline()
	{
		cpu_picture.reset();
		gs_samplerstate_destroy(point_sampler);
		gs_texture_destroy(target);
		gs_texture_destroy(picture);
		gs_effect_destroy(solid);
		gs_effect_destroy(textured);
	}
	draw_pipeline(const draw_pipeline &) = delete;
	draw_pipeline &operator=(const draw_pipeline &) = delete;

	uint8_t frame()
	{
		opengl_bench::begin_frame();
		opengl_bench::set_target(target);
		gs_enable_blending(kind == draw_kind::scaled_srgb_blended);
		gs_enable_framebuffer_srgb(kind != draw_kind::scaled_as_stored);
		if (kind == draw_kind::solid_fill) {
			vec4 color;
			vec4_set(&color, 0.25f, 0.5f, 0.75f, 1.0f);
			gs_effect_set_vec4(gs_effect_get_param_by_name(solid, "color"), &color);
			while (gs_effect_loop(solid, "Solid"))
				gs_draw_sprite(nullptr, 0, target_width, target_height);
		} else if (kind == draw_kind::scaled_on_the_cpu) {
			gs_ortho(0.0f, 1920.0f, 0.0f, 1080.0f, -100.0f, 100.0f);
			cpu_picture->draw(picture, target_width, target_height, tables, textured, point_sampler);
		} else {
			gs_effect_param *image = gs_effect_get_param_by_name(textured, "image");
			if (kind == draw_kind::scaled_as_stored)
				gs_effect_set_texture(image, picture);
			else
				gs_effect_set_texture_srgb(image, picture);
			while (gs_effect_loop(textured, "Draw"))
				gs_draw_sprite(picture, 0, target_width, target_height);
		}
		gs_enable_framebuffer_srgb(false);
		gs_enable_blending(true);
		gs_set_render_target(nullptr, nullptr);
		gs_texture *const staged[] = {target};
		const uint8_t sample = staging.stage(staged);
		opengl_bench::end_frame();
		return sample;
	}

	// Destroyed after the objects made on it.
	opengl_bench::device device;
	bool ready = false;
	opengl_bench::staging_turns<1> staging;

      private:
	draw_kind kind;
	gs_effect *textured = nullptr;
	gs_effect *solid = nullptr;
	gs_texture *picture = nullptr;
	gs_texture *target = nullptr;
	gs_samplerstate *point_sampler = nullptr;
	mix_srgb_tables tables;
	std::unique_ptr<display_cpu_picture> cpu_picture;
};

void BM_Draw720p(benchmark::State &state, draw_kind kind)
{
	draw_pipeline pipeline(kind);
	const double cpu_ms = opengl_bench::time_gpu_frames(state, pipeline);
	state.counters["cpu_ns_per_pixel"] = cpu_ms * 1e6 / double(target_width * target_height);
}
BENCHMARK_CAPTURE(BM_Draw720p, SolidFill, draw_kind::solid_fill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Draw720p, ScaledInLinearLight, draw_kind::scaled_srgb)
	->Unit(benchmark::kMillisecond)
	->UseRealTime();
BENCHMARK_CAPTURE(BM_Draw720p, ScaledAsStored, draw_kind::scaled_as_stored)
	->Unit(benchmark::kMillisecond)
	->UseRealTime();
BENCHMARK_CAPTURE(BM_Draw720p, ScaledBlended, draw_kind::scaled_srgb_blended)
	->Unit(benchmark::kMillisecond)
	->UseRealTime();
BENCHMARK_CAPTURE(BM_Draw720p, ScaledOnTheCpu, draw_kind::scaled_on_the_cpu)
	->Unit(benchmark::kMillisecond)
	->UseRealTime();
BENCHMARK_CAPTURE(BM_Draw720p, SameSizeInLinearLight, draw_kind::same_size_srgb)
	->Unit(benchmark::kMillisecond)
	->UseRealTime();

} // namespace

[[maybe_unused]] const bool draw_costs_ratios = vuk_bench::add_ratios({
	{"BM_Draw720p/ScaledInLinearLight/real_time", "BM_Draw720p/SolidFill/real_time", "none"},
	{"BM_Draw720p/ScaledAsStored/real_time", "BM_Draw720p/SolidFill/real_time", "none"},
	{"BM_Draw720p/ScaledBlended/real_time", "BM_Draw720p/SolidFill/real_time", "none"},
	{"BM_Draw720p/SameSizeInLinearLight/real_time", "BM_Draw720p/SolidFill/real_time", "none"},
});
