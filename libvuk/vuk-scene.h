/* Scenes and scene items: the item records' public types, adding, removing and enumerating items,
 * visibility and selection, and the transform and drawing choices of each item. */
#pragma once

#include "vuk-defs.h"
#include "vuk-source.h"
#include "graphics/vec2.h"
#include "graphics/matrix4.h"
#include "media-io/media-formats.h"

VUK_C_BEGIN

/* Source pixels cut from each side of an item, never negative. */
struct vuk_item_crop {
	int32_t left;
	int32_t top;
	int32_t right;
	int32_t bottom;
};

/* The point of an item that its position refers to; left and right, top and bottom are exclusive. */
enum vuk_alignment_flags {
	VUK_ALIGN_CENTER = 0,
	VUK_ALIGN_LEFT = 1 << 0,
	VUK_ALIGN_RIGHT = 1 << 1,
	VUK_ALIGN_TOP = 1 << 2,
	VUK_ALIGN_BOTTOM = 1 << 3,
};

enum vuk_bounds_mode {
	VUK_BOUNDS_NONE = 0,
	VUK_BOUNDS_STRETCH = 1,
	VUK_BOUNDS_SCALE_INNER = 2,
	VUK_BOUNDS_SCALE_OUTER = 3,
	VUK_BOUNDS_SCALE_TO_WIDTH = 4,
	VUK_BOUNDS_SCALE_TO_HEIGHT = 5,
	VUK_BOUNDS_MAX_ONLY = 6,
};

struct vuk_item_transform_info {
	struct vec2 pos;
	float rot;
	struct vec2 scale;
	uint32_t alignment;
	uint32_t bounds_type;
	uint32_t bounds_alignment;
	struct vec2 bounds;
	bool crop_to_bounds;
};

enum vuk_blending_method {
	VUK_BLEND_METHOD_DEFAULT = 0,
	VUK_BLEND_METHOD_SRGB_OFF = 1,
};

enum vuk_blending_type {
	VUK_BLEND_NORMAL = 0,
	VUK_BLEND_ADDITIVE = 1,
	VUK_BLEND_SUBTRACT = 2,
	VUK_BLEND_SCREEN = 3,
	VUK_BLEND_MULTIPLY = 4,
	VUK_BLEND_LIGHTEN = 5,
	VUK_BLEND_DARKEN = 6,
};

/* A private scene is in no name table and its items register no hotkeys. */
EXPORT vuk_scene *vuk_scene_create_private(const char *name);
/* A strong reference to the scene's source; null for a scene being destroyed. */
EXPORT vuk_scene *vuk_scene_get_ref(vuk_scene *scene);

EXPORT void vuk_sceneitem_addref(vuk_sceneitem *item);
/* Detaches the item from its scene and drops the scene's reference; nothing once removed. */
EXPORT void vuk_sceneitem_remove(vuk_sceneitem *item);
/* The item's parent scene; null once detached. */
EXPORT vuk_scene *vuk_sceneitem_get_scene(const vuk_sceneitem *item);

/* Visibility asked for by the user; audio and composite sources follow on the audio timeline. */
EXPORT bool vuk_sceneitem_visible(const vuk_sceneitem *item);
EXPORT bool vuk_sceneitem_set_visible(vuk_sceneitem *item, bool visible);
EXPORT bool vuk_sceneitem_selected(const vuk_sceneitem *item);
EXPORT void vuk_sceneitem_select(vuk_sceneitem *item, bool select);

/* The transition run when the item is shown (show true) or hidden; the item holds a reference. */
EXPORT void vuk_sceneitem_set_transition(vuk_sceneitem *item, bool show, vuk_source *transition);
/* No reference is added. */
EXPORT vuk_source *vuk_sceneitem_get_transition(vuk_sceneitem *item, bool show);
/* 0 runs the transition for 300 ms. */
EXPORT void vuk_sceneitem_set_transition_duration(vuk_sceneitem *item, bool show, uint32_t duration_ms);
EXPORT uint32_t vuk_sceneitem_get_transition_duration(vuk_sceneitem *item, bool show);
/* Stops both transitions, then runs the one of the new visibility, if any. */
EXPORT void vuk_sceneitem_do_transition(vuk_sceneitem *item, bool visible);
EXPORT void vuk_sceneitem_transition_load(vuk_sceneitem *item, vuk_data *data, bool show);
/* A new object the caller releases. */
EXPORT vuk_data *vuk_sceneitem_transition_save(vuk_sceneitem *item, bool show);

/* ---- Item operations: positions, scales and bounds in canvas pixels in either coordinate mode ---- */

