// The hotkey thread's polling pass over 1,000 bindings against a bare loop over the same records,
// key names looked up once the name map is built against a std::unordered_map, and registering
// and unregistering 10,000 hotkeys against the same names in a std::unordered_map.
#include "bench/support/bench-runner.hpp"

#include "libvuk/vuk.h"
#include "libvuk/vuk-hotkey.h"
#include "libvuk/hotkeys/vuk-hotkey-key-state.hpp"

#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int binding_count = 1000;
constexpr int hotkey_count = 10000;
// Key values 0 to 635 are turned into names by key_names(), and both lookup benchmarks cycle
// through that same range.
constexpr int key_count = 636;

// Swallows log messages, so that writing them takes no part in the timings.
void quiet(int, const char *, va_list, void *) {}

void ignore_event(void *, vuk_hotkey_id, vuk_hotkey_t *, bool) {}

// Control and a few letters held: a pass finds some bindings down and most up.
class held_keys final : public vuk_key_state {
      public:
	// Relies on the key values from A to E being consecutive, as does the arithmetic in
	// binding_for().
	bool key_down(vuk_key_t key) override
	{
		return key == VUK_KEY_CONTROL || (key >= VUK_KEY_A && key <= VUK_KEY_E);
	}
	// The benchmark drives the passes itself through vuk_hotkeys_run_pass().
	bool polled_by_thread() const override { return false; }
};

// The bindings a pass reads: letters and function keys, half of them with control.
vuk_key_combination_t binding_for(int index)
{
	vuk_key_combination_t combination = {};
	combination.modifiers = index % 2 ? VUK_KEY_MODIFIER_CONTROL : 0;
	// Index 1 gives control+B, index 2 plain C and index 3 control with the key three after F1.
	// With held_keys, only control with B or D matches exactly: indexes 1, 29, 53 and 55, then the
	// same again every 78, which makes 52 of the 1,000.
	combination.key = static_cast<vuk_key_t>(index % 3 ? VUK_KEY_A + index % 26 : VUK_KEY_F1 + index % 12);
	return combination;
}

// The strings are built before the timed loops, so formatting numbers is not measured.
std::vector<std::string> numbered(const char *prefix, int count)
{
	std::vector<std::string> names;
	for (int i = 0; i < count; i++)
		names.push_back(prefix + std::to_string(i));
	return names;
}

void BM_polling_pass(benchmark::State &state)
{
	// Installed before startup, so messages logged while starting are dropped too.
	base_set_log_handler(quiet, nullptr);
	vuk_startup(nullptr, nullptr, nullptr);
	held_keys keys;
	// The core gets a pointer to a local object, so null is put in its place before this function
	// returns.
	vuk_hotkeys_set_key_state(&keys);
	std::vector<std::string> names = numbered("Binding ", binding_count);
	for (int i = 0; i < binding_count; i++) {
		vuk_hotkey_id id =
			vuk_hotkey_register_frontend(names[i].c_str(), names[i].c_str(), ignore_event, nullptr);
		vuk_key_combination_t combination = binding_for(i);
		vuk_hotkey_load_bindings(id, &combination, 1);
	}
	for (auto _ : state)
		vuk_hotkeys_run_pass();
	// Counted after the timed loop and reported, so a result that covers fewer than 1,000 bindings
	// can be noticed.
	int bindings = 0;
	vuk_enum_hotkey_bindings(
		[](void *count, size_t, vuk_hotkey_binding_t *) {
			++*static_cast<int *>(count);
			return true;
		},
		&bindings);
	state.counters["bindings"] = bindings;
	vuk_hotkeys_set_key_state(nullptr);
	vuk_shutdown();
}

struct bare_binding {
	vuk_key_combination_t key;
	bool pressed;
};

// The state of control is read once per pass and the modifiers must be equal, not merely included:
// while control is held, a plain C binding stays up although C is down.
void BM_bare_binding_loop_baseline(benchmark::State &state)
{
	held_keys keys;
	std::vector<bare_binding> bindings;
	for (int i = 0; i < binding_count; i++)
		bindings.push_back({binding_for(i), false});
	for (auto _ : state) {
		uint32_t modifiers = keys.key_down(VUK_KEY_CONTROL) ? VUK_KEY_MODIFIER_CONTROL : 0;
		for (bare_binding &binding : bindings)
			binding.pressed = binding.key.modifiers == modifiers && keys.key_down(binding.key.key);
		// Lets the address of the records escape, so the compiler cannot drop the writes to
		// pressed.
		benchmark::DoNotOptimize(bindings.data());
	}
}

