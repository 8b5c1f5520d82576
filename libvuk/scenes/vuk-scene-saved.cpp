// The saved form of scenes and groups inside their source's settings: the scene's own keys and one
// object per item, written in a fixed key order and read back once every source of the collection
// exists. Items are copied and pasted through the same form.
#include "vuk-scene-internal.hpp"
#include "vuk-source.h"

#include <cstring>
#include <strings.h>

namespace {

// Turns a scene and its items into settings data and back. scene_save walks the list under the
// scene locks and save_scene_item appends one object per item, including copies of group members.
// scene_load clears the scene, restores its own values first and then has vuk_sceneitems_add pass
// each object to scene_load_item, which finds the source, adds an item and fills it in. Copying
// and pasting enter the same path through vuk_sceneitem_save and vuk_sceneitems_add.
constexpr size_t uuid_length = 36;

// The position in each table is the stored value, so "lanczos" stands for 4. Reordering entries
// would change the meaning of saved names, and entry 0 is the fallback in both directions.
const char *const scale_filter_names[] = {"disable", "point", "bicubic", "bilinear", "lanczos", "area"};
const char *const blend_type_names[] = {"normal", "additive", "subtract", "screen", "multiply", "lighten", "darken"};

// A value outside the table is saved under the first name instead of reading past the end.
template <size_t count> const char *name_of(const char *const (&names)[count], int value)
{
	return value >= 0 && size_t(value) < count ? names[value] : names[0];
}

// Case is ignored, so "Lanczos" gives 4 too; a null or unknown name gives 0.
template <size_t count> int value_of(const char *const (&names)[count], const char *name)
{
	for (size_t i = 0; name && i < count; i++)
		if (strcasecmp(names[i], name) == 0)
			return int(i);
	return 0;
}

const char *text_or_empty(const char *text)
{
	return text ? text : "";
}

// Takes over the caller's reference: the parent data holds its own, so the one passed in is
// released here and must not be used afterwards.
void set_object(vuk_data *data, const char *name, vuk_data *object)
{
	vuk_data_set_obj(data, name, object);
	vuk_data_release(object);
}

void save_scene_item(vuk_data_array *array, vuk_sceneitem *item, vuk_sceneitem *group);

void write_placement(vuk_data *data, const vuk_sceneitem *item, vec2 pos, vec2 scale)
{
	if (item->absolute_coordinates) {
		vuk_data_set_vec2(data, "pos", &pos);
		vuk_data_set_vec2(data, "scale", &scale);
		vuk_data_set_vec2(data, "bounds", &item->bounds);
		return;
	}
	const vec2 pos_pixels = pos_from_relative(pos, item);
	const vec2 scale_pixels = scale_from_relative(item->scale, item);
	const vec2 bounds_pixels = size_from_relative(item->bounds, item);
	// A relative item is saved in both forms. read_placement and read_bounds prefer the relative
	// keys, and the pixel values serve readers that do not know them.
	vuk_data_set_vec2(data, "pos", &pos_pixels);
	vuk_data_set_vec2(data, "pos_rel", &pos);
	vuk_data_set_vec2(data, "scale", &scale_pixels);
	vuk_data_set_vec2(data, "scale_rel", &scale);
	vuk_data_set_vec2(data, "bounds", &bounds_pixels);
	vuk_data_set_vec2(data, "bounds_rel", &item->bounds);
}

// A group's members go first, with their values as they appear outside the group.
void save_scene_item(vuk_data_array *array, vuk_sceneitem *item, vuk_sceneitem *group)
{
	vuk_data *data = vuk_data_create();
	// These are copies because transform_out_of_group rewrites them; the live item must keep its
	// values inside the group.
	vec2 pos = item->pos;
	vec2 scale = item->scale;
	float rot = item->rot;
	if (group)
		transform_out_of_group(group, item, &pos, &scale, &rot);

	vuk_data_set_string(data, "name", item->source ? text_or_empty(vuk_source_get_name(item->source)) : "");
	vuk_data_set_string(data, "source_uuid", item->source ? text_or_empty(vuk_source_get_uuid(item->source)) : "");
	vuk_data_set_bool(data, "visible", item->user_visible);
	vuk_data_set_bool(data, "locked", item->locked);
	vuk_data_set_double(data, "rot", rot);
	vuk_data_set_vec2(data, "scale_ref", &item->scale_ref);
	vuk_data_set_int(data, "align", item->align);
	vuk_data_set_int(data, "bounds_type", item->bounds_type);
	vuk_data_set_int(data, "bounds_align", item->bounds_align);
	vuk_data_set_bool(data, "bounds_crop", item->crop_to_bounds);
	vuk_data_set_int(data, "crop_left", item->crop.left);
	vuk_data_set_int(data, "crop_top", item->crop.top);
	vuk_data_set_int(data, "crop_right", item->crop.right);
	vuk_data_set_int(data, "crop_bottom", item->crop.bottom);
	vuk_data_set_int(data, "id", item->id);
	// Marks the copy of a group member. scene_load_item skips marked entries, since otherwise each
	// member would also turn up as an item of the outer scene.
	vuk_data_set_bool(data, "group_item_backup", group != nullptr);
	write_placement(data, item, pos, scale);

	if (vuk_scene *inner = group_inner_scene(item)) {
		scene_locks locks(inner);
		// Each member's call pushes its object before this one is pushed below, so a group G with
		// members A and B is stored as A, B, G.
		for (vuk_sceneitem *member = inner->first_item; member; member = member->next)
			save_scene_item(array, member, item);
	}

	vuk_data_set_string(data, "scale_filter", name_of(scale_filter_names, item->scale_filter));
	vuk_data_set_string(data, "blend_method",
			    item->blend_method == VUK_BLEND_METHOD_SRGB_OFF ? "srgb_off" : "default");
	vuk_data_set_string(data, "blend_type", name_of(blend_type_names, item->blend_type));
	set_object(data, "show_transition", vuk_sceneitem_transition_save(item, true));
	set_object(data, "hide_transition", vuk_sceneitem_transition_save(item, false));
	// The item keeps its own reference to its private settings, so set_object, which would release
	// it, is not used here.
	vuk_data_set_obj(data, "private_settings", item->private_settings);
	if (array)
		vuk_data_array_push_back(array, data);
	vuk_data_release(data);
}

vuk_source *find_item_source(const char *name, const char *uuid)
{
	// A UUID in text form has 32 hex digits and 4 hyphens, 36 characters in all. A text of another
	// length, or a UUID that finds nothing, falls back to the name. The caller must release the
	// source returned.
	vuk_source *source = strlen(uuid) == uuid_length ? vuk_get_source_by_uuid(uuid) : nullptr;
	return source ? source : vuk_get_source_by_name(name);
}

void read_placement(vuk_data *data, vuk_sceneitem *item)
{
	const bool relative = !item->absolute_coordinates;
	// The three keys are used together or not at all: a relative scale means little without the
	// reference size it was saved with. If one is missing, the pixel position is read and
	// converted.
	if (relative && vuk_data_has_user_value(data, "pos_rel") && vuk_data_has_user_value(data, "scale_rel") &&
	    vuk_data_has_user_value(data, "scale_ref")) {
		vuk_data_get_vec2(data, "pos_rel", &item->pos);
		vuk_data_get_vec2(data, "scale_rel", &item->scale);
		vuk_data_get_vec2(data, "scale_ref", &item->scale_ref);
		return;
	}
	vec2 pos;
	vuk_data_get_vec2(data, "pos", &pos);
	item->pos = relative ? pos_to_relative(pos, item) : pos;
	vuk_data_get_vec2(data, "scale", &item->scale);
}

void read_bounds(vuk_data *data, vuk_sceneitem *item)
{
	const bool relative = !item->absolute_coordinates;
	// Bounds are checked on their own key, so they can come from the relative form even where the
	// placement fell back to pixels.
	if (relative && vuk_data_has_user_value(data, "bounds_rel")) {
		vuk_data_get_vec2(data, "bounds_rel", &item->bounds);
		return;
	}
	vec2 bounds;
	vuk_data_get_vec2(data, "bounds", &bounds);
	item->bounds = relative ? size_to_relative(bounds, item) : bounds;
}

void read_transition(vuk_data *data, vuk_sceneitem *item, const char *key, bool show)
{
	vuk_data *saved = vuk_data_get_obj(data, key);
	// Without a saved object the item's transition is left as it is.
	if (!saved)
		return;
	vuk_sceneitem_transition_load(item, saved, show);
	vuk_data_release(saved);
}

void scene_load_item(vuk_scene *scene, vuk_data *data)
{
	const char *name = text_or_empty(vuk_data_get_string(data, "name"));
	const char *uuid = text_or_empty(vuk_data_get_string(data, "source_uuid"));
	// The group's source carries its members; these entries are for other readers.
	if (vuk_data_get_bool(data, "group_item_backup"))
		return;
	// The lookup's reference is held until the item is filled in, and each way out after a
	// successful lookup has to release it.
	vuk_source *source = find_item_source(name, uuid);
	if (!source) {
		blog(LOG_WARNING, "[scene_load_item] Source %s not found!", name);
		return;
	}
	vuk_sceneitem *item = add_scene_item(scene, source, nullptr, vuk_data_get_int(data, "id"));
	if (!item) {
		blog(LOG_WARNING, "[scene_load_item] Could not add source '%s' to scene '%s'!", name,
		     vuk_source_get_name(scene->source));
		vuk_source_release(source);
		return;
	}
	// The signal goes out before the saved values are applied, so a handler cannot yet read the
	// item's saved position, crop or visibility.
	signal_item(scene, "item_add", item);
	item->is_group = vuk_source_is_group(source);

	// Data without this key would otherwise read as 0, which is not the top left alignment.
	vuk_data_set_default_int(data, "align", VUK_ALIGN_TOP | VUK_ALIGN_LEFT);
	item->rot = float(vuk_data_get_double(data, "rot"));
	item->align = uint32_t(vuk_data_get_int(data, "align"));
	const bool visible = vuk_data_get_bool(data, "visible");
	const bool locked = vuk_data_get_bool(data, "locked");
	read_placement(data, item);

	// The settings the item already holds are released before being replaced. An entry with none
	// saved gets an empty object, so the pointer is filled either way.
	vuk_data_release(item->private_settings);
	item->private_settings = vuk_data_get_obj(data, "private_settings");
	if (!item->private_settings)
		item->private_settings = vuk_data_create();
	set_item_visibility(item, visible);
	vuk_sceneitem_set_locked(item, locked);

	item->bounds_type = uint32_t(vuk_data_get_int(data, "bounds_type"));
	item->bounds_align = uint32_t(vuk_data_get_int(data, "bounds_align"));
	item->crop_to_bounds = vuk_data_get_bool(data, "bounds_crop");
	read_bounds(data, item);
	item->crop.left = int32_t(vuk_data_get_int(data, "crop_left"));
	item->crop.top = int32_t(vuk_data_get_int(data, "crop_top"));
	item->crop.right = int32_t(vuk_data_get_int(data, "crop_right"));
	item->crop.bottom = int32_t(vuk_data_get_int(data, "crop_bottom"));

	// A missing or unknown filter name becomes "disable", and an unknown blend type below becomes
	// "normal".
	item->scale_filter = vuk_scale_type(value_of(scale_filter_names, vuk_data_get_string(data, "scale_filter")));
	const char *method = vuk_data_get_string(data, "blend_method");
	item->blend_method =
		method && strcasecmp(method, "srgb_off") == 0 ? VUK_BLEND_METHOD_SRGB_OFF : VUK_BLEND_METHOD_DEFAULT;
	item->blend_type = vuk_blending_type(value_of(blend_type_names, vuk_data_get_string(data, "blend_type")));
	read_transition(data, item, "show_transition", true);
	read_transition(data, item, "hide_transition", false);

	vuk_source_release(source);
	// The transform depends on position, bounds and crop, so it is computed once all of them are
	// in place.
	update_item_transform(item, false);
}

} // namespace

