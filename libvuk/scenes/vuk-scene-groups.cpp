// Groups: making one around items or empty, dissolving it into copies in its place, moving single
// items in and out, the conversions between a group's space and its parent's, and the resize
// that makes the group the bounding box of its items.
//
// Lock order: the parent scene's video and audio locks, then the inner scene's, released in
// reverse; signals go once every lock is released ("item_remove" of an ungroup before any).
#include "vuk-scene-internal.hpp"
#include "sources/vuk-source-steps-internal.hpp"

#include "graphics/vec4.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float far_away = 3.4e38f;

vec2 transform_point(vec2 point, const matrix4 &transform)
{
	vec4 corner;
	vec4_set(&corner, point.x, point.y, 0.0f, 1.0f);
	vec4_transform(&corner, &corner, &transform);
	vec2 result;
	vec2_set(&result, corner.x, corner.y);
	return result;
}

// The item's values converted by `transform`, in the item's units before and after.
void convert(const vuk_sceneitem *item, const matrix4 &transform, vec2 *pos, vec2 *scale)
{
	const bool relative = !item->absolute_coordinates;
	if (relative) {
		*pos = pos_from_relative(*pos, item);
		*scale = size_from_relative(*scale, item);
	}
	*pos = transform_point(*pos, transform);
	scale->x *= vec4_len(&transform.x);
	scale->y *= vec4_len(&transform.y);
	if (relative) {
		*scale = size_to_relative(*scale, item);
		*pos = pos_to_relative(*pos, item);
	}
}

void extend(vec2 *minimum, vec2 *maximum, vec2 point)
{
	vec2_min(minimum, minimum, &point);
	vec2_max(maximum, maximum, &point);
}

// The point of the box that the group's alignment names, on one axis.
float aligned_point(uint32_t alignment, uint32_t near_bit, uint32_t far_bit, float minimum, float maximum)
{
	if (alignment & near_bit)
		return minimum;
	if (alignment & far_bit)
		return maximum;
	return (maximum - minimum) * 0.5f + minimum;
}

vuk_source *create_group_source(vuk_scene *scene, const char *name)
{
	vuk_canvas *canvas = vuk_source_get_canvas(scene->source);
	vuk_source *source =
		create_source_object("group", name, nullptr, nullptr, nullptr, false, LIBVUK_API_VER, canvas);
	vuk_canvas_release(canvas);
	return source;
}

// An item given twice would be linked into the group twice and break both lists.
bool groupable(vuk_scene *scene, vuk_sceneitem **items, size_t count)
{
	for (size_t i = count; i-- > 0;)
		if (!items[i] || items[i]->parent != scene || items[i]->is_group ||
		    std::find(items, items + i, items[i]) != items + i)
			return false;
	return true;
}

} // namespace

void transform_out_of_group(vuk_sceneitem *group, const vuk_sceneitem *item, vec2 *pos, vec2 *scale, float *rot)
{
	convert(item, group->draw_transform, pos, scale);
	*rot += group->rot;
}

void transform_into_group(vuk_sceneitem *item, vuk_sceneitem *group)
{
	matrix4 inverse;
	matrix4_inv(&inverse, &group->draw_transform);
	convert(item, inverse, &item->pos, &item->scale);
	item->rot -= group->rot;
	update_item_transform(item, false);
}

void move_out_of_group(vuk_sceneitem *group, vuk_sceneitem *item)
{
	if (!item->parent)
		return;
	transform_out_of_group(group, item, &item->pos, &item->scale, &item->rot);
	update_item_transform(item, false);
}

bool items_bounding_box(vuk_scene *scene, vec2 *minimum, vec2 *maximum, vec2 *size)
{
	vec2_set(minimum, far_away, far_away);
	vec2_set(maximum, -far_away, -far_away);
	vuk_sceneitem *bottom = scene->first_item;
	if (!bottom) {
		scene->cx = 0;
		scene->cy = 0;
		vec2_zero(size);
		return false;
	}
	static const float corners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
	for (vuk_sceneitem *item = bottom; item; item = item->next)
		for (const auto &corner : corners) {
			vec2 point;
			vec2_set(&point, corner[0], corner[1]);
			extend(minimum, maximum, transform_point(point, item->box_transform));
		}

	// Every item moves by the bottom item's idea of the shift, in its units.
	const vec2 shift = bottom->absolute_coordinates ? *minimum : size_to_relative(*minimum, bottom);
	for (vuk_sceneitem *item = bottom; item; item = item->next) {
		vec2_sub(&item->pos, &item->pos, &shift);
		update_item_transform(item, false);
	}
	vec2_sub(size, maximum, minimum);
	scene->cx = uint32_t(saturate_to_int64(std::ceil(size->x)));
	scene->cy = uint32_t(saturate_to_int64(std::ceil(size->y)));
	return true;
}

