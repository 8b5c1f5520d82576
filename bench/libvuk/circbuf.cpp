// Queue throughput of a circular buffer at its working size, against copying the same
// bytes in and out with plain memcpy.
#include "bench/support/bench-runner.hpp"

#include "libvuk/util/circbuf.h"

#include <cstring>
#include <vector>

namespace {

// Items stay queued, so pushes and pops wrap around the storage.
constexpr size_t queued_bytes = 256 * 1024;

void BM_circbuf_push_pop(benchmark::State &state)
{
	const auto chunk = static_cast<size_t>(state.range(0));
	std::vector<char> source(chunk, 'x');
	std::vector<char> destination(chunk);

	circbuf cb;
	circbuf_init(&cb);
	circbuf_reserve(&cb, queued_bytes + chunk + 7);
	for (size_t filled = 0; filled + chunk <= queued_bytes; filled += chunk)
		circbuf_push_back(&cb, source.data(), chunk);

	for (auto _ : state) {
		circbuf_push_back(&cb, source.data(), chunk);
		circbuf_pop_front(&cb, destination.data(), chunk);
		benchmark::DoNotOptimize(destination.data());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * chunk));
	circbuf_free(&cb);
}

// The same two copies a queue makes, into and out of a ring of the same size.
void BM_memcpy_in_out(benchmark::State &state)
{
	const auto chunk = static_cast<size_t>(state.range(0));
	std::vector<char> source(chunk, 'x');
	std::vector<char> destination(chunk);
	std::vector<char> ring(queued_bytes + chunk);
	size_t position = 0;

	for (auto _ : state) {
		std::memcpy(ring.data() + position, source.data(), chunk);
		std::memcpy(destination.data(), ring.data() + position, chunk);
		position += chunk;
		if (position + chunk > ring.size())
			position = 0;
		benchmark::DoNotOptimize(destination.data());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * chunk));
}

} // namespace

BENCHMARK(BM_circbuf_push_pop)->Arg(64)->Arg(4096);
BENCHMARK(BM_memcpy_in_out)->Arg(64)->Arg(4096);

[[maybe_unused]] const bool circbuf_ratios =
	vuk_bench::add_ratios({{"BM_circbuf_push_pop/64", "BM_memcpy_in_out/64", "none"},
			       {"BM_circbuf_push_pop/4096", "BM_memcpy_in_out/4096", "none"}});
