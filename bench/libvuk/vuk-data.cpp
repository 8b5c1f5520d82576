// vuk_data_get_int from an object of 100 items against a lookup in a std::unordered_map of the same
// names.
#include "bench/support/bench-runner.hpp"

#include "libvuk/vuk-data.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Times fetching an integer by name from a settings object of 100 items and from a
// std::unordered_map. Both are filled from the same list of names, with each name's index as its
// value, and both loops step through that list in the same order, so only the lookup differs.
std::vector<std::string> item_names()
{
	std::vector<std::string> names;
	for (int i = 0; i < 100; i++)
		names.push_back("setting_name_" + std::to_string(i));
	return names;
}

void BM_vuk_data_get_int(benchmark::State &state)
{
	const std::vector<std::string> names = item_names();
	vuk_data *data = vuk_data_create();
	for (size_t i = 0; i < names.size(); i++)
		vuk_data_set_int(data, names[i].c_str(), static_cast<long long>(i));
	size_t next = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(vuk_data_get_int(data, names[next].c_str()));
		// Steps by seven and wraps, so 98 is followed by 105 % 100 = 5. Seven and 100 share no
		// factor, so all the names are visited before one repeats.
		next = next + 7 < names.size() ? next + 7 : (next + 7) % names.size();
	}
	vuk_data_release(data);
}

void BM_unordered_map_find(benchmark::State &state)
{
	const std::vector<std::string> names = item_names();
	std::unordered_map<std::string, long long> map;
	for (size_t i = 0; i < names.size(); i++)
		map[names[i]] = static_cast<long long>(i);
	size_t next = 0;
	for (auto _ : state) {
		// Keyed by a C string, as the settings call is.
		auto found = map.find(names[next].c_str());
		// Every name looked up was inserted above, so found is never end() and can be
		// dereferenced.
		benchmark::DoNotOptimize(found->second);
		next = next + 7 < names.size() ? next + 7 : (next + 7) % names.size();
	}
}

} // namespace

BENCHMARK(BM_vuk_data_get_int);
BENCHMARK(BM_unordered_map_find);

[[maybe_unused]] const bool vuk_data_ratios =
	vuk_bench::add_ratios({{"BM_vuk_data_get_int", "BM_unordered_map_find", "none"}});
