// What each video filter of the basic-filters module adds to drawing a 1920x1080 picture on
// llvmpipe: the "image_source" drawn into a 1920x1080 target alone (the baseline), through each
// filter, and through a chain of five; each frame staged and mapped so the driver's threads finish
// it. The time of a case is the CPU time of all threads per frame; the ratios compare it with the
// baseline's.
#include "bench/libvuk-opengl/opengl-bench-support.hpp"
#include "bench/support/bench-runner.hpp"
#include "bench/support/plugin-bench-core.hpp"
#include "tests/platform/plugins/basic-filters/test-images.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

constexpr uint32_t frame_width = 1920, frame_height = 1080;

struct filter_setup {
	const char *id;
	const char *settings; // "@DIR@" is the benchmark's folder
};

// The picture files the filters read, in a folder of their own for the run.
class bench_files {
      public:
	bench_files()
	{
		char pattern[] = "/tmp/vuk-filter-bench-XXXXXX";
		if (!mkdtemp(pattern))
			return;
		folder = pattern;
		std::vector<uint8_t> picture = opengl_bench::test_picture(frame_width, frame_height);
		// The test picture is BGRA; the file is RGBA.
		for (size_t i = 0; i < picture.size(); i += 4)
			std::swap(picture[i], picture[i + 2]);
		ready = plugin_test::write_png(folder + "/picture.png", frame_width, frame_height, picture);
		std::vector<uint8_t> mask(picture.size());
		for (size_t i = 0; i < mask.size(); i += 4)
			mask[i] = mask[i + 1] = mask[i + 2] = mask[i + 3] =
				uint8_t((i / 4) % frame_width * 255 / frame_width);
		ready = ready && plugin_test::write_png(folder + "/mask.png", frame_width, frame_height, mask);
		// A warm grade of 33 steps, as grading tools export.
		std::ofstream cube(folder + "/grade.cube");
		cube << "LUT_3D_SIZE 33\n";
		for (int b = 0; b < 33; b++)
			for (int g = 0; g < 33; g++)
				for (int r = 0; r < 33; r++)
					cube << std::min(1.0, r / 32.0 * 1.05) << " " << g / 32.0 << " "
					     << b / 32.0 * 0.9 << "\n";
		ready = ready && cube.good();
	}
	~bench_files()
	{
		std::error_code ignored;
		if (!folder.empty())
			std::filesystem::remove_all(folder, ignored);
	}
	bench_files(const bench_files &) = delete;
	bench_files &operator=(const bench_files &) = delete;

	std::string in_folder(std::string text) const
	{
		for (size_t at = text.find("@DIR@"); at != std::string::npos; at = text.find("@DIR@"))
			text.replace(at, 5, folder);
		return text;
	}

	bool ready = false;
	std::string folder;
};

// One frame: the source drawn into the target on the benchmark's thread, inside the core's
// graphics context.
class filtered_draw {
      public:
	filtered_draw(plugin_bench::started_core &core, const bench_files &files,
		      const std::vector<filter_setup> &chain)
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "file", (files.folder + "/picture.png").c_str());
		source = core.source("image_source", "Picture", settings);
		vuk_data_release(settings);
		if (!source || vuk_source_get_width(source) != frame_width)
			return;
		for (const filter_setup &setup : chain) {
			vuk_data *filter_settings = vuk_data_create_from_json(files.in_folder(setup.settings).c_str());
			vuk_source *filter = vuk_source_create_private(setup.id, setup.id, filter_settings);
			vuk_data_release(filter_settings);
			if (!filter)
				return;
			vuk_source_filter_add(source, filter);
			vuk_source_release(filter);
		}
		vuk_enter_graphics();
		target = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
		staging.surfaces[0][0] = gs_stagesurface_create(frame_width, frame_height, GS_RGBA);
		staging.surfaces[1][0] = gs_stagesurface_create(frame_width, frame_height, GS_RGBA);
		vuk_leave_graphics();
		ready = target && staging.ready();
	}
	~filtered_draw()
	{
		vuk_enter_graphics();
		gs_texrender_destroy(target);
		vuk_leave_graphics();
	}
	filtered_draw(const filtered_draw &) = delete;
	filtered_draw &operator=(const filtered_draw &) = delete;

	uint8_t frame()
	{
		vuk_enter_graphics();
		// The core's tick, as the frame clock gives it at 60 frames a second.
		vuk_source_video_tick(source, 1.0f / 60.0f);
		gs_texrender_reset(target);
		uint8_t sample = 0;
		if (gs_texrender_begin(target, frame_width, frame_height)) {
			vec4 clear;
			vec4_zero(&clear);
			gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
			gs_ortho(0.0f, float(frame_width), 0.0f, float(frame_height), -100.0f, 100.0f);
			vuk_source_video_render(source);
			gs_texrender_end(target);
			gs_texture *const staged[] = {gs_texrender_get_texture(target)};
			sample = staging.stage(staged);
		}
		vuk_leave_graphics();
		return sample;
	}

	bool ready = false;

      private:
	// The staging surfaces are destroyed inside the graphics context: the member after them enters
	// it as destruction starts, the one before them leaves it once they are gone.
	struct leave_graphics_last {
		~leave_graphics_last() { vuk_leave_graphics(); }
	} leave_after_staging;

      public:
	opengl_bench::staging_turns<1> staging;

      private:
	struct enter_graphics_first {
		~enter_graphics_first() { vuk_enter_graphics(); }
	} enter_before_staging;
	vuk_source *source = nullptr;
	gs_texrender *target = nullptr;
};

