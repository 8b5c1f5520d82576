// Writing and reading 100,000 media frames of four chunks through a track, counting payload copies
// (there should be none), against copying the same payloads into one buffer each.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "bench/support/bench-runner.hpp"

#include <benchmark/benchmark.h>

#include "moq-lite/runtime/runtime.hpp"
#include "velk/model/track-consumer.hpp"
#include "velk/model/track-producer.hpp"

using namespace velk;
using moq_lite::Bytes;

namespace {

// Times media frames going through a track and, as a yardstick, a plain memcpy of the same
// payloads. The track benchmark writes one group, reads it back in a coroutine and checks that
// each chunk still shares storage with the original. Mean times and the copy count land in shared
// globals, which the second benchmark and the closing printout read, so the track benchmark must
// run first for the ratio to mean anything.
constexpr size_t frames_count = 100000;
constexpr size_t group_size = 30;
constexpr size_t chunk_size = 1000;

std::vector<Bytes> payload_chunks()
{
	std::vector<Bytes> chunks;
	for (int i = 0; i < 4; i++)
		chunks.push_back(Bytes(std::vector<uint8_t>(chunk_size, static_cast<uint8_t>(i))));
	return chunks;
}

// Reads `count` frames and counts the payload chunks that are not the written ones.
moq_lite::Task<size_t> read_frames(MediaTrackConsumer &reader, const std::vector<Bytes> &written, size_t count)
{
	size_t copies = 0;
	for (size_t i = 0; i < count; i++) {
		auto frame = co_await velk_track_read_frame(reader);
		const Frame &got = **frame;
		for (size_t c = 0; c < got.payload.size(); c++)
			copies += got.payload[c].shares_storage_with(written[c]) ? 0 : 1;
		// A wrong chunk count adds one as well, so three shared chunks out of four still give 1,
		// not 0.
		copies += got.payload.size() == written.size() ? 0 : 1;
	}
	co_return copies;
}

double track_seconds = 0, payload_copy_seconds = 0;
// Adds up over all runs without a reset, unlike the two times, which each run overwrites.
size_t payload_copies = 0;

void WriteAndReadFrames(benchmark::State &state)
{
	const std::vector<Bytes> chunks = payload_chunks();
	double total = 0;
	for (auto _ : state) {
		moq_lite::Runtime runtime;
		auto [track, subscription] = moq_lite::Track{"video0", 1}.produce();
		MediaTrackProducer writer(track);
		MediaTrackConsumer reader(subscription, 1000);
		auto start = std::chrono::steady_clock::now();
		// Reading straight after each group keeps at most 30 frames unread in the track.
		for (size_t written = 0; written < frames_count; written += group_size) {
			for (size_t i = 0; i < group_size; i++) {
				Frame frame{(written + i) * 33333, i == 0, chunks};
				(void)velk_track_write_frame(writer, std::move(frame));
			}
			// The coroutine holds its arguments by reference; block_on finishes it here, while
			// both are still alive.
			payload_copies += runtime.block_on(read_frames(reader, chunks, group_size));
		}
		// Leaves out setting up the runtime and track, which the benchmark library's own time
		// includes.
		total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	}
	track_seconds = total / static_cast<double>(state.iterations());
	state.counters["payload_copies"] = static_cast<double>(payload_copies);
	state.counters["frames"] =
		benchmark::Counter(static_cast<double>(frames_count * state.iterations()), benchmark::Counter::kIsRate);
}

void CopyPayloads(benchmark::State &state)
{
	const std::vector<Bytes> chunks = payload_chunks();
	std::vector<uint8_t> joined(chunk_size * chunks.size());
	double total = 0;
	for (auto _ : state) {
		auto start = std::chrono::steady_clock::now();
		for (size_t frame = 0; frame < frames_count; frame++) {
			size_t offset = 0;
			for (const Bytes &chunk : chunks) {
				std::memcpy(joined.data() + offset, chunk.data(), chunk.size());
				offset += chunk.size();
			}
			// Without these two calls the compiler could drop the copies, since nothing reads the
			// joined buffer.
			benchmark::DoNotOptimize(joined.data());
			benchmark::ClobberMemory();
		}
		total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	}
	payload_copy_seconds = total / static_cast<double>(state.iterations());
	if (track_seconds > 0)
		state.counters["track_vs_copy"] = track_seconds / payload_copy_seconds;
}

BENCHMARK(WriteAndReadFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyPayloads)->Unit(benchmark::kMillisecond);

} // namespace

[[maybe_unused]] const bool frames_figures = vuk_bench::after_run([] {
	if (payload_copy_seconds > 0)
		std::printf("payload copies: %zu; track write and read / payload copy: %.2f\n", payload_copies,
			    track_seconds / payload_copy_seconds);
});
