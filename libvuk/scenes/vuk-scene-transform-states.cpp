// Undo records of item placement: a snapshot of the transforms and crops of a scene's items and of
// its groups' items, in canvas pixels, and applying one back.
#include "vuk-scene-internal.hpp"

namespace {

bool item_covered(const vuk_sceneitem *item, bool all_items)
{
	return all_items || item->selected;
}

// Stores the pair as a nested object with keys "x" and "y", which get_point reads back. The parent
// keeps its own reference to the object, so the one from its creation is dropped here.
void set_point(vuk_data *data, const char *name, vec2 value)
{
	vuk_data *point = vuk_data_create();
	vuk_data_set_double(point, "x", value.x);
	vuk_data_set_double(point, "y", value.y);
	vuk_data_set_obj(data, name, point);
	vuk_data_release(point);
}

vec2 get_point(vuk_data *data, const char *name)
{
	vuk_data *point = vuk_data_get_obj(data, name);
	vec2 value;
	vec2_set(&value, float(vuk_data_get_double(point, "x")), float(vuk_data_get_double(point, "y")));
	vuk_data_release(point);
	return value;
}

// The keys written here are the ones apply_item_entry reads, so a key renamed or added on one side
// needs the same change on the other. The caller owns the returned entry and usually hands it to
// push.
vuk_data *item_entry(vuk_sceneitem *item)
{
	vuk_item_transform_info info = {};
	vuk_sceneitem_get_info2(item, &info);
	vuk_item_crop crop = {};
	vuk_sceneitem_get_crop(item, &crop);
	vuk_data *entry = vuk_data_create();
	vuk_data_set_int(entry, "id", item->id);
	set_point(entry, "pos", info.pos);
	set_point(entry, "scale", info.scale);
	vuk_data_set_double(entry, "rot", info.rot);
	vuk_data_set_int(entry, "alignment", info.alignment);
	vuk_data_set_int(entry, "bounds_type", info.bounds_type);
	set_point(entry, "bounds", info.bounds);
	vuk_data_set_int(entry, "bounds_alignment", info.bounds_alignment);
	vuk_data_set_bool(entry, "crop_to_bounds", info.crop_to_bounds);
	vuk_data_set_int(entry, "top", crop.top);
	vuk_data_set_int(entry, "bottom", crop.bottom);
	vuk_data_set_int(entry, "left", crop.left);
	vuk_data_set_int(entry, "right", crop.right);
	return entry;
}

// Leaves the entry incomplete: the caller still adds "items" and, for a group, the "group_parent"
// UUID that target_scene needs to find it again.
vuk_data *scene_entry(vuk_source *source, bool is_group)
{
	vuk_data *entry = vuk_data_create();
	vuk_data_set_string(entry, "scene_name", vuk_source_get_name(source));
	vuk_data_set_string(entry, "scene_uuid", vuk_source_get_uuid(source));
	vuk_data_set_bool(entry, "is_group", is_group);
	return entry;
}

// Takes over the caller's reference: the array holds its own, and `entry` must not be used
// afterwards unless something else keeps it.
void push(vuk_data_array *array, vuk_data *entry)
{
	vuk_data_array_push_back(array, entry);
	vuk_data_release(entry);
}

// Walks a scene's items from the bottom; group entries go to `scenes` as they are met.
void snapshot_items(vuk_scene *scene, bool all_items, vuk_data_array *items, vuk_data_array *scenes)
{
	// The locks stay held while the recursion below locks a group's inner scene, so the order is
	// always outer scene first, then inner.
	scene_locks locks(scene);
	for (vuk_sceneitem *item = scene->first_item; item; item = item->next) {
		vuk_sceneitem_addref(item);
		// With `all_items` false, selection is judged item by item: a selected item inside an
		// unselected group is still recorded, and selecting a group does not by itself record its
		// contents.
		if (item_covered(item, all_items))
			push(items, item_entry(item));
		if (vuk_scene *inner = vuk_group_from_source(item->source)) {
			vuk_data *group = scene_entry(item->source, true);
			// The UUID of the scene holding the group; target_scene looks there for a group with
			// the saved source name.
			vuk_data_set_string(group, "group_parent", vuk_source_get_uuid(scene->source));
			vuk_data_array *inner_items = vuk_data_array_create();
			snapshot_items(inner, all_items, inner_items, nullptr);
			vuk_data_set_array(group, "items", inner_items);
			vuk_data_array_release(inner_items);
			push(scenes, group);
		}
		vuk_sceneitem_release(item);
	}
}

vuk_sceneitem *item_with_id(vuk_scene *scene, int64_t id)
{
	return scene ? vuk_scene_find_sceneitem_by_id(scene, id) : nullptr;
}

// A missing item goes through the same calls, which log its absence and change nothing.
void apply_item_entry(vuk_scene *scene, vuk_data *entry)
{
	vuk_sceneitem *item = item_with_id(scene, vuk_data_get_int(entry, "id"));
	vuk_item_transform_info info = {};
	info.pos = get_point(entry, "pos");
	info.scale = get_point(entry, "scale");
	info.rot = float(vuk_data_get_double(entry, "rot"));
	info.alignment = uint32_t(vuk_data_get_int(entry, "alignment"));
	info.bounds_type = uint32_t(vuk_data_get_int(entry, "bounds_type"));
	info.bounds_alignment = uint32_t(vuk_data_get_int(entry, "bounds_alignment"));
	info.bounds = get_point(entry, "bounds");
	info.crop_to_bounds = vuk_data_get_bool(entry, "crop_to_bounds");
	vuk_item_crop crop = {};
	crop.top = int32_t(vuk_data_get_int(entry, "top"));
	crop.bottom = int32_t(vuk_data_get_int(entry, "bottom"));
	crop.left = int32_t(vuk_data_get_int(entry, "left"));
	crop.right = int32_t(vuk_data_get_int(entry, "right"));

	// While updates are deferred, recompute_item_transform returns early. The new transform and
	// the new crop thus take effect together, and no matrix is built from the new transform with
	// the old crop.
	vuk_sceneitem_defer_update_begin(item);
	vuk_sceneitem_set_info2(item, &info);
	vuk_sceneitem_set_crop(item, &crop);
	vuk_sceneitem_defer_update_end(item);
}

// The scene of a source of type "scene" found by UUID, with the source held for the caller.
vuk_scene *scene_by_uuid(const char *uuid, vuk_source **held)
{
	*held = vuk_get_source_by_uuid(uuid);
	return vuk_scene_from_source(*held);
}

// Groups are found again by their source's name inside the scene they were in.
vuk_scene *target_scene(vuk_data *entry, vuk_source **held)
{
	// For a group entry this scene is replaced below, yet the lookup still matters: it leaves in
	// `held` the source with the group's UUID, which the caller releases after the items are
	// applied.
	vuk_scene *target = scene_by_uuid(vuk_data_get_string(entry, "scene_uuid"), held);
	if (!vuk_data_get_bool(entry, "is_group"))
		return target;
	vuk_source *parent_source = nullptr;
	vuk_scene *parent = scene_by_uuid(vuk_data_get_string(entry, "group_parent"), &parent_source);
	vuk_sceneitem *group = parent ? vuk_scene_get_group(parent, vuk_data_get_string(entry, "scene_name")) : nullptr;
	target = group_inner_scene(group);
	// Only the parent's reference ends here; `held` stays with the caller, for a plain scene as
	// well as for a group.
	vuk_source_release(parent_source);
	return target;
}

} // namespace

