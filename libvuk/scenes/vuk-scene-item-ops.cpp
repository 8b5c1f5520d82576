// What the front end edits on a scene item: placement in canvas pixels whatever the item's units,
// crop, filtering and blending, lock, deferred updates and resizes, id and private settings, and
// the scene-wide atomic update and pruning.
#include "vuk-scene-internal.hpp"

#include <cmath>

namespace {

// A NaN or an infinity in either component makes the whole vector count as not finite.
bool finite(const vec2 &value)
{
	return std::isfinite(value.x) && std::isfinite(value.y);
}

// An absolute item stores pixels unchanged; any other item stores the value that pos_to_relative
// gives. pos_in_pixels is the way back, and the scale and bounds pairs below follow the same
// pattern, so setters and getters speak canvas pixels for both kinds.
vec2 pos_in_units(const vuk_sceneitem *item, vec2 pixels)
{
	return item->absolute_coordinates ? pixels : pos_to_relative(pixels, item);
}

vec2 pos_in_pixels(const vuk_sceneitem *item)
{
	return item->absolute_coordinates ? item->pos : pos_from_relative(item->pos, item);
}

vec2 scale_in_units(const vuk_sceneitem *item, vec2 scale)
{
	return item->absolute_coordinates ? scale : scale_to_relative(scale, item);
}

vec2 scale_in_pixels(const vuk_sceneitem *item)
{
	return item->absolute_coordinates ? item->scale : scale_from_relative(item->scale, item);
}

vec2 bounds_in_units(const vuk_sceneitem *item, vec2 pixels)
{
	return item->absolute_coordinates ? pixels : size_to_relative(pixels, item);
}

vec2 bounds_in_pixels(const vuk_sceneitem *item)
{
	return item->absolute_coordinates ? item->bounds : size_from_relative(item->bounds, item);
}

// The parent's video lock keeps the graphics thread's transform pass off the item meanwhile; the
// signal goes once it is released, since the graphics thread takes the graphics context before
// any scene lock and a handler may enter that context.
void recompute_now(vuk_sceneitem *item)
{
	vuk_scene *parent = item->parent;
	if (!parent) {
		// Without a parent there is no video lock to take and no scene to signal, so the result is
		// dropped.
		recompute_item_transform(item, false);
		return;
	}
	bool computed = false;
	{
		mutex_lock lock(&parent->video_mutex);
		// The result outlives the locked block so that the signal can be sent after it, and a
		// false result sends none.
		computed = recompute_item_transform(item, false);
	}
	if (computed)
		signal_item(parent, "item_transform", item);
}

// Only raises the flag; the matrices keep their old values until someone takes it, as
// vuk_sceneitem_force_update_transform does.
void mark(vuk_sceneitem *item)
{
	item->update_transform.exchange(true);
}

// Stores a field and makes the transform update of a setter.
template <typename Field, typename Value> void set_and_update(vuk_sceneitem *item, Field field, Value value)
{
	// Setters that convert units must test the item themselves first, since the conversion already
	// reads it. This test serves the ones that pass their value straight on.
	if (!item)
		return;
	item->*field = value;
	item_transform_update(item);
}

bool item_valid(const vuk_sceneitem *item, const char *function)
{
	return vuk_ptr_valid(item, function, "item");
}

} // namespace

// An item placed directly in a scene is recomputed before the setter returns. One inside a group,
// or without a parent, is only marked, so its draw and box transforms may still be the old ones
// right after a set.
void item_transform_update(vuk_sceneitem *item)
{
	if (item->parent && !item->parent->is_group)
		recompute_now(item);
	else
		mark(item);
}

// Returns false, and marks nothing, when all four sides equal the stored ones. The comparison uses
// the values as given, before negatives are raised to 0: a left of -5 is stored as 0, and passing
// -5 again still counts as a change.
bool store_item_crop(vuk_sceneitem *item, const vuk_item_crop &crop)
{
	const vuk_item_crop &stored = item->crop;
	if (crop.left == stored.left && crop.top == stored.top && crop.right == stored.right &&
	    crop.bottom == stored.bottom)
		return false;
	item->crop = {std::max(crop.left, 0), std::max(crop.top, 0), std::max(crop.right, 0), std::max(crop.bottom, 0)};
	// A crop change waits for the flag even in a plain scene, unlike the placement setters, which
	// may recompute at once.
	mark(item);
	return true;
}

