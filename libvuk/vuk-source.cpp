// The generic part of every source: creation, release, destruction and the final free, names,
// the show and activation counts of its tree, the per-frame tick and the custom draw.
#include "vuk-internal.hpp"
#include "vuk-source-profiler-internal.hpp"

#include "util/bmem.h"

#include <cstring>

namespace {

// Builds a source from a registered type, publishes it in the core's tables, and takes it apart
// again in two stages. Creation fills settings with defaults, runs the type's create callback, and
// after that links, tables and announces the source. vuk_source_destroy takes it out of the lists
// at once and queues source_final_free, which signals, runs the type's destroy callback and frees
// the record. Show and activation counts live in each source and are spread over the active
// children by a tree walk. Calls into the type depend on context.data, which stays null when
// creation failed.
const char *const source_signals[] = {
	"void destroy(ptr source)",
	"void remove(ptr source)",
	"void update(ptr source)",
	"void save(ptr source)",
	"void load(ptr source)",
	"void activate(ptr source)",
	"void deactivate(ptr source)",
	"void show(ptr source)",
	"void hide(ptr source)",
	"void mute(ptr source, bool muted)",
	"void push_to_mute_changed(ptr source, bool enabled)",
	"void push_to_mute_delay(ptr source, int delay)",
	"void push_to_talk_changed(ptr source, bool enabled)",
	"void push_to_talk_delay(ptr source, int delay)",
	"void enable(ptr source, bool enabled)",
	"void rename(ptr source, string new_name, string prev_name)",
	"void volume(ptr source, in out float volume)",
	"void update_properties(ptr source)",
	"void update_flags(ptr source, int flags)",
	"void audio_sync(ptr source, int out int offset)",
	"void audio_balance(ptr source, in out float balance)",
	"void audio_mixers(ptr source, in out int mixers)",
	"void audio_monitoring(ptr source, int type)",
	"void audio_activate(ptr source)",
	"void audio_deactivate(ptr source)",
	"void filter_add(ptr source, ptr filter)",
	"void filter_remove(ptr source, ptr filter)",
	"void reorder_filters(ptr source)",
	"void transition_start(ptr source)",
	"void transition_video_stop(ptr source)",
	"void transition_stop(ptr source)",
	"void media_play(ptr source)",
	"void media_pause(ptr source)",
	"void media_restart(ptr source)",
	"void media_stopped(ptr source)",
	"void media_next(ptr source)",
	"void media_previous(ptr source)",
	"void media_started(ptr source)",
	"void media_ended(ptr source)",
};

// The pack is sized for exactly the one pointer entry set here. A signal with more arguments needs
// its own pack with their sizes added, as announce and vuk_source_set_name do.
void emit_source_signal(signal_handler *handler, const char *signal, vuk_source *source)
{
	vuk_signal_pack pack(calldata_entry_size("source", sizeof(void *)));
	calldata_set_ptr(&pack.data, "source", source);
	signal_handler_signal(handler, signal, &pack.data);
}

// Stops at the first declaration the handler refuses, which makes init_source and with it the
// whole creation fail.
bool add_source_signals(vuk_source *source)
{
	for (const char *decl : source_signals)
		if (!signal_handler_add(source->context.signals, decl))
			return false;
	return true;
}

// Last step of destruction, run through vuk_free_record. The id strings are freed only where
// create_source_object copied them for an unknown type; otherwise they belong to the registered
// type and other sources still point to them.
void free_source_record(void *param)
{
	vuk_source *source = static_cast<vuk_source *>(param);
	vuk_context_data_free(&source->context);
	if (source->owns_info_id) {
		bfree(const_cast<char *>(source->info.id));
		bfree(const_cast<char *>(source->info.unversioned_id));
	}
	vuk_delete(source);
}

// Second stage of destruction, normally run from the destruction queue. Signals go out before the
// type's destroy callback, so handlers still see a source with its data and name.
void source_final_free(void *param)
{
	vuk_source *source = static_cast<vuk_source *>(param);
	vuk_context_data &context = source->context;

	// Any walk that collected this source from a table under the lock has finished.
	if (context.list_mutex) {
		// Taking the mutex and dropping it at once is enough: vuk_source_destroy has already
		// removed the source from the tables, so a walk that starts later cannot find it.
		pthread_mutex_lock(context.list_mutex);
		pthread_mutex_unlock(context.list_mutex);
	}
	if (!context.is_private && vuk)
		emit_source_signal(vuk->signals, "source_destroy", source);
	emit_source_signal(context.signals, "destroy", source);

	if (context.data && source->info.destroy)
		source->info.destroy(context.data);
	// Cleared because the destroy callback has just ended the life of this data; the null checks
	// on context.data then keep the type's callbacks from being called with it.
	context.data = nullptr;
	blog(LOG_DEBUG, "%ssource '%s' destroyed", context.is_private ? "private " : "",
	     context.name ? context.name : "");

	// The record goes last, since the log line above still reads the name and the signals still
	// need the context.
	vuk_free_record(free_source_record, source);
}

// Gives vuk_source_destroy the untyped signature that vuk_context_init_control takes.
void destroy_from_release(void *object)
{
	vuk_source_destroy(static_cast<vuk_source *>(object));
}

bool init_source(vuk_source *source, const char *name, const char *uuid, vuk_data *settings, vuk_data *hotkey_data,
		 bool is_private, uint32_t last_vuk_ver)
{
	source->last_vuk_ver = last_vuk_ver;
	if (!vuk_context_data_init(&source->context, VUK_OBJ_TYPE_SOURCE, settings, name, uuid, hotkey_data,
				   is_private))
		return false;
	if (!add_source_signals(source))
		return false;
	// Attached as the last step, so that a failure above returns before the destroy callback is in
	// place.
	vuk_context_init_control(&source->context, source, destroy_from_release);
	return true;
}

// Pushes the source at the head of an intrusive list. prev_next_audio_source holds the address of
// whichever pointer leads to this source. Adding B before A gives B.next = A, A.prev_next =
// &B.next and first = B.
void link_audio_source(vuk_source *source)
{
	mutex_lock lock(&vuk->data.audio_sources_mutex);
	source->next_audio_source = vuk->data.first_audio_source;
	source->prev_next_audio_source = &vuk->data.first_audio_source;
	if (source->next_audio_source)
		source->next_audio_source->prev_next_audio_source = &source->next_audio_source;
	vuk->data.first_audio_source = source;
}

// Writing through prev_next_audio_source handles head and middle alike: removing B from the list
// B, A stores A into first_audio_source and points A back at it.
void unlink_audio_source(vuk_source *source)
{
	mutex_lock lock(&vuk->data.audio_sources_mutex);
	// A null back pointer means the source is not linked, so vuk_source_destroy can call this for
	// sources without audio too.
	if (!source->prev_next_audio_source)
		return;
	*source->prev_next_audio_source = source->next_audio_source;
	if (source->next_audio_source)
		source->next_audio_source->prev_next_audio_source = source->prev_next_audio_source;
	source->prev_next_audio_source = nullptr;
	source->next_audio_source = nullptr;
}

// Every source is entered by uuid, but a private one gets no name entry. A public source is named
// either in its canvas or in the core's public table, never both; vuk_source_destroy must undo the
// same choice.
void enter_tables(vuk_source *source, vuk_canvas *canvas)
{
	vuk_core_data &data = vuk->data;
	if (!source->context.is_private) {
		if (source->info.output_flags & VUK_SOURCE_REQUIRES_CANVAS)
			vuk_canvas_insert_source(canvas, source);
		else
			vuk_context_data_insert_name(&source->context, &data.sources_mutex, &data.public_sources);
	}
	vuk_context_data_insert_uuid(&source->context, &data.sources_mutex, &data.sources);
}

// Private sources are not announced. A canvas source sends source_create_canvas, and source_create
// as well if it sits on the main canvas, so listeners of source_create alone do not hear of
// sources on other canvases. Without a canvas, just source_create is sent.
void announce(vuk_source *source, vuk_canvas *canvas)
{
	if (source->context.is_private)
		return;
	if (canvas) {
		vuk_signal_pack pack(calldata_entry_size("source", sizeof(void *)) +
				     calldata_entry_size("canvas", sizeof(void *)));
		calldata_set_ptr(&pack.data, "source", source);
		calldata_set_ptr(&pack.data, "canvas", canvas);
		signal_handler_signal(vuk->signals, "source_create_canvas", &pack.data);
		if (canvas != vuk->data.main_canvas)
			return;
	}
	emit_source_signal(vuk->signals, "source_create", source);
}

// The parameter is the activation type passed by vuk_source_activate: each visit adds a show, and
// type 1 adds an activation too.
void add_tree_counts(vuk_source *, vuk_source *child, void *param)
{
	int type = *static_cast<int *>(param);
	child->show_refs.fetch_add(1);
	if (type == 1)
		child->activate_refs.fetch_add(1);
}

void remove_tree_show(vuk_source *, vuk_source *child, void *)
{
	child->show_refs.fetch_sub(1);
}

void remove_tree_activation(vuk_source *, vuk_source *child, void *)
{
	child->activate_refs.fetch_sub(1);
}

struct tree_walk {
	vuk_source_enum_proc_t callback;
	void *param;
};

// Goes down before it reports, so a child's own children reach the callback first. A source
// reached by two paths is reported twice and counted twice. The recursion has no other end than a
// source without active children, so the tree must hold no cycle.
void walk_tree(vuk_source *parent, vuk_source *child, void *param)
{
	tree_walk *walk = static_cast<tree_walk *>(param);
	vuk_source_enum_active_sources(child, walk_tree, walk);
	walk->callback(parent, child, walk->param);
}

} // namespace

