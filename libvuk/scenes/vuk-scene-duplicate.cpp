// Copying scenes and groups with their items, sharing or copying the items' sources, and the copy
// of one item's data onto another that duplication and ungrouping share.
#include "vuk-scene-internal.hpp"
#include "sources/vuk-source-steps-internal.hpp"
#include "sources/vuk-source-access.hpp"

#include <string>

namespace {

// Transitions are copied privately, under their own names, so the copy's runs are its own.
void copy_transition(vuk_sceneitem *destination, vuk_source *from, vuk_source *vuk_scene_item::*slot)
{
	if (!from)
		return;
	vuk_source *copy = vuk_source_duplicate(from, vuk_source_get_name(from), true);
	vuk_source_release(destination->*slot);
	destination->*slot = copy;
}

void copy_item_hotkeys(vuk_sceneitem *destination, vuk_sceneitem *source)
{
	vuk_data_array *show = nullptr;
	vuk_data_array *hide = nullptr;
	vuk_hotkey_pair_save(source->toggle_visibility, &show, &hide);
	vuk_hotkey_pair_load(destination->toggle_visibility, show, hide);
	// Hotkey names carry the item's id, as in init_item_hotkeys. The destination has its own id,
	// so an item with id 7 must be named "libvuk.show_scene_item.7" whatever the source's id was.
	const std::string id = std::to_string(destination->id);
	vuk_hotkey_pair_set_names(destination->toggle_visibility, ("libvuk.show_scene_item." + id).c_str(),
				  ("libvuk.hide_scene_item." + id).c_str());
	vuk_data_array_release(show);
	vuk_data_array_release(hide);
}

// Lists the items from the bottom up with a reference on each, so they stay valid once the locks
// are dropped on return. The caller has to release every one.
std::vector<vuk_sceneitem *> hold_items(vuk_scene *scene)
{
	std::vector<vuk_sceneitem *> items;
	scene_locks locks(scene);
	for (vuk_sceneitem *item = scene->first_item; item; item = item->next) {
		vuk_sceneitem_addref(item);
		items.push_back(item);
	}
	return items;
}

// Counts from the bottom item, index 0, and gives null past the end. No reference is added and no
// lock is taken.
vuk_sceneitem *item_at(vuk_scene *scene, size_t index)
{
	vuk_sceneitem *item = scene->first_item;
	while (item && index--)
		item = item->next;
	return item;
}

// The source an item of the copy shows, with a reference for the caller; null to leave it out.
vuk_source *copy_source_of(vuk_scene *copy, const std::vector<vuk_sceneitem *> &items, size_t index, bool duplicate,
			   bool is_private)
{
	vuk_source *source = items[index]->source;
	// Sharing needs only another reference, so the caller can release the result the same way in
	// both modes.
	if (!duplicate)
		return vuk_source_get_ref(source);
	// A source shown twice is copied once: the copy's item of the earlier one is reused.
	for (size_t earlier = 0; earlier < index; earlier++) {
		if (items[earlier]->source != source)
			continue;
		// For items showing A, B, A, the third finds its source at index 0 and takes the copy of A
		// from the copy's bottom item instead of making a second one.
		vuk_sceneitem *shared = item_at(copy, earlier);
		return shared ? vuk_source_get_ref(shared->source) : nullptr;
	}
	// A private copy keeps the source's name; for a public one null is passed and the naming is
	// left to vuk_source_duplicate.
	return vuk_source_duplicate(source, is_private ? vuk_source_get_name(source) : nullptr, is_private);
}

} // namespace

void copy_item_data(vuk_sceneitem *destination, vuk_sceneitem *source, bool defer_texture_update, bool copy_hotkeys)
{
	// Only hiding is carried over; a destination whose source item is visible keeps its own state.
	// It takes effect at once, without an entry in the audio queue.
	if (!source->user_visible)
		set_item_visibility(destination, false);
	destination->selected = source->selected;
	destination->pos = source->pos;
	destination->rot = source->rot;
	destination->scale = source->scale;
	destination->align = source->align;
	destination->last_width = source->last_width;
	destination->last_height = source->last_height;
	destination->output_scale = source->output_scale;
	destination->scale_filter = source->scale_filter;
	destination->blend_method = source->blend_method;
	destination->blend_type = source->blend_type;
	// The computed matrices and box scale are copied along with the values they came from, so the
	// destination matches the source before any recomputation.
	destination->box_transform = source->box_transform;
	destination->box_scale = source->box_scale;
	destination->draw_transform = source->draw_transform;
	destination->bounds_type = source->bounds_type;
	destination->bounds_align = source->bounds_align;
	destination->bounds = source->bounds;
	destination->crop_to_bounds = source->crop_to_bounds;
	destination->bounds_crop = source->bounds_crop;

	copy_transition(destination, source->show_transition, &vuk_scene_item::show_transition);
	copy_transition(destination, source->hide_transition, &vuk_scene_item::hide_transition);
	destination->show_transition_duration = source->show_transition_duration;
	destination->hide_transition_duration = source->hide_transition_duration;

	// Bindings are copied only into a scene that has a public source; in a private one the request
	// is ignored.
	vuk_scene *scene = destination->parent;
	if (copy_hotkeys && scene && scene->source && !vuk_source_is_private(scene->source))
		copy_item_hotkeys(destination, source);
	store_item_crop(destination, source->crop);
	vuk_sceneitem_set_locked(destination, source->locked);
	// For a caller that holds the scene's locks, as ungrouping does: the transform is only marked
	// as stale here and is left for a later update.
	if (defer_texture_update)
		destination->update_transform.exchange(true);
	// The values are merged into the destination's own settings object, so the two items never
	// share one.
	if (destination->private_settings && source->private_settings)
		vuk_data_apply(destination->private_settings, source->private_settings);
}