void vuk_sceneitem_set_pos(vuk_sceneitem *item, const vec2 *pos)
{
	if (item && pos)
		set_and_update(item, &vuk_sceneitem::pos, pos_in_units(item, *pos));
}

void vuk_sceneitem_get_pos(const vuk_sceneitem *item, vec2 *pos)
{
	if (item && pos)
		*pos = pos_in_pixels(item);
}

void vuk_sceneitem_set_rot(vuk_sceneitem *item, float rot_deg)
{
	set_and_update(item, &vuk_sceneitem::rot, rot_deg);
}

float vuk_sceneitem_get_rot(const vuk_sceneitem *item)
{
	return item ? item->rot : 0.0f;
}

void vuk_sceneitem_set_scale(vuk_sceneitem *item, const vec2 *scale)
{
	if (item && scale)
		set_and_update(item, &vuk_sceneitem::scale, scale_in_units(item, *scale));
}

void vuk_sceneitem_get_scale(const vuk_sceneitem *item, vec2 *scale)
{
	if (item && scale)
		*scale = scale_in_pixels(item);
}

void vuk_sceneitem_set_alignment(vuk_sceneitem *item, uint32_t alignment)
{
	set_and_update(item, &vuk_sceneitem::align, alignment);
}

uint32_t vuk_sceneitem_get_alignment(const vuk_sceneitem *item)
{
	return item ? item->align : 0;
}

// The item keeps the mode as a uint32_t, the form vuk_sceneitem_set_info2 also stores, and the
// getter casts it back.
void vuk_sceneitem_set_bounds_type(vuk_sceneitem *item, vuk_bounds_mode type)
{
	set_and_update(item, &vuk_sceneitem::bounds_type, uint32_t(type));
}

vuk_bounds_mode vuk_sceneitem_get_bounds_type(const vuk_sceneitem *item)
{
	return item ? vuk_bounds_mode(item->bounds_type) : VUK_BOUNDS_NONE;
}

void vuk_sceneitem_set_bounds_alignment(vuk_sceneitem *item, uint32_t alignment)
{
	set_and_update(item, &vuk_sceneitem::bounds_align, alignment);
}

uint32_t vuk_sceneitem_get_bounds_alignment(const vuk_sceneitem *item)
{
	return item ? item->bounds_align : 0;
}

void vuk_sceneitem_set_bounds_crop(vuk_sceneitem *item, bool crop)
{
	set_and_update(item, &vuk_sceneitem::crop_to_bounds, crop);
}

bool vuk_sceneitem_get_bounds_crop(const vuk_sceneitem *item)
{
	return item && item->crop_to_bounds;
}

void vuk_sceneitem_set_bounds(vuk_sceneitem *item, const vec2 *bounds)
{
	if (item && bounds)
		set_and_update(item, &vuk_sceneitem::bounds, bounds_in_units(item, *bounds));
}

void vuk_sceneitem_get_bounds(const vuk_sceneitem *item, vec2 *bounds)
{
	if (item && bounds)
		*bounds = bounds_in_pixels(item);
}

// Stores the whole placement and then updates once, so no transform is computed from a
// half-changed item and at most one item_transform signal goes out, where separate setters could
// send one each.
void vuk_sceneitem_set_info2(vuk_sceneitem *item, const vuk_item_transform_info *info)
{
	if (!item || !info)
		return;
	item->pos = pos_in_units(item, info->pos);
	item->bounds = bounds_in_units(item, info->bounds);
	// A scale with a NaN or an infinity is skipped and the item keeps its earlier scale, while the
	// other fields are still taken.
	if (finite(info->scale))
		item->scale = scale_in_units(item, info->scale);
	item->rot = info->rot;
	item->align = info->alignment;
	item->bounds_type = info->bounds_type;
	item->bounds_align = info->bounds_alignment;
	item->crop_to_bounds = info->crop_to_bounds;
	item_transform_update(item);
}

