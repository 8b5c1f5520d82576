/* Scenes and scene items: the item records' public types, adding, removing and enumerating items,
 * visibility and selection, and the transform and drawing choices of each item. */
#pragma once

#include "vuk-defs.h"
#include "vuk-source.h"
#include "graphics/vec2.h"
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

VUK_C_END
