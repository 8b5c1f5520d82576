/* The source type record that modules register, and the source calls of the core. */
#pragma once

#include "vuk-defs.h"
#include "vuk-data.h"
#include "vuk-properties.h"
#include "vuk-modules.h"
#include "graphics/graphics.h"
#include "util/signal.h"
#include "util/proc.h"
#include "media-io/audio-io.h"
#include "media-io/media-formats.h"

VUK_C_BEGIN

enum vuk_source_type {
	VUK_SOURCE_TYPE_INPUT = 0,
	VUK_SOURCE_TYPE_FILTER = 1,
	VUK_SOURCE_TYPE_TRANSITION = 2,
	VUK_SOURCE_TYPE_SCENE = 3,
};

#define VUK_SOURCE_VIDEO (1 << 0)
#define VUK_SOURCE_AUDIO (1 << 1)
#define VUK_SOURCE_ASYNC (1 << 2)
#define VUK_SOURCE_ASYNC_VIDEO (VUK_SOURCE_ASYNC | VUK_SOURCE_VIDEO)
#define VUK_SOURCE_CUSTOM_DRAW (1 << 3)
#define VUK_SOURCE_INTERACTION (1 << 5)
#define VUK_SOURCE_COMPOSITE (1 << 6)
#define VUK_SOURCE_DO_NOT_DUPLICATE (1 << 7)
#define VUK_SOURCE_AUDIO_OUTPUT_CAPTURE (1 << 9)
#define VUK_SOURCE_CAP_DISABLED (1 << 10)
#define VUK_SOURCE_MONITOR_BY_DEFAULT (1 << 11)
#define VUK_SOURCE_SUBMIX (1 << 12)
#define VUK_SOURCE_CONTROLLABLE_MEDIA (1 << 13)
#define VUK_SOURCE_SRGB (1 << 15)
#define VUK_SOURCE_REQUIRES_CANVAS (1 << 17)
/* The type's own picture changes only with its settings, or where it calls
 * vuk_source_picture_changed: an unchanged still picture need not be drawn again. */
#define VUK_SOURCE_STILL_PICTURE (1 << 18)

struct vuk_source_frame;

/* A block a source hands to the core, in its own format and clock; an interleaved format uses
 * data[0] only. */
struct vuk_source_audio_input {
	const uint8_t *data[MAX_AV_PLANES];
	uint32_t frames;
	enum speaker_layout speakers;
	enum audio_format format;
	uint32_t samples_per_sec;
	uint64_t timestamp;
};

/* A block on its way through audio filters: float planes at the core's rate and layout. */
struct vuk_audio_planes {
	uint8_t *data[MAX_AV_PLANES];
	uint32_t frames;
	uint64_t timestamp;
};

enum vuk_allow_direct_render {
	VUK_NO_DIRECT_RENDERING = 0,
	VUK_ALLOW_DIRECT_RENDERING = 1,
};

enum vuk_order_move {
	VUK_ORDER_MOVE_UP = 0,
	VUK_ORDER_MOVE_DOWN = 1,
	VUK_ORDER_MOVE_TOP = 2,
	VUK_ORDER_MOVE_BOTTOM = 3,
};

enum vuk_media_state {
	VUK_MEDIA_STATE_NONE = 0,
	VUK_MEDIA_STATE_PLAYING = 1,
	VUK_MEDIA_STATE_OPENING = 2,
	VUK_MEDIA_STATE_BUFFERING = 3,
	VUK_MEDIA_STATE_PAUSED = 4,
	VUK_MEDIA_STATE_STOPPED = 5,
	VUK_MEDIA_STATE_ENDED = 6,
	VUK_MEDIA_STATE_ERROR = 7,
};

/* A composite's block: per bus, the channel planes it adds its children's audio into. */
struct vuk_source_audio_mix {
	struct audio_output_data output[MAX_AUDIO_MIXES];
};
struct vuk_missing_files;

typedef void (*vuk_source_enum_proc_t)(vuk_source *parent, vuk_source *child, void *param);

enum vuk_monitoring_type {
	VUK_MONITORING_TYPE_NONE = 0,
	VUK_MONITORING_TYPE_MONITOR_ONLY = 1,
	VUK_MONITORING_TYPE_MONITOR_AND_OUTPUT = 2,
};

