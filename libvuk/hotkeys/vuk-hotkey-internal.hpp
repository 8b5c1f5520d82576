// The hotkey records and the steps the registry, the bindings and the thread share; every step
// runs with the hotkeys lock held.
#pragma once

#include "vuk-hotkey.h"
#include "core/vuk-core-internal.hpp"

// The hotkey part of the core's start and end.
void vuk_hotkeys_init(void);
void vuk_hotkeys_stop_thread(void);
void vuk_hotkeys_free(void);
// Unregisters an object's hotkeys and pairs when its context goes.
void vuk_context_data_free_hotkeys(vuk_context_data *context);
void free_all_hotkeys(void);

struct vuk_hotkey {
	vuk_hotkey_id id;
	char *name;
	char *description;
	vuk_hotkey_func func;
	void *data;
	int pressed;
	vuk_hotkey_registerer_t registerer_type;
	vuk_weak_object *registerer;
	vuk_hotkey_id pair_partner_id;
	UT_hash_handle hh;
};

struct vuk_hotkey_pair {
	vuk_hotkey_pair_id pair_id;
	vuk_hotkey_id id[2];
	vuk_hotkey_active_func func[2];
	bool pressed[2];
	void *data[2];
	UT_hash_handle hh;
};

struct vuk_hotkey_binding {
	vuk_key_combination_t key;
	bool pressed;
	bool modifiers_match;
	vuk_hotkey_id hotkey_id;
	vuk_hotkey_t *hotkey;
};

vuk_hotkey_t *find_hotkey(vuk_hotkey_id id);
vuk_hotkey_pair *find_hotkey_pair(vuk_hotkey_pair_id id);
// Frees the old text and keeps a copy of the new one, or null.
void replace_hotkey_text(char *&text, const char *value);
void hotkey_signal(const char *signal, vuk_hotkey_t *hotkey);
// To the hotkey's callback, or to the routing function while routing is on.
void deliver_hotkey_event(vuk_hotkey_t *hotkey, bool pressed);
void press_hotkey_binding(vuk_hotkey_binding *binding);
void release_hotkey_binding(vuk_hotkey_binding *binding);

// One pass of the thread: none while a caller runs the passes itself.
void hotkey_thread_pass(const char *profile_name);

void add_hotkey_binding(vuk_hotkey_t *hotkey, vuk_key_combination_t combination);
bool remove_hotkey_bindings(vuk_hotkey_id id);
void load_bindings_from_array(vuk_hotkey_t *hotkey, vuk_data_array *data);

void free_key_name_map(void);
void free_key_translations(void);
// Null where no translation was set, or without a core.
const char *hotkey_key_text(int key);
