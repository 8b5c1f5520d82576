// The source video path: 100 sources with 3 filters each ticked and drawn through the recording
// back-end (target: under 2 ms a frame), 1080p NV12 frames delivered and chosen with the heap
// allocations counted after warm-up, and the copy of a 1080p I420 frame against memcpy.
#include "bench/support/bench-runner.hpp"
#include "bench/libvuk/core-on-recording-backend.hpp"

#include "libvuk/vuk.h"
#include "libvuk/vuk-source-frame.h"
#include "libvuk/util/bmem.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int video_source_count = 100;
constexpr int filters_per_source = 3;
// One sixtieth of a second, 16,666,666.67 ns, rounded up.
constexpr uint64_t video_frame_ns = 16666667;

void *create_instance(vuk_data *, vuk_source *source)
{
	return source;
}

void draw_nothing(void *, gs_effect *) {}

// data is the filter itself, as create_instance returned it. The end call is made only after a
// begin that succeeded. VUK_NO_DIRECT_RENDERING rules out drawing the parent straight through, so
// the filter does a full pass. 16 by 9 matches the input type's size.
void draw_through_filter(void *data, gs_effect *)
{
	vuk_source *filter = static_cast<vuk_source *>(data);
	gs_effect *effect = vuk_get_base_effect(VUK_EFFECT_DEFAULT);
	if (vuk_source_process_filter_begin(filter, GS_RGBA, VUK_NO_DIRECT_RENDERING))
		vuk_source_process_filter_end(filter, effect, 16, 9);
}

void register_video_types(void)
{
	vuk_source_info input = {};
	input.id = "bench_video_input";
	input.type = VUK_SOURCE_TYPE_INPUT;
	input.output_flags = VUK_SOURCE_VIDEO;
	input.get_name = [](void *) { return "Bench video input"; };
	input.create = create_instance;
	input.destroy = [](void *) {};
	input.get_width = [](void *) -> uint32_t { return 16; };
	input.get_height = [](void *) -> uint32_t { return 9; };
	input.video_render = draw_nothing;
	vuk_register_source(&input);

	// Starts as a copy of the input type and overrides what differs. Without size callbacks a
	// filter states no size of its own.
	vuk_source_info filter = input;
	filter.id = "bench_video_filter";
	filter.type = VUK_SOURCE_TYPE_FILTER;
	filter.get_width = nullptr;
	filter.get_height = nullptr;
	filter.video_render = draw_through_filter;
	vuk_register_source(&filter);

	// Frames are pushed to this type through vuk_source_output_video, so it has neither size nor
	// draw callbacks.
	vuk_source_info async = input;
	async.id = "bench_async_input";
	async.output_flags = VUK_SOURCE_ASYNC_VIDEO;
	async.get_width = nullptr;
	async.get_height = nullptr;
	async.video_render = nullptr;
	vuk_register_source(&async);
}

void BM_tick_and_render_filtered_sources(benchmark::State &state)
{
	// Keeps the back-end's recorder switched off.
	bench_graphics::RecordingContext quiet_backend;
	if (!bench_core::start(true, register_video_types)) {
		state.SkipWithError("the core's video did not start on the recording back-end");
		return;
	}
	std::vector<vuk_source *> sources;
	// sources holds the 100 inputs to draw, everything the 400 objects to tick and release.
	// Drawing an input brings in its filters, so they are not rendered separately.
	std::vector<vuk_source *> everything;
	for (int i = 0; i < video_source_count; i++) {
		vuk_source *source = vuk_source_create_private("bench_video_input", "Input", nullptr);
		for (int f = 0; f < filters_per_source; f++) {
			vuk_source *filter = vuk_source_create_private("bench_video_filter", "Filter", nullptr);
			vuk_source_filter_add(source, filter);
			everything.push_back(filter);
		}
		vuk_source_inc_active(source);
		sources.push_back(source);
		everything.push_back(source);
	}
	for (auto _ : state) {
		for (vuk_source *source : everything)
			vuk_source_video_tick(source, 0.016f);
		// Rendering happens inside the graphics context, ticking outside it; one entry serves the
		// 100 draws.
		vuk_enter_graphics();
		for (vuk_source *source : sources)
			vuk_source_video_render(source);
		vuk_leave_graphics();
	}
	for (vuk_source *source : everything)
		vuk_source_release(source);
	bench_core::stop();
}

