// Appending 10^7 ints one by one: da_push_back against std::vector::push_back.
#include "bench/support/bench-runner.hpp"

#include "libvuk/util/darray.h"

#include <vector>

namespace {

constexpr int pushes = 10'000'000;

void BM_darray_push_back(benchmark::State &state)
{
	for (auto _ : state) {
		DARRAY(int) values;
		// Each iteration starts from an empty array with nothing reserved, so the time includes
		// every regrowth on the way to 10^7 items.
		da_init(values);
		// da_push_back takes the address of the item, hence &i where the vector takes i.
		for (int i = 0; i < pushes; i++)
			da_push_back(values, &i);
		benchmark::DoNotOptimize(values.array);
		benchmark::ClobberMemory();
		da_free(values);
	}
	state.SetItemsProcessed(state.iterations() * pushes);
}

void BM_vector_push_back(benchmark::State &state)
{
	for (auto _ : state) {
		// Built and destroyed inside the loop, so freeing is timed here just as da_free is above.
		std::vector<int> values;
		for (int i = 0; i < pushes; i++)
			values.push_back(i);
		benchmark::DoNotOptimize(values.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * pushes);
}

} // namespace

BENCHMARK(BM_darray_push_back)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_vector_push_back)->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bool darray_ratios =
	vuk_bench::add_ratios({{"BM_darray_push_back", "BM_vector_push_back", "<= 1.2"}});
