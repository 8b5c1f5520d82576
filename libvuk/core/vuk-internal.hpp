// The core record and the records of every object kind, shared by the core's own files and by the
// subsystems that extend them: later fields are appended, never reordered.
#pragma once

#include "vuk.h"
#include "vuk-hotkey.h"
#include "util/uthash-internal.hpp"
#include "util/darray.h"
#include "util/task-queue.h"
#include "util/threading.h"
#include "util/mutex-lock-internal.hpp"
#include "media-io/audio-io.h"
#include "video/vuk-video-internal.hpp"
#include "audio/vuk-audio-internal.hpp"
#include "sources/vuk-source-video-internal.hpp"
#include "transitions/vuk-transition-internal.hpp"

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <string>
#include <vector>

// The shared control record: both counts are kept as count minus one.
struct vuk_weak_ref {
	std::atomic<int32_t> strong;
	std::atomic<int32_t> weak;
	void *object;
};

struct vuk_context_data {
	char *name;
	char *uuid;
	void *data;
	vuk_data *settings;
	signal_handler *signals;
	proc_handler *procs;
	enum vuk_obj_type type;
	struct vuk_weak_ref *control;
	void (*destroy)(void *object);
	DARRAY(uint64_t) hotkeys;
	DARRAY(uint64_t) hotkey_pairs;
	vuk_data *hotkey_data;
	DARRAY(char *) old_names;
	pthread_mutex_t old_names_mutex;
	pthread_mutex_t *list_mutex;
	struct vuk_context_data *next;
	struct vuk_context_data **prev_next;
	UT_hash_handle name_link;
	UT_hash_handle uuid_link;
	bool is_private;
};

// A name or UUID table is the head context of a uthash table; null when empty.
using vuk_context_table = vuk_context_data *;

struct vuk_view {
	pthread_mutex_t channels_mutex;
	vuk_source *channels[64];
	int type;
};

struct vuk_canvas {
	vuk_context_data context;
	uint32_t flags;
	struct vuk_video_info video;
	vuk_context_table sources;
	pthread_mutex_t sources_mutex;
	struct vuk_view view;
	struct video_mix *mix;
	// Whether the canvas had a mix when a video reset freed them all.
	bool had_mix;
};

// A change of volume, mute or a key state, dated in system time.
enum audio_action_type : int32_t {
	AUDIO_ACTION_VOL = 0,
	AUDIO_ACTION_MUTE = 1,
	AUDIO_ACTION_PTT = 2,
	AUDIO_ACTION_PTM = 3,
};

struct audio_timed_action {
	uint64_t timestamp;
	enum audio_action_type type;
	union {
		float vol;
		bool set;
	};
};

struct audio_capture_entry {
	vuk_source_audio_capture_t callback;
	void *param;
};

struct vuk_source {
	vuk_context_data context;
	struct vuk_source_info info;
	uint32_t flags;
	uint32_t default_flags;
	uint32_t last_vuk_ver;
	bool owns_info_id;
	bool enabled;
	bool removed;
	std::atomic<bool> destroying;
	std::atomic<int32_t> show_refs;
	std::atomic<int32_t> activate_refs;
	struct vuk_weak_ref *canvas;
	// Link of the core's audio-source list: sources whose type has audio.
	struct vuk_source *next_audio_source;
	struct vuk_source **prev_next_audio_source;

	// Settings and states of vuk-source-settings.cpp.
	std::atomic<int32_t> defer_update_count;
	// Changes whenever the source's own picture may have changed (vuk-source-picture-serial.cpp).
	std::atomic<uint64_t> picture_serial;
	bool hidden;
	vuk_data *private_settings;

	// Audio controls of vuk-source-audio-controls.cpp: the user-facing values change at once; the
	// applied ones follow when the audio thread reaches a queued action's sample position.
	pthread_mutex_t audio_actions_mutex;
	pthread_mutex_t audio_cb_mutex;
	pthread_mutex_t audio_mutex;
	int mutexes_made;
	float user_volume;
	float volume;
	bool user_muted;
	bool muted;
	std::atomic<bool> audio_active;
	float balance;
	int64_t sync_offset;
	uint32_t audio_mixers;
	DARRAY(struct audio_timed_action) audio_actions;
	DARRAY(struct audio_capture_entry) audio_cb_list;