void BM_deliver_nv12_1080p(benchmark::State &state)
{
	if (!bench_core::start(false, register_video_types)) {
		state.SkipWithError("the core did not start");
		return;
	}
	vuk_source *source = vuk_source_create_private("bench_async_input", "Camera", nullptr);
	vuk_source_frame frame = {};
	vuk_source_frame_init(&frame, VIDEO_FORMAT_NV12, 1920, 1080);
	uint64_t timestamp = video_frame_ns;
	// One full turn for a frame: stamp, deliver, advance the clock, tick to choose, then take and
	// give back the chosen frame. Timestamp and clock advance by the same interval, so one frame
	// falls due per tick and the queue does not grow. Giving the frame back lets its buffer be
	// used again.
	auto one_frame = [&] {
		frame.timestamp = timestamp;
		vuk_source_output_video(source, &frame);
		// The render loop's clock: one frame interval a tick.
		vuk->video.state.video_time.fetch_add(video_frame_ns);
		vuk_source_video_tick(source, 0.016f);
		vuk_source_release_frame(source, vuk_source_get_frame(source));
		timestamp += video_frame_ns;
	};
	// Ten frames fill the source's store of reusable buffers before the allocation count is read.
	for (int warm_up = 0; warm_up < 10; warm_up++)
		one_frame();
	const long allocations_before = bnum_allocs();
	uint64_t frames = 0;
	for (auto _ : state) {
		one_frame();
		frames++;
	}
	state.counters["live_allocations_grown"] = double(bnum_allocs() - allocations_before);
	state.counters["frames"] = double(frames);
	// The planes share one allocation that begins at data[0], so a single bfree releases them.
	bfree(frame.data[0]);
	vuk_source_release(source);
	bench_core::stop();
}

// Owns both frames and frees them in its destructor, so it must not be copied: two copies would
// free the same planes.
struct i420_pair {
	vuk_source_frame from = {};
	vuk_source_frame to = {};
	size_t bytes = 0;
	i420_pair()
	{
		vuk_source_frame_init(&from, VIDEO_FORMAT_I420, 1920, 1080);
		vuk_source_frame_init(&to, VIDEO_FORMAT_I420, 1920, 1080);
		// One full-height luma plane and two half-height chroma planes. With line sizes of 1920
		// and 960 this is 2,073,600 + 1,036,800 = 3,110,400 bytes.
		bytes = size_t(from.linesize[0]) * 1080 + 2 * size_t(from.linesize[1]) * 540;
		// Covers the three planes in one go, as they lie in one block, and touches the source
		// frame's pages before the clock runs.
		std::memset(from.data[0], 0x40, bytes);
	}
	~i420_pair()
	{
		bfree(from.data[0]);
		bfree(to.data[0]);
	}
};

void BM_copy_i420_1080p(benchmark::State &state)
{
	i420_pair frames;
	for (auto _ : state) {
		vuk_source_frame_copy(&frames.to, &frames.from);
		benchmark::DoNotOptimize(frames.to.data[0][0]);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frames.bytes));
}

void BM_memcpy_i420_1080p_baseline(benchmark::State &state)
{
	i420_pair frames;
	for (auto _ : state) {
		std::memcpy(frames.to.data[0], frames.from.data[0], frames.bytes);
		benchmark::DoNotOptimize(frames.to.data[0][0]);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frames.bytes));
}

BENCHMARK(BM_tick_and_render_filtered_sources)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_deliver_nv12_1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_copy_i420_1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_memcpy_i420_1080p_baseline)->Unit(benchmark::kMicrosecond);

} // namespace

[[maybe_unused]] const bool vuk_source_video_ratios =
	vuk_bench::add_ratios({{"BM_copy_i420_1080p", "BM_memcpy_i420_1080p_baseline", "close to 1"}});
