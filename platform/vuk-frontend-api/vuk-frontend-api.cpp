// The plug-in calls: each forwards to the table the main window set, or answers an empty value
// while there is none.
#include "vuk-frontend-internal.hpp"

#include "libvuk/util/bmem.h"

#include <atomic>
#include <cstring>
#include <type_traits>

namespace {

// The table is borrowed: it is stored and read here but not freed. Being atomic, the pointer is
// seen by a calling thread either as null or as a complete address.
std::atomic<vuk_frontend_callbacks *> current_callbacks{nullptr};

// Params come from the table's method and Args from the call, deduced apart, so an argument may
// convert to the parameter's type instead of failing to match.
template <typename Result, typename... Params, typename... Args>
Result forward(Result (vuk_frontend_callbacks::*operation)(Params...), Args... args)
{
	// The pointer is loaded once into a local, so the null check and the call below use the same
	// table even if another one is set in between.
	vuk_frontend_callbacks *callbacks = current_callbacks.load(std::memory_order_acquire);
	if (!callbacks) {
		// A void call has nothing to build, so it needs its own branch. The others answer
		// Result{}: null for a pointer, false for a bool, 0 for an int. A caller cannot tell such
		// a 0 from a 0 that the table returned.
		if constexpr (std::is_void_v<Result>)
			return;
		else
			return Result{};
	}
	return (callbacks->*operation)(args...);
}

// One block: the null-terminated pointer array first, then the texts it points at.
char **string_block(const std::vector<std::string> &strings)
{
	// The extra slot is for the closing null. With 8-byte pointers, the texts "a" and "bc" take 3
	// * 8 = 24 bytes for the array and 2 + 3 for the texts with their zeros, 29 in all.
	size_t size = (strings.size() + 1) * sizeof(char *);
	for (const std::string &text : strings)
		size += text.size() + 1;
	auto *block = static_cast<char *>(bmalloc(size));
	auto **list = reinterpret_cast<char **>(block);
	// The texts start right behind the null slot, at byte 24 in the example. The pointers come
	// first because they need the block's alignment, while characters can start at any byte.
	char *text_at = block + (strings.size() + 1) * sizeof(char *);
	for (size_t i = 0; i < strings.size(); i++) {
		// The added 1 copies the terminating zero along with the text.
		std::memcpy(text_at, strings[i].c_str(), strings[i].size() + 1);
		list[i] = text_at;
		// In the example list[0] points at byte 24 and list[1] at byte 26, and text_at ends at 29,
		// exactly the size allocated. A change to the size sum must be matched here.
		text_at += strings[i].size() + 1;
	}
	// Written for an empty vector too, so a caller can walk any list until it meets null.
	list[strings.size()] = nullptr;
	return list;
}

// The table's list methods fill a C++ vector, which cannot cross a C interface, so the result is
// repacked here as one block. Null means there is no table; a table with no entries gives a block
// that holds just the closing null.
char **string_list(void (vuk_frontend_callbacks::*operation)(std::vector<std::string> &))
{
	vuk_frontend_callbacks *callbacks = current_callbacks.load(std::memory_order_acquire);
	if (!callbacks)
		return nullptr;
	std::vector<std::string> strings;
	(callbacks->*operation)(strings);
	return string_block(strings);
}

} // namespace

// Null puts the calls back to their empty answers. The release store pairs with the acquire loads
// above, so a thread that reads the new pointer also sees what was written to the table before
// this call. The former table is left to its owner.
void vuk_frontend_set_callbacks_internal(vuk_frontend_callbacks *callbacks)
{
	current_callbacks.store(callbacks, std::memory_order_release);
}

extern "C" {

// The window travels as void *, so the C header needs no toolkit type. The caller casts it and
// must expect null.
void *vuk_frontend_get_main_window(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_get_main_window);
}

void *vuk_frontend_get_main_window_handle(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_get_main_window_handle);
}

void *vuk_frontend_get_system_tray(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_get_system_tray);
}

