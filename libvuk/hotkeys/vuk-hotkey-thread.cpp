// The polling pass over the bindings, injected key events and the background switch.
#include "vuk-hotkey-internal.hpp"
#include "vuk-hotkey-key-state.hpp"

namespace {

// Turns key state into presses and releases of hotkeys. A pass takes a fresh key state, works out
// the modifiers and checks the bindings against them; injected events can press bindings without a
// pass. Both paths hold the hotkeys mutex and meet in press_hotkey_binding, which counts a
// hotkey's held bindings so that its function hears just the first press and the last release.
bool query_key_pressed(vuk_key_t key)
{
	vuk_core_hotkeys &hotkeys = vuk->hotkeys;
	if (key == VUK_KEY_META)
		return hotkeys.key_state->key_down(VUK_KEY_VK_LWIN) || hotkeys.key_state->key_down(VUK_KEY_VK_RWIN);
	if (key < 0 || key >= VUK_KEY_LAST_VALUE || !hotkeys.virtual_keys[key])
		return false;
	return hotkeys.key_state->key_down(key);
}

uint32_t current_modifiers(void)
{
	uint32_t modifiers = 0;
	if (query_key_pressed(VUK_KEY_SHIFT))
		modifiers |= VUK_KEY_MODIFIER_SHIFT;
	if (query_key_pressed(VUK_KEY_CONTROL))
		modifiers |= VUK_KEY_MODIFIER_CONTROL;
	if (query_key_pressed(VUK_KEY_ALT))
		modifiers |= VUK_KEY_MODIFIER_ALT;
	if (query_key_pressed(VUK_KEY_META))
		modifiers |= VUK_KEY_MODIFIER_COMMAND;
	return modifiers;
}

void process_hotkey_binding(vuk_hotkey_binding *binding, uint32_t modifiers, bool no_press, bool strict)
{
	const vuk_key_combination_t &key = binding->key;
	// With Shift and Control held, a Control binding matches unless strict is set, which demands
	// exactly the same modifiers.
	bool match = strict ? key.modifiers == modifiers : (key.modifiers & modifiers) == key.modifiers;
	bool has_key = key.key != VUK_KEY_NONE;
	// A key counts once the modifiers matched in an earlier pass or an injected event. If Control
	// and A go down together and modifiers_match is false, this pass records the match and the
	// next one presses. A binding with neither key nor modifiers is not down.
	bool down = (key.modifiers || has_key) && (!has_key || binding->modifiers_match) && match &&
		    (!has_key || query_key_pressed(key.key));
	if (down) {
		// no_press holds back new presses alone; bindings already held are still released below.
		if (!binding->pressed && !no_press)
			press_hotkey_binding(binding);
		return;
	}
	binding->modifiers_match = match;
	release_hotkey_binding(binding);
}

} // namespace

void press_hotkey_binding(vuk_hotkey_binding *binding)
{
	binding->pressed = true;
	if (binding->hotkey->pressed++ == 0)
		deliver_hotkey_event(binding->hotkey, true);
}

void release_hotkey_binding(vuk_hotkey_binding *binding)
{
	if (!binding->pressed)
		return;
	binding->pressed = false;
	if (--binding->hotkey->pressed == 0)
		deliver_hotkey_event(binding->hotkey, false);
}

static void run_pass(void)
{
	vuk_core_hotkeys &hotkeys = vuk->hotkeys;
	// Must come before the first key is read, so that the whole pass works on one state.
	hotkeys.key_state->begin_pass();
	uint32_t modifiers = current_modifiers();
	bool no_press = hotkeys.thread_disable_press;
	bool strict = hotkeys.strict_modifiers;
	for (size_t i = 0; i < hotkeys.bindings.num; i++)
		process_hotkey_binding(&hotkeys.bindings.array[i], modifiers, no_press, strict);
}

void hotkey_thread_pass(const char *profile_name)
{
	mutex_lock lock(&vuk->hotkeys.mutex);
	if (!vuk->hotkeys.key_state->polled_by_thread())
		return;
	profile_start(profile_name);
	run_pass();
	profile_end(profile_name);
}

void vuk_hotkeys_run_pass(void)
{
	if (!vuk)
		return;
	mutex_lock lock(&vuk->hotkeys.mutex);
	run_pass();
}

void vuk_hotkeys_set_key_state(vuk_key_state *state)
{
	if (!vuk)
		return;
	mutex_lock lock(&vuk->hotkeys.mutex);
	// Swapped under the mutex, so no pass is still using the old state on return and its owner may
	// then delete it.
	vuk->hotkeys.key_state = state ? state : vuk->hotkeys.own_key_state;
}

extern "C" {

void vuk_hotkey_inject_event(vuk_key_combination_t event, bool pressed)
{
	if (!vuk)
		return;
	vuk_core_hotkeys &hotkeys = vuk->hotkeys;
	mutex_lock lock(&hotkeys.mutex);
	for (size_t i = 0; i < hotkeys.bindings.num; i++) {
		vuk_hotkey_binding *binding = &hotkeys.bindings.array[i];
		// Modifiers must be equal here, whatever strict_modifiers says, and thread_disable_press
		// is not consulted.
		if (binding->key.modifiers != event.modifiers)
			continue;
		if (binding->key.key != VUK_KEY_NONE && (binding->key.key != event.key || !pressed))
			continue;
		// Lets the next pass keep the binding down while its key is held; otherwise that pass
		// releases it.
		binding->modifiers_match = true;
		if (!binding->pressed)
			press_hotkey_binding(binding);
	}
}

void vuk_hotkey_enable_background_press(bool enable)
{
	if (!vuk)
		return;
	mutex_lock lock(&vuk->hotkeys.mutex);
	vuk->hotkeys.thread_disable_press = !enable;
}

} // extern "C"