	// Audio hotkeys and the key states they set.
	vuk_hotkey_pair_id mute_unmute_key;
	vuk_hotkey_id push_to_mute_key;
	vuk_hotkey_id push_to_talk_key;
	bool push_to_mute_enabled;
	bool push_to_mute_pressed;
	bool user_push_to_mute_pressed;
	bool push_to_talk_enabled;
	bool push_to_talk_pressed;
	bool user_push_to_talk_pressed;
	uint64_t push_to_mute_delay;
	uint64_t push_to_mute_stop_time;
	uint64_t push_to_talk_delay;
	uint64_t push_to_talk_stop_time;

	// Monitoring: the monitor exists exactly while the type is not none.
	struct audio_monitor *monitor;
	enum vuk_monitoring_type monitoring_type;

	// Audio of the core mix (vuk-source-audio-buffers.cpp): the block rendered per bus, the input
	// waiting to be mixed under its own lock, and what the mix keeps of the source between blocks.
	float *audio_output_buf[MAX_AUDIO_MIXES][MAX_AUDIO_CHANNELS];
	float *audio_mix_buf[MAX_AUDIO_CHANNELS];
	struct circbuf audio_input_buf[MAX_AUDIO_CHANNELS];
	size_t last_audio_input_buf_size;
	pthread_mutex_t audio_buf_mutex;
	bool audio_buf_mutex_made;
	uint64_t audio_ts;
	bool audio_pending;
	bool pending_stop;
	bool timing_set;
	bool audio_is_duplicated;

	// Filters, rendering, media controls and asynchronous frames (vuk-source-video-*.cpp and
	// the files beside them).
	vuk_source_video_state video;

	// The audio input road (vuk-source-audio-input.cpp, vuk-source-audio-timing.cpp): the format
	// of the last block with its converter, the block after conversion, and how the source's
	// clock meets the system clock.
	struct resampler_format sample_info;
	audio_resampler_t *resampler;
	bool audio_failed;
	uint64_t resample_offset;
	struct vuk_audio_planes converted;
	size_t converted_storage_size;
	int64_t audio_timing_adjust;
	uint64_t next_audio_ts_min;
	uint64_t next_audio_sys_ts_min;
	int64_t last_sync_offset;

	// Sources of kind transition only (vuk-transition*.cpp).
	vuk_transition_state transition;
};

// A span in which an encoder skips frames; pause_start 0 when not paused.
struct vuk_encoder_pause {
	pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
	uint64_t last_video_ts;
	uint64_t pause_start;
	uint64_t pause_end;
	// Paused time so far, taken off every timestamp after the pause.
	uint64_t ts_offset;
};

// A caption text waiting for a video packet of its track.
struct caption_text_entry {
	char text[129];
	double display_duration;
	struct caption_text_entry *next;
};

// The captions queued for one video track of an output.
struct output_caption_track {
	struct caption_text_entry *text_head;
	struct caption_text_entry *text_tail;
	pthread_mutex_t mutex;
	double next_caption_time;
	double last_cc_time;
	struct circbuf cc_data;
};

// The keyframes that encoders of one group produced at one pts, per video track: 0 none seen yet,
// 1 seen, 2 missing.
struct output_keyframe_group {
	struct vuk_encoder_group *group;
	int64_t pts;
	uint32_t required_tracks;
	int32_t seen_on_track[MAX_OUTPUT_VIDEO_ENCODERS];
};

struct output_packet_callback {
	vuk_output_packet_callback packet_cb;
	void *param;
};

struct vuk_output {
	vuk_context_data context;
	struct vuk_output_info info;
	bool owns_info_id;

	// The interleaver (vuk-output-interleave*.cpp), under interleaved_mutex.
	bool received_video[MAX_OUTPUT_VIDEO_ENCODERS];
	std::vector<output_keyframe_group> keyframe_groups;
	bool received_audio;
	std::atomic<bool> data_active;
	std::atomic<bool> end_data_capture_thread_active;
	// A thread was made and not joined yet, also once it finished.
	bool end_data_capture_thread_joinable;
	int64_t video_offsets[MAX_OUTPUT_VIDEO_ENCODERS];
	int64_t audio_offsets[MAX_OUTPUT_AUDIO_ENCODERS];
	int64_t highest_audio_ts;
	int64_t highest_video_ts[MAX_OUTPUT_VIDEO_ENCODERS];
	pthread_t end_data_capture_thread;
	// Signalled while no stop is in progress.
	os_event *stopping_event;
	pthread_mutex_t interleaved_mutex;
	std::vector<vuk_encoder_packet> interleaved_packets;
	size_t interleaver_max_batch_size;

