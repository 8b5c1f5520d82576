// Asynchronous 1080p frames through the core on the OpenGL back-end: a delivered "NV12" or "I420"
// frame uploaded and converted (on the CPU where the renderer draws there, and by the GPU pass)
// and drawn, and a "deinterlace_yadif_2x" draw of a pair, each waited for on the GPU; against
// copying the frame's planes with memcpy. Reports the heap and core allocations per frame once
// warm (none).
#include "bench/support/bench-runner.hpp"
#include "bench/support/new-counter.hpp"
#include "opengl-bench-support.hpp"
#include "tests/support/video-info.hpp"

#include "libvuk/vuk.h"
#include "libvuk/sources/vuk-source-internal.hpp"
#include "libvuk/util/bmem.h"

#include <cstring>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t frame_width = 1920, frame_height = 1080;
constexpr uint64_t frame_ns = 16666667;

vuk_source_info async_type()
{
	vuk_source_info info = {};
	info.id = "bench_async";
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_ASYNC_VIDEO;
	info.get_name = [](void *) { return "Async"; };
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	return info;
}

// A started core without its graphics thread, one asynchronous source and a 1080p target.
class async_core {
      public:
	async_core(video_format format, vuk_deinterlace_mode mode, bool conversion_pass) : format(format)
	{
		setenv("EGL_PLATFORM", "surfaceless", 0);
		vuk_set_graphics_thread_disabled(true);
		if (!vuk_startup("en-US", nullptr, nullptr))
			return;
		started = true;
		vuk_video_info ovi = vuk_test::hd_to_720p_video_info("libvuk-opengl", VIDEO_FORMAT_NV12);
		if (vuk_reset_video(&ovi) != 0)
			return;
		if (conversion_pass)
			vuk->video.state.frames_convert_on_the_cpu = false;
		vuk_source_info info = async_type();
		vuk_register_source(&info);
		source = vuk_source_create_private("bench_async", "Async", nullptr);
		vuk_source_set_deinterlace_mode(source, mode);
		vuk_source_frame_init(&frame, format, frame_width, frame_height);
		// Both formats measured are 4:2:0: chroma planes have half the rows.
		for (size_t plane = 0; plane < MAX_AV_PLANES && frame.data[plane]; plane++)
			for (uint32_t row = 0; row < (plane == 0 ? frame_height : frame_height / 2); row++)
				std::memset(frame.data[plane] + size_t(frame.linesize[plane]) * row, int(row & 0xff),
					    frame.linesize[plane]);
		vuk_enter_graphics();
		target = gs_texture_create(frame_width, frame_height, GS_BGRA, 1, nullptr, GS_RENDER_TARGET);
		surface = gs_stagesurface_create(1, 1, GS_BGRA);
		vuk_leave_graphics();
		ready = source && target && surface;
	}

	~async_core()
	{
		bfree(frame.data[0]);
		if (vuk && vuk->video.context) {
			vuk_enter_graphics();
			gs_stagesurface_destroy(surface);
			gs_texture_destroy(target);
			vuk_leave_graphics();
		}
		vuk_source_release(source);
		if (started)
			vuk_shutdown();
		vuk_set_graphics_thread_disabled(false);
	}

	// Delivers the frame (a pair with deinterlacing), ticks, draws and waits for the GPU.
	void frame_interval(bool pair)
	{
		now += frame_ns;
		frame.timestamp = now;
		// A moving picture: each frame differs from the one before, so each is converted.
		frame.data[0][0] = uint8_t(now / frame_ns);
		vuk_source_output_video(source, &frame);
		if (pair) {
			frame.timestamp = now + frame_ns / 2;
			vuk_source_output_video(source, &frame);
		}
		vuk->video.state.video_time.store(now + frame_ns);
		vuk_source_video_tick(source, 1.0f / 60);
		vuk_enter_graphics();
		gs_begin_scene();
		gs_set_render_target(target, nullptr);
		gs_enable_depth_test(false);
		gs_set_cull_mode(GS_NEITHER);
		gs_ortho(0.0f, float(frame_width), 0.0f, float(frame_height), -100.0f, 100.0f);
		gs_set_viewport(0, 0, int(frame_width), int(frame_height));
		vuk_source_video_render(source);
		gs_set_render_target(nullptr, nullptr);
		// Staging a texel and mapping it waits for the frame's work.
		gs_stage_texture(surface, target);
		uint8_t *data = nullptr;
		uint32_t linesize = 0;
		if (gs_stagesurface_map(surface, &data, &linesize))
			gs_stagesurface_unmap(surface);
		gs_end_scene();
		vuk_leave_graphics();
		// Each frame is shown at once: the next interval starts the clock afresh.
		vuk_source_output_video(source, nullptr);
	}

