// 1080p NV12 frames through a video output to two consumers, one of them scaling to 720p, against
// a memcpy of the frame; the live allocation count must stay flat once warm.
#include "bench/support/bench-runner.hpp"

#include "libvuk/media-io/video-io.h"
#include "libvuk/util/bmem.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Sends 1080p NV12 frames through a video output one at a time, waiting after each until both
// consumers have had it. run_frames serves two benchmarks, which differ only in whether the second
// consumer asks for 1280x720. A Delivery per consumer carries the frame count from the output's
// callback to the waiting benchmark. A memcpy of one whole frame is the yardstick for both.
constexpr uint32_t output_width = 1920, output_height = 1080;
// NV12 takes one and a half bytes per pixel: 1920 * 1080 * 3 / 2 = 3,110,400 bytes.
constexpr size_t frame_bytes = size_t(output_width) * output_height * 3 / 2;

struct Delivery {
	std::mutex mutex;
	std::condition_variable delivered;
	uint64_t frames = 0;

	static void callback(void *param, video_data *)
	{
		auto *self = static_cast<Delivery *>(param);
		std::lock_guard lock(self->mutex);
		self->frames++;
		self->delivered.notify_all();
	}

	// Waits for a total since the start, not for a number of new frames. The count is checked
	// under the mutex, so a frame delivered before the wait began is not missed, and a count of 0
	// returns at once.
	void wait_for(uint64_t count)
	{
		std::unique_lock lock(mutex);
		delivered.wait(lock, [&] { return frames >= count; });
	}
};

void run_frames(benchmark::State &state, bool scaling)
{
	const video_output_info info = {"bench",      VIDEO_FORMAT_NV12,  60, 1, output_width, output_height, 6,
					VIDEO_CS_709, VIDEO_RANGE_PARTIAL};
	video_t *video = nullptr;
	if (video_output_open(&video, &info) != 0) {
		state.SkipWithError("video_output_open failed");
		return;
	}
	Delivery direct, second;
	const video_scale_request to_720p = {VIDEO_FORMAT_NV12, 1280, 720, VIDEO_RANGE_PARTIAL, VIDEO_CS_709};
	video_output_connect(video, nullptr, Delivery::callback, &direct);
	video_output_connect(video, scaling ? &to_720p : nullptr, Delivery::callback, &second);

	uint64_t published = 0;
	long warm_allocs = 0;
	for (auto _ : state) {
		video_frame frame;
		// When no frame can be locked, published stays as it is and the waits below ask only for
		// frames already sent. Timestamps advance by a sixtieth of a second in nanoseconds.
		if (video_output_lock_frame(video, &frame, 1, published * 16666666)) {
			// Touches only 64 bytes, so filling the frame adds little to the time. The value wraps
			// as a byte: frame 256 writes 0 again.
			std::memset(frame.data[0], int(published), 64);
			video_output_unlock_frame(video);
			published++;
		}
		direct.wait_for(published);
		second.wait_for(published);
		// The first ten frames may allocate freely; the counter below compares against the count
		// taken here.
		if (published == 10)
			warm_allocs = bnum_allocs();
	}
	state.counters["allocs_after_warm"] = double(bnum_allocs() - warm_allocs);
	state.SetBytesProcessed(int64_t(state.iterations() * frame_bytes));
	// Closed while direct and second still exist, since the output holds pointers to both.
	video_output_close(video);
}

void BM_video_output_two_consumers(benchmark::State &state)
{
	run_frames(state, false);
}

void BM_video_output_two_consumers_one_scaling(benchmark::State &state)
{
	run_frames(state, true);
}

void BM_memcpy_1080p_nv12(benchmark::State &state)
{
	std::vector<uint8_t> source(frame_bytes, 16), destination(frame_bytes);
	for (auto _ : state) {
		std::memcpy(destination.data(), source.data(), frame_bytes);
		benchmark::DoNotOptimize(destination.data());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(int64_t(state.iterations() * frame_bytes));
}

} // namespace

// Timed by the wall clock, because the benchmark thread sleeps while it waits for deliveries and
// CPU time would miss that.
BENCHMARK(BM_video_output_two_consumers)->Iterations(10000)->UseRealTime();
BENCHMARK(BM_video_output_two_consumers_one_scaling)->Iterations(10000)->UseRealTime();
BENCHMARK(BM_memcpy_1080p_nv12);

[[maybe_unused]] const bool video_output_ratios =
	vuk_bench::add_ratios({{"BM_video_output_two_consumers/iterations:10000/real_time", "BM_memcpy_1080p_nv12",
				"a few memcpys: delivery hands planes over without copying"},
			       {"BM_video_output_two_consumers_one_scaling/iterations:10000/real_time",
				"BM_memcpy_1080p_nv12", "the scale dominates"}});
