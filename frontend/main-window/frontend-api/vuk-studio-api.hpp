// The main window's callback table for the front-end library: each plug-in call becomes an
// operation of the window, and the window's events and collection saves reach the plug-ins'
// callbacks through it.
#pragma once

#include "vuk-frontend-internal.hpp"

#include <vector>

// Links the front-end library's abstract callback table to one main window: the struct overrides
// the library's virtual functions and keeps a pointer to the window. Beside that pointer it holds
// three lists of registered callbacks, for events, saves and preloads, each entry joining a
// callback with its private data. The list template sets the rules of registration: a pair is
// stored once, pairs stay in order of arrival, and pairs may leave while a walk from newest to
// oldest is running. The lists take no lock, so a list must not be changed on one thread while
// another uses it.
class VUKBasic;

// Both members together identify a registration: one function registered with two different
// private_data values makes two entries, and removing one needs exactly the values that were
// added.
template <typename Callback> struct VUKCallbackPair {
	Callback callback;
	void *private_data;

	// Compares the two members as they are; private_data is compared as an address, and what it
	// points to is not looked at.
	bool operator==(const VUKCallbackPair &) const = default;
};

// A growable list holding each pair once.
template <typename Callback> class VUKCallbackList {
      public:
	// Adding a held pair again changes nothing, so a single Remove undoes any number of Adds.
	// Add(f, a), Add(f, a), Add(f, b) leaves two entries.
	void Add(Callback callback, void *private_data)
	{
		const VUKCallbackPair<Callback> pair{callback, private_data};
		for (const auto &held : pairs)
			if (held == pair)
				return;
		// New pairs go to the end, where WalkBackwards starts, so the latest registration is
		// called first.
		pairs.push_back(pair);
	}

	// A pair that is not in the list is ignored, so removing twice does no harm.
	void Remove(Callback callback, void *private_data)
	{
		const VUKCallbackPair<Callback> pair{callback, private_data};
		for (auto it = pairs.begin(); it != pairs.end(); ++it) {
			if (*it == pair) {
				// Erasing invalidates the iterator, hence the return straight after it. One erase
				// is enough because Add stores no duplicates, and the remaining pairs keep their
				// order.
				pairs.erase(it);
				return;
			}
		}
	}

	// Calls each pair from the last to the first, as many times as the list was long when the walk
	// began at most; a callback may remove pairs, so each step reads the list again and the walk
	// ends where the list now ends.
	template <typename Call> void WalkBackwards(Call call) const
	{
		// Taken once, so pairs that a callback appends do not lengthen the walk under way. With
		// three pairs the positions are 2, 1, 0, and a fourth one added meanwhile waits at
		// position 3 for the next walk.
		const size_t count = pairs.size();
		for (size_t step = 0; step < count; step++) {
			const size_t position = count - 1 - step;
			// If the first callback of three removes all the pairs, the next position is 1 and the
			// size 0, so the walk stops here. If it removes just itself, the size is 2, position 1
			// is still valid and the next older pair follows.
			if (position >= pairs.size())
				return;
			// Copied, since the call may erase from the vector or make it grow, and a reference
			// into it would then dangle.
			const VUKCallbackPair<Callback> pair = pairs[position];
			call(pair);
		}
	}

	// The number of distinct pairs, as Add refuses repeats.
	size_t Size() const { return pairs.size(); }

      private:
	// Oldest first; both the duplicate check and the removal search it linearly.
	std::vector<VUKCallbackPair<Callback>> pairs;
};

// Each function marked override must match a virtual one of the base exactly, so a change to a
// signature in the library's table has to be made here too or the build fails.
struct VUKStudioAPI : vuk_frontend_callbacks {
	// Stores the pointer without checking or owning it, so the window has to outlive the calls
	// made through this object.
	explicit VUKStudioAPI(VUKBasic *main_) : main(main_) {}
	// Being an override, it lets the object be deleted through a pointer to the base. The lists go
	// with it; the window is left alone.
	~VUKStudioAPI() override = default;

