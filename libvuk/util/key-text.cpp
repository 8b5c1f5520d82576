// The display texts of keys and key combinations.
#include "keys.h"
#include "key-translations-internal.hpp"
#include "keys-x11-internal.hpp"

#include "dstr.h"

#include <cstdio>
#include <string>

namespace {

// Builds the text shown for a key by trying sources in turn: fixed numbering or a translation for
// some keys, then the X keyboard layout, then the saved key name. A combination joins such texts
// with " + ", modifiers first.
void set_text(struct dstr *str, const char *text)
{
	dstr_copy(str, text);
}

void append_part(struct dstr *str, vuk_key_t key)
{
	// Uses a string of its own because vuk_key_to_str replaces its target; a key with an empty
	// text adds no separator either.
	struct dstr name = {};
	vuk_key_to_str(key, &name);
	if (!dstr_is_empty(&name)) {
		if (!dstr_is_empty(str))
			dstr_cat(str, " + ");
		dstr_cat_dstr(str, &name);
	}
	dstr_free(&name);
}

} // namespace

extern "C" {

void vuk_key_to_str(vuk_key_t key, struct dstr *str)
{
	if (key == VUK_KEY_NONE || !str)
		return;

	char text[64];
	if (key >= VUK_KEY_F13 && key <= VUK_KEY_F24) {
		// Code 41 gives "F13". Returning here keeps these keys away from the layout lookup.
		snprintf(text, sizeof(text), "F%d", static_cast<int>(key) - 28);
		set_text(str, text);
		return;
	}
	if (key >= VUK_KEY_MOUSE1 && key <= VUK_KEY_MOUSE29) {
		if (const char *translated = libvuk::keys::translated_key_name(key)) {
			set_text(str, translated);
		} else {
			snprintf(text, sizeof(text), "Mouse %d", static_cast<int>(key) - 432);
			set_text(str, text);
		}
		return;
	}
	if (key == VUK_KEY_PAUSE || key == VUK_KEY_META) {
		const char *translated = libvuk::keys::translated_key_name(key);
		set_text(str, translated ? translated : key == VUK_KEY_PAUSE ? "Pause" : "Windows");
		return;
	}

	std::string system_name;
	// Keys in this range skip the layout lookup and show their saved name.
	bool raw_virtual_key = key >= VUK_KEY_VK_CANCEL && key <= VUK_KEY_VK_OEM_CLEAR;
	int virtual_key = vuk_key_to_virtual_key(key);
	if (!raw_virtual_key && virtual_key && libvuk::keys::x11_key_name(virtual_key, system_name)) {
		set_text(str, system_name.c_str());
		return;
	}
	set_text(str, vuk_key_to_name(key));
}

void vuk_key_combination_to_str(vuk_key_combination_t combination, struct dstr *str)
{
	if (!str)
		return;
	const struct {
		uint32_t flag;
		vuk_key_t key;
	} modifiers[] = {
		{VUK_KEY_MODIFIER_CONTROL, VUK_KEY_CONTROL},
		{VUK_KEY_MODIFIER_COMMAND, VUK_KEY_META},
		{VUK_KEY_MODIFIER_ALT, VUK_KEY_ALT},
		{VUK_KEY_MODIFIER_SHIFT, VUK_KEY_SHIFT},
	};
	// The array order fixes the text order, whatever the flag values. Text already in str is kept
	// and continued.
	for (const auto &modifier : modifiers)
		if (combination.modifiers & modifier.flag)
			append_part(str, modifier.key);
	if (combination.key != VUK_KEY_NONE)
		append_part(str, combination.key);
}

} // extern "C"