EXPORT void vuk_sceneitem_set_pos(vuk_sceneitem *item, const struct vec2 *pos);
EXPORT void vuk_sceneitem_get_pos(const vuk_sceneitem *item, struct vec2 *pos);
EXPORT void vuk_sceneitem_set_rot(vuk_sceneitem *item, float rot_deg);
EXPORT float vuk_sceneitem_get_rot(const vuk_sceneitem *item);
EXPORT void vuk_sceneitem_set_scale(vuk_sceneitem *item, const struct vec2 *scale);
EXPORT void vuk_sceneitem_get_scale(const vuk_sceneitem *item, struct vec2 *scale);
EXPORT void vuk_sceneitem_set_alignment(vuk_sceneitem *item, uint32_t alignment);
EXPORT uint32_t vuk_sceneitem_get_alignment(const vuk_sceneitem *item);
EXPORT void vuk_sceneitem_set_bounds_type(vuk_sceneitem *item, enum vuk_bounds_mode type);
EXPORT enum vuk_bounds_mode vuk_sceneitem_get_bounds_type(const vuk_sceneitem *item);
EXPORT void vuk_sceneitem_set_bounds_alignment(vuk_sceneitem *item, uint32_t alignment);
EXPORT uint32_t vuk_sceneitem_get_bounds_alignment(const vuk_sceneitem *item);
EXPORT void vuk_sceneitem_set_bounds_crop(vuk_sceneitem *item, bool crop);
EXPORT bool vuk_sceneitem_get_bounds_crop(const vuk_sceneitem *item);
EXPORT void vuk_sceneitem_set_bounds(vuk_sceneitem *item, const struct vec2 *bounds);
EXPORT void vuk_sceneitem_get_bounds(const vuk_sceneitem *item, struct vec2 *bounds);
/* A scale with a component that is not finite leaves the stored scale as it is. */
EXPORT void vuk_sceneitem_set_info2(vuk_sceneitem *item, const struct vuk_item_transform_info *info);
EXPORT void vuk_sceneitem_get_info2(const vuk_sceneitem *item, struct vuk_item_transform_info *info);
/* Negative sides are stored as 0. */
EXPORT void vuk_sceneitem_set_crop(vuk_sceneitem *item, const struct vuk_item_crop *crop);
EXPORT void vuk_sceneitem_get_crop(const vuk_sceneitem *item, struct vuk_item_crop *crop);
EXPORT void vuk_sceneitem_set_scale_filter(vuk_sceneitem *item, enum vuk_scale_type filter);
EXPORT enum vuk_scale_type vuk_sceneitem_get_scale_filter(vuk_sceneitem *item);
EXPORT void vuk_sceneitem_set_blending_method(vuk_sceneitem *item, enum vuk_blending_method method);
EXPORT enum vuk_blending_method vuk_sceneitem_get_blending_method(vuk_sceneitem *item);
EXPORT void vuk_sceneitem_set_blending_mode(vuk_sceneitem *item, enum vuk_blending_type type);
EXPORT enum vuk_blending_type vuk_sceneitem_get_blending_mode(vuk_sceneitem *item);
EXPORT void vuk_sceneitem_get_draw_transform(const vuk_sceneitem *item, struct matrix4 *transform);
EXPORT void vuk_sceneitem_get_box_transform(const vuk_sceneitem *item, struct matrix4 *transform);
EXPORT void vuk_sceneitem_get_box_scale(const vuk_sceneitem *item, struct vec2 *scale);
/* Recomputes a pending transform now. */
EXPORT void vuk_sceneitem_force_update_transform(vuk_sceneitem *item);
EXPORT bool vuk_sceneitem_locked(const vuk_sceneitem *item);
EXPORT bool vuk_sceneitem_set_locked(vuk_sceneitem *item, bool lock);
/* Updates between begin and end are recomputed once, at the last end; the calls nest. */
EXPORT void vuk_sceneitem_defer_update_begin(vuk_sceneitem *item);
EXPORT void vuk_sceneitem_defer_update_end(vuk_sceneitem *item);
EXPORT void vuk_sceneitem_defer_group_resize_begin(vuk_sceneitem *item);
EXPORT void vuk_sceneitem_defer_group_resize_end(vuk_sceneitem *item);
EXPORT int64_t vuk_sceneitem_get_id(const vuk_sceneitem *item);
EXPORT void vuk_sceneitem_set_id(vuk_sceneitem *item, int64_t id);
/* A new reference the caller releases. */
EXPORT vuk_data *vuk_sceneitem_get_private_settings(vuk_sceneitem *item);
/* Runs the callback with both of the scene's locks held. */
EXPORT void vuk_scene_atomic_update(vuk_scene *scene, void (*func)(void *data, vuk_scene *scene), void *data);
/* Drops the items whose sources were removed. */
EXPORT void vuk_scene_prune_sources(vuk_scene *scene);

/* ---- Groups ---- */

