// moq_media_write of a 6 Mbit/s H.264 stream (1080p, 30 frames a second, a keyframe every second)
// against the same importer called directly: what the entry frame, the locks and the lookup add.
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/support/bench-clock.hpp"
#include "bench/support/bench-runner.hpp"

#include <benchmark/benchmark.h>

#include "libmoq/moq.h"
#include "velk/broadcast.hpp"
#include "velk/import/decoder.hpp"

namespace {

constexpr size_t frame_rate = 30;
// Bits per second to bytes, then split over the frames: 750,000 / 30 = 25,000 bytes. This is the
// filler alone; the slice start and the parameter sets come on top.
constexpr size_t picture_bytes = 6'000'000 / 8 / frame_rate;
// Integer division gives 33,333, so 30 frames span 999,990 us, just short of a second.
constexpr uint64_t frame_interval_us = 1'000'000 / frame_rate;

const std::vector<uint8_t> parameter_sets{0,    0,    0,    1, 0x67, 0x42, 0x00, 0x1F, 0xF4, 0x03, 0xC0,
					  0x11, 0x3F, 0x2A, 0, 0,    0,    1,    0x68, 0xCE, 0x38, 0x80};

// One access unit: a single slice whose header starts a picture (first_mb_in_slice 0), then filler
// without zero bytes so that no start code appears inside.
std::vector<uint8_t> access_unit(bool keyframe)
{
	// Only keyframes carry the parameter sets in front of the slice.
	std::vector<uint8_t> unit = keyframe ? parameter_sets : std::vector<uint8_t>{};
	unit.insert(unit.end(), {0, 0, 0, 1, uint8_t(keyframe ? 0x65 : 0x41), 0x88});
	// The remainder runs from 0 to 0xDF, so the bytes run from 0x10 to 0xEF and start over at i =
	// 224; none is zero.
	for (size_t i = 0; i < picture_bytes; ++i)
		unit.push_back(uint8_t(0x10 + i % 0xE0));
	return unit;
}

// Built once and shared, so both benchmarks write identical bytes. Only the first unit is a
// keyframe, so each iteration replays one second that starts with one.
const std::vector<std::vector<uint8_t>> &one_second()
{
	static const auto units = [] {
		std::vector<std::vector<uint8_t>> second;
		for (size_t i = 0; i < frame_rate; ++i)
			second.push_back(access_unit(i == 0));
		return second;
	}();
	return units;
}

// Seconds of work per iteration, which is one second of video; 0 means that the benchmark has not
// run.
double write_entry_seconds = 0, importer_seconds = 0;

void MediaWriteEntry(benchmark::State &state)
{
	const int32_t broadcast = moq_broadcast_create();
	const int32_t media = moq_media_create(broadcast, "avc3", 4, parameter_sets.data(), parameter_sets.size());
	if (media <= 0)
		state.SkipWithError("moq_media_create failed");
	// Kept outside the loop so that times go on rising while the same units repeat: the second
	// iteration starts at 999,990.
	uint64_t timestamp = 0;
	auto start = std::chrono::steady_clock::now();
	for (auto _ : state)
		for (const auto &unit : one_second()) {
			if (moq_media_write(media, unit.data(), unit.size(), timestamp) != 0)
				state.SkipWithError("moq_media_write failed");
			timestamp += frame_interval_us;
		}
	write_entry_seconds = vuk_bench::seconds_since(start) / double(state.iterations());
	state.SetItemsProcessed(int64_t(state.iterations() * frame_rate));
	// The media was created on the broadcast, so it is closed first.
	moq_media_close(media);
	moq_broadcast_close(broadcast);
}

void ImporterAlone(benchmark::State &state)
{
	velk::Decoder decoder = velk::Decoder::create(velk::ImportKind::Avc3, velk::velk_broadcast_new());
	// The importer gets the same parameter sets that moq_media_create receives, before any frame,
	// so both sides start alike.
	if (!decoder.initialize(parameter_sets).ok())
		state.SkipWithError("initialize failed");
	uint64_t timestamp = 0;
	auto start = std::chrono::steady_clock::now();
	for (auto _ : state)
		for (const auto &unit : one_second()) {
			if (!decoder.decode(unit, timestamp).ok())
				state.SkipWithError("decode failed");
			timestamp += frame_interval_us;
		}
	importer_seconds = vuk_bench::seconds_since(start) / double(state.iterations());
	state.SetItemsProcessed(int64_t(state.iterations() * frame_rate));
}

BENCHMARK(MediaWriteEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(ImporterAlone)->Unit(benchmark::kMillisecond);

} // namespace

// For example, 0.003 s per iteration prints 10,000 frames/s. A ratio of 1.000 would mean that the
// entry call adds nothing measurable.
[[maybe_unused]] const bool media_write_figures = vuk_bench::after_run([] {
	if (write_entry_seconds > 0 && importer_seconds > 0)
		std::printf("moq_media_write: %.0f frames/s; entry / importer alone: %.3f\n",
			    double(frame_rate) / write_entry_seconds, write_entry_seconds / importer_seconds);
});