void scene_save(void *type_data, vuk_data *settings)
{
	vuk_scene *scene = static_cast<vuk_scene *>(type_data);
	vuk_data_array *items = vuk_data_array_create();
	{
		scene_locks locks(scene);
		for (vuk_sceneitem *item = scene->first_item; item; item = item->next)
			save_scene_item(items, item, nullptr);
		// Without settings the items are still gathered, but the array is dropped at the end.
		if (settings) {
			vuk_data_set_int(settings, "id_counter", scene->id_counter);
			vuk_data_set_bool(settings, "custom_size", scene->custom_size);
			// A size kept from an earlier save would read as the scene's own.
			if (scene->custom_size) {
				vuk_data_set_int(settings, "cx", scene->cx);
				vuk_data_set_int(settings, "cy", scene->cy);
			} else {
				vuk_data_erase(settings, "cx");
				vuk_data_erase(settings, "cy");
			}
		}
	}
	if (settings)
		vuk_data_set_array(settings, "items", items);
	// The settings hold their own reference to the array, so this gives up only the local one.
	vuk_data_array_release(items);
}

void scene_load(void *type_data, vuk_data *settings)
{
	vuk_scene *scene = static_cast<vuk_scene *>(type_data);
	vuk_data_array *items = vuk_data_get_array(settings, "items");
	// Existing items go first, so that loading replaces the scene's content and does not add to
	// it.
	remove_all_scene_items(scene);
	if (vuk_data_get_bool(settings, "custom_size")) {
		scene->cx = uint32_t(vuk_data_get_int(settings, "cx"));
		scene->cy = uint32_t(vuk_data_get_int(settings, "cy"));
		scene->custom_size = true;
	}
	// The counter is restored before the items are added, so that numbering carries on from the
	// saved state. If the key is missing, the current counter stays.
	if (vuk_data_has_user_value(settings, "id_counter"))
		scene->id_counter = vuk_data_get_int(settings, "id_counter");
	// The coordinate mode comes from the program-wide private data, not from the scene's settings,
	// and is set before any item is read.
	scene->absolute_coordinates = vuk_data_get_bool(vuk->data.private_data, "AbsoluteCoordinates");
	vuk_sceneitems_add(scene, items);
	vuk_data_array_release(items);
}

void vuk_sceneitem_save(vuk_sceneitem *item, vuk_data_array *array)
{
	if (item)
		save_scene_item(array, item, nullptr);
}

void vuk_sceneitems_add(vuk_scene *scene, vuk_data_array *array)
{
	// Settings without an "items" array reach this point as null and leave the scene empty.
	if (!scene || !array)
		return;
	const size_t count = vuk_data_array_count(array);
	for (size_t i = 0; i < count; i++) {
		// A missing element reads as an empty object: its source is not found.
		vuk_data *data = vuk_data_array_item(array, i);
		scene_load_item(scene, data);
		vuk_data_release(data);
	}
}