	void *vuk_frontend_get_main_window() override;
	void *vuk_frontend_get_main_window_handle() override;
	void *vuk_frontend_get_system_tray() override;
	void vuk_frontend_get_scenes(struct vuk_frontend_source_list *sources) override;
	vuk_source *vuk_frontend_get_current_scene() override;
	void vuk_frontend_set_current_scene(vuk_source *scene) override;
	void vuk_frontend_get_transitions(struct vuk_frontend_source_list *sources) override;
	vuk_source *vuk_frontend_get_current_transition() override;
	void vuk_frontend_set_current_transition(vuk_source *transition) override;
	int vuk_frontend_get_transition_duration() override;
	void vuk_frontend_set_transition_duration(int duration) override;
	void vuk_frontend_release_tbar() override;
	int vuk_frontend_get_tbar_position() override;
	void vuk_frontend_set_tbar_position(int position) override;
	void vuk_frontend_get_scene_collections(std::vector<std::string> &strings) override;
	char *vuk_frontend_get_current_scene_collection() override;
	void vuk_frontend_set_current_scene_collection(const char *collection) override;
	bool vuk_frontend_add_scene_collection(const char *name) override;
	void vuk_frontend_get_profiles(std::vector<std::string> &strings) override;
	char *vuk_frontend_get_current_profile() override;
	char *vuk_frontend_get_current_profile_path() override;
	void vuk_frontend_set_current_profile(const char *profile) override;
	void vuk_frontend_create_profile(const char *name) override;
	void vuk_frontend_duplicate_profile(const char *name) override;
	void vuk_frontend_delete_profile(const char *profile) override;
	void vuk_frontend_streaming_start() override;
	void vuk_frontend_streaming_stop() override;
	bool vuk_frontend_streaming_active() override;
	void vuk_frontend_recording_start() override;
	void vuk_frontend_recording_stop() override;
	bool vuk_frontend_recording_active() override;
	void vuk_frontend_recording_pause(bool pause) override;
	bool vuk_frontend_recording_paused() override;
	bool vuk_frontend_recording_split_file() override;
	bool vuk_frontend_recording_add_chapter(const char *name) override;
	void vuk_frontend_replay_buffer_start() override;
	void vuk_frontend_replay_buffer_save() override;
	void vuk_frontend_replay_buffer_stop() override;
	bool vuk_frontend_replay_buffer_active() override;
	void *vuk_frontend_add_tools_menu_action(const char *name) override;
	void vuk_frontend_add_tools_menu_item(const char *name, vuk_frontend_cb callback, void *private_data) override;
	bool vuk_frontend_add_dock_by_id(const char *id, const char *title, void *widget) override;
	void vuk_frontend_remove_dock(const char *id) override;
	bool vuk_frontend_add_custom_dock(const char *id, void *dock) override;
	void vuk_frontend_add_event_callback(vuk_frontend_event_cb callback, void *private_data) override;
	void vuk_frontend_remove_event_callback(vuk_frontend_event_cb callback, void *private_data) override;
	vuk_output *vuk_frontend_get_streaming_output() override;
	vuk_output *vuk_frontend_get_recording_output() override;
	vuk_output *vuk_frontend_get_replay_buffer_output() override;
	config_t *vuk_frontend_get_profile_config() override;
	config_t *vuk_frontend_get_app_config() override;
	config_t *vuk_frontend_get_user_config() override;
	void vuk_frontend_open_projector(const char *type, int monitor, const char *geometry,
					 const char *name) override;
	void vuk_frontend_save() override;
	void vuk_frontend_defer_save_begin() override;
	void vuk_frontend_defer_save_end() override;
	void vuk_frontend_add_save_callback(vuk_frontend_save_cb callback, void *private_data) override;
	void vuk_frontend_remove_save_callback(vuk_frontend_save_cb callback, void *private_data) override;
	void vuk_frontend_add_preload_callback(vuk_frontend_save_cb callback, void *private_data) override;
	void vuk_frontend_remove_preload_callback(vuk_frontend_save_cb callback, void *private_data) override;
	void vuk_frontend_push_ui_translation(vuk_frontend_translate_ui_cb translate) override;
	void vuk_frontend_pop_ui_translation() override;
	vuk_service *vuk_frontend_get_streaming_service() override;
	void vuk_frontend_set_streaming_service(vuk_service *service) override;
	void vuk_frontend_save_streaming_service() override;
	bool vuk_frontend_preview_program_mode_active() override;
	void vuk_frontend_set_preview_program_mode(bool enable) override;
	void vuk_frontend_trigger_transition() override;
	bool vuk_frontend_preview_enabled() override;
	void vuk_frontend_set_preview_enabled(bool enable) override;
	vuk_source *vuk_frontend_get_current_preview_scene() override;
	void vuk_frontend_set_current_preview_scene(vuk_source *scene) override;
	void on_load(vuk_data *settings) override;
	void on_preload(vuk_data *settings) override;
	void on_save(vuk_data *settings) override;
	void on_event(enum vuk_frontend_event event) override;
	void vuk_frontend_take_screenshot() override;
	void vuk_frontend_take_source_screenshot(vuk_source *source) override;
	vuk_output *vuk_frontend_get_virtualcam_output() override;
	void vuk_frontend_start_virtualcam() override;
	void vuk_frontend_stop_virtualcam() override;
	bool vuk_frontend_virtualcam_active() override;
	int vuk_frontend_reset_video() override;
	void vuk_frontend_open_source_properties(vuk_source *source) override;
	void vuk_frontend_open_source_filters(vuk_source *source) override;
	void vuk_frontend_open_source_interaction(vuk_source *source) override;
	void vuk_frontend_open_sceneitem_edit_transform(vuk_sceneitem *item) override;
	char *vuk_frontend_get_current_record_output_path() override;
	const char *vuk_frontend_get_locale_string(const char *key) override;
	bool vuk_frontend_is_theme_dark() override;
	char *vuk_frontend_get_last_recording() override;
	char *vuk_frontend_get_last_screenshot() override;
	char *vuk_frontend_get_last_replay() override;
	void vuk_frontend_add_undo_redo_action(const char *name, const vuk_frontend_undo_redo_cb undo,
					       const vuk_frontend_undo_redo_cb redo, const char *undo_data,
					       const char *redo_data, bool repeatable) override;
	vuk_canvas *vuk_frontend_add_canvas(const char *name, struct vuk_video_info *ovi, int flags) override;
	bool vuk_frontend_remove_canvas(vuk_canvas *canvas) override;
	void vuk_frontend_get_canvases(struct vuk_frontend_canvas_list *canvases) override;

	// The pointer is fixed at construction, though the window behind it can be changed; a const
	// member also means that one table cannot be assigned to another.
	VUKBasic *const main;
	// Has its own callback type, unlike the two lists below, so an event callback cannot land in
	// them by mistake.
	VUKCallbackList<vuk_frontend_event_cb> eventCallbacks;
	// Shares its callback type with the preload list but not its contents: a function wanted at
	// both moments has to be in both lists, and has to be removed from each.
	VUKCallbackList<vuk_frontend_save_cb> saveCallbacks;
	VUKCallbackList<vuk_frontend_save_cb> preloadCallbacks;
};