struct audio_data;
/* Called with every block the source outputs (planar float at the core's format); `muted` is true
 * when the block is silenced by the user's mute, push-to-mute or push-to-talk. */
typedef void (*vuk_source_audio_capture_t)(void *param, vuk_source *source, const struct audio_data *audio_data,
					   bool muted);

struct vuk_mouse_event {
	uint32_t modifiers;
	int32_t x;
	int32_t y;
};

struct vuk_key_event {
	uint32_t modifiers;
	char *text;
	uint32_t native_modifiers;
	uint32_t native_scancode;
	uint32_t native_vkey;
};

/* 408 bytes; modules built against a shorter record pass their size and read null beyond it. */
struct vuk_source_info {
	const char *id;
	enum vuk_source_type type;
	uint32_t output_flags;
	const char *(*get_name)(void *type_data);
	void *(*create)(vuk_data *settings, vuk_source *source);
	void (*destroy)(void *data);
	uint32_t (*get_width)(void *data);
	uint32_t (*get_height)(void *data);
	void (*get_defaults)(vuk_data *settings);
	vuk_properties *(*get_properties)(void *data);
	void (*update)(void *data, vuk_data *settings);
	void (*activate)(void *data);
	void (*deactivate)(void *data);
	void (*show)(void *data);
	void (*hide)(void *data);
	void (*video_tick)(void *data, float seconds);
	void (*video_render)(void *data, gs_effect *effect);
	struct vuk_source_frame *(*filter_video)(void *data, struct vuk_source_frame *frame);
	struct vuk_audio_planes *(*filter_audio)(void *data, struct vuk_audio_planes *audio);
	void (*enum_active_sources)(void *data, vuk_source_enum_proc_t enum_callback, void *param);
	void (*save)(void *data, vuk_data *settings);
	void (*load)(void *data, vuk_data *settings);
	void (*mouse_click)(void *data, const struct vuk_mouse_event *event, int32_t type, bool mouse_up,
			    uint32_t click_count);
	void (*mouse_move)(void *data, const struct vuk_mouse_event *event, bool mouse_leave);
	void (*mouse_wheel)(void *data, const struct vuk_mouse_event *event, int x_delta, int y_delta);
	void (*focus)(void *data, bool focus);
	void (*key_click)(void *data, const struct vuk_key_event *event, bool key_up);
	void (*filter_remove)(void *data, vuk_source *source);
	void *type_data;
	void (*free_type_data)(void *type_data);
	bool (*audio_render)(void *data, uint64_t *ts_out, struct vuk_source_audio_mix *audio_output, uint32_t mixers,
			     size_t channels, size_t sample_rate);
	void (*enum_all_sources)(void *data, vuk_source_enum_proc_t enum_callback, void *param);
	void (*transition_start)(void *data);
	void (*transition_stop)(void *data);
	void (*get_defaults2)(void *type_data, vuk_data *settings);
	vuk_properties *(*get_properties2)(void *data, void *type_data);
	bool (*audio_mix)(void *data, uint64_t *ts_out, struct audio_output_data *audio_output, size_t channels,
			  size_t sample_rate);
	uint32_t icon_type;
	void (*media_play_pause)(void *data, bool pause);
	void (*media_restart)(void *data);
	void (*media_stop)(void *data);
	void (*media_next)(void *data);
	void (*media_previous)(void *data);
	int64_t (*media_get_duration)(void *data);
	int64_t (*media_get_time)(void *data);
	void (*media_set_time)(void *data, int64_t milliseconds);
	int (*media_get_state)(void *data);
	uint32_t version;
	const char *unversioned_id;
	struct vuk_missing_files *(*missing_files)(void *data);
	enum gs_color_space (*video_get_color_space)(void *data, size_t count,
						     const enum gs_color_space *preferred_spaces);
	void (*filter_add)(void *data, vuk_source *source);
};

EXPORT void vuk_register_source_s(const struct vuk_source_info *info, size_t size);
#define vuk_register_source(info) vuk_register_source_s(info, sizeof(struct vuk_source_info))

