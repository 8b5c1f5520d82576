// Emitting a signal with 10 connections against calling 10 callbacks directly; the counter
// allocs_per_emit counts every allocation, of the core allocator and of operator new.
#include "bench/support/bench-runner.hpp"
#include "bench/support/new-counter.hpp"

#include "libvuk/util/bmem.h"
#include "libvuk/util/signal.h"

namespace {

// Compares emitting a signal to ten connections with calling the same callback ten times through
// pointers. Both loops end in on_signal, which adds one to the counter its connection was given,
// so the difference between them is the work of the signal handler. The emit benchmark also
// divides the allocations made during its loop by the iterations.
constexpr int connections = 10;

void on_signal(void *data, calldata *)
{
	++*static_cast<long *>(data);
}

void BM_signal_emit(benchmark::State &state)
{
	signal_handler *handler = signal_handler_create();
	signal_handler_add(handler, "void tick(ptr source)");
	long counters[connections] = {};
	for (long &counter : counters)
		signal_handler_connect(handler, "tick", on_signal, &counter);

	// The argument sits in a fixed stack buffer and is set once, so the loop spends nothing on
	// building calldata.
	uint8_t stack[CALLDATA_FIXED_SIZE];
	calldata data;
	calldata_init_fixed(&data, stack, sizeof(stack));
	calldata_set_ptr(&data, "source", handler);

	// Both counts are read after the connections are made, which keeps the set-up out of the
	// figure.
	long allocs_before = bnum_allocs();
	long news_before = (long)operator_new_calls.load();
	for (auto _ : state)
		signal_handler_signal(handler, "tick", &data);
	long allocations = (bnum_allocs() - allocs_before) + ((long)operator_new_calls.load() - news_before);

	state.counters["allocs_per_emit"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
	benchmark::DoNotOptimize(counters);
	signal_handler_destroy(handler);
}

void BM_direct_calls(benchmark::State &state)
{
	long counters[connections] = {};
	// The volatile pointers force a load and an indirect call each time; otherwise the compiler
	// could inline on_signal.
	void (*volatile callbacks[connections])(void *, calldata *) = {};
	for (auto &callback : callbacks)
		callback = on_signal;
	calldata data;
	calldata_init(&data);

	for (auto _ : state) {
		for (int i = 0; i < connections; i++)
			callbacks[i](&counters[i], &data);
	}
	benchmark::DoNotOptimize(counters);
}

} // namespace

BENCHMARK(BM_signal_emit);
BENCHMARK(BM_direct_calls);

[[maybe_unused]] const bool signal_ratios =
	vuk_bench::add_ratios({{"BM_signal_emit", "BM_direct_calls", "allocs_per_emit 0; ratio read, not asserted"}});
