// Bindings: one core-wide list in binding order, and the saved form of a hotkey's bindings and
// of an owner's hotkeys.
#include "vuk-hotkey-internal.hpp"
#include "outputs/vuk-output-internal.hpp"
#include "encoders/vuk-encoder-internal.hpp"
#include "services/vuk-service-internal.hpp"
#include "sources/vuk-source-access.hpp"

namespace {

// Ties a modifier flag to the name of the boolean that records it in saved data.
struct modifier_member {
	uint32_t bit;
	const char *name;
};

// Read by both saving and loading, which keeps the two in step; changing a name makes loading miss
// that modifier in data saved earlier.
constexpr modifier_member modifier_members[] = {
	{VUK_KEY_MODIFIER_SHIFT, "shift"},
	{VUK_KEY_MODIFIER_CONTROL, "control"},
	{VUK_KEY_MODIFIER_ALT, "alt"},
	{VUK_KEY_MODIFIER_COMMAND, "command"},
};

vuk_key_combination_t combination_from_data(vuk_data *item)
{
	vuk_key_combination_t combination = {0, VUK_KEY_NONE};
	// Collects the flags that read true, so shift and alt together give VUK_KEY_MODIFIER_SHIFT |
	// VUK_KEY_MODIFIER_ALT.
	for (const modifier_member &member : modifier_members)
		if (vuk_data_get_bool(item, member.name))
			combination.modifiers |= member.bit;
	combination.key = vuk_key_from_name(vuk_data_get_string(item, "key"));
	return combination;
}

// Filters the core-wide list by id, so items keep their binding order. A hotkey with no bindings
// gives an empty array, not null. The caller releases the result.
vuk_data_array *save_hotkey(vuk_hotkey_id id)
{
	vuk_data_array *saved = vuk_data_array_create();
	vuk_core_hotkeys &hotkeys = vuk->hotkeys;
	for (size_t i = 0; i < hotkeys.bindings.num; i++) {
		vuk_hotkey_binding &binding = hotkeys.bindings.array[i];
		if (binding.hotkey_id != id)
			continue;
		vuk_data *item = vuk_data_create();
		// Only modifiers that are set get written, so a plain key is saved with its key name
		// alone.
		for (const modifier_member &member : modifier_members)
			if (binding.key.modifiers & member.bit)
				vuk_data_set_bool(item, member.name, true);
		vuk_data_set_string(item, "key", vuk_key_to_name(binding.key.key));
		vuk_data_array_push_back(saved, item);
		vuk_data_release(item);
	}
	return saved;
}

void load_hotkey(vuk_hotkey_t *hotkey, vuk_data_array *data)
{
	// Removing first makes the loaded bindings replace the old ones instead of joining them.
	remove_hotkey_bindings(hotkey->id);
	load_bindings_from_array(hotkey, data);
}

void load_owner(vuk_context_data *owner, vuk_data *data)
{
	if (!vuk || !owner || !data)
		return;
	mutex_lock lock(&vuk->hotkeys.mutex);
	for (size_t i = 0; i < owner->hotkeys.num; i++) {
		vuk_hotkey_t *hotkey = find_hotkey(owner->hotkeys.array[i]);
		// The name is the lookup key in the saved data, so a hotkey without one has nothing to
		// load.
		if (!hotkey || !hotkey->name)
			continue;
		vuk_data_array *saved = vuk_data_get_array(data, hotkey->name);
		// Appends to the bindings the hotkey already has; unlike load_hotkey, nothing is removed
		// first.
		load_bindings_from_array(hotkey, saved);
		vuk_data_array_release(saved);
	}
}

// Builds one array per hotkey, stored under the hotkey's name. Null means there was no core, no
// owner or no hotkeys; otherwise the caller releases the result.
vuk_data *save_owner(vuk_context_data *owner)
{
	if (!vuk || !owner || !owner->hotkeys.num)
		return nullptr;
	mutex_lock lock(&vuk->hotkeys.mutex);
	vuk_data *data = vuk_data_create();
	for (size_t i = 0; i < owner->hotkeys.num; i++) {
		vuk_hotkey_t *hotkey = find_hotkey(owner->hotkeys.array[i]);
		if (!hotkey)
			continue;
		vuk_data_array *saved = save_hotkey(hotkey->id);
		vuk_data_set_array(data, hotkey->name ? hotkey->name : "", saved);
		vuk_data_array_release(saved);
	}
	return data;
}

} // namespace