	// A run's end and reconnecting.
	int stop_code;
	int reconnect_retry_sec;
	int reconnect_retry_max;
	int reconnect_retries;
	uint32_t reconnect_retry_cur_msec;
	float reconnect_retry_exp;
	pthread_t reconnect_thread;
	os_event *reconnect_stop_event;
	std::atomic<bool> reconnecting;
	// Taken once: by the stop that joins the thread, or by the thread that detaches itself.
	std::atomic<bool> reconnect_thread_active;
	uint32_t starting_drawn_count;
	uint32_t starting_lagged_count;
	int total_frames;
	std::atomic<bool> active;
	// The type's start answered true and its run has neither begun data capture nor ended: a type
	// that connects first is running, and a stop must reach it.
	std::atomic<bool> start_pending{false};
	std::atomic<bool> paused;

	// The delay queue (vuk-output-delay.cpp): items under delay_mutex, oldest first.
	uint32_t delay_sec;
	uint32_t delay_flags;
	std::atomic<uint32_t> active_delay_flags;
	std::atomic<uint64_t> active_delay_ns;
	vuk_encoder_packet_callback delay_callback;
	struct circbuf delay_data;
	pthread_mutex_t delay_mutex;
	std::atomic<int32_t> delay_restart_refs;
	std::atomic<bool> delay_active;
	std::atomic<bool> delay_capturing;

	// Wiring: raw pipes, or encoder tracks each held by one strong reference.
	video_t *video;
	audio_t *audio;
	vuk_encoder *video_encoders[MAX_OUTPUT_VIDEO_ENCODERS];
	vuk_encoder *audio_encoders[MAX_OUTPUT_AUDIO_ENCODERS];
	vuk_service *service;
	size_t mixer_mask;

	// Raw media (vuk-output-raw.cpp).
	struct vuk_encoder_pause pause;
	struct circbuf audio_buffer[MAX_AUDIO_MIXES][MAX_AV_PLANES];
	uint64_t audio_start_ts;
	uint64_t video_start_ts;
	size_t audio_size;
	size_t planes;
	size_t sample_rate;
	size_t total_audio_frames;

	uint32_t scaled_width;
	uint32_t scaled_height;
	bool video_conversion_set;
	bool audio_conversion_set;
	struct video_scale_request video_conversion;
	struct audio_convert_request audio_conversion;

	struct output_caption_track *caption_tracks[MAX_OUTPUT_VIDEO_ENCODERS];

	std::vector<encoder_packet_timing> packet_timings[MAX_OUTPUT_VIDEO_ENCODERS];
	pthread_mutex_t packet_callbacks_mutex;
	std::vector<output_packet_callback> packet_callbacks;
	vuk_output_reconnect_callback reconnect_callback;
	void *reconnect_callback_param;
	bool valid;
	int mutexes_made;

	char *last_error;
	// Plane i starts at float 1024 × i; a packed format may fill several planes' room.
	float raw_audio_scratch[MAX_AV_PLANES * AUDIO_OUTPUT_FRAMES];
};

// Encoders that start together on one frame; each member is held by one strong reference.
struct vuk_encoder_group {
	pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
	bool destroy_on_stop;
	std::vector<vuk_encoder *> members;
	size_t num_encoders_started;
	uint64_t start_timestamp;
};

struct vuk_encoder_receiver {
	vuk_encoder_packet_callback new_packet;
	void *param;
	bool sent_first_packet;
};

// One plane's queued audio: a ring of bytes that grows by doubling.
struct vuk_audio_queue {
	uint8_t *data;
	size_t capacity;
	size_t start;
	size_t size;
};

struct vuk_encoder {
	vuk_context_data context;
	struct vuk_encoder_info info;
	struct vuk_encoder_info orig_info;
	pthread_mutex_t init_mutex;

	uint32_t sample_rate;
	size_t plane_count;
	size_t block_size;
	size_t frame_size;
	size_t frame_size_bytes;
	size_t mixer_idx;

