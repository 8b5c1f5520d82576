// The media schedule of the session benchmarks: 60 simulated seconds of one 6 Mbit/s video track
// (60-frame groups) and one audio track written frame by frame, each frame's read time marked by
// a reader task, and the latency figures reported from them.
#pragma once

#include "bench/support/percentile.hpp"

#include <benchmark/benchmark.h>

#include "moq-lite/model/track.hpp"
#include "moq-lite/runtime/task.hpp"
#include "moq-lite/testing/memory-session.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace media_schedule {

using namespace moq_lite;
using Clock = std::chrono::steady_clock;

constexpr int seconds = 60;
constexpr int video_fps = 30;
constexpr int video_group = 60;
constexpr size_t video_frame = 6'000'000 / 8 / video_fps;
constexpr int audio_fps = 50;
constexpr size_t audio_frame = 128'000 / 8 / audio_fps;
constexpr int frame_count = seconds * (video_fps + audio_fps);

// When each frame, by its number in the payload's first bytes, was fully read.
struct Timeline {
	// Two more for the warm-up frames.
	std::vector<std::atomic<int64_t>> read_at = std::vector<std::atomic<int64_t>>(frame_count + 2);

	void mark(uint64_t frame)
	{
		if (frame < read_at.size())
			read_at[frame].store(Clock::now().time_since_epoch().count(), std::memory_order_release);
	}
	bool seen(uint64_t frame) const { return read_at[frame].load(std::memory_order_acquire) != 0; }
};

inline Task<void> read_track(TrackConsumer track, Timeline &timeline)
{
	for (;;) {
		auto next = co_await track.next_group();
		if (!next || !*next)
			co_return;
		GroupConsumer group = std::move(**next);
		for (;;) {
			auto frame = co_await group.next_frame();
			if (!frame || !*frame)
				break;
			FrameConsumer payload = std::move(**frame);
			uint64_t number = 0;
			size_t got = 0;
			for (;;) {
				auto chunk = co_await payload.read_chunk();
				if (!chunk || !*chunk)
					break;
				if (got == 0 && (*chunk)->size() >= sizeof number)
					std::memcpy(&number, (*chunk)->data(), sizeof number);
				got += (*chunk)->size();
			}
			if (got == payload.size())
				timeline.mark(number);
		}
	}
}

// The publishing side of the schedule: frames in timestamp order, each written once the one
// before it was read, so that every frame's latency is the path's own and not a queue's.
struct Schedule {
	TrackProducer video;
	TrackProducer audio;

	std::vector<double> run(Timeline &timeline)
	{
		std::vector<double> latencies;
		latencies.reserve(frame_count);
		GroupProducer video_group_producer;
		int video_index = 0;
		int audio_index = 0;
		uint64_t number = 0;
		while (video_index < seconds * video_fps || audio_index < seconds * audio_fps) {
			// Whole milliseconds of simulated time decide the order of the two tracks.
			const bool video_next = audio_index >= seconds * audio_fps ||
						(video_index < seconds * video_fps &&
						 video_index * 1000 / video_fps <= audio_index * 1000 / audio_fps);
			const auto start = Clock::now();
			if (video_next) {
				if (video_index % video_group == 0) {
					if (video_group_producer)
						video_group_producer.finish();
					video_group_producer = video.append_group();
				}
				write(video_group_producer, video_frame, number);
				++video_index;
			} else {
				GroupProducer group = audio.append_group();
				write(group, audio_frame, number);
				group.finish();
				++audio_index;
			}
			const auto deadline = start + std::chrono::seconds(2);
			while (!timeline.seen(number) && Clock::now() < deadline)
				std::this_thread::yield();
			const int64_t read = timeline.read_at[number].load(std::memory_order_acquire);
			if (read != 0)
				latencies.push_back(std::chrono::duration<double, std::micro>(Clock::duration(read) -
											      start.time_since_epoch())
							    .count());
			++number;
		}
		if (video_group_producer)
			video_group_producer.finish();
		return latencies;
	}

	static void write(GroupProducer &group, size_t size, uint64_t number)
	{
		std::vector<uint8_t> bytes(size, 0x5A);
		std::memcpy(bytes.data(), &number, sizeof number);
		FrameProducer frame = group.create_frame(size);
		frame.write_chunk(Bytes(std::move(bytes)));
		frame.finish();
	}
};

inline void report(benchmark::State &state, const std::vector<double> &latencies)
{
	state.counters["p50_us"] = vuk_bench::percentile(latencies, 0.50);
	state.counters["p99_us"] = vuk_bench::percentile(latencies, 0.99);
	state.counters["frames_read"] = static_cast<double>(latencies.size());
	state.counters["frames_lost"] = static_cast<double>(frame_count) - static_cast<double>(latencies.size());
}

inline BiStream accept_bi(MemorySession &session)
{
	auto accepted = session.poll_accept_bi();
	return std::move(*accepted).value();
}

// Waits on the calling thread for something the runtime's tasks bring about.
template <class F> bool wait_for(F &&condition)
{
	const auto deadline = Clock::now() + std::chrono::seconds(5);
	while (!condition()) {
		if (Clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::microseconds(100));
	}
	return true;
}

} // namespace media_schedule
