// Importing a 6 Mbit/s H.264 Annex B stream (30 frames a second, a keyframe every second) into a
// track, in MB/s on one core, against one plain copy of the same bytes.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "bench/support/bench-runner.hpp"

#include <benchmark/benchmark.h>

#include "bench/velk/filler.hpp"
#include "velk/import/h264.hpp"

using namespace velk;

namespace {

// Times the importer over one second of synthetic H.264 and, as the baseline, a plain copy of each
// access unit. Both cases loop over the same cached units and count the same bytes, so their times
// divide directly. Each leaves its seconds per iteration in a shared variable, which the work
// registered for after the run turns into MB/s and a ratio.
constexpr size_t frames_per_second = 30;
// 6,000,000 bits / 8 / 30 = 25,000 bytes a frame, before start codes and parameter sets.
constexpr size_t frame_bytes = 6'000'000 / 8 / frames_per_second;

// The size counts the head bytes but not the 4-byte start code: a size of 12,500 gives 12,504
// bytes. The seed is advanced in place, so the next unit gets other filler.
std::vector<uint8_t> unit(std::initializer_list<uint8_t> head, size_t size, uint32_t &seed)
{
	std::vector<uint8_t> out;
	out.reserve(size + 4);
	out.insert(out.end(), {0, 0, 0, 1});
	out.insert(out.end(), head);
	velk_bench::fill_without_zeros(out, size + 4, seed);
	return out;
}

// Access units of one second: an IDR picture with its parameter sets, then pictures of two slices.
std::vector<std::vector<uint8_t>> one_second()
{
	// A fixed seed makes the stream the same in every run.
	uint32_t seed = 1;
	std::vector<std::vector<uint8_t>> units;
	std::vector<uint8_t> sps{0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x1F, 0xF4, 0x03, 0xC0, 0x11, 0x3F, 0x2A};
	for (size_t i = 0; i < frames_per_second; i++) {
		std::vector<uint8_t> au = i == 0 ? sps : std::vector<uint8_t>{};
		uint8_t type = i == 0 ? 0x65 : 0x41;
		auto first = unit({type, 0x88}, frame_bytes / 2, seed);
		auto second = unit({type, 0x20}, frame_bytes / 2, seed);
		au.insert(au.end(), first.begin(), first.end());
		au.insert(au.end(), second.begin(), second.end());
		units.push_back(std::move(au));
	}
	return units;
}

// Built once and kept, so the references handed out stay valid and both cases read the same bytes.
const std::vector<std::vector<uint8_t>> &stream()
{
	static const auto units = one_second();
	return units;
}

// 30 frames of two 12,504-byte units plus the 14 bytes put before the first make 750,254.
size_t stream_bytes()
{
	size_t total = 0;
	for (const auto &au : stream())
		total += au.size();
	return total;
}

// Stay 0 for a case that did not run, which keeps its figures from being printed. The library may
// call a case several times while it settles the iteration count; the last call's value stands.
double import_seconds = 0, copy_seconds = 0;

void ImportAnnexB(benchmark::State &state)
{
	MediaBroadcast broadcast = velk_broadcast_new();
	Avc3 importer(broadcast);
	// Declared outside the loop like the importer, so time keeps rising when the same second is
	// fed again: the second pass starts at 999,990.
	uint64_t timestamp = 0;
	auto start = std::chrono::steady_clock::now();
	for (auto _ : state) {
		for (const auto &au : stream()) {
			auto result = importer.decode(au, timestamp);
			if (!result)
				state.SkipWithError(result.error().message().c_str());
			timestamp += 33333;
		}
	}
	import_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
			 double(state.iterations());
	state.SetBytesProcessed(int64_t(stream_bytes() * state.iterations()));
}

void CopyOnce(benchmark::State &state)
{
	std::vector<uint8_t> target(frame_bytes * 2);
	auto start = std::chrono::steady_clock::now();
	for (auto _ : state) {
		for (const auto &au : stream()) {
			// A fresh vector per unit, so the baseline includes an allocation as well as the copy.
			std::vector<uint8_t> copy(au.begin(), au.end());
			benchmark::DoNotOptimize(copy.data());
		}
	}
	copy_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
		       double(state.iterations());
	state.SetBytesProcessed(int64_t(stream_bytes() * state.iterations()));
}

BENCHMARK(ImportAnnexB)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyOnce)->Unit(benchmark::kMillisecond);

} // namespace

[[maybe_unused]] const bool annexb_import_figures = vuk_bench::after_run([] {
	if (import_seconds > 0 && copy_seconds > 0)
		std::printf("import: %.0f MB/s; import / one copy: %.2f\n",
			    double(stream_bytes()) / import_seconds / 1e6, import_seconds / copy_seconds);
});
