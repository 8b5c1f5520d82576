// The registry: ids, the hotkey and pair tables, owners, pairs' halves, renaming, enumeration,
// routing, and the signals that announce registration and removal.
#include "vuk-hotkey-internal.hpp"
#include "outputs/vuk-output-internal.hpp"
#include "encoders/vuk-encoder-internal.hpp"
#include "services/vuk-service-internal.hpp"
#include "sources/vuk-source-access.hpp"

#include "util/bmem.h"
#include "util/calldata.h"

namespace {

// Keeps the core's hotkeys and hotkey pairs in two hash tables keyed by id and ties them to the
// objects that own them. The public register calls take the hotkeys mutex and end in
// register_hotkey, which stores the record, loads the owner's saved bindings and signals it; a
// pair is two such hotkeys whose callbacks lead to one shared pair record. Key events come back
// through deliver_hotkey_event, which calls the hotkey's function or, with rerouting on, the
// router. On removal the halves go before the pair they point to.
constexpr uint64_t last_id_warning = 0xFFFFFFFFFFFFFFFEull;

// Warns on the last id the counter hands out; the all-ones id itself is never handed out.
bool take_id(uint64_t &counter, const char *warning, uint64_t &id)
{
	// With the counter on this value the call warns, hands the value out and leaves the counter on
	// VUK_INVALID_HOTKEY_ID; the next call warns again and fails. The counter does not wrap, so no
	// id is handed out twice.
	if (counter >= last_id_warning)
		blog(LOG_WARNING, "%s", warning);
	if (counter == VUK_INVALID_HOTKEY_ID)
		return false;
	id = counter++;
	return true;
}

// Takes over the caller's weak reference to registerer, also when it fails. Callers hold the
// hotkeys mutex. func and data are stored as given, so they must stay usable until the hotkey is
// unregistered.
vuk_hotkey_id register_hotkey(vuk_hotkey_registerer_t type, vuk_weak_object *registerer, vuk_context_data *owner,
			      const char *name, const char *description, vuk_hotkey_func func, void *data)
{
	vuk_core_hotkeys &hotkeys = vuk->hotkeys;
	vuk_hotkey_id id;
	if (!take_id(hotkeys.next_id, "vuk-hotkey: Available hotkey ids exhausted", id)) {
		vuk_ref_release_weak(registerer);
		return VUK_INVALID_HOTKEY_ID;
	}

	vuk_hotkey_t *hotkey = static_cast<vuk_hotkey_t *>(bzalloc(sizeof(vuk_hotkey_t)));
	hotkey->id = id;
	hotkey->name = bstrdup(name);
	hotkey->description = bstrdup(description);
	hotkey->func = func;
	hotkey->data = data;
	hotkey->registerer_type = type;
	hotkey->registerer = registerer;
	hotkey->pair_partner_id = VUK_INVALID_HOTKEY_ID;
	// uthash keeps a pointer to the key inside the record, so id must be set before this line and
	// must not change while the hotkey is in the table.
	HASH_ADD(hh, hotkeys.hotkeys, id, sizeof(hotkey->id), hotkey);

	if (owner) {
		// Saved bindings are looked up by name at registration; renaming the hotkey later does not
		// repeat the lookup. A hotkey without a name passes a null array on.
		vuk_data_array *saved = name ? vuk_data_get_array(owner->hotkey_data, name) : nullptr;
		load_bindings_from_array(hotkey, saved);
		vuk_data_array_release(saved);
		da_push_back(owner->hotkeys, &id);
	}
	// Sent last, so a handler already finds the hotkey in the table and its id in the owner's
	// list.
	hotkey_signal("hotkey_register", hotkey);
	return id;
}

// The context of a hotkey's owner; sources are reached without their record.
template <typename Object> vuk_context_data *owner_context(Object *object)
{
	return &object->context;
}

// For a vuk_source this overload wins over the template above, because a plain function is
// preferred when both match exactly.
vuk_context_data *owner_context(vuk_source *source)
{
	return vuk_source_context(source);
}

template <typename Object>
vuk_hotkey_id register_for(vuk_hotkey_registerer_t type, Object *object, const char *name, const char *description,
			   vuk_hotkey_func func, void *data)
{
	if (!vuk || !object)
		return VUK_INVALID_HOTKEY_ID;
	mutex_lock lock(&vuk->hotkeys.mutex);
	vuk_context_data *context = owner_context(object);
	// The hotkey holds a weak reference of its own to the owner's control block; register_hotkey
	// gives it back on failure and release_registerer on removal.
	vuk_ref_add_weak(context->control);
	return register_hotkey(type, context->control, context, name, description, func, data);
}

// Lets one half act at a time. If func[0] accepts a press by returning true, pressed[0] is set and
// events for half 1 are dropped until half 0 is released. That release just clears the flag and
// does not reach func[0]. A half that refused its press holds no flag, so its release does reach
// its function. With both halves on one key, a press therefore triggers the first half that
// accepts it and not the other as well.
bool pair_half(int half, void *data, vuk_hotkey_t *hotkey, bool pressed)
{
	vuk_hotkey_pair *pair = static_cast<vuk_hotkey_pair *>(data);
	if (pair->pressed[1 - half])
		return false;
	if (pair->pressed[half] && !pressed) {
		pair->pressed[half] = false;
		return false;
	}
	if (pair->func[half](pair->data[half], pair->pair_id, hotkey, pressed))
		pair->pressed[half] = pressed;
	return true;
}

void pair_first_half(void *data, vuk_hotkey_id, vuk_hotkey_t *hotkey, bool pressed)
{
	pair_half(0, data, hotkey, pressed);
}

void pair_second_half(void *data, vuk_hotkey_id, vuk_hotkey_t *hotkey, bool pressed)
{
	pair_half(1, data, hotkey, pressed);
}

struct pair_texts {
	const char *name[2];
	const char *description[2];
};

vuk_hotkey_pair_id register_hotkey_pair(vuk_hotkey_registerer_t type, vuk_context_data *owner, const pair_texts &texts,
					vuk_hotkey_active_func func0, vuk_hotkey_active_func func1, void *data0,
					void *data1)
{
	vuk_core_hotkeys &hotkeys = vuk->hotkeys;
	// Both halves need an id the counter may hand out, or no pair is made.
	if (hotkeys.next_id >= last_id_warning) {
		blog(LOG_WARNING, "vuk-hotkey: Available hotkey ids exhausted");
		return VUK_INVALID_HOTKEY_PAIR_ID;
	}
	// The hotkey ids are checked before this one is taken, so a refused pair uses up no pair id.
	// With next_id one below last_id_warning both halves still fit: they get the last two usable
	// ids.
	vuk_hotkey_pair_id pair_id;
	if (!take_id(hotkeys.next_pair_id, "vuk-hotkey: Available hotkey pair ids exhausted", pair_id))
		return VUK_INVALID_HOTKEY_PAIR_ID;

	vuk_hotkey_pair *pair = static_cast<vuk_hotkey_pair *>(bzalloc(sizeof(vuk_hotkey_pair)));
	pair->pair_id = pair_id;
	// Registering the halves sends signals while the pair is already in its table, so the ids must
	// read as invalid until they are known.
	pair->id[0] = pair->id[1] = VUK_INVALID_HOTKEY_ID;
	pair->func[0] = func0;
	pair->func[1] = func1;
	pair->data[0] = data0;
	pair->data[1] = data1;
	HASH_ADD(hh, hotkeys.hotkey_pairs, pair_id, sizeof(pair->pair_id), pair);
	if (owner)
		da_push_back(owner->hotkey_pairs, &pair_id);

	vuk_hotkey_func halves[2] = {pair_first_half, pair_second_half};
	for (int half = 0; half < 2; half++) {
		vuk_weak_object *registerer = owner ? owner->control : nullptr;
		// One reference per half, since each hotkey releases its own when it is unregistered.
		vuk_ref_add_weak(registerer);
		// The half's callback data is the pair record itself, so the pair has to outlive both
		// hotkeys.
		pair->id[half] = register_hotkey(type, registerer, owner, texts.name[half], texts.description[half],
						 halves[half], pair);
	}
	vuk_hotkey_t *first = find_hotkey(pair->id[0]);
	vuk_hotkey_t *second = find_hotkey(pair->id[1]);
	// The partners are linked once both exist, so a hotkey_register handler still sees
	// VUK_INVALID_HOTKEY_ID as the partner. If either half is gone by now, neither is linked.
	if (first && second) {
		first->pair_partner_id = second->id;
		second->pair_partner_id = first->id;
	}
	return pair_id;
}

template <typename Object>
vuk_hotkey_pair_id register_pair_for(vuk_hotkey_registerer_t type, Object *object, const pair_texts &texts,
				     vuk_hotkey_active_func func0, vuk_hotkey_active_func func1, void *data0,
				     void *data1)
{
	if (!vuk || !object)
		return VUK_INVALID_HOTKEY_PAIR_ID;
	mutex_lock lock(&vuk->hotkeys.mutex);
	return register_hotkey_pair(type, owner_context(object), texts, func0, func1, data0, data1);
}

void release_registerer(vuk_hotkey_t *hotkey)
{
	// Frontend hotkeys are registered with a null registerer and took no reference, so there is
	// none to give back.
	if (hotkey->registerer_type != VUK_HOTKEY_REGISTERER_FRONTEND)
		vuk_ref_release_weak(hotkey->registerer);
	hotkey->registerer = nullptr;
}

void free_hotkey(vuk_hotkey_t *hotkey)
{
	bfree(hotkey->name);
	bfree(hotkey->description);
	bfree(hotkey);
}

void unregister_hotkey(vuk_hotkey_id id)
{
	// next_id stops at VUK_INVALID_HOTKEY_ID, the largest value, so this test also turns away the
	// invalid id.
	if (id >= vuk->hotkeys.next_id)
		return;
	vuk_hotkey_t *hotkey = find_hotkey(id);
	if (!hotkey)
		return;
	// The order matters: the hotkey leaves the table first, so a handler can no longer look it up
	// by id, yet it still receives the complete record. The bindings point to the hotkey and have
	// to go before its memory does.
	HASH_DELETE(hh, vuk->hotkeys.hotkeys, hotkey);
	hotkey_signal("hotkey_unregister", hotkey);
	release_registerer(hotkey);
	remove_hotkey_bindings(id);
	free_hotkey(hotkey);
}

void unregister_hotkey_pair(vuk_hotkey_pair_id id)
{
	if (id >= vuk->hotkeys.next_pair_id)
		return;
	vuk_hotkey_pair *pair = find_hotkey_pair(id);
	if (!pair)
		return;
	// The halves' callbacks use the pair as their data, so both go before the pair is freed. A
	// half that was already unregistered is skipped.
	unregister_hotkey(pair->id[0]);
	unregister_hotkey(pair->id[1]);
	HASH_DELETE(hh, vuk->hotkeys.hotkey_pairs, pair);
	bfree(pair);
}

} // namespace

