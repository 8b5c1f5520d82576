// Priority queue insert and remove with 300 live items, so that the ranked list is full and the
// overflow heap in use: one insert and one release per iteration (items_per_second counts both), at
// random keys, and as a publisher does it: the newest group ranks first and the oldest ends.
// Baseline: the same keys inserted into and erased from a std::multimap, with the rank found by
// walking it. Target: under 5 us per insert and per remove.
#include "bench/support/bench-runner.hpp"

#include "moq-lite/lite/priority.hpp"

#include <deque>
#include <map>
#include <random>
#include <tuple>
#include <vector>

using namespace moq_lite::lite;

namespace {

constexpr int live_items = 300;

struct Key {
	uint8_t priority;
	uint64_t sequence;
};

std::vector<Key> random_keys(size_t count)
{
	std::mt19937_64 random(11);
	std::vector<Key> keys;
	for (size_t i = 0; i < count; ++i)
		keys.push_back({static_cast<uint8_t>(random() % 4), random() % 100000});
	return keys;
}

void BM_PriorityInsertRemove(benchmark::State &state)
{
	PriorityQueue queue;
	std::vector<PriorityHandle> live;
	for (const Key &key : random_keys(live_items))
		live.push_back(queue.insert(key.priority, key.sequence));
	const auto keys = random_keys(4096);
	size_t n = 0;
	for (auto _ : state) {
		const Key &key = keys[n++ % keys.size()];
		auto handle = queue.insert(key.priority, key.sequence);
		benchmark::DoNotOptimize(handle.current());
	}
	state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_PriorityInsertRemove);

// What a publisher does: each new group of one track ranks first, and the oldest group ends.
void BM_PriorityNewestFirst(benchmark::State &state)
{
	PriorityQueue queue;
	std::deque<PriorityHandle> live;
	uint64_t sequence = 0;
	for (int i = 0; i < live_items; ++i)
		live.push_back(queue.insert(1, sequence++));
	for (auto _ : state) {
		live.push_back(queue.insert(1, sequence++));
		live.pop_front();
	}
	state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_PriorityNewestFirst);

void BM_MultimapInsertErase(benchmark::State &state)
{
	std::multimap<std::tuple<uint8_t, uint64_t>, uint64_t> items;
	uint64_t id = 0;
	for (const Key &key : random_keys(live_items))
		items.emplace(std::tuple(key.priority, key.sequence), id++);
	const auto keys = random_keys(4096);
	size_t n = 0;
	for (auto _ : state) {
		const Key &key = keys[n++ % keys.size()];
		auto inserted = items.emplace(std::tuple(key.priority, key.sequence), id++);
		benchmark::DoNotOptimize(std::distance(items.begin(), inserted) < 255);
		items.erase(inserted);
	}
	state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_MultimapInsertErase);

} // namespace

[[maybe_unused]] const bool priority_queue_ratios = vuk_bench::add_ratios(
	{{"BM_PriorityInsertRemove", "BM_MultimapInsertErase", "insert and remove under 5 us each"},
	 {"BM_PriorityNewestFirst", "BM_MultimapInsertErase", "insert and remove under 5 us each"}});