vuk_scene *vuk_scene_duplicate(vuk_scene *scene, const char *name, vuk_scene_copy_mode mode)
{
	// The two flags are independent: PRIVATE_REFS makes a private scene over shared sources,
	// PRIVATE_COPY makes both private, and DUP_COPY copies sources into a public scene.
	const bool duplicate_sources = mode == VUK_SCENE_DUP_COPY || mode == VUK_SCENE_DUP_PRIVATE_COPY;
	const bool is_private = mode == VUK_SCENE_DUP_PRIVATE_REFS || mode == VUK_SCENE_DUP_PRIVATE_COPY;
	if (!vuk_ptr_valid(scene, "vuk_scene_duplicate", "scene"))
		return nullptr;
	// From here on the items hold references, so a failed creation must still run through to the
	// release loop below instead of returning early.
	const std::vector<vuk_sceneitem *> items = hold_items(scene);

	// A private copy belongs to no canvas. For a public one the reference is needed only during
	// creation.
	vuk_canvas *canvas = is_private ? nullptr : vuk_source_get_canvas(scene->source);
	vuk_source *copy_source = create_source_object(vuk_source_get_id(scene->source), name, nullptr, nullptr,
						       nullptr, is_private, LIBVUK_API_VER, canvas);
	vuk_canvas_release(canvas);
	// The new source's type data is the scene itself; null here skips all the copying and is what
	// the caller gets back.
	vuk_scene *copy = copy_source ? static_cast<vuk_scene *>(vuk_source_context(copy_source)->data) : nullptr;
	if (copy) {
		copy->is_group = scene->is_group;
		copy->custom_size = scene->custom_size;
		copy->cx = scene->cx;
		copy->cy = scene->cy;
		copy->absolute_coordinates = scene->absolute_coordinates;
		copy->last_width = scene->last_width;
		copy->last_height = scene->last_height;
		vuk_source_copy_filters(copy_source, scene->source);
		vuk_data *copy_settings = vuk_source_get_private_settings(copy_source);
		vuk_data *settings = vuk_source_get_private_settings(scene->source);
		// Both getters hand out references, which are released once the values are merged into the
		// copy's own settings.
		vuk_data_apply(copy_settings, settings);
		vuk_data_release(settings);
		vuk_data_release(copy_settings);

		// A group's members are shared: copies of a group are of its layout, not its sources.
		const bool copies = duplicate_sources && !scene->is_group;
		// The held list is walked from the bottom up, so the copy is built in the same order. An
		// item whose source cannot be had is left out and the rest go on.
		for (size_t i = 0; i < items.size(); i++) {
			vuk_source *source = copy_source_of(copy, items, i, copies, is_private);
			if (!source)
				continue;
			// Item hotkeys are not copied here, and nothing is deferred because no scene lock is
			// held.
			if (vuk_sceneitem *item = vuk_scene_add(copy, source))
				copy_item_data(item, items[i], false, false);
			vuk_source_release(source);
		}
	}
	for (vuk_sceneitem *item : items)
		vuk_sceneitem_release(item);
	// Called for its effect on the scene; the three results are dropped. If the items span (10,
	// 20) to (110, 70), each moves by (-10, -20) and the group becomes 100 by 50. An empty group
	// gets size 0.
	if (copy && copy->is_group) {
		vec2 minimum;
		vec2 maximum;
		vec2 size;
		scene_locks locks(copy);
		items_bounding_box(copy, &minimum, &maximum, &size);
	}
	// The reference from create_source_object is not released here: it passes to the caller with
	// the scene.
	return copy;
}