vuk_hotkey_pair *find_hotkey_pair(vuk_hotkey_pair_id id)
{
	vuk_hotkey_pair *pair = nullptr;
	HASH_FIND(hh, vuk->hotkeys.hotkey_pairs, &id, sizeof(id), pair);
	return pair;
}

void replace_hotkey_text(char *&text, const char *value)
{
	// The old text is freed before the new one is copied, so value must be a separate string and
	// not text itself.
	bfree(text);
	text = bstrdup(value);
}

vuk_hotkey_t *find_hotkey(vuk_hotkey_id id)
{
	vuk_hotkey_t *hotkey = nullptr;
	HASH_FIND(hh, vuk->hotkeys.hotkeys, &id, sizeof(id), hotkey);
	return hotkey;
}

void hotkey_signal(const char *signal, vuk_hotkey_t *hotkey)
{
	uint8_t stack[128];
	calldata params;
	// The parameters live in the buffer on this stack frame, so they are valid during the signal
	// and need no freeing. Handlers get the hotkey itself under "key", not a copy.
	calldata_init_fixed(&params, stack, sizeof(stack));
	calldata_set_ptr(&params, "key", hotkey);
	signal_handler_signal(vuk->hotkeys.signals, signal, &params);
}

void deliver_hotkey_event(vuk_hotkey_t *hotkey, bool pressed)
{
	vuk_core_hotkeys &hotkeys = vuk->hotkeys;
	// With rerouting on, the hotkey's own function is not called here; the router is expected to
	// answer through vuk_hotkey_trigger_routed_callback. Without a router the event is dropped.
	if (!hotkeys.reroute_hotkeys)
		hotkey->func(hotkey->data, hotkey->id, hotkey, pressed);
	else if (hotkeys.router_func)
		hotkeys.router_func(hotkeys.router_func_data, hotkey->id, pressed);
}