void add_hotkey_binding(vuk_hotkey_t *hotkey, vuk_key_combination_t combination)
{
	// Starts as not pressed and with modifiers unmatched. The record holds the hotkey's address
	// beside its id, so it must not outlive the hotkey.
	vuk_hotkey_binding binding = {combination, false, false, hotkey->id, hotkey};
	da_push_back(vuk->hotkeys.bindings, &binding);
}

bool remove_hotkey_bindings(vuk_hotkey_id id)
{
	auto &bindings = vuk->hotkeys.bindings;
	bool removed = false;
	// The index moves only past entries that stay, because an erase shifts the next one into slot
	// i. With ids 5, 5, 7 and 5 removed, i stays 0 for two erases and then passes 7.
	for (size_t i = 0; i < bindings.num;) {
		if (bindings.array[i].hotkey_id != id) {
			i++;
			continue;
		}
		// The release works on the record itself, so it has to come before the erase overwrites
		// that slot.
		release_hotkey_binding(&bindings.array[i]);
		da_erase(bindings, i);
		removed = true;
	}
	// Lets vuk_hotkey_load_bindings know whether a change needs signalling even when it adds
	// nothing.
	return removed;
}

void load_bindings_from_array(vuk_hotkey_t *hotkey, vuk_data_array *data)
{
	size_t count = vuk_data_array_count(data);
	if (!count)
		return;
	for (size_t i = 0; i < count; i++) {
		vuk_data *item = vuk_data_array_item(data, i);
		if (!item)
			continue;
		add_hotkey_binding(hotkey, combination_from_data(item));
		vuk_data_release(item);
	}
	// Sent once after the whole array, so listeners see the complete set and not each step.
	hotkey_signal("hotkey_bindings_changed", hotkey);
}