void run_filters(benchmark::State &state, const std::vector<filter_setup> &chain)
{
	const bench_files files;
	// At one frame a second the core's own graphics thread stays out of the figures.
	vuk_video_info ovi = vuk_test::hd_to_720p_video_info("libvuk-opengl", VIDEO_FORMAT_BGRA);
	ovi.fps_num = 1;
	plugin_bench::started_core core(ovi);
	if (!files.ready || !core.ready) {
		state.SkipWithError("the core, the back-end or the picture files did not start");
		return;
	}
	filtered_draw draw(core, files, chain);
	if (!draw.ready) {
		state.SkipWithError("the source or a filter could not be made");
		return;
	}
	// The first frames compile the shaders and fill the staging pair and the delay's queue.
	for (int i = 0; i < 10; i++)
		draw.frame();
	// The iteration's time is the CPU time of every thread, the driver's included.
	for (auto _ : state) {
		const double before = opengl_bench::process_cpu_ms();
		benchmark::DoNotOptimize(draw.frame());
		state.SetIterationTime((opengl_bench::process_cpu_ms() - before) / 1000.0);
	}
}

const filter_setup crop = {"crop_filter", R"({"left": 40, "top": 20, "right": 40, "bottom": 20})"};
const filter_setup color = {"color_filter", R"({"gamma": 0.2, "contrast": 0.1, "saturation": 0.3,
	"hue_shift": 10.0})"};
const filter_setup chroma_key = {"chroma_key_filter", "{}"};
const filter_setup sharpen = {"sharpness_filter", R"({"sharpness": 0.2})"};
const filter_setup lut = {"clut_filter", R"({"image_path": "@DIR@/grade.cube"})"};

constexpr int frames = 200;

void BM_FilterDraw1080p(benchmark::State &state, std::vector<filter_setup> chain)
{
	run_filters(state, chain);
}

BENCHMARK_CAPTURE(BM_FilterDraw1080p, Plain, {})->Unit(benchmark::kMillisecond)->Iterations(frames)->UseManualTime();
BENCHMARK_CAPTURE(BM_FilterDraw1080p, Crop, {crop})->Unit(benchmark::kMillisecond)->Iterations(frames)->UseManualTime();
BENCHMARK_CAPTURE(BM_FilterDraw1080p, ColorCorrection, {color})
	->Unit(benchmark::kMillisecond)
	->Iterations(frames)
	->UseManualTime();
BENCHMARK_CAPTURE(BM_FilterDraw1080p, ChromaKey, {chroma_key})
	->Unit(benchmark::kMillisecond)
	->Iterations(frames)
	->UseManualTime();
BENCHMARK_CAPTURE(BM_FilterDraw1080p, ColorKey, {{"color_key_filter", "{}"}})
	->Unit(benchmark::kMillisecond)
	->Iterations(frames)
	->UseManualTime();
