// Memory of one QUIC connection through 100,000 short streams (opened, one byte written, finished,
// read at the other side and let go, in turn), against the first 1,000: the heap kept per stream
// should stay flat, near 0. Bidirectional streams (the other side finishes too) show the driver's
// own; unidirectional ones add what ngtcp2 0.12 keeps of every stream the peer sent on alone
// until the connection ends. Also heap allocations per stream.
#include "bench/moq-native/quic-bench-pair.hpp"
#include "bench/support/new-counter.hpp"

#include "bench/support/bench-runner.hpp"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <map>

namespace {

moq_lite::Task<bool> drain(moq_native::QuicRecvStream &recv)
{
	for (;;) {
		auto reading = recv.read(16);
		auto chunk = co_await std::move(reading);
		if (!chunk)
			co_return false;
		if (chunk.value().empty())
			co_return true;
	}
}

moq_lite::Task<bool> short_streams(moq_native::QuicSession &from, moq_native::QuicSession &to, int count,
				   bool bidirectional)
{
	static const uint8_t byte = 'g';
	for (int i = 0; i < count; ++i) {
		std::unique_ptr<moq_native::QuicSendStream> send;
		std::unique_ptr<moq_native::QuicRecvStream> back;
		if (bidirectional) {
			auto opening = from.open_bi();
			auto opened = co_await std::move(opening);
			if (!opened)
				co_return false;
			send = std::move(opened.value().send);
			back = std::move(opened.value().recv);
		} else {
			auto opening = from.open_uni();
			auto opened = co_await std::move(opening);
			if (!opened)
				co_return false;
			send = std::move(opened).value();
		}
		auto writing = send->write(std::span(&byte, 1));
		auto written = co_await std::move(writing);
		if (!written || !send->finish())
			co_return false;
		send.reset();
		std::unique_ptr<moq_native::QuicRecvStream> recv;
		if (bidirectional) {
			auto accepting = to.accept_bi();
			auto accepted = co_await std::move(accepting);
			if (!accepted)
				co_return false;
			recv = std::move(accepted.value().recv);
			if (!accepted.value().send->finish())
				co_return false;
		} else {
			auto accepting = to.accept_uni();
			auto accepted = co_await std::move(accepting);
			if (!accepted)
				co_return false;
			recv = std::move(accepted).value();
		}
		auto reading = drain(*recv);
		if (!co_await std::move(reading))
			co_return false;
		if (back) {
			auto ending = drain(*back);
			if (!co_await std::move(ending))
				co_return false;
		}
	}
	co_return true;
}

// Heap kept per stream, by kind and count, for the summary.
std::map<std::pair<bool, int>, double> kept_per_stream;

size_t heap_in_use()
{
	return mallinfo2().uordblks;
}

void run_streams(benchmark::State &state, bool bidirectional, int count)
{
	QuicBenchPair pair;
	auto sessions = pair.connect();
	// Warm-up: the connection's own structures are in place before the count starts.
	pair.runtime.block_on(short_streams(*sessions.client, *sessions.server, 100, bidirectional));
	const size_t heap_before = heap_in_use();
	const uint64_t allocations_before = operator_new_calls.load();
	for (auto _ : state)
		if (!pair.runtime.block_on(short_streams(*sessions.client, *sessions.server, count, bidirectional)))
			state.SkipWithError("a stream failed");
	const double streams = static_cast<double>(state.iterations()) * count;
	const double growth = static_cast<double>(heap_in_use()) - static_cast<double>(heap_before);
	state.counters["heap_growth_bytes"] = growth;
	kept_per_stream[{bidirectional, count}] = growth / streams;
	state.counters["allocations_per_stream"] =
		static_cast<double>(operator_new_calls.load() - allocations_before) / streams;
}

void BM_BidirectionalStreams(benchmark::State &state)
{
	run_streams(state, true, static_cast<int>(state.range(0)));
}

void BM_UnidirectionalStreams(benchmark::State &state)
{
	run_streams(state, false, static_cast<int>(state.range(0)));
}

} // namespace

BENCHMARK(BM_BidirectionalStreams)
	->Arg(1'000)
	->Arg(100'000)
	->Unit(benchmark::kMillisecond)
	->UseRealTime()
	->Iterations(1);
BENCHMARK(BM_UnidirectionalStreams)
	->Arg(1'000)
	->Arg(100'000)
	->Unit(benchmark::kMillisecond)
	->UseRealTime()
	->Iterations(1);

[[maybe_unused]] const bool quic_stream_memory_figures = vuk_bench::after_run([] {
	for (bool bidirectional : {true, false}) {
		const auto few = kept_per_stream.find({bidirectional, 1'000});
		const auto many = kept_per_stream.find({bidirectional, 100'000});
		if (few != kept_per_stream.end() && many != kept_per_stream.end())
			std::printf("heap kept per %s stream: %.2f bytes over 100,000 streams, %.2f over 1,000 "
				    "(target: flat, near 0)\n",
				    bidirectional ? "bidirectional" : "unidirectional", many->second, few->second);
	}
});