// The thread has stopped: nothing is told.
void free_all_hotkeys(void)
{
	vuk_core_hotkeys &hotkeys = vuk->hotkeys;
	vuk_hotkey_t *hotkey, *next_hotkey;
	HASH_ITER(hh, hotkeys.hotkeys, hotkey, next_hotkey)
	{
		HASH_DELETE(hh, hotkeys.hotkeys, hotkey);
		release_registerer(hotkey);
		free_hotkey(hotkey);
	}
	vuk_hotkey_pair *pair, *next_pair;
	HASH_ITER(hh, hotkeys.hotkey_pairs, pair, next_pair)
	{
		HASH_DELETE(hh, hotkeys.hotkey_pairs, pair);
		bfree(pair);
	}
	// The bindings point to hotkeys that are already freed, so the array is released without
	// looking at its elements.
	da_free(hotkeys.bindings);
	free_key_translations();
}

void vuk_context_data_free_hotkeys(vuk_context_data *context)
{
	// An owner may be torn down before the core has its hotkeys mutex or after the core is gone;
	// there is no lock to take then.
	if (!vuk || !vuk->hotkeys.mutex_ready)
		return;
	mutex_lock lock(&vuk->hotkeys.mutex);
	// Halves of pairs are in this list too, because register_hotkey adds them like other hotkeys.
	// The second loop then finds them gone and removes the pair records that are left.
	for (size_t i = 0; i < context->hotkeys.num; i++)
		unregister_hotkey(context->hotkeys.array[i]);
	for (size_t i = 0; i < context->hotkey_pairs.num; i++)
		unregister_hotkey_pair(context->hotkey_pairs.array[i]);
}