BENCHMARK_CAPTURE(BM_FilterDraw1080p, LumaKey, {{"luma_key_filter", "{}"}})
	->Unit(benchmark::kMillisecond)
	->Iterations(frames)
	->UseManualTime();
BENCHMARK_CAPTURE(BM_FilterDraw1080p, Sharpen, {sharpen})
	->Unit(benchmark::kMillisecond)
	->Iterations(frames)
	->UseManualTime();
BENCHMARK_CAPTURE(BM_FilterDraw1080p, Mask, {{"mask_filter", R"({"image_path": "@DIR@/mask.png"})"}})
	->Unit(benchmark::kMillisecond)
	->Iterations(frames)
	->UseManualTime();
BENCHMARK_CAPTURE(BM_FilterDraw1080p, Scroll, {{"scroll_filter", R"({"speed_x": 120})"}})
	->Unit(benchmark::kMillisecond)
	->Iterations(frames)
	->UseManualTime();
BENCHMARK_CAPTURE(BM_FilterDraw1080p, Lut, {lut})->Unit(benchmark::kMillisecond)->Iterations(frames)->UseManualTime();
BENCHMARK_CAPTURE(BM_FilterDraw1080p, Scale, {{"scale_filter", R"({"resolution": "1280x720"})"}})
	->Unit(benchmark::kMillisecond)
	->Iterations(frames)
	->UseManualTime();
BENCHMARK_CAPTURE(BM_FilterDraw1080p, RenderDelay, {{"gpu_delay", R"({"delay_ms": 100})"}})
	->Unit(benchmark::kMillisecond)
	->Iterations(frames)
	->UseManualTime();
BENCHMARK_CAPTURE(BM_FilterDraw1080p, ChainOfFive, {crop, color, chroma_key, sharpen, lut})
	->Unit(benchmark::kMillisecond)
	->Iterations(frames)
	->UseManualTime();

[[maybe_unused]] const bool filter_draw_costs_ratios = vuk_bench::add_ratios({
	{"BM_FilterDraw1080p/Crop/iterations:200/manual_time", "BM_FilterDraw1080p/Plain/iterations:200/manual_time",
	 "at most 1.5x"},
	{"BM_FilterDraw1080p/ColorCorrection/iterations:200/manual_time",
	 "BM_FilterDraw1080p/Plain/iterations:200/manual_time", "at most 1.5x"},
	{"BM_FilterDraw1080p/ChromaKey/iterations:200/manual_time",
	 "BM_FilterDraw1080p/Plain/iterations:200/manual_time", "at most 1.5x"},
	{"BM_FilterDraw1080p/ColorKey/iterations:200/manual_time",
	 "BM_FilterDraw1080p/Plain/iterations:200/manual_time", "at most 1.5x"},
	{"BM_FilterDraw1080p/LumaKey/iterations:200/manual_time", "BM_FilterDraw1080p/Plain/iterations:200/manual_time",
	 "at most 1.5x"},
	{"BM_FilterDraw1080p/Sharpen/iterations:200/manual_time", "BM_FilterDraw1080p/Plain/iterations:200/manual_time",
	 "at most 1.5x"},
	{"BM_FilterDraw1080p/Mask/iterations:200/manual_time", "BM_FilterDraw1080p/Plain/iterations:200/manual_time",
	 "none"},
	{"BM_FilterDraw1080p/Scroll/iterations:200/manual_time", "BM_FilterDraw1080p/Plain/iterations:200/manual_time",
	 "none"},
	{"BM_FilterDraw1080p/Lut/iterations:200/manual_time", "BM_FilterDraw1080p/Plain/iterations:200/manual_time",
	 "none"},
	{"BM_FilterDraw1080p/Scale/iterations:200/manual_time", "BM_FilterDraw1080p/Plain/iterations:200/manual_time",
	 "none"},
	{"BM_FilterDraw1080p/RenderDelay/iterations:200/manual_time",
	 "BM_FilterDraw1080p/Plain/iterations:200/manual_time", "none"},
	{"BM_FilterDraw1080p/ChainOfFive/iterations:200/manual_time",
	 "BM_FilterDraw1080p/Plain/iterations:200/manual_time", "at most 2x"},
});

} // namespace
