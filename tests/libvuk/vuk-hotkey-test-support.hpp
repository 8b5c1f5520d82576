// A started core whose hotkey passes the test runs itself over keys it holds, and a record of
// every hotkey event and hotkey signal.
#pragma once

#include "vuk-core-test-support.hpp"

#include "libvuk/vuk-hotkey.h"
#include "libvuk/hotkeys/vuk-hotkey-key-state.hpp"

#include <set>
#include <string>
#include <vector>

class scripted_key_state final : public vuk_key_state {
      public:
	std::set<int> held;
	int passes = 0;

	void begin_pass() override { passes++; }
	bool key_down(vuk_key_t key) override { return held.count(key) != 0; }
	bool polled_by_thread() const override { return false; }
};

struct hotkey_event {
	vuk_hotkey_id id;
	bool pressed;
	bool operator==(const hotkey_event &other) const { return id == other.id && pressed == other.pressed; }
};

inline std::ostream &operator<<(std::ostream &out, const hotkey_event &event)
{
	return out << "{" << event.id << (event.pressed ? ", pressed}" : ", released}");
}

class hotkey_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		vuk_hotkeys_set_key_state(&keys);
		signal_handler_connect_global(vuk_get_signal_handler(), record_signal, this);
	}

	// One pass with exactly these keys held.
	void pass(std::set<int> held = {})
	{
		keys.held = std::move(held);
		vuk_hotkeys_run_pass();
	}

	vuk_hotkey_id frontend(const char *name)
	{
		return vuk_hotkey_register_frontend(name, name, record_event, this);
	}

	void bind(vuk_hotkey_id id, std::vector<vuk_key_combination_t> combinations)
	{
		vuk_hotkey_load_bindings(id, combinations.data(), combinations.size());
	}

	static void record_event(void *data, vuk_hotkey_id id, vuk_hotkey_t *hotkey, bool pressed)
	{
		EXPECT_EQ(vuk_hotkey_get_id(hotkey), id);
		static_cast<hotkey_test *>(data)->events.push_back({id, pressed});
	}

	// "<signal> <hotkey name>" for the hotkey signals, read from "key" as handlers read it.
	static void record_signal(void *data, const char *signal, calldata *params)
	{
		if (std::string(signal).rfind("hotkey_", 0) != 0)
			return;
		vuk_hotkey_t *hotkey = static_cast<vuk_hotkey_t *>(calldata_ptr(params, "key"));
		const char *name = hotkey ? vuk_hotkey_get_name(hotkey) : nullptr;
		static_cast<hotkey_test *>(data)->signals.push_back(std::string(signal) + " " +
								    (name ? name : "(null)"));
	}

	scripted_key_state keys;
	std::vector<hotkey_event> events;
	std::vector<std::string> signals;
};
