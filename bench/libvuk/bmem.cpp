// bmalloc + bfree against malloc + free: nanoseconds per pair.
#include "bench/support/bench-runner.hpp"

#include "libvuk/util/bmem.h"

#include <cstdlib>

namespace {

// Compares the cost of one allocate and free pair in three allocators: bmalloc, malloc and
// posix_memalign. Each case takes its block size from the benchmark argument and frees the block
// within the same iteration, so at most one block is live at a time.
void BM_bmalloc_bfree(benchmark::State &state)
{
	const auto size = static_cast<size_t>(state.range(0));
	for (auto _ : state) {
		void *block = bmalloc(size);
		// Makes the pointer count as used, so the compiler cannot drop the pair.
		benchmark::DoNotOptimize(block);
		bfree(block);
	}
}

void BM_malloc_free(benchmark::State &state)
{
	const auto size = static_cast<size_t>(state.range(0));
	for (auto _ : state) {
		void *block = std::malloc(size);
		benchmark::DoNotOptimize(block);
		std::free(block);
	}
}

// What the aligned allocation alone costs, to tell it from the allocator's own work.
void BM_posix_memalign_free(benchmark::State &state)
{
	const auto size = static_cast<size_t>(state.range(0));
	for (auto _ : state) {
		void *block = nullptr;
		if (posix_memalign(&block, 32, size) != 0)
			state.SkipWithError("posix_memalign failed");
		benchmark::DoNotOptimize(block);
		std::free(block);
	}
}

} // namespace

BENCHMARK(BM_bmalloc_bfree)->Arg(64)->Arg(4096);
BENCHMARK(BM_malloc_free)->Arg(64)->Arg(4096);
BENCHMARK(BM_posix_memalign_free)->Arg(64)->Arg(4096);

// The names must match the registered ones, argument included: Arg(64) yields the suffix /64.
[[maybe_unused]] const bool bmem_ratios =
	vuk_bench::add_ratios({{"BM_bmalloc_bfree/64", "BM_malloc_free/64", "<= 1.3"},
			       {"BM_bmalloc_bfree/4096", "BM_malloc_free/4096", "<= 1.3"},
			       {"BM_posix_memalign_free/64", "BM_malloc_free/64", "none"},
			       {"BM_posix_memalign_free/4096", "BM_malloc_free/4096", "none"}});