extern "C" {

// Takes no lock, so the binding pointer must come from a place where the list cannot change, such
// as the vuk_enum_hotkey_bindings callback.
vuk_key_combination_t vuk_hotkey_binding_get_key_combination(vuk_hotkey_binding_t *binding)
{
	return binding->key;
}

vuk_hotkey_id vuk_hotkey_binding_get_hotkey_id(vuk_hotkey_binding_t *binding)
{
	return binding->hotkey_id;
}

vuk_hotkey_t *vuk_hotkey_binding_get_hotkey(vuk_hotkey_binding_t *binding)
{
	return binding->hotkey;
}

// Calls func under the hotkeys lock, in list order, until it returns false. The array address and
// count are read once, so func must not add or remove bindings, nor keep the pointer it is given.
void vuk_enum_hotkey_bindings(vuk_hotkey_binding_enum_func func, void *data)
{
	if (!vuk)
		return;
	mutex_lock lock(&vuk->hotkeys.mutex);
	size_t count = vuk->hotkeys.bindings.num;
	vuk_hotkey_binding *array = vuk->hotkeys.bindings.array;
	for (size_t i = 0; i < count; i++)
		if (!func(data, i, &array[i]))
			break;
}

void vuk_hotkey_load_bindings(vuk_hotkey_id id, vuk_key_combination_t *combinations, size_t num)
{
	if (!vuk)
		return;
	mutex_lock lock(&vuk->hotkeys.mutex);
	vuk_hotkey_t *hotkey = find_hotkey(id);
	if (!hotkey)
		return;
	// Passing num as 0 clears the hotkey. The signal goes out if anything was removed or added, so
	// clearing a hotkey with no bindings stays silent.
	bool changed = remove_hotkey_bindings(id);
	for (size_t i = 0; i < num; i++) {
		add_hotkey_binding(hotkey, combinations[i]);
		changed = true;
	}
	if (changed)
		hotkey_signal("hotkey_bindings_changed", hotkey);
}

void vuk_hotkey_load(vuk_hotkey_id id, vuk_data_array *data)
{
	if (!vuk)
		return;
	mutex_lock lock(&vuk->hotkeys.mutex);
	vuk_hotkey_t *hotkey = find_hotkey(id);
	if (hotkey)
		load_hotkey(hotkey, data);
}

void vuk_hotkey_pair_load(vuk_hotkey_pair_id id, vuk_data_array *data0, vuk_data_array *data1)
{
	// Two null arrays leave the pair untouched. With just one given, both halves still go through
	// load_hotkey, so the half with the null array loses its old bindings.
	if (!vuk || (!data0 && !data1))
		return;
	mutex_lock lock(&vuk->hotkeys.mutex);
	vuk_hotkey_pair *pair = find_hotkey_pair(id);
	if (!pair)
		return;
	vuk_data_array *data[2] = {data0, data1};
	for (int half = 0; half < 2; half++) {
		vuk_hotkey_t *hotkey = find_hotkey(pair->id[half]);
		if (hotkey)
			load_hotkey(hotkey, data[half]);
	}
}

// Null means no core or an unknown id; a known hotkey without bindings gives an empty array. The
// caller releases it.
vuk_data_array *vuk_hotkey_save(vuk_hotkey_id id)
{
	if (!vuk)
		return nullptr;
	mutex_lock lock(&vuk->hotkeys.mutex);
	return find_hotkey(id) ? save_hotkey(id) : nullptr;
}

// Either pointer may be null to skip that half. An output is written only when its hotkey is
// found, so callers should set theirs to null beforehand.
void vuk_hotkey_pair_save(vuk_hotkey_pair_id id, vuk_data_array **p_data0, vuk_data_array **p_data1)
{
	if (!vuk || (!p_data0 && !p_data1))
		return;
	mutex_lock lock(&vuk->hotkeys.mutex);
	vuk_hotkey_pair *pair = find_hotkey_pair(id);
	if (!pair)
		return;
	vuk_data_array **out[2] = {p_data0, p_data1};
	for (int half = 0; half < 2; half++)
		if (out[half] && find_hotkey(pair->id[half]))
			*out[half] = save_hotkey(pair->id[half]);
}

void vuk_hotkeys_load_source(vuk_source *source, vuk_data *hotkeys)
{
	load_owner(source ? vuk_source_context(source) : nullptr, hotkeys);
}

void vuk_hotkeys_load_output(vuk_output *output, vuk_data *hotkeys)
{
	// The null test comes before the member's address is taken, since an address formed from a
	// null output could slip past the null check in load_owner.
	load_owner(output ? &output->context : nullptr, hotkeys);
}

void vuk_hotkeys_load_encoder(vuk_encoder *encoder, vuk_data *hotkeys)
{
	load_owner(encoder ? &encoder->context : nullptr, hotkeys);
}

void vuk_hotkeys_load_service(vuk_service *service, vuk_data *hotkeys)
{
	load_owner(service ? &service->context : nullptr, hotkeys);
}

// A null source becomes a null context, for which save_owner answers null just as for an owner
// without hotkeys, so callers must expect null. The other save functions behave alike.
vuk_data *vuk_hotkeys_save_source(vuk_source *source)
{
	return save_owner(source ? vuk_source_context(source) : nullptr);
}

vuk_data *vuk_hotkeys_save_output(vuk_output *output)
{
	return save_owner(output ? &output->context : nullptr);
}

vuk_data *vuk_hotkeys_save_encoder(vuk_encoder *encoder)
{
	return save_owner(encoder ? &encoder->context : nullptr);
}

vuk_data *vuk_hotkeys_save_service(vuk_service *service)
{
	return save_owner(service ? &service->context : nullptr);
}

} // extern "C"