EXPORT vuk_source *vuk_source_create(const char *id, const char *name, vuk_data *settings, vuk_data *hotkey_data);
EXPORT vuk_source *vuk_source_create_private(const char *id, const char *name, vuk_data *settings);
EXPORT vuk_source *vuk_source_create_canvas(vuk_canvas *canvas, const char *id, const char *name, vuk_data *settings,
					    vuk_data *hotkey_data);

EXPORT void vuk_source_release(vuk_source *source);
EXPORT vuk_source *vuk_source_get_ref(vuk_source *source);
EXPORT vuk_weak_source *vuk_source_get_weak_source(vuk_source *source);
EXPORT void vuk_weak_source_addref(vuk_weak_source *weak);
EXPORT void vuk_weak_source_release(vuk_weak_source *weak);
EXPORT vuk_source *vuk_weak_source_get_source(vuk_weak_source *weak);
EXPORT bool vuk_weak_source_references_source(vuk_weak_source *weak, vuk_source *source);

EXPORT const char *vuk_source_get_name(const vuk_source *source);
EXPORT const char *vuk_source_get_uuid(const vuk_source *source);
EXPORT const char *vuk_source_get_id(const vuk_source *source);
EXPORT enum vuk_source_type vuk_source_get_type(const vuk_source *source);
EXPORT uint32_t vuk_source_get_output_flags(const vuk_source *source);
EXPORT signal_handler *vuk_source_get_signal_handler(const vuk_source *source);
EXPORT proc_handler *vuk_source_get_proc_handler(const vuk_source *source);
EXPORT vuk_data *vuk_source_get_settings(const vuk_source *source);
EXPORT bool vuk_source_is_private(const vuk_source *source);
EXPORT bool vuk_source_removed(const vuk_source *source);
EXPORT void vuk_source_remove(vuk_source *source);
EXPORT void vuk_source_set_name(vuk_source *source, const char *name);
/* The canvas a scene or group belongs to, with a new strong reference; null for others. */
EXPORT vuk_canvas *vuk_source_get_canvas(const vuk_source *source);
/* Tells the core that a source's picture changed without a settings update; any thread. */
EXPORT void vuk_source_picture_changed(vuk_source *source);
EXPORT uint32_t vuk_source_get_width(vuk_source *source);
EXPORT uint32_t vuk_source_get_height(vuk_source *source);
EXPORT bool vuk_source_showing(const vuk_source *source);
EXPORT bool vuk_source_active(const vuk_source *source);

EXPORT vuk_source *vuk_source_duplicate(vuk_source *source, const char *new_name, bool create_private);
EXPORT const char *vuk_source_get_unversioned_id(const vuk_source *source);
EXPORT bool vuk_weak_source_expired(vuk_weak_source *weak);
EXPORT bool vuk_weak_object_expired(vuk_weak_object *weak);

/* Queries on a registered (versioned) type id. */
EXPORT const char *vuk_source_get_display_name(const char *id);
EXPORT vuk_module *vuk_source_get_module(const char *id);
EXPORT enum vuk_module_load_state vuk_source_load_state(const char *id);
EXPORT vuk_data *vuk_get_source_defaults(const char *id);
EXPORT vuk_properties *vuk_get_source_properties(const char *id);
EXPORT bool vuk_is_source_configurable(const char *id);
EXPORT uint32_t vuk_get_source_output_flags(const char *id);
EXPORT uint32_t vuk_source_get_icon_type(const char *id);
EXPORT void vuk_enable_source_type(const char *id, bool enable);

/* Settings, properties and interaction. */
EXPORT void vuk_source_update(vuk_source *source, vuk_data *settings);
EXPORT void vuk_source_reset_settings(vuk_source *source, vuk_data *settings);
EXPORT void vuk_source_update_properties(vuk_source *source);
EXPORT vuk_properties *vuk_source_properties(const vuk_source *source);
EXPORT bool vuk_source_configurable(const vuk_source *source);
EXPORT vuk_data *vuk_source_get_private_settings(vuk_source *source);
EXPORT void vuk_source_send_mouse_click(vuk_source *source, const struct vuk_mouse_event *event, int32_t type,
					bool mouse_up, uint32_t click_count);
