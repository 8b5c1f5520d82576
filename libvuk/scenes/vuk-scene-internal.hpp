// What the scene files share: the item list's structural operations, the item hotkeys, the
// transforms and their relative units, the drawing and audio of scenes, and the type callbacks.
#pragma once

#include "core/vuk-core-internal.hpp"
#include "graphics/matrix4.h"
#include "graphics/vec2.h"

#include <vector>

// A visibility change queued for the audio timeline, dated in core time.
struct item_action {
	bool visible;
	uint64_t timestamp;
};

struct vuk_scene_item {
	std::atomic<int32_t> ref;
	bool removed;
	bool is_group;
	bool is_scene;
	std::atomic<bool> update_transform;
	std::atomic<bool> update_group_resize;
	int64_t id;
	struct vuk_scene *parent;
	vuk_source *source;
	// Positive while the source is an active child of the parent's source through this item.
	std::atomic<int32_t> active_refs;
	std::atomic<int32_t> defer_update;
	std::atomic<int32_t> defer_group_resize;
	bool user_visible;
	// The visibility in force on the audio timeline.
	bool visible;
	bool selected;
	bool locked;
	gs_texrender *item_render;
	struct vuk_item_crop crop;
	bool absolute_coordinates;
	struct vec2 pos;
	struct vec2 scale;
	struct vec2 scale_ref;
	float rot;
	uint32_t align;
	uint32_t last_width;
	uint32_t last_height;
	struct vec2 output_scale;
	enum vuk_scale_type scale_filter;
	enum vuk_blending_method blend_method;
	enum vuk_blending_type blend_type;
	struct matrix4 box_transform;
	struct vec2 box_scale;
	struct matrix4 draw_transform;
	uint32_t bounds_type;
	uint32_t bounds_align;
	struct vec2 bounds;
	bool crop_to_bounds;
	struct vuk_item_crop bounds_crop;
	vuk_hotkey_pair_id toggle_visibility;
	vuk_data *private_settings;
	pthread_mutex_t actions_mutex;
	std::vector<item_action> audio_actions;
	vuk_source *show_transition;
	vuk_source *hide_transition;
	uint32_t show_transition_duration;
	uint32_t hide_transition_duration;
	struct vuk_scene_item *prev;
	struct vuk_scene_item *next;
};

struct vuk_scene {
	vuk_source *source;
	bool is_group;
	bool custom_size;
	uint32_t cx;
	uint32_t cy;
	bool absolute_coordinates;
	uint32_t last_width;
	uint32_t last_height;
	int64_t id_counter;
	pthread_mutex_t video_mutex;
	pthread_mutex_t audio_mutex;
	struct vuk_scene_item *first_item;
};

EXPORT void detach_scene_item(vuk_sceneitem *item);
void vuk_sceneitem_release(vuk_sceneitem *item);
void vuk_scene_release(vuk_scene *scene);

// The built-in "scene" and "group" types.
EXPORT extern const vuk_source_info scene_info;
EXPORT extern const vuk_source_info group_info;

// Items: the add without signal, leaving a list, and emitting on the scene that holds an item.
EXPORT vuk_sceneitem *add_scene_item(vuk_scene *scene, vuk_source *source, vuk_sceneitem *insert_above, int64_t id);
// Takes the item out of its parent's list alone; the caller holds both locks.
void unlink_scene_item(vuk_sceneitem *item);
// Links an unlinked item into `scene` directly above `below`, or at the bottom for null; the
// caller holds both locks.
void relink_scene_item(vuk_scene *scene, vuk_sceneitem *item, vuk_sceneitem *below);
// Detaches every item (or those placing `placing`) under both locks and releases them after the
// locks are gone.
void remove_scene_items(vuk_scene *scene, const vuk_source *placing);
void remove_all_scene_items(vuk_scene *scene);
void signal_parent_scene(vuk_scene *scene, const char *name, calldata *params);
// Emits a signal whose parameters are the scene and the item.
void signal_item(vuk_scene *scene, const char *name, vuk_sceneitem *item);
// Emits a signal whose only parameter is the scene.
void signal_scene(vuk_scene *scene, const char *name);
void init_item_hotkeys(vuk_scene *scene, vuk_sceneitem *item, const char *name);
void on_item_source_rename(void *data, calldata *params);
// The item's show (shown true) or hide transition while it runs; null otherwise.
vuk_source *item_running_transition(const vuk_sceneitem *item, bool shown);
void stop_item_transitions(vuk_sceneitem *item);

// The size a scene draws at: its own for groups and custom sizes, else its canvas's.
uint32_t scene_width(vuk_scene *scene);
uint32_t scene_height(vuk_scene *scene);