// Gives pixels whatever the item's units, so the result can be handed back to
// vuk_sceneitem_set_info2. With a null argument the caller's struct is left untouched.
void vuk_sceneitem_get_info2(const vuk_sceneitem *item, vuk_item_transform_info *info)
{
	if (!item || !info)
		return;
	info->pos = pos_in_pixels(item);
	info->rot = item->rot;
	info->scale = scale_in_pixels(item);
	info->alignment = item->align;
	info->bounds_type = item->bounds_type;
	info->bounds_alignment = item->bounds_align;
	info->bounds = bounds_in_pixels(item);
	info->crop_to_bounds = item->crop_to_bounds;
}

void vuk_sceneitem_set_crop(vuk_sceneitem *item, const vuk_item_crop *crop)
{
	if (item_valid(item, "vuk_sceneitem_set_crop") && vuk_ptr_valid(crop, "vuk_sceneitem_set_crop", "crop"))
		store_item_crop(item, *crop);
}

void vuk_sceneitem_get_crop(const vuk_sceneitem *item, vuk_item_crop *crop)
{
	if (item_valid(item, "vuk_sceneitem_get_crop") && vuk_ptr_valid(crop, "vuk_sceneitem_get_crop", "crop"))
		*crop = item->crop;
}

void vuk_sceneitem_set_scale_filter(vuk_sceneitem *item, vuk_scale_type filter)
{
	if (!item_valid(item, "vuk_sceneitem_set_scale_filter"))
		return;
	item->scale_filter = filter;
	// Marked even when the same filter is set again, since there is no comparison with the old
	// one.
	mark(item);
}

vuk_scale_type vuk_sceneitem_get_scale_filter(vuk_sceneitem *item)
{
	return item_valid(item, "vuk_sceneitem_get_scale_filter") ? item->scale_filter : VUK_SCALE_DISABLE;
}

// The method changes only how the texture is sampled, never the placement.
void vuk_sceneitem_set_blending_method(vuk_sceneitem *item, vuk_blending_method method)
{
	if (item_valid(item, "vuk_sceneitem_set_blending_method"))
		item->blend_method = method;
}

vuk_blending_method vuk_sceneitem_get_blending_method(vuk_sceneitem *item)
{
	return item_valid(item, "vuk_sceneitem_get_blending_method") ? item->blend_method : VUK_BLEND_METHOD_DEFAULT;
}

void vuk_sceneitem_set_blending_mode(vuk_sceneitem *item, vuk_blending_type type)
{
	if (!item_valid(item, "vuk_sceneitem_set_blending_mode"))
		return;
	item->blend_type = type;
	mark(item);
}

vuk_blending_type vuk_sceneitem_get_blending_mode(vuk_sceneitem *item)
{
	return item_valid(item, "vuk_sceneitem_get_blending_mode") ? item->blend_type : VUK_BLEND_NORMAL;
}

// Copies the matrix of the last recompute. A pending mark is not acted on here; call
// vuk_sceneitem_force_update_transform first when the current placement matters, above all for
// items in groups.
void vuk_sceneitem_get_draw_transform(const vuk_sceneitem *item, matrix4 *transform)
{
	if (item && transform)
		matrix4_copy(transform, &item->draw_transform);
}

void vuk_sceneitem_get_box_transform(const vuk_sceneitem *item, matrix4 *transform)
{
	if (item && transform)
		matrix4_copy(transform, &item->box_transform);
}

void vuk_sceneitem_get_box_scale(const vuk_sceneitem *item, vec2 *scale)
{
	if (item && scale)
		*scale = item->box_scale;
}

// Does nothing unless an update is pending. It also recomputes items in groups at once, which
// item_transform_update leaves marked.
void vuk_sceneitem_force_update_transform(vuk_sceneitem *item)
{
	// The flag is taken in one atomic step and before the recompute: two callers cannot both act
	// on one mark, and a mark made during the recompute stays set for a later pass.
	if (item && item->update_transform.exchange(false))
		recompute_now(item);
}

