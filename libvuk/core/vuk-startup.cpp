// Building the core: the record, its lists and handlers, the core signals, the hotkey part, the
// main canvas, the destruction queue and the built-in types, in that order.
#include "scenes/vuk-scene-internal.hpp"
#include "hotkeys/vuk-hotkey-internal.hpp"
#include "video/vuk-canvas-internal.hpp"
#include "vuk-startup-internal.hpp"

#include "util/bmem.h"
#include "util/crash-handler.h"
#include "util/platform.h"
#include "util/profiler.h"

namespace {

// The value stays in force for later startups until it is set again. Only numbers passed to
// failed() have an effect: 3 or 7, for example, makes nothing fail.
int failing_step = 0;

// The parameter names are the keys under which handlers read the values. vuk_rename_pack, for one,
// fills new_name and prev_name just as the two rename signals declare them, so a name changed here
// must change at its senders as well.
const char *const core_signals[] = {
	"void source_create(ptr source)",
	"void source_create_canvas(ptr source, ptr canvas)",
	"void source_destroy(ptr source)",
	"void source_remove(ptr source)",
	"void source_update(ptr source)",
	"void source_save(ptr source)",
	"void source_load(ptr source)",
	"void source_activate(ptr source)",
	"void source_deactivate(ptr source)",
	"void source_show(ptr source)",
	"void source_hide(ptr source)",
	"void source_audio_activate(ptr source)",
	"void source_audio_deactivate(ptr source)",
	"void source_filter_add(ptr source, ptr filter)",
	"void source_filter_remove(ptr source, ptr filter)",
	"void source_rename(ptr source, string new_name, string prev_name)",
	"void source_volume(ptr source, in out float volume)",
	"void source_volume_level(ptr source, float level, float magnitude, float peak)",
	"void source_transition_start(ptr source)",
	"void source_transition_video_stop(ptr source)",
	"void source_transition_stop(ptr source)",
	"void channel_change(int channel, in out ptr source, ptr prev_source)",
	"void hotkey_layout_change()",
	"void hotkey_register(ptr hotkey)",
	"void hotkey_unregister(ptr hotkey)",
	"void hotkey_bindings_changed(ptr hotkey)",
	"void canvas_create(ptr canvas)",
	"void canvas_remove(ptr canvas)",
	"void canvas_destroy(ptr canvas)",
	"void canvas_video_reset(ptr canvas)",
	"void canvas_rename(ptr canvas, string new_name, string prev_name)",
	"void video_reset()",
};

const char *audio_line_get_name(void *)
{
	return "Audio line (internal use only)";
}

// The step has already run when its result arrives here, so a forced failure leaves its work in
// place. With failing_step at 5, both handlers exist when startup gives up, and shutdown has to
// free them.
bool failed(int step, bool ok)
{
	return !ok || step == failing_step;
}

bool init_lists(void)
{
	vuk_core_data &data = vuk->data;
	// The order must match the array in vuk_free_core, which destroys the first mutexes_made
	// entries. If the fourth init fails, the count is 3 and only the sources, audio sources and
	// displays mutexes are destroyed.
	pthread_mutex_t *mutexes[] = {&data.sources_mutex,   &data.audio_sources_mutex, &data.displays_mutex,
				      &data.outputs_mutex,   &data.encoders_mutex,      &data.services_mutex,
				      &data.callbacks_mutex, &data.canvases_mutex};
	for (pthread_mutex_t *mutex : mutexes) {
		if (mutex_init_recursive(mutex) != 0)
			return false;
		data.mutexes_made++;
	}
	data.sources = nullptr;
	data.public_sources = nullptr;
	data.canvases = nullptr;
	data.named_canvases = nullptr;
	data.private_data = vuk_data_create();
	// While this is set, vuk_free_record frees at once. vuk_free_core clears it and sets freeing,
	// which makes records wait for vuk_free_leftovers.
	data.valid = true;
	return true;
}

bool init_handlers(void)
{
	vuk->signals = signal_handler_create();
	if (!vuk->signals)
		return false;
	vuk->procs = proc_handler_create();
	return vuk->procs != nullptr;
}

bool add_core_signals(void)
{
	bool ok = true;
	// The add stands before the && so that it runs for each declaration, even after an earlier one
	// was refused.
	for (const char *decl : core_signals)
		ok = signal_handler_add(vuk->signals, decl) && ok;
	return ok;
}

bool init_main_canvas(void)
{
	// The UUID is a constant, so the main canvas has the same one in every run.
	vuk->data.main_canvas = vuk_canvas_create_internal("Main", "6c696276-756b-4c00-9d88-c5136d61696e", nullptr,
							   VUK_CANVAS_MAIN | VUK_CANVAS_PROGRAM, false);
	return vuk->data.main_canvas != nullptr;
}

void register_builtin_types(void)
{
	vuk_register_source_s(&scene_info, sizeof(vuk_source_info));
	vuk_register_source_s(&group_info, sizeof(vuk_source_info));

	// The empty braces leave each callback that is not set below null; this type supplies only a
	// name.
	vuk_source_info audio_line = {};
	audio_line.id = "audio_line";
	audio_line.type = VUK_SOURCE_TYPE_INPUT;
	audio_line.output_flags = VUK_SOURCE_AUDIO | VUK_SOURCE_CAP_DISABLED | VUK_SOURCE_SUBMIX;
	audio_line.get_name = audio_line_get_name;
	vuk_register_source_s(&audio_line, sizeof(vuk_source_info));
}

bool vuk_startup_context(const char *locale, const char *module_config_path, profiler_name_store *store)
{
	// The global is set before any step can fail, because the steps work through it and
	// vuk_shutdown returns at once when it is null.
	vuk = vuk_new<vuk_core>();
	pthread_mutex_init(&vuk->video.tasks_mutex, nullptr);
	pthread_mutex_init(&vuk->audio.tasks_mutex, nullptr);
	// Rebuilding monitors under this lock reads the device id under it again.
	mutex_init_recursive(&vuk->audio.monitoring_mutex);

	// Only a store made here is freed at shutdown; one passed in stays with the caller.
	vuk->name_store_owned = !store;
	vuk->name_store = store ? store : profiler_name_store_create();
	if (failed(2, vuk->name_store != nullptr)) {
		blog(LOG_ERROR, "Couldn't create profiler name store");
		return false;
	}

	log_platform_info();

	if (failed(4, init_lists()))
		return false;
	if (failed(5, init_handlers()))
		return false;
	if (failed(6, add_core_signals()))
		return false;

	vuk_hotkeys_init();

	if (failed(8, init_main_canvas()))
		return false;

	// When an earlier step fails there is no queue yet, which is why shutdown tests the pointer
	// before it waits on or destroys it.
	vuk->destruction_task_queue = os_task_queue_create();
	if (failed(9, vuk->destruction_task_queue != nullptr))
		return false;

	// Both texts are copied, so the caller may free its own after the call. vuk_shutdown frees the
	// copies.
	if (module_config_path)
		vuk->module_config_path = bstrdup(module_config_path);
	if (locale)
		vuk->locale = bstrdup(locale);

	register_builtin_types();
	// Beside the program, never below the working folder, which anyone may have chosen for it.
	char *modules = os_get_executable_path_ptr("../../vuk-plugins/64bit");
	char *module_data = os_get_executable_path_ptr("../../data/vuk-plugins/%module%");
	vuk_add_module_path(modules, module_data);
	bfree(modules);
	bfree(module_data);
	return true;
}

} // namespace

void vuk_fail_startup_at(int step)
{
	failing_step = step;
}

bool vuk_startup(const char *locale, const char *module_config_path, profiler_name_store *store)
{
	if (vuk) {
		blog(LOG_WARNING, "Tried to call vuk_startup more than once");
		return false;
	}

	profile_start("vuk_startup");
	// There is no COM here: nothing to initialise for the calling thread.
	bool success = vuk_startup_context(locale, module_config_path, store);
	profile_end("vuk_startup");
	// A failure at any step goes through the full shutdown, which frees what was built and sets
	// vuk back to null, so startup can be tried again.
	if (!success)
		vuk_shutdown();
	return success;
}
