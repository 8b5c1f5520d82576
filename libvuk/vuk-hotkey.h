/* Hotkeys: the registry of actions keys trigger, their bindings and saved form, key events, and
 * the key names and translated texts. */
#pragma once

#include "vuk-defs.h"
#include "vuk-data.h"
#include "util/keys.h"

#include <stdbool.h>

/* Registering a hotkey or a pair yields a 64-bit id, and the calls to rename, bind, load, save or
   unregister take that id instead of a pointer. Bindings join key combinations to hotkeys, and key
   events are matched against them. The outcome reaches the function given at registration, or a
   routing function that can hand it back through vuk_hotkey_trigger_routed_callback. A hotkey
   belongs to the program itself or to a source, output, encoder or service. */
VUK_C_BEGIN

typedef uint64_t vuk_hotkey_id;
/* Also a plain uint64_t, so the compiler accepts a pair id where a hotkey id is wanted; the caller
   has to keep the two apart. */
typedef uint64_t vuk_hotkey_pair_id;

/* All 64 bits are set, which makes the invalid id 18446744073709551615 and not 0. Testing an id
   for zero is therefore no check of validity. */
#define VUK_INVALID_HOTKEY_ID (~(vuk_hotkey_id)0)
#define VUK_INVALID_HOTKEY_PAIR_ID (~(vuk_hotkey_pair_id)0)

typedef struct vuk_hotkey vuk_hotkey_t;
typedef struct vuk_hotkey_binding vuk_hotkey_binding_t;

/* Tells what the weak reference from vuk_hotkey_get_registerer points at. The reference cannot
   tell by its C type, because the weak types of all kinds are the same struct. */
enum vuk_hotkey_registerer_type {
	VUK_HOTKEY_REGISTERER_FRONTEND = 0,
	VUK_HOTKEY_REGISTERER_SOURCE = 1,
	VUK_HOTKEY_REGISTERER_OUTPUT = 2,
	VUK_HOTKEY_REGISTERER_ENCODER = 3,
	VUK_HOTKEY_REGISTERER_SERVICE = 4,
};
typedef enum vuk_hotkey_registerer_type vuk_hotkey_registerer_t;

/* data is the pointer given at registration, and pressed tells a press from a release, so one
   function handles both. */
typedef void (*vuk_hotkey_func)(void *data, vuk_hotkey_id id, vuk_hotkey_t *hotkey, bool pressed);
/* Returns whether the pair took the event. */
typedef bool (*vuk_hotkey_active_func)(void *data, vuk_hotkey_pair_id id, vuk_hotkey_t *hotkey, bool pressed);
/* Gets no hotkey pointer, just the two values that vuk_hotkey_trigger_routed_callback takes, so a
   router can store them and trigger the hotkey later. */
typedef void (*vuk_hotkey_callback_router_func)(void *data, vuk_hotkey_id id, bool pressed);
typedef bool (*vuk_hotkey_enum_func)(void *data, vuk_hotkey_id id, vuk_hotkey_t *key);
typedef bool (*vuk_hotkey_binding_enum_func)(void *data, size_t idx, vuk_hotkey_binding_t *binding);
typedef void (*vuk_hotkey_atomic_update_func)(void *data);

/* ---- Record accessors: plain reads, no lock ---- */

EXPORT vuk_hotkey_id vuk_hotkey_get_id(const vuk_hotkey_t *key);
/* Since no lock is taken, the caller must see to it that the hotkey is not renamed or unregistered
   while this and the other accessors read it or their result is in use. */
EXPORT const char *vuk_hotkey_get_name(const vuk_hotkey_t *key);
EXPORT const char *vuk_hotkey_get_description(const vuk_hotkey_t *key);
EXPORT vuk_hotkey_registerer_t vuk_hotkey_get_registerer_type(const vuk_hotkey_t *key);
EXPORT vuk_weak_object *vuk_hotkey_get_registerer(const vuk_hotkey_t *key);
EXPORT vuk_hotkey_id vuk_hotkey_get_pair_partner_id(const vuk_hotkey_t *key);