	uint32_t gpu_scale_type;
	uint32_t scaled_width;
	uint32_t scaled_height;
	uint32_t preferred_format;
	uint32_t preferred_colorspace;
	uint32_t preferred_range;

	std::atomic<bool> active;
	std::atomic<bool> paused;
	bool initialized;
	bool owns_info_id;

	uint32_t timebase_num;
	uint32_t timebase_den;
	uint32_t frame_rate_divisor;
	uint32_t frame_rate_divisor_counter;
	video_t *divided_video;
	uint32_t encoded_frames;

	pthread_mutex_t roi_mutex = PTHREAD_MUTEX_INITIALIZER;
	std::vector<encoder_roi> roi;
	uint32_t roi_increment;

	int64_t next_pts;
	vuk_audio_queue audio_queues[MAX_AV_PLANES];
	uint8_t *audio_frames[MAX_AV_PLANES];
	// Set by the first frame or block; the first data seen.
	bool first_received;
	std::vector<vuk_weak_encoder *> partner_encoders;
	int64_t first_dts_usec;
	uint64_t first_audio_ts;
	// 0 until the encoder took its first frame.
	uint64_t start_ts;
	struct vuk_encoder_group *encoder_group;

	pthread_mutex_t outputs_mutex = PTHREAD_MUTEX_INITIALIZER;
	std::vector<vuk_output *> outputs;

	void *media;
	video_t *media_before_mix;
	pthread_mutex_t callbacks_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
	std::vector<vuk_encoder_receiver> receivers;
	std::vector<encoder_packet_timing> packet_timings;
	struct vuk_encoder_pause pause;

	const char *encode_profile_name;
	char *last_error;
	std::atomic<bool> reconfigure_requested;
};

struct vuk_service {
	vuk_context_data context;
	struct vuk_service_info info;
	bool active;
	// The last strong reference went while active: the output's deactivation destroys it.
	bool destroy;
	vuk_output *output;
	bool owns_info_id;
};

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

struct vuk_display {
	bool update_color_space;
	bool enabled;
	uint32_t cx, cy;
	uint32_t next_cx, next_cy;
	uint32_t background_color;
	gs_swapchain *swap;
	pthread_mutex_t draw_callbacks_mutex;
	pthread_mutex_t draw_info_mutex;
	struct draw_callback {
		void (*draw)(void *param, uint32_t cx, uint32_t cy);
		void *param;
	};
	DARRAY(struct draw_callback) draw_callbacks;
	bool use_clear_workaround;
	struct vuk_display *next;
	struct vuk_display **prev_next;
};

struct vuk_module_manifest {
	char *display_name;
	char *version;
	char *id;
	char *os_arch;
	char *description;
	char *long_description;
	bool has_icon;
	bool has_banner;
	char *repository_url;
	char *support_url;
	char *website_url;
	char *name;
};

typedef DARRAY(char *) vuk_id_list;

struct vuk_module {
	char *mod_name;
	const char *file;
	char *bin_path;
	char *data_path;
	void *module;
	bool loaded;
	enum vuk_module_load_state load_state;
	bool (*load)(void);
	void (*unload)(void);
	void (*post_load)(void);
	void (*set_locale)(const char *locale);
	bool (*get_string)(const char *lookup, const char **translated);
	void (*free_locale)(void);
	uint32_t (*ver)(void);
	void (*set_pointer)(vuk_module *module);
	const char *(*name)(void);
	const char *(*description)(void);
	const char *(*author)(void);
	struct vuk_module_manifest *manifest;
	struct vuk_module *next;
	vuk_id_list sources;
	vuk_id_list outputs;
	vuk_id_list encoders;
	vuk_id_list services;
};

struct vuk_module_path {
	char *bin;
	char *data;
};

template <typename Function> struct vuk_callback_entry {
	Function function;
	void *param;
};

struct vuk_core_hotkeys {
	signal_handler *signals;
	char *mute;
	char *unmute;
	char *push_to_mute;
	char *push_to_talk;
	char *sceneitem_show;
	char *sceneitem_hide;
	int *virtual_keys;
	pthread_mutex_t mutex;
	bool mutex_ready;
	os_event *stop_event;
	pthread_t thread;
	bool thread_started;
	bool strict_modifiers;