bool vuk_ptr_valid(const void *pointer, const char *function, const char *name)
{
	if (pointer)
		return true;
	blog(LOG_DEBUG, "%s: Null '%s' parameter", function, name);
	return false;
}

// Common path of the public create calls. Null is returned when the core is down, the id is null
// or init_source fails. An unknown id or a failing create callback still gives a source, with null
// context.data.
vuk_source *create_source_object(const char *id, const char *name, const char *uuid, vuk_data *settings,
				 vuk_data *hotkey_data, bool is_private, uint32_t last_vuk_ver, vuk_canvas *canvas)
{
	if (!vuk || !id)
		return nullptr;

	vuk_source *source = vuk_new<vuk_source>();
	const vuk_source_info *info = get_source_info(id);
	if (info) {
		// The source works on its own copy of the type record, so its callbacks and flags are read
		// from source->info from here on.
		source->info = *info;
		// Filters are private whatever the caller asked for, which keeps them out of the public
		// name table and the core-wide signals.
		if (info->type == VUK_SOURCE_TYPE_FILTER)
			is_private = true;
	} else {
		blog(LOG_ERROR, "Source ID '%s' not found", id);
		source->info.id = bstrdup(id);
		source->info.unversioned_id = bstrdup(id);
		source->owns_info_id = true;
	}

	// At this point the source is in no table and no audio list, so either way of disposing of it
	// has just the context to clear up.
	if (!init_source(source, name, uuid, settings, hotkey_data, is_private, last_vuk_ver)) {
		blog(LOG_ERROR, "vuk_source_create failed");
		if (source->context.control)
			vuk_source_destroy(source);
		else
			source_final_free(source);
		return nullptr;
	}

	// Defaults are filled in before create runs, because create reads the same settings object. A
	// type may supply both callbacks; the second also receives its type_data.
	if (info && info->get_defaults)
		info->get_defaults(source->context.settings);
	if (info && info->get_defaults2)
		info->get_defaults2(info->type_data, source->context.settings);

	if ((source->info.output_flags & VUK_SOURCE_REQUIRES_CANVAS) && !canvas) {
		blog(LOG_WARNING, "Attempted to add Scene without specifying a canvas! Using default canvas instead.");
		canvas = vuk->data.main_canvas;
	}

	if (info && info->create)
		source->context.data = info->create(source->context.settings, source);
	if (!source->context.data)
		blog(LOG_ERROR, "Failed to create source '%s'!", source->context.name ? source->context.name : "");
	blog(LOG_DEBUG, "%ssource '%s' (%s) created", is_private ? "private " : "",
	     source->context.name ? source->context.name : "", id);

	// Copied after create has run, so default flags set from inside the create callback take
	// effect.
	source->flags = source->default_flags;
	source->enabled = true;
	if (source->info.output_flags & VUK_SOURCE_AUDIO)
		link_audio_source(source);
	// Entered after create, so a lookup cannot return a source whose creation is still running,
	// and before announce, so a signal handler can already find it.
	enter_tables(source, canvas);
	announce(source, (source->info.output_flags & VUK_SOURCE_REQUIRES_CANVAS) ? canvas : nullptr);
	return source;
}