// Without a table the list is left as it was, so the caller must zero it first; otherwise the free
// helper would walk garbage.
void vuk_frontend_get_scenes(struct vuk_frontend_source_list *sources)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_get_scenes, sources);
}

// Built on the scene list rather than on a table method of its own, so the names follow whatever
// vuk_frontend_get_scenes delivers.
char **vuk_frontend_get_scene_names(void)
{
	// Without this check a missing table would look like a window with no scenes: the list would
	// stay empty and the result would be a block instead of null.
	if (!current_callbacks.load(std::memory_order_acquire))
		return nullptr;
	// Zeroed because the next call leaves it untouched if the table has gone since the check; the
	// loop then runs zero times.
	vuk_frontend_source_list scenes = {};
	vuk_frontend_get_scenes(&scenes);
	std::vector<std::string> names;
	names.reserve(scenes.sources.num);
	for (size_t i = 0; i < scenes.sources.num; i++) {
		// A std::string cannot be built from null. The empty text keeps the slot, so name i still
		// belongs to source i.
		const char *name = vuk_source_get_name(scenes.sources.array[i]);
		names.emplace_back(name ? name : "");
	}
	// The names are copies by now, so the sources may be released before the block is built.
	vuk_frontend_source_list_free(&scenes);
	return string_block(names);
}

// The handle is passed on as the table gave it: no reference is added or released here.
vuk_source *vuk_frontend_get_current_scene(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_get_current_scene);
}

void vuk_frontend_set_current_scene(vuk_source *scene)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_set_current_scene, scene);
}

void vuk_frontend_get_transitions(struct vuk_frontend_source_list *sources)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_get_transitions, sources);
}

vuk_source *vuk_frontend_get_current_transition(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_get_current_transition);
}

void vuk_frontend_set_current_transition(vuk_source *transition)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_set_current_transition, transition);
}

// A 0 may also mean that there is no table, so it does not prove a duration of 0.
int vuk_frontend_get_transition_duration(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_get_transition_duration);
}

void vuk_frontend_set_transition_duration(int duration)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_set_transition_duration, duration);
}

void vuk_frontend_release_tbar(void)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_release_tbar);
}

int vuk_frontend_get_tbar_position(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_get_tbar_position);
}

void vuk_frontend_set_tbar_position(int position)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_set_tbar_position, position);
}

// Goes through string_list and not forward, so the caller gets one block to free instead of a
// vector.
char **vuk_frontend_get_scene_collections(void)
{
	return string_list(&vuk_frontend_callbacks::vuk_frontend_get_scene_collections);
}

// The pointer is passed through without copying, so the copy the caller frees has to be made by
// the table's method.
char *vuk_frontend_get_current_scene_collection(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_get_current_scene_collection);
}

void vuk_frontend_set_current_scene_collection(const char *collection)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_set_current_scene_collection, collection);
}

// False covers two cases: the table refused, or there was no table to ask.
bool vuk_frontend_add_scene_collection(const char *name)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_add_scene_collection, name);
}

char **vuk_frontend_get_profiles(void)
{
	return string_list(&vuk_frontend_callbacks::vuk_frontend_get_profiles);
}

char *vuk_frontend_get_current_profile(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_get_current_profile);
}

char *vuk_frontend_get_current_profile_path(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_get_current_profile_path);
}

void vuk_frontend_set_current_profile(const char *profile)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_set_current_profile, profile);
}

void vuk_frontend_create_profile(const char *name)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_create_profile, name);
}

void vuk_frontend_duplicate_profile(const char *name)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_duplicate_profile, name);
}

void vuk_frontend_delete_profile(const char *profile)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_delete_profile, profile);
}

// Nothing is reported back, not even that there was no table. vuk_frontend_streaming_active and
// the streaming events are the ways to learn what came of it.
void vuk_frontend_streaming_start(void)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_streaming_start);
}

void vuk_frontend_streaming_stop(void)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_streaming_stop);
}

bool vuk_frontend_streaming_active(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_streaming_active);
}

void vuk_frontend_recording_start(void)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_recording_start);
}

void vuk_frontend_recording_stop(void)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_recording_stop);
}