	// The registry, its bindings and key names (vuk-hotkey-*.cpp).
	struct vuk_hotkey *hotkeys;
	uint64_t next_id;
	struct vuk_hotkey_pair *hotkey_pairs;
	uint64_t next_pair_id;
	bool thread_disable_press;
	bool reroute_hotkeys;
	DARRAY(struct vuk_hotkey_binding) bindings;
	void (*router_func)(void *data, uint64_t id, bool pressed);
	void *router_func_data;
	pthread_once_t name_map_once;
	struct vuk_key_name_entry *name_map;
	char *key_texts[636];
	// Where the thread reads physical keys; the core owns the one it opened.
	class vuk_key_state *own_key_state;
	class vuk_key_state *key_state;
};

struct vuk_core_data {
	vuk_context_table sources;
	vuk_context_table public_sources;
	vuk_context_table canvases;
	vuk_context_table named_canvases;
	vuk_source *first_audio_source;
	vuk_display *first_display;
	vuk_context_data *first_output;
	vuk_context_data *first_encoder;
	vuk_context_data *first_service;

	pthread_mutex_t sources_mutex;
	pthread_mutex_t audio_sources_mutex;
	pthread_mutex_t displays_mutex;
	pthread_mutex_t outputs_mutex;
	pthread_mutex_t encoders_mutex;
	pthread_mutex_t services_mutex;
	pthread_mutex_t callbacks_mutex;
	pthread_mutex_t canvases_mutex;
	int mutexes_made;

	std::vector<vuk_callback_entry<void (*)(void *, uint32_t, uint32_t)>> draw_callbacks;
	std::vector<vuk_callback_entry<void (*)(void *)>> rendered_callbacks;
	std::vector<vuk_callback_entry<void (*)(void *, float)>> tick_callbacks;

	vuk_canvas *main_canvas;
	std::atomic<long long> unnamed_index;
	vuk_data *private_data;
	std::atomic<bool> valid;
	// Set while shutdown destroys the leftovers, whose records are freed only at its end.
	std::atomic<bool> freeing;
	std::vector<char *> protocols;
	std::vector<vuk_source *> sources_to_tick;
};

struct vuk_core {
	vuk_module *first_module;
	vuk_module *first_disabled_module;
	std::vector<vuk_module_path> module_paths;
	std::vector<std::string> safe_modules;
	std::vector<std::string> disabled_modules;
	std::vector<std::string> core_modules;

	std::vector<vuk_source_info> source_types;
	std::vector<vuk_source_info> input_types;
	std::vector<vuk_source_info> filter_types;
	std::vector<vuk_source_info> transition_types;
	std::vector<vuk_output_info> output_types;
	std::vector<vuk_encoder_info> encoder_types;
	std::vector<vuk_service_info> service_types;

	signal_handler *signals;
	proc_handler *procs;

	char *locale;
	char *module_config_path;
	bool name_store_owned;
	profiler_name_store *name_store;

	// Until the video mixes exist, nothing runs a graphics thread or holds a context.
	struct {
		struct graphics *context;
		std::atomic<bool> thread_running;
		pthread_mutex_t tasks_mutex;
		std::vector<vuk_callback_entry<vuk_task_t>> tasks;
		float sdr_white_level = 300.0f;
		float hdr_nominal_peak_level = 1000.0f;
		vuk_video_state state;
	} video;

	struct {
		void *output;
		pthread_mutex_t tasks_mutex;
		std::vector<vuk_callback_entry<vuk_task_t>> tasks;
		vuk_audio_state state;
		// Monitoring: the one device every monitor plays to, and the monitors, under the lock.
		char *monitoring_device_id;
		char *monitoring_device_name;
		// Lock order: this lock, then a source's capture-callback lock, then a monitor's playback
		// lock. Monitor changes hold this one while they add and remove capture callbacks; the
		// capture callbacks, run under the source's lock, only try it.
		pthread_mutex_t monitoring_mutex;
		std::vector<struct audio_monitor *> monitors;
	} audio;

	vuk_core_data data;
	vuk_core_hotkeys hotkeys;
	os_task_queue *destruction_task_queue;
	vuk_task_handler_t ui_task_handler;
};

EXPORT extern vuk_core *vuk;