// The position in the result is the key value, which the map baseline relies on when it stores
// names[key] with key. Each name must be a non-null string, since std::string is built from it.
std::vector<std::string> key_names(void)
{
	std::vector<std::string> names;
	for (int key = 0; key < key_count; key++)
		names.push_back(vuk_key_to_name(key));
	return names;
}

void BM_key_from_name(benchmark::State &state)
{
	base_set_log_handler(quiet, nullptr);
	vuk_startup(nullptr, nullptr, nullptr);
	std::vector<std::string> names = key_names();
	// The first lookup builds the map.
	benchmark::DoNotOptimize(vuk_key_from_name(names[0].c_str()));
	size_t next = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(vuk_key_from_name(names[next].c_str()));
		// Wraps without a division: after index 635, next + 1 equals the size of 636 and the walk
		// starts again at 0.
		next = next + 1 == names.size() ? 0 : next + 1;
	}
	vuk_shutdown();
}

void BM_key_map_baseline(benchmark::State &state)
{
	std::vector<std::string> names = key_names();
	std::unordered_map<std::string, int> map;
	// If two keys share a name, emplace() keeps the first, so a lookup gives the lower key value.
	for (int key = 0; key < key_count; key++)
		map.emplace(names[key], key);
	size_t next = 0;
	for (auto _ : state) {
		// The result is dereferenced without a check against end(), which holds because each name
		// looked up was inserted above.
		benchmark::DoNotOptimize(map.find(names[next])->second);
		next = next + 1 == names.size() ? 0 : next + 1;
	}
}

void BM_register_unregister(benchmark::State &state)
{
	base_set_log_handler(quiet, nullptr);
	vuk_startup(nullptr, nullptr, nullptr);
	std::vector<std::string> names = numbered("Hotkey ", hotkey_count);
	// Sized up front, so storing an id in the timed loop allocates nothing.
	std::vector<vuk_hotkey_id> ids(hotkey_count);
	// One iteration is 10,000 registrations followed by 10,000 removals in the same order, and the
	// reported time covers both.
	for (auto _ : state) {
		for (int i = 0; i < hotkey_count; i++)
			ids[i] =
				vuk_hotkey_register_frontend(names[i].c_str(), names[i].c_str(), ignore_event, nullptr);
		for (vuk_hotkey_id id : ids)
			vuk_hotkey_unregister(id);
	}
	vuk_shutdown();
}

// Two separate strings, because the hotkey benchmark also passes each name a second time as the
// description.
struct map_hotkey {
	std::string name;
	std::string description;
};

void BM_register_map_baseline(benchmark::State &state)
{
	std::vector<std::string> names = numbered("Hotkey ", hotkey_count);
	for (auto _ : state) {
		// Created inside the timed loop, so growing from empty, rehashing and destruction all
		// count towards the baseline.
		std::unordered_map<uint64_t, map_hotkey> hotkeys;
		for (int i = 0; i < hotkey_count; i++)
			hotkeys.emplace(static_cast<uint64_t>(i), map_hotkey{names[i], names[i]});
		for (int i = 0; i < hotkey_count; i++)
			hotkeys.erase(static_cast<uint64_t>(i));
		benchmark::DoNotOptimize(hotkeys);
	}
}

BENCHMARK(BM_polling_pass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_bare_binding_loop_baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_key_from_name);
BENCHMARK(BM_key_map_baseline);
BENCHMARK(BM_register_unregister)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_register_map_baseline)->Unit(benchmark::kMillisecond);

} // namespace

// Initialising this constant is what makes the call to add_ratios(). The rows refer to benchmarks
// by registered name, so renaming a function means changing its string here as well.
[[maybe_unused]] const bool vuk_hotkeys_ratios =
	vuk_bench::add_ratios({{"BM_polling_pass", "BM_bare_binding_loop_baseline", "a pass under 0.5 ms"},
			       {"BM_key_from_name", "BM_key_map_baseline", "under 1 us"},
			       {"BM_register_unregister", "BM_register_map_baseline", "read, no target"}});