vuk_source *vuk_source_create(const char *id, const char *name, vuk_data *settings, vuk_data *hotkey_data)
{
	return create_source_object(id, name, nullptr, settings, hotkey_data, false, LIBVUK_API_VER, nullptr);
}

vuk_source *vuk_source_create_private(const char *id, const char *name, vuk_data *settings)
{
	// Private sources take no hotkey data, so null is passed on.
	return create_source_object(id, name, nullptr, settings, nullptr, true, LIBVUK_API_VER, nullptr);
}

vuk_source *vuk_source_create_canvas(vuk_canvas *canvas, const char *id, const char *name, vuk_data *settings,
				     vuk_data *hotkey_data)
{
	return create_source_object(id, name, nullptr, settings, hotkey_data, false, LIBVUK_API_VER, canvas);
}

// First stage of destruction: makes the source unfindable, then queues the rest. The type's
// destroy callback is not run here.
void vuk_source_destroy(vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_destroy"))
		return;
	// The atomic exchange lets one caller through, even if two threads arrive together; a later
	// one logs and leaves, so the source is queued once.
	if (source->destroying.exchange(true)) {
		blog(LOG_ERROR, "Double destroy just occurred. Something called addref on a source after it was "
				"already fully released, I guess.");
		return;
	}

	vuk_core_data &data = vuk->data;
	unlink_audio_source(source);
	// Callers walking a table go on from an entry read before this call, so leave them now.
	if (source->context.list_mutex) {
		vuk_context_data_remove_uuid(&source->context, &data.sources_mutex, &data.sources);
		if (!source->context.is_private) {
			if (source->info.output_flags & VUK_SOURCE_REQUIRES_CANVAS)
				vuk_canvas_remove_source(source);
			else
				vuk_context_data_remove_name(&source->context, &data.sources_mutex,
							     &data.public_sources);
		}
	}

	source_profiler_source_destroyed(source);
	// Nothing may touch the source after it is queued, since the queue can free it at any moment.
	// That is why the profiler is told first.
	if (vuk->destruction_task_queue)
		os_task_queue_queue_task(vuk->destruction_task_queue, source_final_free, source);
}