// Context records.
EXPORT bool vuk_context_data_init(vuk_context_data *context, enum vuk_obj_type type, vuk_data *settings,
				  const char *name, const char *uuid, vuk_data *hotkey_data, bool is_private);
EXPORT void vuk_context_data_free(vuk_context_data *context);
EXPORT void vuk_context_init_control(vuk_context_data *context, void *object, void (*destroy)(void *));
EXPORT void vuk_context_data_insert(vuk_context_data *context, pthread_mutex_t *mutex, vuk_context_data **first);
EXPORT void vuk_context_data_insert_name(vuk_context_data *context, pthread_mutex_t *mutex, vuk_context_table *table);
EXPORT void vuk_context_data_insert_uuid(vuk_context_data *context, pthread_mutex_t *mutex, vuk_context_table *table);
EXPORT void vuk_context_data_remove_name(vuk_context_data *context, pthread_mutex_t *mutex, vuk_context_table *table);
EXPORT void vuk_context_data_remove_uuid(vuk_context_data *context, pthread_mutex_t *mutex, vuk_context_table *table);
EXPORT void vuk_context_data_setname(vuk_context_data *context, const char *name);
EXPORT void vuk_context_data_setname_ht(vuk_context_data *context, const char *name, vuk_context_table *table);

// References on a control record, shared by every kind.
void *vuk_ref_get_strong(vuk_weak_ref *control);
void vuk_ref_add_weak(vuk_weak_ref *control);
void vuk_ref_release_weak(vuk_weak_ref *control);
// Drops one strong reference; true when it was the last, and the caller destroys.
bool vuk_ref_release_strong(vuk_weak_ref *control);

// Table lookups that take a strong reference on the match.
EXPORT vuk_context_data *vuk_table_find_name(vuk_context_table table, pthread_mutex_t *mutex, const char *name);
vuk_context_data *vuk_table_find_uuid(vuk_context_table table, pthread_mutex_t *mutex, const char *uuid);

// Type registries.
const vuk_source_info *get_source_info(const char *id);
const vuk_output_info *find_output_type(const char *id);
const vuk_encoder_info *find_encoder_type(const char *id);
const vuk_service_info *find_service_type(const char *id);

// Object kinds.
EXPORT vuk_source *create_source_object(const char *id, const char *name, const char *uuid, vuk_data *settings,
					vuk_data *hotkey_data, bool is_private, uint32_t last_vuk_ver,
					vuk_canvas *canvas);
EXPORT void vuk_source_destroy(vuk_source *source);
// Adds the source signal declarations; false when any failed (each failure is logged).
bool add_source_signals(vuk_source *source);
// Emits a source event: the core's signal (public sources only) first, then the source's own;
// either name may be null.
EXPORT void emit_source_signal(vuk_source *source, const char *core_signal, const char *source_signal);
// Registers the mute pair and the push-to-mute and push-to-talk hotkeys of a public audio input.
void register_audio_hotkeys(vuk_source *source);
void unregister_audio_hotkeys(vuk_source *source);
// The user-facing mute of a block delivered now: the user's mute, push-to-mute, push-to-talk or a
// disabled source.
EXPORT bool source_block_muted(vuk_source *source, uint64_t now);
// Hands a block to the capture callbacks, last added first.
EXPORT void source_call_audio_capture_callbacks(vuk_source *source, const struct audio_data *block, bool muted);
// Runs a video source's deferred update on the graphics thread's tick.
void source_apply_deferred_update(vuk_source *source);
void vuk_output_destroy(vuk_output *output);
// An encoder being destroyed leaves every track slot of the output that holds it.
void vuk_output_remove_encoder_internal(vuk_output *output, vuk_encoder *encoder);
void vuk_encoder_destroy(vuk_encoder *encoder);
void vuk_service_destroy(vuk_service *service);
void vuk_canvas_destroy(vuk_canvas *canvas);
void vuk_source_deactivate(vuk_source *source, int type);
void vuk_source_activate(vuk_source *source, int type);
EXPORT void detach_scene_item(vuk_sceneitem *item);
void vuk_sceneitem_release(vuk_sceneitem *item);
void vuk_scene_release(vuk_scene *scene);
vuk_canvas *vuk_canvas_create_internal(const char *name, const char *uuid, const struct vuk_video_info *ovi,
				       uint32_t flags, bool is_private);