	bool ready = false;
	vuk_source_frame frame = {};

      private:
	video_format format;
	opengl_bench::core_effect_path effects;
	bool started = false;
	vuk_source *source = nullptr;
	gs_texture *target = nullptr;
	gs_stagesurface *surface = nullptr;
	uint64_t now = 1000000000;
};

void time_frames(benchmark::State &state, video_format format, vuk_deinterlace_mode mode, bool conversion_pass = false)
{
	async_core core(format, mode, conversion_pass);
	if (!core.ready) {
		state.SkipWithError("no OpenGL core");
		return;
	}
	const bool pair = mode != VUK_DEINTERLACE_MODE_DISABLE;
	for (int warm = 0; warm < 5; warm++)
		core.frame_interval(pair);
	const uint64_t news = operator_new_calls.load();
	const long allocs = bnum_allocs();
	for (auto _ : state)
		core.frame_interval(pair);
	const double frames = double(state.iterations());
	state.counters["heap_allocs_per_frame"] = double(operator_new_calls.load() - news) / frames;
	state.counters["core_allocs_held"] = double(bnum_allocs() - allocs);
}

void BM_Nv12UploadAndConversion(benchmark::State &state)
{
	time_frames(state, VIDEO_FORMAT_NV12, VUK_DEINTERLACE_MODE_DISABLE);
}
BENCHMARK(BM_Nv12UploadAndConversion)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_I420UploadAndConversion(benchmark::State &state)
{
	time_frames(state, VIDEO_FORMAT_I420, VUK_DEINTERLACE_MODE_DISABLE);
}
BENCHMARK(BM_I420UploadAndConversion)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frames through the GPU pass, as every renderer converted them before.
void BM_I420UploadAndConversionPass(benchmark::State &state)
{
	time_frames(state, VIDEO_FORMAT_I420, VUK_DEINTERLACE_MODE_DISABLE, true);
}
BENCHMARK(BM_I420UploadAndConversionPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Nv12UploadAndConversionPass(benchmark::State &state)
{
	time_frames(state, VIDEO_FORMAT_NV12, VUK_DEINTERLACE_MODE_DISABLE, true);
}
BENCHMARK(BM_Nv12UploadAndConversionPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_YadifDoubledRateDraw(benchmark::State &state)
{
	time_frames(state, VIDEO_FORMAT_NV12, VUK_DEINTERLACE_MODE_YADIF_2X);
}
BENCHMARK(BM_YadifDoubledRateDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: copying an NV12 frame's planes once, as the frame cache does.
void BM_Nv12PlaneMemcpy(benchmark::State &state)
{
	vuk_source_frame frame = {};
	vuk_source_frame_init(&frame, VIDEO_FORMAT_NV12, frame_width, frame_height);
	std::vector<uint8_t> copy(size_t(frame.linesize[0]) * frame_height * 3 / 2);
	for (auto _ : state) {
		std::memcpy(copy.data(), frame.data[0], copy.size());
		benchmark::DoNotOptimize(copy.data());
	}
	bfree(frame.data[0]);
}
BENCHMARK(BM_Nv12PlaneMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

[[maybe_unused]] const bool async_upload_ratios = vuk_bench::add_ratios(
	{{"BM_Nv12UploadAndConversion/real_time", "BM_Nv12PlaneMemcpy/real_time", "16.7 ms a frame (60 fps)"},
	 {"BM_I420UploadAndConversion/real_time", "BM_Nv12PlaneMemcpy/real_time", "16.7 ms a frame (60 fps)"},
	 {"BM_I420UploadAndConversion/real_time", "BM_I420UploadAndConversionPass/real_time", "below 1"},
	 {"BM_Nv12UploadAndConversion/real_time", "BM_Nv12UploadAndConversionPass/real_time", "below 1"},
	 {"BM_YadifDoubledRateDraw/real_time", "BM_Nv12PlaneMemcpy/real_time", "16.7 ms a frame (60 fps)"}});
