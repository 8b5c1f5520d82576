// A running core on the OpenGL back-end: one mix 1920x1080 to 1280x720 NV12 at 30 fps, read by a
// raw consumer for a run of seconds. Reports the lagged share (target under 1%), the memory held
// over the run (flat) and the allocations per frame once warm (none).
#include "bench/support/new-counter.hpp"
#include "bench/support/resident-memory.hpp"

#include "media-io/video-io.h"
#include "util/bmem.h"
#include "vuk.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <unistd.h>

namespace {

// Frames before the counts start: shaders compile and the staging surfaces fill.
constexpr uint64_t warm_frames = 60;

struct raw_consumer {
	std::atomic<uint64_t> frames{0};
	std::atomic<uint64_t> warm_new_calls{0};
	std::atomic<long> warm_live_allocations{0};
	std::atomic<long> warm_resident_kib{0};
	std::atomic<uint32_t> warm_total_frames{0};
	std::atomic<uint32_t> warm_lagged_frames{0};
	std::atomic<uint8_t> sample{0};

	static void receive(void *param, video_data *frame)
	{
		auto *consumer = static_cast<raw_consumer *>(param);
		consumer->sample ^= frame->data[0][frame->linesize[0] * 100 + 100];
		if (consumer->frames.fetch_add(1) + 1 != warm_frames)
			return;
		consumer->warm_new_calls = operator_new_calls.load();
		consumer->warm_live_allocations = bnum_allocs();
		consumer->warm_resident_kib = resident_kib();
		consumer->warm_total_frames = vuk_get_total_frames();
		consumer->warm_lagged_frames = vuk_get_lagged_frames();
	}
};

vuk_video_info mix_info()
{
	vuk_video_info ovi = {};
	ovi.graphics_module = "libvuk-opengl";
	ovi.fps_num = 30;
	ovi.fps_den = 1;
	ovi.base_width = 1920;
	ovi.base_height = 1080;
	ovi.output_width = 1280;
	ovi.output_height = 720;
	ovi.output_format = VIDEO_FORMAT_NV12;
	ovi.gpu_conversion = true;
	ovi.colorspace = VIDEO_CS_709;
	ovi.range = VIDEO_RANGE_PARTIAL;
	ovi.scale_type = VUK_SCALE_BICUBIC;
	return ovi;
}

void BM_MixRunWithARawConsumer(benchmark::State &state)
{
	const auto seconds = static_cast<unsigned>(state.range(0));
	if (!vuk_startup("en-US", nullptr, nullptr)) {
		state.SkipWithError("the core did not start");
		return;
	}
	vuk_video_info ovi = mix_info();
	raw_consumer consumer;
	if (vuk_reset_video(&ovi) != VUK_VIDEO_SUCCESS ||
	    !vuk_add_raw_video_callback(nullptr, raw_consumer::receive, &consumer)) {
		vuk_shutdown();
		state.SkipWithError("the mix did not start on the OpenGL back-end");
		return;
	}
	for (auto _ : state)
		sleep(seconds);
	vuk_remove_raw_video_callback(raw_consumer::receive, &consumer);
	const uint64_t frames = consumer.frames.load();
	const uint32_t total = vuk_get_total_frames() - consumer.warm_total_frames;
	const uint32_t lagged = vuk_get_lagged_frames() - consumer.warm_lagged_frames;
	const double warm_frames_seen = frames > warm_frames ? static_cast<double>(frames - warm_frames) : 1.0;
	state.counters["frames_received"] = static_cast<double>(frames);
	state.counters["total_frames"] = total;
	state.counters["lagged_frames"] = lagged;
	state.counters["lagged_percent"] = total ? 100.0 * lagged / total : 0.0;
	state.counters["new_calls_per_frame"] =
		static_cast<double>(operator_new_calls.load() - consumer.warm_new_calls) / warm_frames_seen;
	state.counters["core_allocation_growth"] = static_cast<double>(bnum_allocs() - consumer.warm_live_allocations);
	state.counters["resident_growth_kib"] = static_cast<double>(resident_kib() - consumer.warm_resident_kib);
	vuk_shutdown();
}
BENCHMARK(BM_MixRunWithARawConsumer)->Arg(20)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