bool vuk_frontend_recording_active(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_recording_active);
}

// One call takes both values of the flag, so there is no separate call to resume.
void vuk_frontend_recording_pause(bool pause)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_recording_pause, pause);
}

bool vuk_frontend_recording_paused(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_recording_paused);
}

bool vuk_frontend_recording_split_file(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_recording_split_file);
}

// The name goes on unchecked, null included, so any handling of null belongs in the table's
// method.
bool vuk_frontend_recording_add_chapter(const char *name)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_recording_add_chapter, name);
}

void vuk_frontend_replay_buffer_start(void)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_replay_buffer_start);
}

void vuk_frontend_replay_buffer_save(void)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_replay_buffer_save);
}

void vuk_frontend_replay_buffer_stop(void)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_replay_buffer_stop);
}

bool vuk_frontend_replay_buffer_active(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_replay_buffer_active);
}

// Null without a table, so check the result before casting it to an action.
void *vuk_frontend_add_tools_menu_action(const char *name)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_add_tools_menu_action, name);
}

// The callback and its pointer are not kept here. An item added while there is no table is lost,
// not queued until one is set.
void vuk_frontend_add_tools_menu_item(const char *name, vuk_frontend_cb callback, void *private_data)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_add_tools_menu_item, name, callback, private_data);
}

// When there is no table the answer is false and the widget has not been touched.
bool vuk_frontend_add_dock_by_id(const char *id, const char *title, void *widget)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_add_dock_by_id, id, title, widget);
}

void vuk_frontend_remove_dock(const char *id)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_remove_dock, id);
}

bool vuk_frontend_add_custom_dock(const char *id, void *dock)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_add_custom_dock, id, dock);
}

// As with menu items, a callback added before a table is set is dropped without notice, so a
// plug-in must register once the main window serves the calls.
void vuk_frontend_add_event_callback(vuk_frontend_event_cb callback, void *private_data)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_add_event_callback, callback, private_data);
}

// Takes the same two values as the add call, since the callback alone would not tell two
// registrations with different private_data apart.
void vuk_frontend_remove_event_callback(vuk_frontend_event_cb callback, void *private_data)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_remove_event_callback, callback, private_data);
}

vuk_output *vuk_frontend_get_streaming_output(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_get_streaming_output);
}

vuk_output *vuk_frontend_get_recording_output(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_get_recording_output);
}

vuk_output *vuk_frontend_get_replay_buffer_output(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_get_replay_buffer_output);
}

// Null without a table, so check it before reading settings through it.
config_t *vuk_frontend_get_profile_config(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_get_profile_config);
}

config_t *vuk_frontend_get_app_config(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_get_app_config);
}

config_t *vuk_frontend_get_user_config(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_get_user_config);
}

void vuk_frontend_open_projector(const char *type, int monitor, const char *geometry, const char *name)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_open_projector, type, monitor, geometry, name);
}

void vuk_frontend_save(void)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_save);
}

// No count is kept here. A begin dropped for want of a table leaves a later end without its
// partner in the table.
void vuk_frontend_defer_save_begin(void)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_defer_save_begin);
}

void vuk_frontend_defer_save_end(void)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_defer_save_end);
}

void vuk_frontend_add_save_callback(vuk_frontend_save_cb callback, void *private_data)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_add_save_callback, callback, private_data);
}

void vuk_frontend_remove_save_callback(vuk_frontend_save_cb callback, void *private_data)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_remove_save_callback, callback, private_data);
}

// Preload callbacks share the save callbacks' type but go to another method of the table, so
// remove them with vuk_frontend_remove_preload_callback.
void vuk_frontend_add_preload_callback(vuk_frontend_save_cb callback, void *private_data)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_add_preload_callback, callback, private_data);
}

void vuk_frontend_remove_preload_callback(vuk_frontend_save_cb callback, void *private_data)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_remove_preload_callback, callback, private_data);
}

// Push and pop reach the table as separate calls; nothing here checks that they are balanced.
void vuk_frontend_push_ui_translation(vuk_frontend_translate_ui_cb translate)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_push_ui_translation, translate);
}