/* The combination is returned by value, so it stays usable after the binding changes or goes away. */
EXPORT vuk_key_combination_t vuk_hotkey_binding_get_key_combination(vuk_hotkey_binding_t *binding);
EXPORT vuk_hotkey_id vuk_hotkey_binding_get_hotkey_id(vuk_hotkey_binding_t *binding);
EXPORT vuk_hotkey_t *vuk_hotkey_binding_get_hotkey(vuk_hotkey_binding_t *binding);

/* ---- Registration ---- */

EXPORT vuk_hotkey_id vuk_hotkey_register_frontend(const char *name, const char *description, vuk_hotkey_func func,
						  void *data);
/* The two sides have their own name, description, function and data but share one pair id. Their
   functions return bool, unlike vuk_hotkey_func, so that a side can decline an event. */
EXPORT vuk_hotkey_pair_id vuk_hotkey_pair_register_frontend(const char *name0, const char *description0,
							    const char *name1, const char *description1,
							    vuk_hotkey_active_func func0, vuk_hotkey_active_func func1,
							    void *data0, void *data1);

/* The calls for each kind of owner, alike but for the owner's type: vuk_hotkey_register_<kind>,
 * vuk_hotkey_pair_register_<kind>, vuk_hotkeys_load_<kind> and vuk_hotkeys_save_<kind>, for
 * source, output, encoder and service. A hotkey holds its owner weakly. */
#define VUK_HOTKEY_OWNER_CALLS(kind, owner_type)                                                                       \
	EXPORT vuk_hotkey_id vuk_hotkey_register_##kind(owner_type *kind, const char *name, const char *description,   \
							vuk_hotkey_func func, void *data);                             \
	EXPORT vuk_hotkey_pair_id vuk_hotkey_pair_register_##kind(                                                     \
		owner_type *kind, const char *name0, const char *description0, const char *name1,                      \
		const char *description1, vuk_hotkey_active_func func0, vuk_hotkey_active_func func1, void *data0,     \
		void *data1);                                                                                          \
	EXPORT void vuk_hotkeys_load_##kind(owner_type *kind, vuk_data *hotkeys);                                      \
	EXPORT vuk_data *vuk_hotkeys_save_##kind(owner_type *kind)

/* Declares vuk_hotkey_register_source, vuk_hotkey_pair_register_source, vuk_hotkeys_load_source
   and vuk_hotkeys_save_source. The names are pasted together, so a text search for the full name
   does not find the declaration. The macro leaves off the last semicolon, which the one here
   supplies. */
VUK_HOTKEY_OWNER_CALLS(source, vuk_source);
VUK_HOTKEY_OWNER_CALLS(output, vuk_output);
VUK_HOTKEY_OWNER_CALLS(encoder, vuk_encoder);
VUK_HOTKEY_OWNER_CALLS(service, vuk_service);

#undef VUK_HOTKEY_OWNER_CALLS

EXPORT void vuk_hotkey_unregister(vuk_hotkey_id id);
EXPORT void vuk_hotkey_pair_unregister(vuk_hotkey_pair_id id);

EXPORT void vuk_hotkey_set_name(vuk_hotkey_id id, const char *name);
EXPORT void vuk_hotkey_set_description(vuk_hotkey_id id, const char *description);
EXPORT void vuk_hotkey_pair_set_names(vuk_hotkey_pair_id id, const char *name0, const char *name1);
EXPORT void vuk_hotkey_pair_set_descriptions(vuk_hotkey_pair_id id, const char *description0, const char *description1);

/* ---- Enumeration, atomic updates and routing ---- */

EXPORT void vuk_enum_hotkeys(vuk_hotkey_enum_func func, void *data);
EXPORT void vuk_enum_hotkey_bindings(vuk_hotkey_binding_enum_func func, void *data);
EXPORT void vuk_hotkey_update_atomic(vuk_hotkey_atomic_update_func func, void *data);

