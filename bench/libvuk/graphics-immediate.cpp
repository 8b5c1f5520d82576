// Immediate-mode batches against saved batches of the same vertices: once warm, an immediate batch
// allocates nothing, while a saved one builds and frees a vertex buffer each time.
#include "bench/support/bench-runner.hpp"

#include "recording-context.hpp"
#include "util/bmem.h"

namespace {

constexpr int vertices_per_batch = 64;
constexpr int batches_per_count = 1000;

bench_graphics::RecordingContext &shared_context()
{
	static bench_graphics::RecordingContext context;
	return context;
}

// Enters the shared context; false (and the benchmark skipped) when the back-end is missing.
bool enter_shared_context(benchmark::State &state)
{
	bench_graphics::RecordingContext &shared = shared_context();
	if (!shared.context) {
		state.SkipWithError("the recording graphics back-end was not built (tests are off)");
		return false;
	}
	gs_enter_context(shared.context);
	return true;
}

void one_batch(bool saved)
{
	gs_render_start(saved);
	for (int i = 0; i < vertices_per_batch; i++) {
		gs_vertex2f(float(i), float(i & 7));
		gs_color(0xFF00FF00);
	}
	gs_render_stop(GS_LINESTRIP);
}

void run_batches(benchmark::State &state, bool saved)
{
	if (!enter_shared_context(state))
		return;
	one_batch(saved);

	long allocations = 0;
	long counted_batches = 0;
	for (auto _ : state) {
		const long before = bnum_allocs();
		for (int i = 0; i < batches_per_count; i++)
			one_batch(saved);
		allocations += bnum_allocs() - before;
		counted_batches += batches_per_count;
	}
	gs_leave_context();

	// Live blocks after minus before; the blocks a batch holds while it runs are counted below.
	state.counters["bnum_allocs_change_per_1000_batches"] =
		benchmark::Counter(double(allocations) * batches_per_count / double(counted_batches));
	state.SetItemsProcessed(int64_t(counted_batches));
}

void BM_ImmediateBatches(benchmark::State &state)
{
	run_batches(state, false);
}

void BM_SavedBatches(benchmark::State &state)
{
	run_batches(state, true);
}

// Blocks a batch holds while its vertices are gathered: none for immediate mode once warm.
void BM_AllocationsInsideOneBatch(benchmark::State &state)
{
	if (!enter_shared_context(state))
		return;
	one_batch(false);
	one_batch(true);

	long immediate_growth = 0;
	long saved_growth = 0;
	for (auto _ : state) {
		long before = bnum_allocs();
		gs_render_start(false);
		for (int i = 0; i < vertices_per_batch; i++)
			gs_vertex2f(float(i), 0);
		immediate_growth = bnum_allocs() - before;
		gs_render_stop(GS_POINTS);

		before = bnum_allocs();
		gs_render_start(true);
		for (int i = 0; i < vertices_per_batch; i++)
			gs_vertex2f(float(i), 0);
		saved_growth = bnum_allocs() - before;
		gs_render_stop(GS_POINTS);
	}
	gs_leave_context();
	state.counters["immediate_blocks_held"] = benchmark::Counter(double(immediate_growth));
	state.counters["saved_blocks_held"] = benchmark::Counter(double(saved_growth));
}

} // namespace

BENCHMARK(BM_ImmediateBatches);
BENCHMARK(BM_SavedBatches);
BENCHMARK(BM_AllocationsInsideOneBatch);

[[maybe_unused]] const bool graphics_immediate_ratios =
	vuk_bench::add_ratios({{"BM_ImmediateBatches", "BM_SavedBatches", "below 1; no allocation per batch"}});