extern "C" {

vuk_hotkey_id vuk_hotkey_get_id(const vuk_hotkey_t *key)
{
	return key->id;
}

const char *vuk_hotkey_get_name(const vuk_hotkey_t *key)
{
	return key->name;
}

const char *vuk_hotkey_get_description(const vuk_hotkey_t *key)
{
	return key->description;
}

vuk_hotkey_registerer_t vuk_hotkey_get_registerer_type(const vuk_hotkey_t *key)
{
	return key->registerer_type;
}

vuk_weak_object *vuk_hotkey_get_registerer(const vuk_hotkey_t *key)
{
	// No reference is added, so a caller that needs the registerer longer than the hotkey exists
	// must take its own. Frontend hotkeys give null.
	return key->registerer;
}

vuk_hotkey_id vuk_hotkey_get_pair_partner_id(const vuk_hotkey_t *key)
{
	return key->pair_partner_id;
}

vuk_hotkey_id vuk_hotkey_register_frontend(const char *name, const char *description, vuk_hotkey_func func, void *data)
{
	if (!vuk)
		return VUK_INVALID_HOTKEY_ID;
	mutex_lock lock(&vuk->hotkeys.mutex);
	return register_hotkey(VUK_HOTKEY_REGISTERER_FRONTEND, nullptr, nullptr, name, description, func, data);
}

vuk_hotkey_id vuk_hotkey_register_source(vuk_source *source, const char *name, const char *description,
					 vuk_hotkey_func func, void *data)
{
	// A private source gets no hotkey, and the caller sees the same invalid id as for a failed
	// registration.
	if (vuk_source_is_private(source))
		return VUK_INVALID_HOTKEY_ID;
	return register_for(VUK_HOTKEY_REGISTERER_SOURCE, source, name, description, func, data);
}

vuk_hotkey_id vuk_hotkey_register_output(vuk_output *output, const char *name, const char *description,
					 vuk_hotkey_func func, void *data)
{
	return register_for(VUK_HOTKEY_REGISTERER_OUTPUT, output, name, description, func, data);
}

vuk_hotkey_id vuk_hotkey_register_encoder(vuk_encoder *encoder, const char *name, const char *description,
					  vuk_hotkey_func func, void *data)
{
	return register_for(VUK_HOTKEY_REGISTERER_ENCODER, encoder, name, description, func, data);
}

vuk_hotkey_id vuk_hotkey_register_service(vuk_service *service, const char *name, const char *description,
					  vuk_hotkey_func func, void *data)
{
	return register_for(VUK_HOTKEY_REGISTERER_SERVICE, service, name, description, func, data);
}

vuk_hotkey_pair_id vuk_hotkey_pair_register_frontend(const char *name0, const char *description0, const char *name1,
						     const char *description1, vuk_hotkey_active_func func0,
						     vuk_hotkey_active_func func1, void *data0, void *data1)
{
	if (!vuk)
		return VUK_INVALID_HOTKEY_PAIR_ID;
	mutex_lock lock(&vuk->hotkeys.mutex);
	return register_hotkey_pair(VUK_HOTKEY_REGISTERER_FRONTEND, nullptr,
				    {{name0, name1}, {description0, description1}}, func0, func1, data0, data1);
}

vuk_hotkey_pair_id vuk_hotkey_pair_register_source(vuk_source *source, const char *name0, const char *description0,
						   const char *name1, const char *description1,
						   vuk_hotkey_active_func func0, vuk_hotkey_active_func func1,
						   void *data0, void *data1)
{
	return register_pair_for(VUK_HOTKEY_REGISTERER_SOURCE, source, {{name0, name1}, {description0, description1}},
				 func0, func1, data0, data1);
}

vuk_hotkey_pair_id vuk_hotkey_pair_register_output(vuk_output *output, const char *name0, const char *description0,
						   const char *name1, const char *description1,
						   vuk_hotkey_active_func func0, vuk_hotkey_active_func func1,
						   void *data0, void *data1)
{
	return register_pair_for(VUK_HOTKEY_REGISTERER_OUTPUT, output, {{name0, name1}, {description0, description1}},
				 func0, func1, data0, data1);
}

vuk_hotkey_pair_id vuk_hotkey_pair_register_encoder(vuk_encoder *encoder, const char *name0, const char *description0,
						    const char *name1, const char *description1,
						    vuk_hotkey_active_func func0, vuk_hotkey_active_func func1,
						    void *data0, void *data1)
{
	return register_pair_for(VUK_HOTKEY_REGISTERER_ENCODER, encoder, {{name0, name1}, {description0, description1}},
				 func0, func1, data0, data1);
}

vuk_hotkey_pair_id vuk_hotkey_pair_register_service(vuk_service *service, const char *name0, const char *description0,
						    const char *name1, const char *description1,
						    vuk_hotkey_active_func func0, vuk_hotkey_active_func func1,
						    void *data0, void *data1)
{
	return register_pair_for(VUK_HOTKEY_REGISTERER_SERVICE, service, {{name0, name1}, {description0, description1}},
				 func0, func1, data0, data1);
}

void vuk_hotkey_unregister(vuk_hotkey_id id)
{
	if (!vuk)
		return;
	mutex_lock lock(&vuk->hotkeys.mutex);
	unregister_hotkey(id);
}

void vuk_hotkey_pair_unregister(vuk_hotkey_pair_id id)
{
	if (!vuk)
		return;
	mutex_lock lock(&vuk->hotkeys.mutex);
	unregister_hotkey_pair(id);
}

void vuk_hotkey_set_name(vuk_hotkey_id id, const char *name)
{
	vuk_hotkey_t *hotkey = vuk ? find_hotkey(id) : nullptr;
	// The table is keyed by id, so a new name needs no change there. The pointer
	// vuk_hotkey_get_name returned earlier is no longer valid after this.
	if (hotkey)
		replace_hotkey_text(hotkey->name, name);
}

void vuk_hotkey_set_description(vuk_hotkey_id id, const char *description)
{
	vuk_hotkey_t *hotkey = vuk ? find_hotkey(id) : nullptr;
	if (hotkey)
		replace_hotkey_text(hotkey->description, description);
}

void vuk_hotkey_pair_set_names(vuk_hotkey_pair_id id, const char *name0, const char *name1)
{
	vuk_hotkey_pair *pair = vuk ? find_hotkey_pair(id) : nullptr;
	if (!pair)
		return;
	// A half that was unregistered on its own is not found and is passed over, while the other
	// still gets its name.
	vuk_hotkey_set_name(pair->id[0], name0);
	vuk_hotkey_set_name(pair->id[1], name1);
}

void vuk_hotkey_pair_set_descriptions(vuk_hotkey_pair_id id, const char *description0, const char *description1)
{
	vuk_hotkey_pair *pair = vuk ? find_hotkey_pair(id) : nullptr;
	if (!pair)
		return;
	vuk_hotkey_set_description(pair->id[0], description0);
	vuk_hotkey_set_description(pair->id[1], description1);
}

void vuk_enum_hotkeys(vuk_hotkey_enum_func func, void *data)
{
	if (!vuk)
		return;
	mutex_lock lock(&vuk->hotkeys.mutex);
	vuk_hotkey_t *hotkey, *next;
	HASH_ITER(hh, vuk->hotkeys.hotkeys, hotkey, next)
	{
		// The callback runs with the hotkeys mutex held and ends the walk by returning false.
		if (!func(data, hotkey->id, hotkey))
			break;
	}
}

void vuk_hotkey_update_atomic(vuk_hotkey_atomic_update_func func, void *data)
{
	if (!vuk)
		return;
	mutex_lock lock(&vuk->hotkeys.mutex);
	// Holding the mutex across the whole call keeps polling passes and injected events out, so
	// they see the changes made by func together or not at all.
	func(data);
}

void vuk_hotkey_set_callback_routing_func(vuk_hotkey_callback_router_func func, void *data)
{
	if (!vuk)
		return;
	mutex_lock lock(&vuk->hotkeys.mutex);
	vuk->hotkeys.router_func = func;
	vuk->hotkeys.router_func_data = data;
}

void vuk_hotkey_enable_callback_rerouting(bool enable)
{
	if (!vuk)
		return;
	mutex_lock lock(&vuk->hotkeys.mutex);
	vuk->hotkeys.reroute_hotkeys = enable;
}

void vuk_hotkey_trigger_routed_callback(vuk_hotkey_id id, bool pressed)
{
	if (!vuk)
		return;
	mutex_lock lock(&vuk->hotkeys.mutex);
	// With rerouting off the event has already gone straight to the hotkey, and calling its
	// function here would deliver it twice.
	if (!vuk->hotkeys.reroute_hotkeys)
		return;
	vuk_hotkey_t *hotkey = find_hotkey(id);
	if (hotkey)
		hotkey->func(hotkey->data, id, hotkey, pressed);
}

} // extern "C"