void vuk_source_release(vuk_source *source)
{
	vuk_release_reference(source, "Tried to release a source when the VUK core is shut down!");
}

// Asks all holders to let go through the remove signals, without dropping the caller's own
// reference, which must still be released. A second call does nothing.
void vuk_source_remove(vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_remove") || source->removed)
		return;
	// The extra reference keeps the source alive through the signals, as a handler may release the
	// one the caller relied on.
	if (!vuk_source_get_ref(source))
		return;
	// Set before the signals, so a handler that calls vuk_source_remove again returns at once and
	// vuk_source_removed already answers true.
	source->removed = true;
	if (!source->context.is_private)
		emit_source_signal(vuk->signals, "source_remove", source);
	emit_source_signal(source->context.signals, "remove", source);
	if (source->canvas)
		vuk_canvas_remove_source(source);
	vuk_source_release(source);
}

bool vuk_source_removed(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_removed") && source->removed;
}

// Returns the source's own string, not a copy, so the caller must not free it. The uuid and id
// getters do the same.
const char *vuk_source_get_name(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_get_name") ? source->context.name : nullptr;
}

const char *vuk_source_get_uuid(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_get_uuid") ? source->context.uuid : nullptr;
}

const char *vuk_source_get_id(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_get_id") ? source->info.id : nullptr;
}

// A null source reads as an input, which a caller cannot tell from a real one.
enum vuk_source_type vuk_source_get_type(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_get_type") ? source->info.type : VUK_SOURCE_TYPE_INPUT;
}

uint32_t vuk_source_get_output_flags(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_get_output_flags") ? source->info.output_flags : 0;
}

signal_handler *vuk_source_get_signal_handler(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_get_signal_handler") ? source->context.signals : nullptr;
}

proc_handler *vuk_source_get_proc_handler(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_get_proc_handler") ? source->context.procs : nullptr;
}

vuk_data *vuk_source_get_settings(const vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_get_settings"))
		return nullptr;
	// The reference added here belongs to the caller, who must release it. The object is the live
	// settings, not a copy.
	vuk_data_addref(source->context.settings);
	return source->context.settings;
}

bool vuk_source_is_private(const vuk_source *source)
{
	return source && source->context.is_private;
}

void vuk_source_set_name(vuk_source *source, const char *name)
{
	if (!vuk_source_valid(source, "vuk_source_set_name"))
		return;
	// Null, empty and unchanged names are ignored without a signal.
	if (!name || !*name || (source->context.name && strcmp(name, source->context.name) == 0))
		return;
	// The name entry of such a source lives in its canvas, so the canvas does the renaming and the
	// signals below are not sent from here.
	if (source->info.output_flags & VUK_SOURCE_REQUIRES_CANVAS) {
		vuk_canvas_rename_source(source, name);
		return;
	}

	// Copied first, because the old name is replaced below but still needed for the signal.
	char *previous = bstrdup(source->context.name);
	if (source->context.is_private)
		vuk_context_data_setname(&source->context, name);
	else
		vuk_context_data_setname_ht(&source->context, name, &vuk->data.public_sources);

	// The new name is read back from the context rather than taken from the argument, so handlers
	// receive the one actually stored.
	vuk_signal_pack pack(calldata_entry_size("source", sizeof(void *)) +
			     calldata_string_entry_size("new_name", source->context.name) +
			     calldata_string_entry_size("prev_name", previous));
	calldata_set_ptr(&pack.data, "source", source);
	calldata_set_string(&pack.data, "new_name", source->context.name);
	calldata_set_string(&pack.data, "prev_name", previous);
	if (!source->context.is_private)
		signal_handler_signal(vuk->signals, "source_rename", &pack.data);
	signal_handler_signal(source->context.signals, "rename", &pack.data);
	bfree(previous);
}