// Returns a new object that the caller must release, or null for an invalid scene. Its one array,
// "scenes_and_groups", has an entry for each group met and one for the scene itself.
vuk_data *vuk_scene_save_transform_states(vuk_scene *scene, bool all_items)
{
	if (!vuk_ptr_valid(scene, "vuk_scene_save_transform_states", "scene"))
		return nullptr;
	vuk_data *states = vuk_data_create();
	vuk_data_array *scenes = vuk_data_array_create();
	vuk_data_array *items = vuk_data_array_create();
	vuk_data *own = scene_entry(scene->source, false);
	snapshot_items(scene, all_items, items, scenes);
	vuk_data_set_array(own, "items", items);
	// The scene's own entry goes in after those of its groups. Loading follows the array order, so
	// a group's contents are restored before the group's own item is placed.
	push(scenes, own);
	vuk_data_set_array(states, "scenes_and_groups", scenes);
	vuk_data_array_release(items);
	vuk_data_array_release(scenes);
	return states;
}

// Takes the JSON text of a saved state; null or text that does not parse changes nothing. Each
// entry finds its scene on its own, so one that is gone does not stop the others.
void vuk_scene_load_transform_states(const char *states)
{
	vuk_data *data = states ? vuk_data_create_from_json(states) : nullptr;
	if (!data)
		return;
	vuk_data_array *scenes = vuk_data_get_array(data, "scenes_and_groups");
	const size_t scene_count = vuk_data_array_count(scenes);
	for (size_t i = 0; i < scene_count; i++) {
		vuk_data *entry = vuk_data_array_item(scenes, i);
		vuk_source *held = nullptr;
		vuk_scene *target = target_scene(entry, &held);
		vuk_data_array *items = vuk_data_get_array(entry, "items");
		const size_t item_count = vuk_data_array_count(items);
		for (size_t j = 0; j < item_count; j++) {
			vuk_data *item = vuk_data_array_item(items, j);
			apply_item_entry(target, item);
			vuk_data_release(item);
		}
		vuk_data_array_release(items);
		// Released only after the last item is applied, since `target` is a plain pointer that
		// holds no reference itself.
		vuk_source_release(held);
		vuk_data_release(entry);
	}
	vuk_data_array_release(scenes);
	vuk_data_release(data);
}