EXPORT vuk_sceneitem *vuk_scene_insert_group(vuk_scene *scene, const char *name, vuk_sceneitem **items, size_t count);
EXPORT vuk_sceneitem *vuk_scene_insert_group2(vuk_scene *scene, const char *name, vuk_sceneitem **items, size_t count,
					      bool signal);
EXPORT vuk_sceneitem *vuk_scene_add_group(vuk_scene *scene, const char *name);
EXPORT vuk_sceneitem *vuk_scene_add_group2(vuk_scene *scene, const char *name, bool signal);
EXPORT void vuk_sceneitem_group_ungroup(vuk_sceneitem *group);
EXPORT void vuk_sceneitem_group_ungroup2(vuk_sceneitem *group, bool signal);
EXPORT void vuk_sceneitem_group_add_item(vuk_sceneitem *group, vuk_sceneitem *item);
EXPORT void vuk_sceneitem_group_remove_item(vuk_sceneitem *group, vuk_sceneitem *item);
/* The lookups add no reference. */
EXPORT vuk_sceneitem *vuk_scene_get_group(vuk_scene *scene, const char *name);
EXPORT vuk_sceneitem *vuk_sceneitem_get_group(vuk_scene *scene, vuk_sceneitem *item);
EXPORT bool vuk_sceneitem_is_group(vuk_sceneitem *item);
EXPORT vuk_scene *vuk_sceneitem_group_get_scene(const vuk_sceneitem *group);
EXPORT void vuk_sceneitem_group_enum_items(vuk_sceneitem *group,
					   bool (*callback)(vuk_scene *scene, vuk_sceneitem *item, void *data),
					   void *data);
EXPORT bool vuk_scene_is_group(const vuk_scene *scene);
EXPORT bool vuk_source_is_group(const vuk_source *source);
EXPORT bool vuk_source_type_is_group(const char *id);
EXPORT bool vuk_source_is_scene(const vuk_source *source);
EXPORT bool vuk_source_type_is_scene(const char *id);

/* ---- Ordering ---- */

struct vuk_item_order_entry {
	vuk_sceneitem *group;
	vuk_sceneitem *item;
};

EXPORT void vuk_sceneitem_set_order(vuk_sceneitem *item, enum vuk_order_move movement);
EXPORT int vuk_sceneitem_get_order_position(vuk_sceneitem *item);
EXPORT void vuk_sceneitem_set_order_position(vuk_sceneitem *item, int position);
/* True when the array, holding every item of the scene once, gave a new order. */
EXPORT bool vuk_scene_reorder_items(vuk_scene *scene, vuk_sceneitem *const *items, size_t count);
/* The order of the scene and its groups: each group followed by its inner items. Refused, with
 * nothing changed, unless every item of the scene and its groups is listed exactly once. */
EXPORT bool vuk_scene_reorder_items2(vuk_scene *scene, const struct vuk_item_order_entry *entries, size_t count);

/* ---- Saved form, duplication and lookup ---- */

/* Appends the item's saved form to the array (a group's members first). */
EXPORT void vuk_sceneitem_save(vuk_sceneitem *item, vuk_data_array *array);
EXPORT void vuk_sceneitems_add(vuk_scene *scene, vuk_data_array *array);

enum vuk_scene_copy_mode {
	VUK_SCENE_DUP_REFS = 0,
	VUK_SCENE_DUP_COPY = 1,
	VUK_SCENE_DUP_PRIVATE_REFS = 2,
	VUK_SCENE_DUP_PRIVATE_COPY = 3,
};

/* The caller owns the new scene's source. */
EXPORT vuk_scene *vuk_scene_duplicate(vuk_scene *scene, const char *name, enum vuk_scene_copy_mode mode);
/* The scene behind a source of type "scene" (or "group"); null for any other source. */
EXPORT vuk_scene *vuk_scene_from_source(const vuk_source *source);
EXPORT vuk_scene *vuk_group_from_source(const vuk_source *source);
/* The finds add no reference. */
EXPORT vuk_sceneitem *vuk_scene_find_source(vuk_scene *scene, const char *name);
EXPORT vuk_sceneitem *vuk_scene_find_source_recursive(vuk_scene *scene, const char *name);
EXPORT vuk_sceneitem *vuk_scene_find_sceneitem_by_id(vuk_scene *scene, int64_t id);
/* Bottom to top, with both locks held, while the callback returns true. */
EXPORT void vuk_scene_enum_items(vuk_scene *scene, bool (*callback)(vuk_scene *scene, vuk_sceneitem *item, void *data),
				 void *data);

/* ---- Transform undo records ---- */

/* A snapshot of the covered items' transforms and crops; the caller releases it. */
EXPORT vuk_data *vuk_scene_save_transform_states(vuk_scene *scene, bool all_items);
EXPORT void vuk_scene_load_transform_states(const char *states);

VUK_C_END
