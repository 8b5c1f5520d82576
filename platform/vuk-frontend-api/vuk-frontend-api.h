/* The plug-in side of the front end: events, callback types and one call per operation that the
 * running main window serves. Before the window exists and after it is gone every call answers
 * null, false or 0. Texts returned as "char *" are copies to free with bfree; the string lists
 * are null-terminated arrays from bmalloc, freed (with their texts) by one bfree. */
#pragma once

#include "libvuk/util/c99defs.h"
#include "libvuk/util/darray.h"
#include "libvuk/util/config-file.h"
#include "libvuk/vuk-defs.h"
#include "libvuk/vuk-data.h"
#include "libvuk/vuk-canvas.h"
#include "libvuk/vuk-source.h"
#include "libvuk/vuk-output.h"

#include <stdbool.h>

/* The definitions of the calls declared from here on stand in an extern "C" block, so both sides
   agree on plain C names. */
VUK_C_BEGIN

enum vuk_frontend_event {
	/* The values are written out and run from 0 to 42 without a gap. Built plug-ins carry these
	   numbers, so a new event takes the next free one, and renumbering would make them act on the
	   wrong event. */
	VUK_FRONTEND_EVENT_STREAMING_STARTING = 0,
	VUK_FRONTEND_EVENT_STREAMING_STARTED = 1,
	VUK_FRONTEND_EVENT_STREAMING_STOPPING = 2,
	VUK_FRONTEND_EVENT_STREAMING_STOPPED = 3,
	VUK_FRONTEND_EVENT_RECORDING_STARTING = 4,
	VUK_FRONTEND_EVENT_RECORDING_STARTED = 5,
	VUK_FRONTEND_EVENT_RECORDING_STOPPING = 6,
	VUK_FRONTEND_EVENT_RECORDING_STOPPED = 7,
	VUK_FRONTEND_EVENT_SCENE_CHANGED = 8,
	VUK_FRONTEND_EVENT_SCENE_LIST_CHANGED = 9,
	VUK_FRONTEND_EVENT_TRANSITION_CHANGED = 10,
	VUK_FRONTEND_EVENT_TRANSITION_STOPPED = 11,
	VUK_FRONTEND_EVENT_TRANSITION_LIST_CHANGED = 12,
	VUK_FRONTEND_EVENT_SCENE_COLLECTION_CHANGED = 13,
	VUK_FRONTEND_EVENT_SCENE_COLLECTION_LIST_CHANGED = 14,
	VUK_FRONTEND_EVENT_PROFILE_CHANGED = 15,
	VUK_FRONTEND_EVENT_PROFILE_LIST_CHANGED = 16,
	/* The number gives no order in time: this is 17, and VUK_FRONTEND_EVENT_SHUTTING_DOWN is 36. */
	VUK_FRONTEND_EVENT_EXIT = 17,
	VUK_FRONTEND_EVENT_REPLAY_BUFFER_STARTING = 18,
	VUK_FRONTEND_EVENT_REPLAY_BUFFER_STARTED = 19,
	VUK_FRONTEND_EVENT_REPLAY_BUFFER_STOPPING = 20,
	VUK_FRONTEND_EVENT_REPLAY_BUFFER_STOPPED = 21,
	VUK_FRONTEND_EVENT_STUDIO_MODE_ENABLED = 22,
	VUK_FRONTEND_EVENT_STUDIO_MODE_DISABLED = 23,
	VUK_FRONTEND_EVENT_PREVIEW_SCENE_CHANGED = 24,
	VUK_FRONTEND_EVENT_SCENE_COLLECTION_CLEANUP = 25,
	VUK_FRONTEND_EVENT_FINISHED_LOADING = 26,
	/* Pausing is numbered apart from the other recording events, 4 to 7, so a range test on those
	   misses 27 and 28. */
	VUK_FRONTEND_EVENT_RECORDING_PAUSED = 27,
	VUK_FRONTEND_EVENT_RECORDING_UNPAUSED = 28,
	VUK_FRONTEND_EVENT_TRANSITION_DURATION_CHANGED = 29,
	/* Also outside its group: the other replay buffer events are 18 to 21. */
	VUK_FRONTEND_EVENT_REPLAY_BUFFER_SAVED = 30,
	/* The virtual camera has just these two events; unlike streaming, recording and the replay
	   buffer it has no starting or stopping one. */
	VUK_FRONTEND_EVENT_VIRTUALCAM_STARTED = 31,
	VUK_FRONTEND_EVENT_VIRTUALCAM_STOPPED = 32,
	VUK_FRONTEND_EVENT_TBAR_VALUE_CHANGED = 33,
	/* The changing events, 34 and 35, are numbered after their changed partners, 13 and 15, so
	   compare events by name and not by size. */
	VUK_FRONTEND_EVENT_SCENE_COLLECTION_CHANGING = 34,
	VUK_FRONTEND_EVENT_PROFILE_CHANGING = 35,
	VUK_FRONTEND_EVENT_SHUTTING_DOWN = 36,
	VUK_FRONTEND_EVENT_PROFILE_RENAMED = 37,
	VUK_FRONTEND_EVENT_SCENE_COLLECTION_RENAMED = 38,
	VUK_FRONTEND_EVENT_THEME_CHANGED = 39,
	VUK_FRONTEND_EVENT_SCREENSHOT_TAKEN = 40,
	VUK_FRONTEND_EVENT_CANVAS_ADDED = 41,
	VUK_FRONTEND_EVENT_CANVAS_REMOVED = 42,
};