EXPORT void vuk_source_send_mouse_move(vuk_source *source, const struct vuk_mouse_event *event, bool mouse_leave);
EXPORT void vuk_source_send_mouse_wheel(vuk_source *source, const struct vuk_mouse_event *event, int x_delta,
					int y_delta);
EXPORT void vuk_source_send_focus(vuk_source *source, bool focus);
EXPORT void vuk_source_send_key_click(vuk_source *source, const struct vuk_key_event *event, bool key_up);

/* Flags, states, the version stamp, save and load hooks, missing files. */
EXPORT uint32_t vuk_source_get_last_vuk_version(const vuk_source *source);
EXPORT void vuk_source_set_flags(vuk_source *source, uint32_t flags);
EXPORT uint32_t vuk_source_get_flags(const vuk_source *source);
EXPORT void vuk_source_set_default_flags(vuk_source *source, uint32_t flags);
EXPORT void vuk_source_set_enabled(vuk_source *source, bool enabled);
EXPORT bool vuk_source_enabled(const vuk_source *source);
EXPORT void vuk_source_set_hidden(vuk_source *source, bool hidden);
EXPORT bool vuk_source_is_hidden(const vuk_source *source);
EXPORT void vuk_source_save(vuk_source *source);
EXPORT void vuk_source_load(vuk_source *source);
EXPORT void vuk_source_load2(vuk_source *source);
EXPORT struct vuk_missing_files *vuk_source_get_missing_files(const vuk_source *source);
EXPORT void vuk_source_replace_missing_file(void (*callback)(void *data, const char *new_path, void *user_data),
					    vuk_source *source, const char *new_path, void *user_data);

/* Volume, mute, audio capture and monitoring. */
EXPORT void vuk_source_set_volume(vuk_source *source, float volume);
EXPORT float vuk_source_get_volume(const vuk_source *source);
EXPORT void vuk_source_set_muted(vuk_source *source, bool muted);
EXPORT bool vuk_source_muted(const vuk_source *source);
EXPORT void vuk_source_add_audio_capture_callback(vuk_source *source, vuk_source_audio_capture_t callback, void *param);
EXPORT void vuk_source_remove_audio_capture_callback(vuk_source *source, vuk_source_audio_capture_t callback,
						     void *param);
EXPORT void vuk_source_set_monitoring_type(vuk_source *source, enum vuk_monitoring_type type);
EXPORT enum vuk_monitoring_type vuk_source_get_monitoring_type(const vuk_source *source);
/* Called by audio-output capture sources whenever the device they capture is set: capturing the
 * monitoring device makes the core mix hear monitored sources once. */
EXPORT void vuk_source_audio_output_capture_device_changed(vuk_source *source, const char *device_id);

/* Audio input: blocks from the plug-in's thread, converted, filtered, dated and buffered. */
EXPORT void vuk_source_output_audio(vuk_source *source, const struct vuk_source_audio_input *audio_in);
EXPORT void vuk_source_set_sync_offset(vuk_source *source, int64_t offset);
EXPORT int64_t vuk_source_get_sync_offset(const vuk_source *source);
EXPORT void vuk_source_set_balance_value(vuk_source *source, float balance);
EXPORT float vuk_source_get_balance_value(const vuk_source *source);
/* The speaker layout of the last audio block the source output; unknown before the first. */
EXPORT enum speaker_layout vuk_source_get_speaker_layout(vuk_source *source);
EXPORT void vuk_source_add_audio_pause_callback(vuk_source *source, signal_callback_t callback, void *param);
EXPORT void vuk_source_remove_audio_pause_callback(vuk_source *source, signal_callback_t callback, void *param);
EXPORT void *vuk_source_get_type_data(vuk_source *source);

