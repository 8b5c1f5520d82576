// Key names to codes through a map built once per core, and the translated key texts the front
// end hands over, numbered patterns included.
#include "vuk-hotkey-internal.hpp"

#include "util/bmem.h"
#include "util/dstr.h"

#include <cstring>
#include <string>

// Turns key names into key codes and keeps the display texts of keys in the core's hotkey state.
// The first name lookup on a core fills a hash table under pthread_once; without a core the names
// are compared one by one. Texts arrive as a record of string pointers, are copied into key_texts
// by key code, and are read back through hotkey_key_text. The name table and the texts belong to
// the core and are freed by separate calls.
struct vuk_key_name_entry {
	char *name;
	int key;
	UT_hash_handle hh;
};

namespace {

// The record is read as a plain array of string pointers: 38 slots of 8 bytes make the 304 bytes
// checked below. The order of slot_keys has to follow the order of the record's fields.
constexpr size_t translation_slots = sizeof(hotkeys_translations) / sizeof(const char *);
static_assert(translation_slots == 38 && sizeof(hotkeys_translations) == 304);

// The key each single-key slot names; 0 for the slots nothing reads or that hold a pattern.
constexpr int slot_keys[translation_slots] = {
	VUK_KEY_INSERT,
	VUK_KEY_DELETE,
	VUK_KEY_HOME,
	VUK_KEY_END,
	VUK_KEY_PAGEUP,
	VUK_KEY_PAGEDOWN,
	VUK_KEY_NUMLOCK,
	VUK_KEY_SCROLLLOCK,
	VUK_KEY_CAPSLOCK,
	VUK_KEY_BACKSPACE,
	VUK_KEY_TAB,
	VUK_KEY_PRINT,
	VUK_KEY_PAUSE,
	0,
	0,
	0,
	0,
	VUK_KEY_SHIFT,
	VUK_KEY_ALT,
	VUK_KEY_CONTROL,
	VUK_KEY_META,
	VUK_KEY_MENU,
	VUK_KEY_SPACE,
	0,
	VUK_KEY_NUMSLASH,
	VUK_KEY_NUMASTERISK,
	VUK_KEY_NUMMINUS,
	VUK_KEY_NUMPLUS,
	VUK_KEY_NUMPERIOD,
	0,
	0,
	0,
	0,
	0,
	0,
	0,
	0,
	VUK_KEY_ESCAPE,
};

struct numbered_pattern {
	size_t slot;
	int first_number;
	int last_number;
	int first_key;
};

// The second row spreads slot 36 over numbers 1 to 29, so number 3 lands on VUK_KEY_MOUSE1 + 2.
// This relies on the key codes of a row being consecutive.
constexpr numbered_pattern numbered_patterns[] = {
	{23, 0, 9, VUK_KEY_NUM0},
	{36, 1, 29, VUK_KEY_MOUSE1},
};

void add_key_name_to_map(const char *name, int key)
{
	vuk_key_name_entry *entry = nullptr;
	size_t length = strlen(name);
	HASH_FIND(hh, vuk->hotkeys.name_map, name, length, entry);
	// When two codes share a name the lower one stays, which is also what key_from_name_linear
	// returns.
	if (entry)
		return;
	entry = static_cast<vuk_key_name_entry *>(bzalloc(sizeof(vuk_key_name_entry)));
	entry->name = bstrdup(name);
	entry->key = key;
	// The table keeps a pointer to entry->name rather than a copy, so the name has to live as long
	// as its entry.
	HASH_ADD_KEYPTR(hh, vuk->hotkeys.name_map, entry->name, length, entry);
}

void build_key_name_map(void)
{
	for (int key = 0; key < VUK_KEY_LAST_VALUE; key++)
		add_key_name_to_map(vuk_key_to_name(key), key);
}

bool lookup_key_name_map(const char *name, int &key)
{
	vuk_key_name_entry *entry = nullptr;
	HASH_FIND(hh, vuk->hotkeys.name_map, name, strlen(name), entry);
	if (entry)
		key = entry->key;
	return entry != nullptr;
}

vuk_key_t key_from_name_linear(const char *name)
{
	for (int key = 0; key < VUK_KEY_LAST_VALUE; key++)
		if (strcmp(vuk_key_to_name(key), name) == 0)
			return static_cast<vuk_key_t>(key);
	return VUK_KEY_NONE;
}

std::string trimmed(const char *text)
{
	const char *blanks = " \t\r\n";
	std::string value(text);
	size_t first = value.find_first_not_of(blanks);
	if (first == std::string::npos)
		return {};
	// For "  Num %1\n" first is 2 and the last non-blank is at 7, so 6 characters remain: "Num
	// %1".
	return value.substr(first, value.find_last_not_of(blanks) - first + 1);
}

void set_numbered_texts(const numbered_pattern &numbered, const char *pattern)
{
	std::string base = trimmed(pattern);
	// A pattern without a placeholder gets one at its end: "Mouse" becomes "Mouse %1" and yields
	// "Mouse 1", "Mouse 2" and so on.
	if (base.find("%1") == std::string::npos)
		base += " %1";
	for (int number = numbered.first_number; number <= numbered.last_number; number++) {
		struct dstr text = {};
		dstr_copy(&text, base.c_str());
		dstr_replace(&text, "%1", std::to_string(number).c_str());
		char *&slot = vuk->hotkeys.key_texts[numbered.first_key + number - numbered.first_number];
		bfree(slot);
		// The slot takes over the string's buffer, which is why text is not freed here.
		slot = text.array;
	}
}

} // namespace