// Transforms.
struct item_reference_size {
	float width;
	float height;
};
EXPORT item_reference_size get_item_reference_size(const vuk_sceneitem *item);
EXPORT vec2 pos_to_relative(vec2 pos, const vuk_sceneitem *item);
EXPORT vec2 pos_from_relative(vec2 pos, const vuk_sceneitem *item);
EXPORT vec2 size_to_relative(vec2 size, const vuk_sceneitem *item);
EXPORT vec2 size_from_relative(vec2 size, const vuk_sceneitem *item);
EXPORT vec2 scale_to_relative(vec2 scale, const vuk_sceneitem *item);
EXPORT vec2 scale_from_relative(vec2 scale, const vuk_sceneitem *item);
EXPORT void calculate_item_bounds(vuk_sceneitem *item, vec2 *origin, vec2 *scale, uint32_t *cx, uint32_t *cy);
EXPORT void update_item_transform(vuk_sceneitem *item, bool update_texture);
// The same without "item_transform"; false when updates are deferred and nothing was computed.
bool recompute_item_transform(vuk_sceneitem *item, bool update_texture);
// The per-frame pass over a scene, or over the inner scene of `group` (then resized at the end);
// the caller holds the scene's video lock and releases `detached` after it.
EXPORT void update_transforms_and_prune(vuk_scene *scene, std::vector<vuk_sceneitem *> &detached, vuk_sceneitem *group,
					bool size_changed);
// What is left of a side of `size` pixels once the crops are cut; 2 when they cut more than all.
uint32_t item_cut_size(uint32_t size, int32_t near_crop, int32_t far_crop, int32_t near_bounds, int32_t far_bounds);
// Float to integer without undefined behaviour: truncated toward zero, saturated, NaN as 0.
EXPORT int64_t saturate_to_int64(double value);
int32_t saturate_to_int32(double value);

// Drawing.
void scene_video_render(void *data, gs_effect *effect);
// What the drawing settles before it draws, shared with the view's picture key: whether an item
// draws through its own texture, the colour space its source draws in, and the scene's per-frame
// pass over its items (the caller holds the video lock and releases `detached` after it).
bool item_needs_texture(const vuk_sceneitem *item);
gs_color_space item_source_space(const vuk_sceneitem *item, gs_color_space current);
void scene_prepare_render(vuk_scene *scene, std::vector<vuk_sceneitem *> &detached);
// The effect technique for a texture of `source_space` drawn into `current_space`.
struct item_draw_choice {
	const char *technique;
	float multiplier;
};
EXPORT item_draw_choice choose_item_technique(gs_color_space source_space, gs_color_space current_space, bool upscale,
					      float sdr_white);

// Audio.
bool scene_audio_render(void *data, uint64_t *ts_out, vuk_source_audio_mix *audio_output, uint32_t mixers,
			size_t channels, size_t sample_rate);
EXPORT void apply_item_audio_actions(vuk_sceneitem *item, float *mask, uint64_t ts, size_t sample_rate);
EXPORT void mix_audio_with_mask(float *output, const float *input, const float *mask, size_t pos, size_t count);
EXPORT void set_item_visibility(vuk_sceneitem *item, bool visible);

// Item operations: the transform update a setter makes (at once in an ordinary scene, else left to
// the pass), and the crop rule; true when the crop changed.
void item_transform_update(vuk_sceneitem *item);
bool store_item_crop(vuk_sceneitem *item, const vuk_item_crop &crop);

// Groups.
// The inner scene of a group item; null for any other item.
vuk_scene *group_inner_scene(const vuk_sceneitem *item);
// Values in the space of `group` expressed in the space of its parent scene.
EXPORT void transform_out_of_group(vuk_sceneitem *group, const vuk_sceneitem *item, vec2 *pos, vec2 *scale, float *rot);
// The item's own values, of the group's parent space, moved into the group's space.
EXPORT void transform_into_group(vuk_sceneitem *item, vuk_sceneitem *group);
// Leaving the group: the item's own values through transform_out_of_group, then recomputed.
void move_out_of_group(vuk_sceneitem *group, vuk_sceneitem *item);
EXPORT bool items_bounding_box(vuk_scene *scene, vec2 *minimum, vec2 *maximum, vec2 *size);
EXPORT void fit_group_to_items(vuk_sceneitem *group, bool keep_position);

// Duplication and ordering.
void copy_item_data(vuk_sceneitem *destination, vuk_sceneitem *source, bool defer_texture_update, bool copy_hotkeys);
// Registers the item's hotkey pair anew for `scene`, keeping its bindings.
void rebind_item_hotkeys(vuk_scene *scene, vuk_sceneitem *item);

// Saved form: the type's save and load callbacks.
EXPORT void scene_save(void *data, vuk_data *settings);
EXPORT void scene_load(void *data, vuk_data *settings);

// Both locks of a scene, video then audio, released in reverse.
class scene_locks {
      public:
	explicit scene_locks(vuk_scene *scene) : video(&scene->video_mutex), audio(&scene->audio_mutex) {}

      private:
	mutex_lock video;
	mutex_lock audio;
};