/* An event brings no details of its own. A callback that needs them asks with a getter, such as
   vuk_frontend_get_current_scene after a scene change. private_data is the pointer given when the
   callback was added. */
typedef void (*vuk_frontend_event_cb)(enum vuk_frontend_event event, void *private_data);
/* One type serves the save and the preload callbacks, so a function registered for both has to
   look at saving to know which way the data goes. */
typedef void (*vuk_frontend_save_cb)(vuk_data *save_data, bool saving, void *private_data);
/* The bool is the callback's answer, and out gives it a place to hand back a text pointer beside
   it. */
typedef bool (*vuk_frontend_translate_ui_cb)(const char *text, const char **out);
typedef void (*vuk_frontend_cb)(void *private_data);
/* There is no private_data here: all that an undo or redo step needs must fit in the text given as
   undo_data or redo_data. */
typedef void (*vuk_frontend_undo_redo_cb)(const char *data);

/* Each handle carries one reference, released by the free helper. */
struct vuk_frontend_source_list {
	/* Zero the struct before its first use, as vuk_frontend_get_scene_names does; a getter may
	   leave it unfilled. */
	DARRAY(vuk_source *) sources;
};

/* A type of its own because canvases are released by another function than sources. */
struct vuk_frontend_canvas_list {
	DARRAY(vuk_canvas *) canvases;
};

/* Compiled into each user of the header and independent of the main window's table, so a list can
   still be freed after the window is gone. */
static inline void vuk_frontend_source_list_free(struct vuk_frontend_source_list *list)
{
	/* The references go first, because the loop reads them from the array that da_free gives back.
	   A zeroed list has num 0 and releases nothing. */
	for (size_t i = 0; i < list->sources.num; i++)
		vuk_source_release(list->sources.array[i]);
	da_free(list->sources);
}

static inline void vuk_frontend_canvas_list_free(struct vuk_frontend_canvas_list *list)
{
	/* Same order as for sources: release each canvas while the array still exists, then free the
	   array. */
	for (size_t i = 0; i < list->canvases.num; i++)
		vuk_canvas_release(list->canvases.array[i]);
	da_free(list->canvases);
}

/* The three handles are untyped for C's sake; each is null while no main window serves the calls. */
EXPORT void *vuk_frontend_get_main_window(void);
EXPORT void *vuk_frontend_get_main_window_handle(void);
EXPORT void *vuk_frontend_get_system_tray(void);

/* Pass a zeroed list and release it with vuk_frontend_source_list_free, also when it comes back
   empty. */