/* Routing to the six mixes, push-to-mute and push-to-talk, and what the audio thread reads. */
EXPORT void vuk_source_set_audio_mixers(vuk_source *source, uint32_t mixers);
EXPORT uint32_t vuk_source_get_audio_mixers(const vuk_source *source);
EXPORT void vuk_source_enable_push_to_mute(vuk_source *source, bool enabled);
EXPORT bool vuk_source_push_to_mute_enabled(vuk_source *source);
EXPORT void vuk_source_set_push_to_mute_delay(vuk_source *source, uint64_t delay);
EXPORT uint64_t vuk_source_get_push_to_mute_delay(vuk_source *source);
EXPORT void vuk_source_enable_push_to_talk(vuk_source *source, bool enabled);
EXPORT bool vuk_source_push_to_talk_enabled(vuk_source *source);
EXPORT void vuk_source_set_push_to_talk_delay(vuk_source *source, uint64_t delay);
EXPORT uint64_t vuk_source_get_push_to_talk_delay(vuk_source *source);
EXPORT void vuk_source_set_audio_active(vuk_source *source, bool active);
EXPORT bool vuk_source_audio_active(const vuk_source *source);
EXPORT void vuk_source_get_audio_mix(const vuk_source *source, struct vuk_source_audio_mix *audio);
EXPORT bool vuk_source_audio_pending(const vuk_source *source);
EXPORT uint64_t vuk_source_get_audio_timestamp(const vuk_source *source);

EXPORT void vuk_source_enum_active_sources(vuk_source *source, vuk_source_enum_proc_t callback, void *param);
EXPORT void vuk_source_enum_active_tree(vuk_source *source, vuk_source_enum_proc_t callback, void *param);
EXPORT void vuk_source_video_tick(vuk_source *source, float seconds);
EXPORT void vuk_source_video_render(vuk_source *source);

/* Drawing, sizes and colour space. */
EXPORT void vuk_source_default_render(vuk_source *source);
EXPORT uint32_t vuk_source_get_base_width(vuk_source *source);
EXPORT uint32_t vuk_source_get_base_height(vuk_source *source);
EXPORT enum gs_color_space vuk_source_get_color_space(vuk_source *source, size_t count,
						      const enum gs_color_space *preferred_spaces);
EXPORT void vuk_source_draw(gs_texture *texture, int x, int y, uint32_t cx, uint32_t cy, bool flip);
EXPORT void vuk_source_draw_set_color_matrix(const struct matrix4 *color_matrix, const struct vec3 *color_range_min,
					     const struct vec3 *color_range_max);
EXPORT bool vuk_source_get_texcoords_centered(const vuk_source *source);

/* Showing and active counts, and the trees of active children. */
EXPORT void vuk_source_inc_showing(vuk_source *source);
EXPORT void vuk_source_dec_showing(vuk_source *source);
EXPORT void vuk_source_inc_active(vuk_source *source);
EXPORT void vuk_source_dec_active(vuk_source *source);
EXPORT bool vuk_source_add_active_child(vuk_source *parent, vuk_source *child);
EXPORT void vuk_source_remove_active_child(vuk_source *parent, vuk_source *child);
EXPORT void vuk_source_enum_full_tree(vuk_source *source, vuk_source_enum_proc_t callback, void *param);

/* Filters: index 0 is the outermost. */
typedef void (*vuk_source_enum_filter_proc_t)(vuk_source *parent, vuk_source *filter, void *param);
EXPORT void vuk_source_filter_add(vuk_source *source, vuk_source *filter);
EXPORT void vuk_source_filter_remove(vuk_source *source, vuk_source *filter);
EXPORT void vuk_source_filter_set_order(vuk_source *source, vuk_source *filter, enum vuk_order_move movement);
EXPORT int vuk_source_filter_get_index(vuk_source *source, vuk_source *filter);
EXPORT void vuk_source_filter_set_index(vuk_source *source, vuk_source *filter, size_t index);
EXPORT vuk_source *vuk_source_get_filter_by_name(vuk_source *source, const char *name);
EXPORT size_t vuk_source_filter_count(const vuk_source *source);
EXPORT void vuk_source_enum_filters(vuk_source *source, vuk_source_enum_filter_proc_t callback, void *param);
EXPORT vuk_source *vuk_filter_get_parent(const vuk_source *filter);
EXPORT vuk_source *vuk_filter_get_target(const vuk_source *filter);
EXPORT void vuk_source_copy_filters(vuk_source *dst, vuk_source *src);
EXPORT void vuk_source_copy_single_filter(vuk_source *dst, vuk_source *filter);
/* The saved form of each filter, outermost first; the caller releases the array. */
EXPORT vuk_data_array *vuk_source_backup_filters(vuk_source *source);
/* Rebuilds the chain from a backup, reusing filters of the same name, without filter signals. */
EXPORT void vuk_source_restore_filters(vuk_source *source, vuk_data_array *array);
EXPORT bool vuk_source_process_filter_begin(vuk_source *filter, enum gs_color_format format,
					    enum vuk_allow_direct_render allow_direct);
