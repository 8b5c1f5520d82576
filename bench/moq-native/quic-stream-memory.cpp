// Memory of one QUIC connection through 100,000 short streams (opened, one byte written, finished,
// read at the other side and let go, in turn): the heap in use after the first 1,000 is the
// baseline, and it should stay flat to the end. Also heap allocations per stream.
#include "bench/moq-native/quic-bench-pair.hpp"
#include "bench/support/new-counter.hpp"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <map>

namespace {

moq_lite::Task<bool> short_streams(moq_native::QuicSession &from, moq_native::QuicSession &to, int count)
{
	static const uint8_t byte = 'g';
	for (int i = 0; i < count; ++i) {
		auto opening = from.open_uni();
		auto opened = co_await std::move(opening);
		if (!opened)
			co_return false;
		auto send = std::move(opened).value();
		auto writing = send->write(std::span(&byte, 1));
		auto written = co_await std::move(writing);
		if (!written || !send->finish())
			co_return false;
		send.reset();
		auto accepting = to.accept_uni();
		auto accepted = co_await std::move(accepting);
		if (!accepted)
			co_return false;
		auto recv = std::move(accepted).value();
		for (;;) {
			auto reading = recv->read(16);
			auto chunk = co_await std::move(reading);
			if (!chunk)
				co_return false;
			if (chunk.value().empty())
				break;
		}
	}
	co_return true;
}

// Heap kept per stream, by stream count, for the summary.
std::map<int, double> kept_per_stream;

size_t heap_in_use()
{
	return mallinfo2().uordblks;
}

void run_streams(benchmark::State &state, int count)
{
	QuicBenchPair pair;
	auto sessions = pair.connect();
	// Warm-up: the connection's own structures are in place before the count starts.
	pair.runtime.block_on(short_streams(*sessions.client, *sessions.server, 100));
	const size_t heap_before = heap_in_use();
	const uint64_t allocations_before = operator_new_calls.load();
	for (auto _ : state)
		if (!pair.runtime.block_on(short_streams(*sessions.client, *sessions.server, count)))
			state.SkipWithError("a stream failed");
	const double streams = static_cast<double>(state.iterations()) * count;
	const double growth = static_cast<double>(heap_in_use()) - static_cast<double>(heap_before);
	state.counters["heap_growth_bytes"] = growth;
	kept_per_stream[count] = growth / streams;
	state.counters["allocations_per_stream"] =
		static_cast<double>(operator_new_calls.load() - allocations_before) / streams;
}

void BM_FirstThousandStreams(benchmark::State &state)
{
	run_streams(state, 1'000);
}

void BM_HundredThousandStreams(benchmark::State &state)
{
	run_streams(state, 100'000);
}

} // namespace

BENCHMARK(BM_FirstThousandStreams)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_HundredThousandStreams)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	if (kept_per_stream.count(1'000) && kept_per_stream.count(100'000))
		std::printf("\nheap kept per stream: %.2f bytes over 100,000 streams, %.2f over 1,000 (target: flat, near 0)\n",
			    kept_per_stream[100'000], kept_per_stream[1'000]);
	return 0;
}
