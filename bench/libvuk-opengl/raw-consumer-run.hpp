// Shared by the running-core benchmarks on the OpenGL back-end: a raw consumer that notes the
// counts once the mix is warm, and the run that reports lag, memory, allocations and the process's
// CPU after it.
#pragma once

#include "bench/libvuk-opengl/opengl-bench-support.hpp"
#include "bench/support/resident-memory.hpp"
#include "tests/support/video-info.hpp"

#include "media-io/video-io.h"
#include "util/bmem.h"
#include "vuk-source.h"
#include "vuk.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <unistd.h>

namespace opengl_bench {

// Frames before the counts start: shaders compile and the staging surfaces fill.
constexpr uint64_t warm_frames = 60;

// CPU time of every thread of the process, in seconds.
inline double process_cpu_seconds()
{
	timespec now = {};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
	return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

inline double wall_seconds()
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct raw_consumer {
	std::atomic<uint64_t> frames{0};
	std::atomic<uint64_t> warm_new_calls{0};
	std::atomic<long> warm_live_allocations{0};
	std::atomic<long> warm_resident_kib{0};
	std::atomic<uint32_t> warm_total_frames{0};
	std::atomic<uint32_t> warm_lagged_frames{0};
	std::atomic<double> warm_cpu_seconds{0};
	std::atomic<double> warm_wall_seconds{0};
	std::atomic<uint8_t> sample{0};
	const std::atomic<uint64_t> *new_calls = nullptr;

	static void receive(void *param, video_data *frame)
	{
		auto *consumer = static_cast<raw_consumer *>(param);
		consumer->sample ^= frame->data[0][frame->linesize[0] * 100 + 100];
		if (consumer->frames.fetch_add(1) + 1 != warm_frames)
			return;
		consumer->warm_new_calls = consumer->new_calls->load();
		consumer->warm_live_allocations = bnum_allocs();
		consumer->warm_resident_kib = resident_kib();
		consumer->warm_total_frames = vuk_get_total_frames();
		consumer->warm_lagged_frames = vuk_get_lagged_frames();
		consumer->warm_cpu_seconds = process_cpu_seconds();
		consumer->warm_wall_seconds = wall_seconds();
	}
};

// The core's video tests' mix, 1920x1080 converted on the GPU into Rec. 709 partial-range NV12, at
// the output size and rate.
inline vuk_video_info hd_nv12_mix_info(uint32_t fps, uint32_t output_width, uint32_t output_height)
{
	vuk_video_info ovi = vuk_test::hd_to_720p_video_info("libvuk-opengl", VIDEO_FORMAT_NV12);
	ovi.fps_num = fps;
	ovi.output_width = output_width;
	ovi.output_height = output_height;
	return ovi;
}

// Starts the core with the mix and, when a source type is given, one source of it on channel 0;
// runs for the benchmark's seconds with a raw consumer and reports the counts from the warm frame.
inline void run_mix_with_a_raw_consumer(benchmark::State &state, const vuk_video_info &mix_info,
					const vuk_source_info *picture, const std::atomic<uint64_t> &new_calls)
{
	const auto seconds = static_cast<unsigned>(state.range(0));
	const core_effect_path effects;
	if (!vuk_startup("en-US", nullptr, nullptr)) {
		state.SkipWithError("the core did not start");
		return;
	}
	vuk_video_info ovi = mix_info;
	raw_consumer consumer;
	consumer.new_calls = &new_calls;
	vuk_source *source = nullptr;
	if (picture) {
		vuk_register_source(picture);
		source = vuk_source_create(picture->id, "Picture", nullptr, nullptr);
		vuk_set_output_source(0, source);
	}
	if (vuk_reset_video(&ovi) != VUK_VIDEO_SUCCESS || (picture && !source) ||
	    !vuk_add_raw_video_callback(nullptr, raw_consumer::receive, &consumer)) {
		vuk_source_release(source);
		vuk_shutdown();
		state.SkipWithError("the mix did not start on the OpenGL back-end");
		return;
	}
	for (auto _ : state)
		sleep(seconds);
	vuk_remove_raw_video_callback(raw_consumer::receive, &consumer);
	const double cpu_seconds = process_cpu_seconds() - consumer.warm_cpu_seconds;
	const double run_seconds = wall_seconds() - consumer.warm_wall_seconds;
	const uint64_t frames = consumer.frames.load();
	const uint32_t total = vuk_get_total_frames() - consumer.warm_total_frames;
	const uint32_t lagged = vuk_get_lagged_frames() - consumer.warm_lagged_frames;
	const double warm_frames_seen = frames > warm_frames ? static_cast<double>(frames - warm_frames) : 1.0;
	state.counters["frames_received"] = static_cast<double>(frames);
	state.counters["total_frames"] = total;
	state.counters["lagged_frames"] = lagged;
	state.counters["lagged_percent"] = total ? 100.0 * lagged / total : 0.0;
	// Cores the whole process kept busy, the OpenGL back-end's drawing threads included.
	state.counters["process_cpu_per_second"] = consumer.warm_wall_seconds > 0 ? cpu_seconds / run_seconds : 0.0;
	state.counters["new_calls_per_frame"] =
		static_cast<double>(new_calls.load() - consumer.warm_new_calls) / warm_frames_seen;
	state.counters["core_allocation_growth"] = static_cast<double>(bnum_allocs() - consumer.warm_live_allocations);
	state.counters["resident_growth_kib"] = static_cast<double>(resident_kib() - consumer.warm_resident_kib);
	vuk_set_output_source(0, nullptr);
	vuk_source_release(source);
	vuk_shutdown();
}

} // namespace opengl_bench