// The caller gets a strong reference to release, or null if there is no canvas to take one from.
vuk_canvas *vuk_source_get_canvas(const vuk_source *source)
{
	return source ? static_cast<vuk_canvas *>(vuk_ref_get_strong(source->canvas)) : nullptr;
}

// Asks the type itself and consults no filters. Zero also stands for a source without data or
// without a width callback.
uint32_t vuk_source_get_width(vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_get_width") || !source->context.data || !source->info.get_width)
		return 0;
	return source->info.get_width(source->context.data);
}

uint32_t vuk_source_get_height(vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_get_height") || !source->context.data || !source->info.get_height)
		return 0;
	return source->info.get_height(source->context.data);
}

bool vuk_source_showing(const vuk_source *source)
{
	return source && source->show_refs > 0;
}

bool vuk_source_active(const vuk_source *source)
{
	return source && source->activate_refs > 0;
}

// Visits what the type's own callback enumerates, without descending further;
// vuk_source_enum_active_tree adds the descent.
void vuk_source_enum_active_sources(vuk_source *source, vuk_source_enum_proc_t callback, void *param)
{
	if (!vuk_source_valid(source, "vuk_source_enum_active_sources") || !source->context.data ||
	    !source->info.enum_active_sources)
		return;
	source->info.enum_active_sources(source->context.data, callback, param);
}

// The starting source is not reported as a child. With scene S holding group G holding item I, the
// callback gets (G, I) and then (S, G).
void vuk_source_enum_active_tree(vuk_source *source, vuk_source_enum_proc_t callback, void *param)
{
	if (!vuk_source_valid(source, "vuk_source_enum_active_tree"))
		return;
	// The walk record lives on this stack frame, so a type must make its enumeration calls before
	// its callback returns.
	tree_walk walk = {callback, param};
	vuk_source_enum_active_sources(source, walk_tree, &walk);
}

// Type 1 counts as shown and active, any other value as shown alone. The children are those active
// at the time of the call.
void vuk_source_activate(vuk_source *source, int type)
{
	if (!vuk_source_valid(source, "vuk_source_activate"))
		return;
	source->show_refs.fetch_add(1);
	if (type == 1)
		source->activate_refs.fetch_add(1);
	vuk_source_enum_active_tree(source, add_tree_counts, &type);
}

// Must be given the type used to activate. After activations with types 0 and 1 the source has two
// shows and one activation; deactivating with type 1 leaves one show and none active.
void vuk_source_deactivate(vuk_source *source, int type)
{
	if (!vuk_source_valid(source, "vuk_source_deactivate"))
		return;
	// Each count is checked on its own, so a surplus call changes neither this source nor its
	// children. Two walks are needed because one count may be zero while the other is not.
	if (source->show_refs > 0) {
		source->show_refs.fetch_sub(1);
		vuk_source_enum_active_tree(source, remove_tree_show, nullptr);
	}
	if (type == 1 && source->activate_refs > 0) {
		source->activate_refs.fetch_sub(1);
		vuk_source_enum_active_tree(source, remove_tree_activation, nullptr);
	}
}

void vuk_source_video_tick(vuk_source *source, float seconds)
{
	if (!vuk_source_valid(source, "vuk_source_video_tick"))
		return;
	if (source->context.data && source->info.video_tick)
		source->info.video_tick(source->context.data, seconds);
}

void vuk_source_video_render(vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_video_render"))
		return;
	// Held for the whole draw, so a release from inside the render callback cannot start
	// destruction midway. No reference means there is nothing left to draw.
	vuk_source *held = vuk_source_get_ref(source);
	if (!held)
		return;
	const source_profiler_render_scope profiled(held);
	// Types without the custom draw flag draw nothing here. The callback gets a null effect, so it
	// has to bring its own.
	if (held->context.data && (held->info.output_flags & VUK_SOURCE_CUSTOM_DRAW) && held->info.video_render)
		held->info.video_render(held->context.data, nullptr);
	vuk_source_release(held);
}