void vuk_canvas_insert_source(vuk_canvas *canvas, vuk_source *source);
void vuk_canvas_remove_source(vuk_source *source);
void vuk_canvas_rename_source(vuk_source *source, const char *name);
void vuk_view_init(vuk_view *view, int type, bool *ok);
void view_free_channels(vuk_view *view);
void vuk_view_set_source_counted(vuk_view *view, int channel, vuk_source *source, vuk_canvas *canvas);

// Modules.
extern vuk_module *current_loading_module;
// The module that registered a type id of one kind: loaded modules first, then those found but not
// loaded.
vuk_module *vuk_module_providing(vuk_id_list vuk_module::*ids, const char *id);

// Hotkey part of the core.
void vuk_hotkeys_init(void);
void vuk_hotkeys_stop_thread(void);
void vuk_hotkeys_free(void);
// Unregisters an object's hotkeys and pairs when its context goes.
void vuk_context_data_free_hotkeys(vuk_context_data *context);
void free_all_hotkeys(void);

// The built-in "scene" and "group" types.
EXPORT extern const vuk_source_info scene_info;
EXPORT extern const vuk_source_info group_info;

// Graphics and audio parts: stopped and freed by shutdown in this order.
void vuk_stop_video(void);
void vuk_free_video(void);
void vuk_free_graphics(void);
void vuk_close_audio(void);
void vuk_free_audio(void);

// Builds the core's signal pack on a stack buffer, on the heap when long texts would not fit.
struct vuk_signal_pack {
	uint8_t stack[128];
	calldata data;
	explicit vuk_signal_pack(size_t entries_size)
	{
		calldata_init_fitting(&data, stack, sizeof(stack), entries_size);
	}
	~vuk_signal_pack() { calldata_free(&data); }
	vuk_signal_pack(const vuk_signal_pack &) = delete;
	vuk_signal_pack &operator=(const vuk_signal_pack &) = delete;
};

template <typename T> T *vuk_new()
{
	void *memory = bmalloc(sizeof(T));
	return new (memory) T{};
}

template <typename T> void vuk_delete(T *object)
{
	if (!object)
		return;
	object->~T();
	bfree(object);
}

// Drops one strong reference of any kind, destroying at the last; after shutdown it only warns.
// False when nothing was done.
bool vuk_release_reference(void *object, const char *shut_down_warning);

// Thread marks set by the graphics thread at its start and by the audio thread's first task.
EXPORT void vuk_mark_graphics_thread(void);
EXPORT void vuk_mark_audio_thread(void);
// Drains a graphics or audio task queue; the media threads call it once per frame or block.
EXPORT void vuk_run_queued_tasks(pthread_mutex_t *mutex, std::vector<vuk_callback_entry<vuk_task_t>> &tasks);

// Stands in for the audio reset in tests: the core's audio output and the monitoring device id
// (null for none) that monitors read.
EXPORT void vuk_set_audio_monitoring_for_tests(audio_t *output, const char *device_id);
// Each audio start plays monitors to the system's default device again.
void vuk_audio_monitoring_start(void);

// Logs the null parameter of an exported call at debug level; true when the pointer is set.
bool vuk_ptr_valid(const void *pointer, const char *function, const char *name);
#define vuk_source_valid(source, function) vuk_ptr_valid(source, function, "source")
#define vuk_output_valid(output, function) vuk_ptr_valid(output, function, "output")

// Frees an object's record now, or at the end of shutdown's destroy pass while that runs.
void vuk_free_record(void (*free_record)(void *), void *object);
// Keeps a leftover's control record until the end of the destroy pass.
void vuk_keep_control(vuk_weak_ref *control);
void vuk_free_leftovers(void);

// Calls a display's draw callbacks in order; the graphics thread's display pass uses it.
EXPORT void vuk_display_draw_callbacks(vuk_display *display, uint32_t cx, uint32_t cy);

// The graphics thread's calls of the per-frame lists: ticks and main renders oldest first,
// rendered callbacks newest first.
EXPORT void vuk_call_tick_callbacks(float seconds);
EXPORT void vuk_call_main_render_callbacks(uint32_t cx, uint32_t cy);
EXPORT void vuk_call_main_rendered_callbacks(void);