EXPORT void vuk_frontend_get_scenes(struct vuk_frontend_source_list *sources);
/* The names of the scene list, in its order. */
EXPORT char **vuk_frontend_get_scene_names(void);
EXPORT vuk_source *vuk_frontend_get_current_scene(void);
EXPORT void vuk_frontend_set_current_scene(vuk_source *scene);

/* Filled and freed the same way as the scene list. */
EXPORT void vuk_frontend_get_transitions(struct vuk_frontend_source_list *sources);
EXPORT vuk_source *vuk_frontend_get_current_transition(void);
EXPORT void vuk_frontend_set_current_transition(vuk_source *transition);
EXPORT int vuk_frontend_get_transition_duration(void);
EXPORT void vuk_frontend_set_transition_duration(int duration);
EXPORT void vuk_frontend_release_tbar(void);
EXPORT int vuk_frontend_get_tbar_position(void);
EXPORT void vuk_frontend_set_tbar_position(int position);

/* Do not free the texts one by one: they lie in the same block as the array. With no window the
   result is null instead of an empty list, so check before walking it. */
EXPORT char **vuk_frontend_get_scene_collections(void);
EXPORT char *vuk_frontend_get_current_scene_collection(void);
EXPORT void vuk_frontend_set_current_scene_collection(const char *collection);
EXPORT bool vuk_frontend_add_scene_collection(const char *name);

EXPORT char **vuk_frontend_get_profiles(void);
EXPORT char *vuk_frontend_get_current_profile(void);
EXPORT char *vuk_frontend_get_current_profile_path(void);
EXPORT void vuk_frontend_set_current_profile(const char *profile);
EXPORT void vuk_frontend_create_profile(const char *name);
EXPORT void vuk_frontend_duplicate_profile(const char *name);
EXPORT void vuk_frontend_delete_profile(const char *profile);

EXPORT void vuk_frontend_streaming_start(void);
EXPORT void vuk_frontend_streaming_stop(void);
/* False does not tell an idle stream from a missing window. */
EXPORT bool vuk_frontend_streaming_active(void);
EXPORT void vuk_frontend_recording_start(void);
EXPORT void vuk_frontend_recording_stop(void);
EXPORT bool vuk_frontend_recording_active(void);
EXPORT void vuk_frontend_recording_pause(bool pause);
EXPORT bool vuk_frontend_recording_paused(void);
EXPORT bool vuk_frontend_recording_split_file(void);
EXPORT bool vuk_frontend_recording_add_chapter(const char *name);
EXPORT void vuk_frontend_replay_buffer_start(void);
EXPORT void vuk_frontend_replay_buffer_save(void);
EXPORT void vuk_frontend_replay_buffer_stop(void);
EXPORT bool vuk_frontend_replay_buffer_active(void);

/* The action is the menu's; the callback runs on each trigger. */
EXPORT void *vuk_frontend_add_tools_menu_action(const char *name);
/* private_data is handed back to the callback as it is, so what it points at must live as long as
   the item can be triggered. */
EXPORT void vuk_frontend_add_tools_menu_item(const char *name, vuk_frontend_cb callback, void *private_data);
/* widget is a QWidget *, dock a QDockWidget *; false when the id names a dock already. */
EXPORT bool vuk_frontend_add_dock_by_id(const char *id, const char *title, void *widget);
/* Works by id and not by widget, so keep the id used when the dock was added. */
EXPORT void vuk_frontend_remove_dock(const char *id);
EXPORT bool vuk_frontend_add_custom_dock(const char *id, void *dock);

EXPORT void vuk_frontend_add_event_callback(vuk_frontend_event_cb callback, void *private_data);
/* Pass the same callback and private_data as when adding, and do so before the plug-in's code or
   data goes away. */
EXPORT void vuk_frontend_remove_event_callback(vuk_frontend_event_cb callback, void *private_data);

EXPORT vuk_output *vuk_frontend_get_streaming_output(void);
EXPORT vuk_output *vuk_frontend_get_recording_output(void);
EXPORT vuk_output *vuk_frontend_get_replay_buffer_output(void);

/* Borrowed: the window's and the application's own configurations. */
EXPORT config_t *vuk_frontend_get_profile_config(void);
EXPORT config_t *vuk_frontend_get_app_config(void);
EXPORT config_t *vuk_frontend_get_user_config(void);

