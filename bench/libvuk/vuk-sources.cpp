// 10,000 public sources of a test type created, found by name and by UUID, and released, against
// the same names kept in a std::unordered_map; and a strong reference taken and released against
// a bare pair of atomic operations.
#include "bench/support/bench-runner.hpp"

#include "libvuk/vuk.h"

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int sources_count = 10000;

void sources_quiet(int, const char *, va_list, void *) {}

void *create_sources_instance(vuk_data *, vuk_source *source)
{
	return source;
}

void start_sources_core(void)
{
	base_set_log_handler(sources_quiet, nullptr);
	vuk_startup(nullptr, nullptr, nullptr);
	vuk_source_info info = {};
	info.id = "bench_input";
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.get_name = [](void *) { return "Bench input"; };
	info.create = create_sources_instance;
	info.destroy = [](void *) {};
	vuk_register_source(&info);
}

// Called before the timed loops, so building strings is not measured. The names differ from each
// other, so a lookup by name has one match.
std::vector<std::string> make_names(void)
{
	std::vector<std::string> names;
	for (int i = 0; i < sources_count; i++)
		names.push_back("Source " + std::to_string(i));
	return names;
}

void BM_sources_create_find_release(benchmark::State &state)
{
	start_sources_core();
	std::vector<std::string> names = make_names();
	std::vector<vuk_source *> sources(sources_count);
	for (auto _ : state) {
		for (int i = 0; i < sources_count; i++)
			sources[i] = vuk_source_create("bench_input", names[i].c_str(), nullptr, nullptr);
		// Both lookups find the same source and each returns a reference of its own, so both are
		// released. The creating reference keeps the source alive until the loop after this one.
		for (int i = 0; i < sources_count; i++) {
			vuk_source *by_name = vuk_get_source_by_name(names[i].c_str());
			vuk_source *by_uuid = vuk_get_source_by_uuid(vuk_source_get_uuid(sources[i]));
			vuk_source_release(by_name);
			vuk_source_release(by_uuid);
		}
		for (vuk_source *source : sources)
			vuk_source_release(source);
		// The final frees run on the destruction queue; this round is over once they have.
		vuk_queue_task(
			VUK_TASK_DESTROY, [](void *) {}, nullptr, true);
	}
	vuk_shutdown();
}

struct map_entry {
	std::string uuid;
	// Mirrors the reference a lookup takes on a source; it is back at 0 by the end of each pass.
	std::atomic<int> refs{0};
};

void BM_unordered_map_baseline(benchmark::State &state)
{
	std::vector<std::string> names = make_names();
	for (auto _ : state) {
		// The maps are built and torn down inside the loop, as the sources are created and
		// released inside theirs.
		std::unordered_map<std::string, map_entry *> by_name;
		std::unordered_map<std::string, map_entry *> by_uuid;
		std::vector<map_entry *> entries;
		for (int i = 0; i < sources_count; i++) {
			map_entry *entry = new map_entry;
			// The 13-digit base keeps the keys equal in length and is too big for 32 bits, which
			// makes the sum 64-bit: i = 42 gives 1000000000042-0000-0000-0000-000000000000.
			entry->uuid = std::to_string(1000000000000 + i) + "-0000-0000-0000-000000000000";
			by_name.emplace(names[i], entry);
			by_uuid.emplace(entry->uuid, entry);
			entries.push_back(entry);
		}
		for (int i = 0; i < sources_count; i++) {
			map_entry *named = by_name.find(names[i])->second;
			map_entry *identified = by_uuid.find(entries[i]->uuid)->second;
			named->refs++;
			identified->refs++;
			named->refs--;
			identified->refs--;
		}
		for (int i = 0; i < sources_count; i++) {
			by_name.erase(names[i]);
			// Erased before the delete, since the key passed in is the entry's own string.
			by_uuid.erase(entries[i]->uuid);
			delete entries[i];
		}
		benchmark::DoNotOptimize(by_name);
	}
}

void BM_strong_reference(benchmark::State &state)
{
	start_sources_core();
	vuk_source *source = vuk_source_create("bench_input", "Held", nullptr, nullptr);
	for (auto _ : state) {
		// source keeps its creating reference throughout, so the count never reaches zero here and
		// no destruction is timed.
		vuk_source *held = vuk_source_get_ref(source);
		benchmark::DoNotOptimize(held);
		vuk_source_release(held);
	}
	vuk_source_release(source);
	vuk_shutdown();
}

void BM_atomic_pair_baseline(benchmark::State &state)
{
	std::atomic<int32_t> count{0};
	for (auto _ : state) {
		// Load, then compare-and-swap, then subtract: the increment is made only if the value is
		// unchanged. With one thread the exchange has no rival, so the count goes 0, 1, 0 in each
		// round.
		int32_t value = count.load();
		count.compare_exchange_strong(value, value + 1);
		benchmark::DoNotOptimize(count.fetch_sub(1));
	}
}

BENCHMARK(BM_sources_create_find_release)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_unordered_map_baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_strong_reference);
BENCHMARK(BM_atomic_pair_baseline);

} // namespace

// The names here have no suffix, as these benchmarks set neither a fixed iteration count nor
// another clock.
[[maybe_unused]] const bool vuk_sources_ratios =
	vuk_bench::add_ratios({{"BM_sources_create_find_release", "BM_unordered_map_baseline", "under 50 ms in all"},
			       {"BM_strong_reference", "BM_atomic_pair_baseline", "close to 1"}});
