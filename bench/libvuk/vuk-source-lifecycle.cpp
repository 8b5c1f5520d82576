// 10,000 private sources created and released, against as many bare records of the same size from
// bmalloc; and one source event with 10 connections, against 10 direct calls. Both report the
// live allocations they leave behind, which must be 0.
#include "bench/support/bench-runner.hpp"

#include "libvuk/util/bmem.h"
#include "libvuk/sources/vuk-source-internal.hpp"

#include <vector>

namespace {

constexpr int lifecycle_source_count = 10000;
constexpr int connection_count = 10;

void lifecycle_quiet(int, const char *, va_list, void *) {}

void start_core(void)
{
	base_set_log_handler(lifecycle_quiet, nullptr);
	vuk_startup(nullptr, nullptr, nullptr);
	vuk_source_info info = {};
	info.id = "bench_private";
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_AUDIO;
	info.get_name = [](void *) { return "Bench private"; };
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	vuk_register_source(&info);
}

// Queues an empty task on the destruction queue and, through the final true, waits for it. Tasks
// run in order, so the final frees queued by earlier releases are finished when this returns.
void wait_for_final_frees(void)
{
	vuk_queue_task(
		VUK_TASK_DESTROY, [](void *) {}, nullptr, true);
}

void BM_private_sources_create_release(benchmark::State &state)
{
	start_core();
	std::vector<vuk_source *> sources(lifecycle_source_count);
	// Read once the core is up and its type registered, so their allocations are not counted as
	// left over.
	const long start = bnum_allocs();
	for (auto _ : state) {
		for (vuk_source *&source : sources)
			source = vuk_source_create_private("bench_private", nullptr, nullptr);
		for (vuk_source *source : sources)
			vuk_source_release(source);
		// Part of the timed round, so the cost of freeing is included, and the count after the
		// loop finds no release still queued.
		wait_for_final_frees();
	}
	state.counters["allocations_left"] = double(bnum_allocs() - start);
	vuk_shutdown();
}

void BM_bare_records_baseline(benchmark::State &state)
{
	std::vector<void *> records(lifecycle_source_count);
	for (auto _ : state) {
		for (void *&record : records)
			record = bzalloc(sizeof(vuk_source));
		for (void *record : records)
			bfree(record);
		benchmark::DoNotOptimize(records.data());
	}
}

int calls = 0;

void count_call(void *, calldata *)
{
	calls++;
}

void BM_source_signal_ten_connections(benchmark::State &state)
{
	start_core();
	vuk_source *source = vuk_source_create_private("bench_private", "Signalled", nullptr);
	// Just the addresses are used: each connection gets its own data pointer, which makes ten
	// distinct callback and data pairs. The array outlives the source that holds those pointers.
	int params[connection_count];
	for (int &param : params)
		signal_handler_connect(vuk_source_get_signal_handler(source), "update", count_call, &param);
	// One emission before the count, so anything allocated on first use stays out of the figure.
	emit_source_signal(source, "source_update", "update");
	const long start = bnum_allocs();
	for (auto _ : state)
		emit_source_signal(source, "source_update", "update");
	// The fallback to 1 avoids a division by zero when no iteration ran.
	state.counters["allocations_per_emission"] =
		double(bnum_allocs() - start) / double(state.iterations() ? state.iterations() : 1);
	vuk_source_release(source);
	wait_for_final_frees();
	vuk_shutdown();
}

void BM_direct_calls_baseline(benchmark::State &state)
{
	// Volatile makes the pointer be loaded again for each call, so the compiler can't inline
	// count_call or fold the loop.
	void (*volatile callback)(void *, calldata *) = count_call;
	int params[connection_count];
	for (auto _ : state)
		for (int &param : params)
			callback(&param, nullptr);
	benchmark::DoNotOptimize(calls);
}

BENCHMARK(BM_private_sources_create_release)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bare_records_baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_source_signal_ten_connections);
BENCHMARK(BM_direct_calls_baseline);

} // namespace

[[maybe_unused]] const bool vuk_source_lifecycle_ratios =
	vuk_bench::add_ratios({{"BM_private_sources_create_release", "BM_bare_records_baseline", "under 1 s in all"},
			       {"BM_source_signal_ten_connections", "BM_direct_calls_baseline", "no allocation"}});