EXPORT void vuk_hotkey_set_callback_routing_func(vuk_hotkey_callback_router_func func, void *data);
/* Choosing the router and switching rerouting on are separate calls, so a router can stay set
   while rerouting is off. */
EXPORT void vuk_hotkey_enable_callback_rerouting(bool enable);
EXPORT void vuk_hotkey_trigger_routed_callback(vuk_hotkey_id id, bool pressed);

/* ---- Bindings and their saved form ---- */

EXPORT void vuk_hotkey_load_bindings(vuk_hotkey_id id, vuk_key_combination_t *combinations, size_t num);
/* Reads the saved form that vuk_hotkey_save returns, whereas vuk_hotkey_load_bindings takes ready
   key combinations and their number. */
EXPORT void vuk_hotkey_load(vuk_hotkey_id id, vuk_data_array *data);
EXPORT void vuk_hotkey_pair_load(vuk_hotkey_pair_id id, vuk_data_array *data0, vuk_data_array *data1);
EXPORT vuk_data_array *vuk_hotkey_save(vuk_hotkey_id id);
/* A pair has two sets of bindings, so two arrays come out through the pointers. Keep their order
   when passing them to vuk_hotkey_pair_load, or the two sides swap keys. */
EXPORT void vuk_hotkey_pair_save(vuk_hotkey_pair_id id, vuk_data_array **p_data0, vuk_data_array **p_data1);

/* ---- Key events ---- */

/* Presses the bindings the event matches; releases come from the hotkey thread. */
EXPORT void vuk_hotkey_inject_event(vuk_key_combination_t combination, bool pressed);
EXPORT void vuk_hotkey_enable_background_press(bool enable);

/* ---- Key names and translated texts ---- */

EXPORT vuk_key_t vuk_key_from_name(const char *name);

/* A caller's record is read by position and size, so new texts go at the end; one inserted in the
   middle would shift those after it for callers already built. */
struct hotkeys_translations {
	const char *insert;
	/* Shortened because delete is a reserved word in C++, which can include this header too. */
	const char *del;
	const char *home;
	const char *end;
	const char *page_up;
	const char *page_down;
	const char *num_lock;
	const char *scroll_lock;
	const char *caps_lock;
	const char *backspace;
	const char *tab;
	const char *print;
	const char *pause;
	const char *left;
	const char *right;
	const char *up;
	const char *down;
	const char *shift;
	const char *alt;
	const char *control;
	const char *meta;
	const char *menu;
	const char *space;
	const char *numpad_num;
	const char *numpad_divide;
	const char *numpad_multiply;
	const char *numpad_minus;
	const char *numpad_plus;
	const char *numpad_decimal;
	const char *keypad_num;
	const char *keypad_divide;
	const char *keypad_multiply;
	const char *keypad_minus;
	const char *keypad_plus;
	const char *keypad_decimal;
	const char *keypad_equal;
	const char *mouse_num;
	/* With 8-byte pointers the full record of 38 texts takes 304 bytes. A caller whose record ends
	   before this field passes 296, and escape then counts as null. */
	const char *escape;
};

/* A record shorter than the current one counts its missing texts as null. */
EXPORT void vuk_hotkeys_set_translations_s(const struct hotkeys_translations *translations, size_t size);
/* The size comes from the type behind the pointer, so the argument must be a typed pointer to the
   record. Start from a zeroed record, so that texts left out are null. */
#define vuk_hotkeys_set_translations(translations) vuk_hotkeys_set_translations_s(translations, sizeof(*(translations)))

EXPORT void vuk_hotkeys_set_audio_hotkeys_translations(const char *mute, const char *unmute, const char *push_to_mute,
						       const char *push_to_talk);
EXPORT void vuk_hotkeys_set_sceneitem_hotkeys_translations(const char *show, const char *hide);

VUK_C_END