void vuk_frontend_pop_ui_translation(void)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_pop_ui_translation);
}

vuk_service *vuk_frontend_get_streaming_service(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_get_streaming_service);
}

void vuk_frontend_set_streaming_service(vuk_service *service)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_set_streaming_service, service);
}

void vuk_frontend_save_streaming_service(void)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_save_streaming_service);
}

bool vuk_frontend_preview_program_mode_active(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_preview_program_mode_active);
}

void vuk_frontend_set_preview_program_mode(bool enable)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_set_preview_program_mode, enable);
}

void vuk_frontend_trigger_transition(void)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_trigger_transition);
}

bool vuk_frontend_preview_enabled(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_preview_enabled);
}

void vuk_frontend_set_preview_enabled(bool enable)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_set_preview_enabled, enable);
}

vuk_source *vuk_frontend_get_current_preview_scene(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_get_current_preview_scene);
}

void vuk_frontend_set_current_preview_scene(vuk_source *scene)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_set_current_preview_scene, scene);
}

void vuk_frontend_take_screenshot(void)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_take_screenshot);
}

void vuk_frontend_take_source_screenshot(vuk_source *source)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_take_source_screenshot, source);
}

vuk_output *vuk_frontend_get_virtualcam_output(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_get_virtualcam_output);
}

void vuk_frontend_start_virtualcam(void)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_start_virtualcam);
}

void vuk_frontend_stop_virtualcam(void)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_stop_virtualcam);
}

bool vuk_frontend_virtualcam_active(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_virtualcam_active);
}

// The table's number is returned unread. As 0 is also the answer without a table, a 0 alone does
// not prove that a reset ran.
int vuk_frontend_reset_video(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_reset_video);
}

void vuk_frontend_open_source_properties(vuk_source *source)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_open_source_properties, source);
}

void vuk_frontend_open_source_filters(vuk_source *source)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_open_source_filters, source);
}

void vuk_frontend_open_source_interaction(vuk_source *source)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_open_source_interaction, source);
}

void vuk_frontend_open_sceneitem_edit_transform(vuk_sceneitem *item)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_open_sceneitem_edit_transform, item);
}

char *vuk_frontend_get_current_record_output_path(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_get_current_record_output_path);
}

// The fallback to key is the table's work. Without a table the answer is null, so a caller that
// prints the result must check it.
const char *vuk_frontend_get_locale_string(const char *key)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_get_locale_string, key);
}

bool vuk_frontend_is_theme_dark(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_is_theme_dark);
}

char *vuk_frontend_get_last_recording(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_get_last_recording);
}

char *vuk_frontend_get_last_screenshot(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_get_last_screenshot);
}

char *vuk_frontend_get_last_replay(void)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_get_last_replay);
}

// The texts are passed as pointers and not copied at this level. The const on undo and redo only
// fixes the parameters themselves, so forward still deduces plain callback types.
void vuk_frontend_add_undo_redo_action(const char *name, const vuk_frontend_undo_redo_cb undo,
				       const vuk_frontend_undo_redo_cb redo, const char *undo_data,
				       const char *redo_data, bool repeatable)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_add_undo_redo_action, name, undo, redo, undo_data, redo_data,
		repeatable);
}

// ovi is handed on as a pointer, not copied here. Null is the answer without a table.
vuk_canvas *vuk_frontend_add_canvas(const char *name, struct vuk_video_info *ovi, int flags)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_add_canvas, name, ovi, flags);
}

bool vuk_frontend_remove_canvas(vuk_canvas *canvas)
{
	return forward(&vuk_frontend_callbacks::vuk_frontend_remove_canvas, canvas);
}

// Like the source lists, the canvas list stays untouched without a table and has to be zeroed by
// the caller.
void vuk_frontend_get_canvases(struct vuk_frontend_canvas_list *canvases)
{
	forward(&vuk_frontend_callbacks::vuk_frontend_get_canvases, canvases);
}

} // extern "C"