/* type: "Source", "Scene", "StudioProgram", "Multiview" (any case); otherwise the preview. */
EXPORT void vuk_frontend_open_projector(const char *type, int monitor, const char *geometry, const char *name);

EXPORT void vuk_frontend_save(void);
/* Call the begin and end in pairs, on the failure paths too. */
EXPORT void vuk_frontend_defer_save_begin(void);
EXPORT void vuk_frontend_defer_save_end(void);
EXPORT void vuk_frontend_add_save_callback(vuk_frontend_save_cb callback, void *private_data);
EXPORT void vuk_frontend_remove_save_callback(vuk_frontend_save_cb callback, void *private_data);
EXPORT void vuk_frontend_add_preload_callback(vuk_frontend_save_cb callback, void *private_data);
EXPORT void vuk_frontend_remove_preload_callback(vuk_frontend_save_cb callback, void *private_data);

/* Takes no private_data, so the translate function has to find its texts through the plug-in's own
   state. */
EXPORT void vuk_frontend_push_ui_translation(vuk_frontend_translate_ui_cb translate);
EXPORT void vuk_frontend_pop_ui_translation(void);

EXPORT vuk_service *vuk_frontend_get_streaming_service(void);
EXPORT void vuk_frontend_set_streaming_service(vuk_service *service);
EXPORT void vuk_frontend_save_streaming_service(void);

EXPORT bool vuk_frontend_preview_program_mode_active(void);
EXPORT void vuk_frontend_set_preview_program_mode(bool enable);
EXPORT void vuk_frontend_trigger_transition(void);
EXPORT bool vuk_frontend_preview_enabled(void);
EXPORT void vuk_frontend_set_preview_enabled(bool enable);
EXPORT vuk_source *vuk_frontend_get_current_preview_scene(void);
EXPORT void vuk_frontend_set_current_preview_scene(vuk_source *scene);

EXPORT void vuk_frontend_take_screenshot(void);
EXPORT void vuk_frontend_take_source_screenshot(vuk_source *source);

EXPORT vuk_output *vuk_frontend_get_virtualcam_output(void);
EXPORT void vuk_frontend_start_virtualcam(void);
EXPORT void vuk_frontend_stop_virtualcam(void);
EXPORT bool vuk_frontend_virtualcam_active(void);

/* Returns an int and not a bool, so do not read 0 as failure or as proof of success without the
   window present. */
EXPORT int vuk_frontend_reset_video(void);

EXPORT void vuk_frontend_open_source_properties(vuk_source *source);
EXPORT void vuk_frontend_open_source_filters(vuk_source *source);
EXPORT void vuk_frontend_open_source_interaction(vuk_source *source);
EXPORT void vuk_frontend_open_sceneitem_edit_transform(vuk_sceneitem *item);

EXPORT char *vuk_frontend_get_current_record_output_path(void);
/* Borrowed: the translated text, or key itself when the locale has none. */
EXPORT const char *vuk_frontend_get_locale_string(const char *key);
EXPORT bool vuk_frontend_is_theme_dark(void);
EXPORT char *vuk_frontend_get_last_recording(void);
EXPORT char *vuk_frontend_get_last_screenshot(void);
EXPORT char *vuk_frontend_get_last_replay(void);

/* undo receives undo_data and redo receives redo_data; both are plain texts, so anything
   structured has to be serialised first. */
EXPORT void vuk_frontend_add_undo_redo_action(const char *name, const vuk_frontend_undo_redo_cb undo,
					      const vuk_frontend_undo_redo_cb redo, const char *undo_data,
					      const char *redo_data, bool repeatable);

EXPORT vuk_canvas *vuk_frontend_add_canvas(const char *name, struct vuk_video_info *ovi, int flags);
EXPORT bool vuk_frontend_remove_canvas(vuk_canvas *canvas);
/* Each canvas in the list carries a reference; give them back with vuk_frontend_canvas_list_free. */
EXPORT void vuk_frontend_get_canvases(struct vuk_frontend_canvas_list *canvases);

VUK_C_END
