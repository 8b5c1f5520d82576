// The core record: modules, types, the video and audio pipelines' state, the object lists and
// hotkeys, with the core-wide steps of tasks, leftovers and per-frame callbacks.
#pragma once

#include "vuk.h"
#include "vuk-hotkey.h"
#include "vuk-context-internal.hpp"
#include "vuk-null-parameter-internal.hpp"
#include "util/darray.h"
#include "util/task-queue.h"
#include "util/threading.h"
#include "util/mutex-lock-internal.hpp"
#include "media-io/audio-io.h"
#include "video/vuk-video-internal.hpp"
#include "audio/vuk-audio-internal.hpp"

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <string>
#include <vector>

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

// Frees an object's record now, or at the end of shutdown's destroy pass while that runs.
void vuk_free_record(void (*free_record)(void *), void *object);
// Keeps a leftover's control record until the end of the destroy pass.
void vuk_keep_control(vuk_weak_ref *control);
void vuk_free_leftovers(void);

// The graphics thread's calls of the per-frame lists: ticks and main renders oldest first,
// rendered callbacks newest first.
EXPORT void vuk_call_tick_callbacks(float seconds);
EXPORT void vuk_call_main_render_callbacks(uint32_t cx, uint32_t cy);
EXPORT void vuk_call_main_rendered_callbacks(void);