void fit_group_to_items(vuk_sceneitem *group, bool keep_position)
{
	vuk_scene *inner = group_inner_scene(group);
	if (!inner || group->defer_group_resize > 0)
		return;
	vec2 minimum;
	vec2 maximum;
	vec2 size;
	if (!items_bounding_box(inner, &minimum, &maximum, &size))
		return;
	if (group->bounds_type == VUK_BOUNDS_NONE && !keep_position) {
		vec2 point;
		vec2_set(&point, aligned_point(group->align, VUK_ALIGN_LEFT, VUK_ALIGN_RIGHT, minimum.x, maximum.x),
			 aligned_point(group->align, VUK_ALIGN_TOP, VUK_ALIGN_BOTTOM, minimum.y, maximum.y));
		point = transform_point(point, group->draw_transform);
		group->pos = group->absolute_coordinates ? point : pos_to_relative(point, group);
	}
	group->update_group_resize.exchange(false);
	update_item_transform(group, false);
}

vuk_sceneitem *vuk_scene_insert_group(vuk_scene *scene, const char *name, vuk_sceneitem **items, size_t count)
{
	if (!scene)
		return nullptr;
	if (!items)
		count = 0;
	if (!groupable(scene, items, count))
		return nullptr;
	vuk_source *source = create_group_source(scene, name);
	vuk_sceneitem *group = add_scene_item(scene, source, count ? items[count - 1] : nullptr, 0);
	vuk_scene *inner = group_inner_scene(group);
	if (group && inner && count) {
		scene_locks outer_locks(scene);
		scene_locks inner_locks(inner);
		inner->first_item = items[0];
		for (size_t i = count; i-- > 0;) {
			move_out_of_group(group, items[i]);
			unlink_scene_item(items[i]);
		}
		for (size_t i = 0; i < count; i++) {
			items[i]->prev = i ? items[i - 1] : nullptr;
			items[i]->next = i + 1 < count ? items[i + 1] : nullptr;
			items[i]->parent = inner;
			transform_into_group(items[i], group);
		}
		fit_group_to_items(group, false);
	}
	if (group && count)
		signal_item(scene, "item_add", group);
	// The group item holds its own reference.
	vuk_source_release(source);
	return group;
}

vuk_sceneitem *vuk_scene_insert_group2(vuk_scene *scene, const char *name, vuk_sceneitem **items, size_t count,
				       bool signal)
{
	vuk_sceneitem *group = vuk_scene_insert_group(scene, name, items, count);
	if (group && signal)
		signal_scene(scene, "refresh");
	return group;
}

vuk_sceneitem *vuk_scene_add_group(vuk_scene *scene, const char *name)
{
	return vuk_scene_insert_group(scene, name, nullptr, 0);
}

vuk_sceneitem *vuk_scene_add_group2(vuk_scene *scene, const char *name, bool signal)
{
	return vuk_scene_insert_group2(scene, name, nullptr, 0, signal);
}

void vuk_sceneitem_group_ungroup(vuk_sceneitem *group)
{
	vuk_scene *inner = group_inner_scene(group);
	vuk_scene *parent = group ? group->parent : nullptr;
	if (!inner || !parent)
		return;
	signal_item(parent, "item_remove", group);
	{
		scene_locks outer_locks(parent);
		{
			scene_locks inner_locks(inner);
			vuk_sceneitem *insert_above = group;
			for (vuk_sceneitem *item = inner->first_item; item; item = item->next) {
				move_out_of_group(group, item);
				vuk_sceneitem *copy = add_scene_item(parent, item->source, insert_above, 0);
				if (copy) {
					copy_item_data(copy, item, true, true);
					insert_above = copy;
				}
				// The inner scene is left as it was.
				transform_into_group(item, group);
			}
		}
		unlink_scene_item(group);
	}
	vuk_sceneitem_release(group);
}

void vuk_sceneitem_group_ungroup2(vuk_sceneitem *group, bool signal)
{
	vuk_scene *parent = group ? group->parent : nullptr;
	vuk_sceneitem_group_ungroup(group);
	if (signal && parent)
		signal_scene(parent, "refresh");
}

// Moves an item of the group's parent into the group or one of the group out, to the bottom of
// its new list, and resizes the group.
static void carry_item(vuk_sceneitem *group, vuk_sceneitem *item, bool into)
{
	vuk_scene *inner = group_inner_scene(group);
	vuk_scene *parent = group->parent;
	{
		scene_locks outer_locks(parent);
		scene_locks inner_locks(inner);
		move_out_of_group(group, item);
		unlink_scene_item(item);
		relink_scene_item(into ? inner : parent, item, nullptr);
		if (into)
			transform_into_group(item, group);
		fit_group_to_items(group, false);
	}
	signal_scene(parent, "refresh");
}

// The group's own item, a group and an item already inside are refused: a group never holds
// itself or another group.
void vuk_sceneitem_group_add_item(vuk_sceneitem *group, vuk_sceneitem *item)
{
	vuk_scene *inner = group_inner_scene(group);
	vuk_scene *parent = group ? group->parent : nullptr;
	if (inner && parent && item && item != group && !item->is_group && item->parent == parent)
		carry_item(group, item, true);
}

// Only an item of this group leaves it; the values of any other would be converted with a space
// they were never in.
void vuk_sceneitem_group_remove_item(vuk_sceneitem *group, vuk_sceneitem *item)
{
	vuk_scene *inner = group_inner_scene(group);
	if (inner && group->parent && item && item->parent == inner)
		carry_item(group, item, false);
}
