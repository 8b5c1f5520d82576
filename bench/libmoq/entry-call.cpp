// One uncontended entry call (moq_frame_chunk on a stored frame; target under 5 us) against the
// same lookup done straight under the state lock.
#include <chrono>
#include <cstdio>
#include <mutex>

#include "bench/support/bench-clock.hpp"
#include "bench/support/bench-runner.hpp"

#include <benchmark/benchmark.h>

#include "libmoq/consumer-tasks.hpp"
#include "libmoq/moq.h"
#include "libmoq/state.hpp"

namespace {

// Seconds per iteration, left at 0 until the benchmark has run, so a filtered run prints no
// figures.
double entry_seconds = 0, lookup_seconds = 0;

// The static initialiser stores the frame once and both benchmarks read that same entry. Neither
// closes it, so the id stays valid for the whole run.
int32_t stored_frame()
{
	static const int32_t id = [] {
		moq_origin_close(moq_origin_create()); // starts the runtime as the first entry would
		moq::State &state = moq::state();
		std::lock_guard guard(state.lock);
		velk::Frame frame{1, true, {moq_lite::Bytes::copy_from(std::string_view("payload"))}};
		return static_cast<int32_t>(state.frames.insert(moq::frame_entry(std::move(frame))));
	}();
	return id;
}

void FrameChunkEntry(benchmark::State &state)
{
	const int32_t frame = stored_frame();
	moq_chunk chunk{};
	auto start = std::chrono::steady_clock::now();
	for (auto _ : state) {
		if (moq_frame_chunk(frame, 0, &chunk) != 0)
			state.SkipWithError("moq_frame_chunk failed");
		benchmark::DoNotOptimize(chunk.data);
	}
	// The loop's total time over its iterations gives the cost of one call.
	entry_seconds = vuk_bench::seconds_since(start) / double(state.iterations());
}

void LookupUnderStateLock(benchmark::State &state)
{
	const uint32_t frame = static_cast<uint32_t>(stored_frame());
	moq::State &shared = moq::state();
	const uint8_t *data = nullptr;
	auto start = std::chrono::steady_clock::now();
	for (auto _ : state) {
		// Locked anew in each iteration, so that the baseline includes an uncontended lock and
		// unlock along with the lookup.
		std::lock_guard guard(shared.lock);
		// The stored frame has exactly one chunk and is never closed here, so the lookup finds it
		// and index 0 exists.
		data = shared.frames.get(frame)->chunks[0].data();
		benchmark::DoNotOptimize(data);
	}
	lookup_seconds = vuk_bench::seconds_since(start) / double(state.iterations());
}

BENCHMARK(FrameChunkEntry);
BENCHMARK(LookupUnderStateLock);

} // namespace

// For example, 0.9 us per entry call and 0.3 us per lookup print a ratio of 3.00.
[[maybe_unused]] const bool entry_call_figures = vuk_bench::after_run([] {
	if (entry_seconds > 0 && lookup_seconds > 0)
		std::printf("entry: %.3f us (target under 5 us); entry / bare lookup: %.2f\n", entry_seconds * 1e6,
			    entry_seconds / lookup_seconds);
});
