// The consuming side per frame: the track task's insert and callback, with moq_frame_chunk and
// moq_frame_close in the callback (target at least 200,000 frames/s), against the media layer's
// reader alone on the same frames.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "bench/support/bench-clock.hpp"
#include "bench/support/bench-runner.hpp"

#include <benchmark/benchmark.h>

#include "libmoq/consumer-tasks.hpp"
#include "libmoq/moq.h"
#include "libmoq/state.hpp"
#include "moq-lite/model/track.hpp"
#include "moq-lite/runtime/runtime.hpp"
#include "velk/model/frame.hpp"
#include "velk/model/track-consumer.hpp"

namespace {

// The size of a group, the step at which Counter wakes the waiting thread, and the number of reads
// in read_batch; the three must stay equal.
constexpr size_t batch = 1000;
constexpr size_t payload_bytes = 1000;
// One hour, given to both readers so that they work under the same limit.
constexpr uint64_t latency_ms = 3'600'000;

double interface_seconds = 0, reader_seconds = 0;

// One group of a batch of frames, each one chunk of header and payload.
void write_batch(moq_lite::TrackProducer &track, uint64_t &timestamp)
{
	static const std::vector<uint8_t> payload(payload_bytes, 0x5A);
	moq_lite::GroupProducer group = track.append_group();
	for (size_t i = 0; i < batch; ++i) {
		moq_lite::Bytes header = velk::encode_frame_header(timestamp);
		// Header and payload are joined first because create_frame needs the total size before the
		// chunk is written.
		std::vector<uint8_t> bytes(header.begin(), header.end());
		bytes.insert(bytes.end(), payload.begin(), payload.end());
		moq_lite::FrameProducer frame = group.create_frame(bytes.size());
		frame.write_chunk(moq_lite::Bytes(std::move(bytes)));
		std::move(frame).finish();
		// The caller owns the timestamp, so it keeps rising from batch to batch: the first starts
		// at 0, the second at 33,333,000.
		timestamp += 33333;
	}
	group.finish();
}

// Shared between the library's callback and the benchmark thread. The lock guards frames, which
// both use; bytes is touched by the callback alone.
struct Counter {
	std::mutex lock;
	std::condition_variable changed;
	size_t frames = 0;
	size_t bytes = 0;

	static void on_frame(void *user, int32_t frame)
	{
		auto *self = static_cast<Counter *>(user);
		// Only positive values are frame ids; others leave nothing to read, close or count.
		if (frame <= 0)
			return;
		moq_chunk chunk{};
		if (moq_frame_chunk(frame, 0, &chunk) == 0)
			self->bytes += chunk.size;
		// The size has been copied by now and the chunk is not used again. Closing every frame
		// here keeps stored frames from piling up over the run.
		moq_frame_close(frame);
		std::lock_guard guard(self->lock);
		// Wakes the waiter at 1000, 2000 and so on, once per batch, so that notifications add
		// little to the cost per frame.
		if (++self->frames % batch == 0)
			self->changed.notify_all();
	}
};

void InterfaceFramePath(benchmark::State &state)
{
	moq_lite::BroadcastProducer remote;
	auto [writer, reader] = moq_lite::Track{"video0", 1}.produce();
	remote.insert_track(reader);
	moq_lite::TrackProducer track = std::move(writer);

	velk::Catalog catalog;
	catalog.video.emplace();
	velk::VideoConfig config;
	config.codec = velk::VideoCodec::parse("avc3.42001f").value();
	// The rendition bears the name of the track inserted into the broadcast above. The catalog is
	// put straight into the shared state, so no session or network takes part.
	catalog.video->renditions.emplace("video0", std::move(config));
	moq_origin_close(moq_origin_create()); // starts the runtime as the first entry would
	int32_t catalog_id;
	{
		moq::State &shared = moq::state();
		std::lock_guard guard(shared.lock);
		catalog_id =
			static_cast<int32_t>(shared.catalogs.insert(moq::catalog_entry(catalog, remote.consume())));
	}
	Counter counter;
	const int32_t subscription =
		moq_catalog_video_subscribe(catalog_id, 0, latency_ms, Counter::on_frame, &counter);
	if (subscription <= 0)
		state.SkipWithError("moq_catalog_video_subscribe failed");

	uint64_t timestamp = 0;
	// A running total, because the counter is never reset: after the third batch the wait is for
	// 3000 frames.
	size_t expected = 0;
	auto start = std::chrono::steady_clock::now();
	for (auto _ : state) {
		write_batch(track, timestamp);
		expected += batch;
		std::unique_lock guard(counter.lock);
		// The predicate is tested under the lock before sleeping, so a batch that arrived before
		// the wait began is not missed. The time limit turns a stall into an error.
		if (!counter.changed.wait_for(guard, std::chrono::seconds(10),
					      [&] { return counter.frames >= expected; }))
			state.SkipWithError("frames did not arrive");
	}
	interface_seconds = vuk_bench::seconds_since(start) / double(state.iterations());
	state.SetItemsProcessed(int64_t(state.iterations() * batch));
	moq_track_close(subscription);
	moq_catalog_close(catalog_id);
	// The final callback comes on the runtime thread; let it pass before the counter goes.
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Reads one frame after another and returns the payload total, which gives the caller a result to
// keep. A failed or empty read adds nothing but still uses up one of the attempts.
moq_lite::Task<size_t> read_batch(velk::MediaTrackConsumer &consumer)
{
	size_t bytes = 0;
	for (size_t i = 0; i < batch; ++i) {
		auto reading = velk::velk_track_read_frame(consumer);
		auto frame = co_await std::move(reading);
		if (frame.ok() && frame.value())
			bytes += frame.value()->payload_size();
	}
	co_return bytes;
}

void ReaderAlone(benchmark::State &state)
{
	moq_lite::Runtime runtime;
	auto [writer, reader] = moq_lite::Track{"video0", 1}.produce();
	moq_lite::TrackProducer track = std::move(writer);
	velk::MediaTrackConsumer consumer(std::move(reader), latency_ms);
	uint64_t timestamp = 0;
	auto start = std::chrono::steady_clock::now();
	for (auto _ : state) {
		write_batch(track, timestamp);
		// The whole group is written and finished before reading starts, and block_on returns only
		// when the coroutine is done, so the consumer it refers to stays alive throughout.
		benchmark::DoNotOptimize(runtime.block_on(read_batch(consumer)));
	}
	reader_seconds = vuk_bench::seconds_since(start) / double(state.iterations());
	state.SetItemsProcessed(int64_t(state.iterations() * batch));
}

BENCHMARK(InterfaceFramePath)->Unit(benchmark::kMillisecond);
BENCHMARK(ReaderAlone)->Unit(benchmark::kMillisecond);

} // namespace

// The times are per batch, so the batch size over the time gives the rate: 0.004 s per batch is
// 250,000 frames/s.
[[maybe_unused]] const bool frame_path_figures = vuk_bench::after_run([] {
	if (interface_seconds > 0 && reader_seconds > 0)
		std::printf("interface: %.0f frames/s (target at least 200000); interface / reader alone: %.2f\n",
			    double(batch) / interface_seconds, interface_seconds / reader_seconds);
});