bool vuk_sceneitem_locked(const vuk_sceneitem *item)
{
	return item && item->locked;
}

// Returns true only when the state changed and the signal went out. An item without a parent is
// refused, as there is no scene to signal.
bool vuk_sceneitem_set_locked(vuk_sceneitem *item, bool lock)
{
	if (!item || !item->parent || item->locked == lock)
		return false;
	item->locked = lock;
	// Room for two pointers and a bool. The second pointer is "scene", added by
	// signal_parent_scene, and both are sized by that name because it is longer than "item".
	vuk_signal_pack pack(2 * calldata_entry_size("scene", sizeof(void *)) + calldata_entry_size("locked", 1));
	calldata_set_ptr(&pack.data, "item", item);
	calldata_set_bool(&pack.data, "locked", lock);
	signal_parent_scene(item->parent, "item_locked", &pack.data);
	return true;
}

// Begins nest, so each one needs its own vuk_sceneitem_defer_update_end.
void vuk_sceneitem_defer_update_begin(vuk_sceneitem *item)
{
	if (item_valid(item, "vuk_sceneitem_defer_update_begin"))
		item->defer_update.fetch_add(1);
}

void vuk_sceneitem_defer_update_end(vuk_sceneitem *item)
{
	// fetch_sub gives the count before the subtraction, so 1 means the outermost end. After two
	// begins the first end takes 2 to 1 and does nothing; the second takes 1 to 0 and updates.
	if (item_valid(item, "vuk_sceneitem_defer_update_end") && item->defer_update.fetch_sub(1) == 1)
		item_transform_update(item);
}

void vuk_sceneitem_defer_group_resize_begin(vuk_sceneitem *item)
{
	if (item_valid(item, "vuk_sceneitem_defer_group_resize_begin"))
		item->defer_group_resize.fetch_add(1);
}

void vuk_sceneitem_defer_group_resize_end(vuk_sceneitem *item)
{
	// The outermost end only leaves a request in update_group_resize; no resizing happens in this
	// call.
	if (item_valid(item, "vuk_sceneitem_defer_group_resize_end") && item->defer_group_resize.fetch_sub(1) == 1)
		item->update_group_resize.exchange(true);
}

int64_t vuk_sceneitem_get_id(const vuk_sceneitem *item)
{
	return item_valid(item, "vuk_sceneitem_get_id") ? item->id : 0;
}

// Stores the id as given. The scene's id_counter is not moved and other items are not compared, so
// keeping ids distinct is up to the caller.
void vuk_sceneitem_set_id(vuk_sceneitem *item, int64_t id)
{
	if (item)
		item->id = id;
}

vuk_data *vuk_sceneitem_get_private_settings(vuk_sceneitem *item)
{
	if (!item_valid(item, "vuk_sceneitem_get_private_settings"))
		return nullptr;
	// The added reference belongs to the caller, who must release it.
	vuk_data_addref(item->private_settings);
	return item->private_settings;
}

// Runs func with the scene's locks held, so other threads that take them see all of its changes or
// none. func is not called when no reference to the scene can be had.
void vuk_scene_atomic_update(vuk_scene *scene, void (*func)(void *data, vuk_scene *scene), void *data)
{
	if (!scene || !func || !vuk_scene_get_ref(scene))
		return;
	{
		scene_locks locks(scene);
		func(data, scene);
	}
	// The reference keeps the scene alive even if func drops the last other one. It goes after the
	// locks, because this release may destroy the scene and its mutexes.
	vuk_scene_release(scene);
}

// The item references collected under the lock are dropped after it. A last release may enter the
// graphics context, and the graphics thread takes that context before scene locks, so releasing
// inside the block could deadlock.
void vuk_scene_prune_sources(vuk_scene *scene)
{
	if (!vuk_ptr_valid(scene, "vuk_scene_prune_sources", "scene"))
		return;
	std::vector<vuk_sceneitem *> detached;
	{
		mutex_lock lock(&scene->video_mutex);
		update_transforms_and_prune(scene, detached, nullptr, false);
	}
	for (vuk_sceneitem *item : detached)
		vuk_sceneitem_release(item);
}
