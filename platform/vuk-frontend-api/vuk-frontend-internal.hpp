// The table the main window hands the library: the library calls its operations by position, so
// their order below is part of the interface and never changes.
#pragma once

#include "vuk-frontend-api.h"

#include <string>
#include <vector>

// Puts the main window behind an abstract type, so the library can drive it without knowing its
// class. The window derives from this type, defines every pure virtual operation, since a class
// that leaves one out cannot be instantiated, and passes the object to
// vuk_frontend_set_callbacks_internal. Single results come back as return values, while lists are
// filled in through an argument the caller supplies. The virtual destructor lets the owner delete
// the table through this base type.
struct vuk_frontend_callbacks {
	virtual ~vuk_frontend_callbacks() = default;

	// The void pointers keep windowing types out of this header. A caller must cast back to
	// exactly the type that was converted to void *, because such a cast never adjusts the address
	// for a different base class.
	virtual void *vuk_frontend_get_main_window() = 0;
	virtual void *vuk_frontend_get_main_window_handle() = 0;
	virtual void *vuk_frontend_get_system_tray() = 0;
	virtual void vuk_frontend_get_scenes(struct vuk_frontend_source_list *sources) = 0;
	virtual vuk_source *vuk_frontend_get_current_scene() = 0;
	virtual void vuk_frontend_set_current_scene(vuk_source *scene) = 0;
	virtual void vuk_frontend_get_transitions(struct vuk_frontend_source_list *sources) = 0;
	virtual vuk_source *vuk_frontend_get_current_transition() = 0;
	virtual void vuk_frontend_set_current_transition(vuk_source *transition) = 0;
	virtual int vuk_frontend_get_transition_duration() = 0;
	virtual void vuk_frontend_set_transition_duration(int duration) = 0;
	virtual void vuk_frontend_release_tbar() = 0;
	virtual int vuk_frontend_get_tbar_position() = 0;
	virtual void vuk_frontend_set_tbar_position(int position) = 0;
	// Passing a standard vector by reference ties both sides to the same C++ runtime: strings
	// allocated on one side may be grown or freed on the other.
	virtual void vuk_frontend_get_scene_collections(std::vector<std::string> &strings) = 0;
	// The result is a mutable char *, unlike the const char * of vuk_frontend_get_locale_string,
	// so an implementation cannot return a literal or the c_str() of a const string without a
	// cast.
	virtual char *vuk_frontend_get_current_scene_collection() = 0;
	virtual void vuk_frontend_set_current_scene_collection(const char *collection) = 0;
	virtual bool vuk_frontend_add_scene_collection(const char *name) = 0;
	virtual void vuk_frontend_get_profiles(std::vector<std::string> &strings) = 0;
	virtual char *vuk_frontend_get_current_profile() = 0;
	virtual char *vuk_frontend_get_current_profile_path() = 0;
	virtual void vuk_frontend_set_current_profile(const char *profile) = 0;
	virtual void vuk_frontend_create_profile(const char *name) = 0;
	virtual void vuk_frontend_duplicate_profile(const char *name) = 0;
	virtual void vuk_frontend_delete_profile(const char *profile) = 0;
	// Start and stop return nothing, so a caller learns the outcome from
	// vuk_frontend_streaming_active and not from the call itself.
	virtual void vuk_frontend_streaming_start() = 0;
	virtual void vuk_frontend_streaming_stop() = 0;
	virtual bool vuk_frontend_streaming_active() = 0;
	virtual void vuk_frontend_recording_start() = 0;
	virtual void vuk_frontend_recording_stop() = 0;
	virtual bool vuk_frontend_recording_active() = 0;
	virtual void vuk_frontend_recording_pause(bool pause) = 0;
	virtual bool vuk_frontend_recording_paused() = 0;
	virtual bool vuk_frontend_recording_split_file() = 0;
	virtual bool vuk_frontend_recording_add_chapter(const char *name) = 0;
	virtual void vuk_frontend_replay_buffer_start() = 0;
	virtual void vuk_frontend_replay_buffer_save() = 0;
	virtual void vuk_frontend_replay_buffer_stop() = 0;
	virtual bool vuk_frontend_replay_buffer_active() = 0;
	virtual void *vuk_frontend_add_tools_menu_action(const char *name) = 0;
	// The table has no operation that takes a menu item away again, so the callback and its
	// private_data must stay valid for as long as the menu can use them.
	virtual void vuk_frontend_add_tools_menu_item(const char *name, vuk_frontend_cb callback,
						      void *private_data) = 0;
	virtual bool vuk_frontend_add_dock_by_id(const char *id, const char *title, void *widget) = 0;
	virtual void vuk_frontend_remove_dock(const char *id) = 0;
	virtual bool vuk_frontend_add_custom_dock(const char *id, void *dock) = 0;
	virtual void vuk_frontend_add_event_callback(vuk_frontend_event_cb callback, void *private_data) = 0;
	// Takes the function and its data together, so the same function can be told apart when it is
	// added with different data; pass the pair that was added.
	virtual void vuk_frontend_remove_event_callback(vuk_frontend_event_cb callback, void *private_data) = 0;
	virtual vuk_output *vuk_frontend_get_streaming_output() = 0;
	virtual vuk_output *vuk_frontend_get_recording_output() = 0;
	virtual vuk_output *vuk_frontend_get_replay_buffer_output() = 0;
	virtual config_t *vuk_frontend_get_profile_config() = 0;
	virtual config_t *vuk_frontend_get_app_config() = 0;
	virtual config_t *vuk_frontend_get_user_config() = 0;
	virtual void vuk_frontend_open_projector(const char *type, int monitor, const char *geometry,
						 const char *name) = 0;
	virtual void vuk_frontend_save() = 0;
	virtual void vuk_frontend_defer_save_begin() = 0;
	virtual void vuk_frontend_defer_save_end() = 0;
	virtual void vuk_frontend_add_save_callback(vuk_frontend_save_cb callback, void *private_data) = 0;
	virtual void vuk_frontend_remove_save_callback(vuk_frontend_save_cb callback, void *private_data) = 0;
	// Preload and save callbacks share one function type, so the compiler will not notice if one
	// is registered or removed through the other's operation.
	virtual void vuk_frontend_add_preload_callback(vuk_frontend_save_cb callback, void *private_data) = 0;
	virtual void vuk_frontend_remove_preload_callback(vuk_frontend_save_cb callback, void *private_data) = 0;
	virtual void vuk_frontend_push_ui_translation(vuk_frontend_translate_ui_cb translate) = 0;
	// Takes no argument to say which translation goes, so pushes and pops have to nest.
	virtual void vuk_frontend_pop_ui_translation() = 0;
	virtual vuk_service *vuk_frontend_get_streaming_service() = 0;
	virtual void vuk_frontend_set_streaming_service(vuk_service *service) = 0;
	virtual void vuk_frontend_save_streaming_service() = 0;
	virtual bool vuk_frontend_preview_program_mode_active() = 0;
	virtual void vuk_frontend_set_preview_program_mode(bool enable) = 0;
	virtual void vuk_frontend_trigger_transition() = 0;
	virtual bool vuk_frontend_preview_enabled() = 0;
	virtual void vuk_frontend_set_preview_enabled(bool enable) = 0;
	virtual vuk_source *vuk_frontend_get_current_preview_scene() = 0;
	virtual void vuk_frontend_set_current_preview_scene(vuk_source *scene) = 0;
	virtual void on_load(vuk_data *settings) = 0;
	virtual void on_preload(vuk_data *settings) = 0;
	virtual void on_save(vuk_data *settings) = 0;
	virtual void on_event(enum vuk_frontend_event event) = 0;
	virtual void vuk_frontend_take_screenshot() = 0;
	virtual void vuk_frontend_take_source_screenshot(vuk_source *source) = 0;
	virtual vuk_output *vuk_frontend_get_virtualcam_output() = 0;
	virtual void vuk_frontend_start_virtualcam() = 0;
	virtual void vuk_frontend_stop_virtualcam() = 0;
	virtual bool vuk_frontend_virtualcam_active() = 0;
	virtual int vuk_frontend_reset_video() = 0;
	virtual void vuk_frontend_open_source_properties(vuk_source *source) = 0;
	virtual void vuk_frontend_open_source_filters(vuk_source *source) = 0;
	virtual void vuk_frontend_open_source_interaction(vuk_source *source) = 0;
	virtual void vuk_frontend_open_sceneitem_edit_transform(vuk_sceneitem *item) = 0;
	virtual char *vuk_frontend_get_current_record_output_path() = 0;
	virtual const char *vuk_frontend_get_locale_string(const char *key) = 0;
	virtual bool vuk_frontend_is_theme_dark() = 0;
	virtual char *vuk_frontend_get_last_recording() = 0;
	virtual char *vuk_frontend_get_last_screenshot() = 0;
	virtual char *vuk_frontend_get_last_replay() = 0;
	// An undo or redo runs after this call has returned. An implementation that keeps the bare
	// name and data pointers therefore depends on the caller's strings living that long; a copy
	// removes that tie.
	virtual void vuk_frontend_add_undo_redo_action(const char *name, const vuk_frontend_undo_redo_cb undo,
						       const vuk_frontend_undo_redo_cb redo, const char *undo_data,
						       const char *redo_data, bool repeatable) = 0;
	virtual vuk_canvas *vuk_frontend_add_canvas(const char *name, struct vuk_video_info *ovi, int flags) = 0;
	virtual bool vuk_frontend_remove_canvas(vuk_canvas *canvas) = 0;
	// A new operation belongs after this one. Placed higher, it would shift every later position,
	// and a library built against the earlier order would call the wrong function with the wrong
	// arguments.
	virtual void vuk_frontend_get_canvases(struct vuk_frontend_canvas_list *canvases) = 0;
};

// Stores the table (null withdraws it); the library never deletes it.
EXPORT void vuk_frontend_set_callbacks_internal(vuk_frontend_callbacks *callbacks);