EXPORT bool vuk_source_process_filter_begin_with_color_space(vuk_source *filter, enum gs_color_format format,
							     enum gs_color_space space,
							     enum vuk_allow_direct_render allow_direct);
EXPORT void vuk_source_process_filter_tech_end(vuk_source *filter, gs_effect *effect, uint32_t width, uint32_t height,
					       const char *technique_name);
EXPORT void vuk_source_process_filter_end(vuk_source *filter, gs_effect *effect, uint32_t width, uint32_t height);
EXPORT void vuk_source_skip_video_filter(vuk_source *filter);

/* Media controls, queued for the graphics thread; queries answered at once. */
EXPORT void vuk_source_media_play_pause(vuk_source *source, bool pause);
EXPORT void vuk_source_media_restart(vuk_source *source);
EXPORT void vuk_source_media_stop(vuk_source *source);
EXPORT void vuk_source_media_next(vuk_source *source);
EXPORT void vuk_source_media_previous(vuk_source *source);
EXPORT void vuk_source_media_set_time(vuk_source *source, int64_t ms);
EXPORT int64_t vuk_source_media_get_duration(vuk_source *source);
EXPORT int64_t vuk_source_media_get_time(vuk_source *source);
EXPORT enum vuk_media_state vuk_source_media_get_state(vuk_source *source);
EXPORT void vuk_source_media_started(vuk_source *source);
EXPORT void vuk_source_media_ended(vuk_source *source);

/* Deinterlacing of asynchronous video: a mode per source (each an effect file of the core) and
 * the field order. */
enum vuk_deinterlace_mode {
	VUK_DEINTERLACE_MODE_DISABLE = 0,
	VUK_DEINTERLACE_MODE_DISCARD = 1,
	VUK_DEINTERLACE_MODE_DISCARD_2X = 2,
	VUK_DEINTERLACE_MODE_BLEND = 3,
	VUK_DEINTERLACE_MODE_BLEND_2X = 4,
	VUK_DEINTERLACE_MODE_LINEAR = 5,
	VUK_DEINTERLACE_MODE_LINEAR_2X = 6,
	VUK_DEINTERLACE_MODE_YADIF = 7,
	VUK_DEINTERLACE_MODE_YADIF_2X = 8,
};

enum vuk_deinterlace_field_order {
	VUK_DEINTERLACE_FIELD_ORDER_TOP = 0,
	VUK_DEINTERLACE_FIELD_ORDER_BOTTOM = 1,
};

EXPORT void vuk_source_set_deinterlace_mode(vuk_source *source, enum vuk_deinterlace_mode mode);
EXPORT enum vuk_deinterlace_mode vuk_source_get_deinterlace_mode(const vuk_source *source);
EXPORT void vuk_source_set_deinterlace_field_order(vuk_source *source, enum vuk_deinterlace_field_order field_order);
EXPORT enum vuk_deinterlace_field_order vuk_source_get_deinterlace_field_order(const vuk_source *source);

/* ---- Saved form of sources ---- */

/* A source rebuilt from its saved form, with one reference for the caller; its type's load
 * callback is not run. */
EXPORT vuk_source *vuk_load_source_data(vuk_data *data, bool is_private);
EXPORT vuk_source *vuk_load_source(vuk_data *data);
EXPORT vuk_source *vuk_load_private_source(vuk_data *data);
typedef void (*vuk_load_source_cb)(void *private_data, vuk_source *source);
/* Creates every source of the array before any of them runs its load callback. */
EXPORT void vuk_load_sources(vuk_data_array *array, vuk_load_source_cb cb, void *private_data);
/* A new object the caller releases. */
EXPORT vuk_data *vuk_save_source(vuk_source *source);
typedef bool (*vuk_save_source_filter_cb)(void *data, vuk_source *source);
/* The saved forms of the public sources the callback accepts; the caller releases the array. */
EXPORT vuk_data_array *vuk_save_sources_filtered(vuk_save_source_filter_cb cb, void *data);

VUK_C_END