void free_key_name_map(void)
{
	vuk_key_name_entry *entry, *next;
	HASH_ITER(hh, vuk->hotkeys.name_map, entry, next)
	{
		HASH_DELETE(hh, vuk->hotkeys.name_map, entry);
		bfree(entry->name);
		bfree(entry);
	}
}

void free_key_translations(void)
{
	for (char *&text : vuk->hotkeys.key_texts) {
		bfree(text);
		text = nullptr;
	}
}

const char *hotkey_key_text(int key)
{
	if (!vuk || key < 0 || key >= VUK_KEY_LAST_VALUE)
		return nullptr;
	return vuk->hotkeys.key_texts[key];
}

extern "C" {

vuk_key_t vuk_key_from_name(const char *name)
{
	if (!name)
		return VUK_KEY_NONE;
	if (!vuk || pthread_once(&vuk->hotkeys.name_map_once, build_key_name_map) != 0)
		return key_from_name_linear(name);
	// An unknown name leaves this value untouched, so the caller gets VUK_KEY_NONE.
	int key = VUK_KEY_NONE;
	lookup_key_name_map(name, key);
	return static_cast<vuk_key_t>(key);
}

void vuk_hotkeys_set_translations_s(const struct hotkeys_translations *translations, size_t size)
{
	if (!vuk || !translations)
		return;
	hotkeys_translations record = {};
	// A caller's shorter record fills just the leading slots: 256 bytes set 32 of them, and the
	// rest stay null, which keeps the texts already held. Bytes beyond the known record are
	// ignored.
	memcpy(&record, translations, size < sizeof(record) ? size : sizeof(record));
	const char *slots[translation_slots];
	memcpy(slots, &record, sizeof(slots));

	for (size_t slot = 0; slot < translation_slots; slot++)
		if (slot_keys[slot] && slots[slot])
			replace_hotkey_text(vuk->hotkeys.key_texts[slot_keys[slot]], slots[slot]);
	for (const numbered_pattern &numbered : numbered_patterns)
		if (slots[numbered.slot])
			set_numbered_texts(numbered, slots[numbered.slot]);
}

void vuk_hotkeys_set_audio_hotkeys_translations(const char *mute, const char *unmute, const char *push_to_mute,
						const char *push_to_talk)
{
	if (!vuk)
		return;
	replace_hotkey_text(vuk->hotkeys.mute, mute);
	replace_hotkey_text(vuk->hotkeys.unmute, unmute);
	replace_hotkey_text(vuk->hotkeys.push_to_mute, push_to_mute);
	replace_hotkey_text(vuk->hotkeys.push_to_talk, push_to_talk);
}

void vuk_hotkeys_set_sceneitem_hotkeys_translations(const char *show, const char *hide)
{
	if (!vuk)
		return;
	replace_hotkey_text(vuk->hotkeys.sceneitem_show, show);
	replace_hotkey_text(vuk->hotkeys.sceneitem_hide, hide);
}

} // extern "C"
