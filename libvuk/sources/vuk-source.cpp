// Creating a source: the type's record copied whole (or an unknown id kept), the context, signals
// and state, the plug-in's data, the tables and the creation signals; and duplication.
#include "video/vuk-canvas-internal.hpp"
#include "vuk-source-internal.hpp"
#include "vuk-source-audio-internal.hpp"

#include "util/bmem.h"

#include <cstring>

namespace {

void source_destroy_from_release(void *object)
{
	vuk_source *source = static_cast<vuk_source *>(object);
	vuk_source_destroy(source);
}

// Counts each mutex as it is made. If the second fails, mutexes_made is 1 and only the first of
// the array exists, which tells destruction how far this got.
bool init_mutexes(vuk_source *source)
{
	pthread_mutex_t *const mutexes[] = {&source->audio_actions_mutex, &source->audio_cb_mutex,
					    &source->audio_mutex};
	for (pthread_mutex_t *mutex : mutexes) {
		if (pthread_mutex_init(mutex, nullptr) != 0)
			return false;
		source->mutexes_made++;
	}
	return true;
}

// Steps that can fail come before the reference control is set up. After a false return the source
// may have no control yet, so the caller destroys it directly instead of releasing it.
bool source_init(vuk_source *source)
{
	source->user_volume = 1.0f;
	source->volume = 1.0f;
	source->sync_offset = 0;
	source->balance = 0.5f;
	source->audio_active = true;
	if (!init_mutexes(source))
		return false;
	if (!vuk_source_audio_buffers_init(source))
		return false;
	if (source->info.type == VUK_SOURCE_TYPE_TRANSITION && !transition_init(source))
		return false;
	vuk_context_init_control(&source->context, source, source_destroy_from_release);
	source->audio_mixers = 0xFF;
	source->private_settings = vuk_data_create();
	return true;
}

// Puts the source at the head of the list. prev_next_audio_source holds the address of the pointer
// that leads to a source: after A and then B, the head points to B and A's field to B's next
// pointer. Unlinking can then write through it without a special case for the head.
void link_audio_source(vuk_source *source)
{
	mutex_lock lock(&vuk->data.audio_sources_mutex);
	source->next_audio_source = vuk->data.first_audio_source;
	source->prev_next_audio_source = &vuk->data.first_audio_source;
	if (source->next_audio_source)
		source->next_audio_source->prev_next_audio_source = &source->next_audio_source;
	vuk->data.first_audio_source = source;
}

// A public source is listed by name either in its canvas or in the core's public table, not in
// both. A private one is found by its uuid only.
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

// No canvas: "source_create"; the main canvas: "source_create_canvas" then "source_create";
// another canvas: "source_create_canvas" only.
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
	emit_source_signal(source, "source_create", nullptr);
}

// Writes the fields directly, so no volume or mute signals are sent for the copy.
void copy_audio_state(vuk_source *to, const vuk_source *from)
{
	to->audio_mixers = from->audio_mixers;
	to->sync_offset = from->sync_offset;
	to->user_volume = from->user_volume;
	to->user_muted = from->user_muted;
	to->volume = from->volume;
	to->muted = from->muted;
}

bool is_id(const vuk_source *source, const char *id)
{
	return source->info.id && strcmp(source->info.id, id) == 0;
}

} // namespace

// Builds the source in stages: type record, context and signals, defaults, state, plug-in data,
// then tables and signals. An unknown id or a failing plug-in still gives a source, only without
// data; null comes back without a core or an id, or when the context, signals or state cannot be
// set up.
vuk_source *create_source_object(const char *id, const char *name, const char *uuid, vuk_data *settings,
				 vuk_data *hotkey_data, bool is_private, uint32_t last_vuk_ver, vuk_canvas *canvas)
{
	if (!vuk || !id)
		return nullptr;

	vuk_source *source = vuk_new<vuk_source>();
	const vuk_source_info *info = get_source_info(id);
	if (info) {
		// A copy by value, so later changes to the type's flags do not reach this source. The
		// strings inside still belong to the type, which is why owns_info_id is set only in the
		// other branch.
		source->info = *info;
		// Filters are private whatever the caller asked for, and so get no name entry, hotkeys or
		// creation signal.
		if (info->type == VUK_SOURCE_TYPE_FILTER)
			is_private = true;
	} else {
		blog(LOG_ERROR, "Source ID '%s' not found", id);
		source->info.id = bstrdup(id);
		source->info.unversioned_id = bstrdup(id);
		source->owns_info_id = true;
	}

	source->last_vuk_ver = last_vuk_ver;
	// Set before the first step that can fail, so destruction of a half-made source finds no
	// hotkey that looks registered.
	source->mute_unmute_key = VUK_INVALID_HOTKEY_PAIR_ID;
	source->push_to_mute_key = VUK_INVALID_HOTKEY_ID;
	source->push_to_talk_key = VUK_INVALID_HOTKEY_ID;

	bool ready = vuk_context_data_init(&source->context, VUK_OBJ_TYPE_SOURCE, settings, name, uuid, hotkey_data,
					   is_private);
	ready = ready && add_source_signals(source);
	// The defaults need the settings object that the context has just made, and must be in place
	// before the plug-in's create reads it.
	if (ready) {
		if (info && info->get_defaults)
			info->get_defaults(source->context.settings);
		if (info && info->get_defaults2)
			info->get_defaults2(info->type_data, source->context.settings);
	}
	ready = ready && source_init(source);
	if (!ready) {
		blog(LOG_ERROR, "vuk_source_create failed");
		vuk_source_destroy(source);
		return nullptr;
	}

	// A private scene (a studio-mode or transition copy) enters no canvas, so it needs none.
	if ((source->info.output_flags & VUK_SOURCE_REQUIRES_CANVAS) && !canvas && !is_private) {
		blog(LOG_WARNING, "Attempted to add Scene without specifying a canvas! Using default canvas instead.");
		canvas = vuk->data.main_canvas;
	}
	// Runs after source_init, when the mutexes and audio state exist.
	if (!is_private && (source->info.output_flags & VUK_SOURCE_AUDIO) && source->info.type == VUK_SOURCE_TYPE_INPUT)
		register_audio_hotkeys(source);

	// The source is not yet in the tables or enabled while the plug-in's create runs, so a lookup
	// by uuid or name cannot find it there.
	if (info && info->create)
		source->context.data = info->create(source->context.settings, source);
	// Only logged: the source is kept with its settings, and the drawing and size code checks for
	// the missing data.
	if (!source->context.data)
		blog(LOG_ERROR, "Failed to create source '%s'!", source->context.name ? source->context.name : "");
	blog(LOG_DEBUG, "%ssource '%s' (%s) created", is_private ? "private " : "",
	     source->context.name ? source->context.name : "", id);

	// Read after create, so default flags that the plug-in sets during it take effect.
	source->flags = source->default_flags;
	source->enabled = true;
	vuk_source_picture_changed(source);
	if (source->info.output_flags & VUK_SOURCE_AUDIO)
		link_audio_source(source);
	// The tables and the signal come last, so that whoever finds the source or handles its signal
	// meets a finished one.
	enter_tables(source, canvas);
	// A canvas passed for a type that does not require one is dropped here, and the source is
	// announced by "source_create" alone.
	announce(source, (source->info.output_flags & VUK_SOURCE_REQUIRES_CANVAS) ? canvas : nullptr);
	return source;
}

// Passes no canvas, so a type that requires one lands on the main canvas with a warning.
vuk_source *vuk_source_create(const char *id, const char *name, vuk_data *settings, vuk_data *hotkey_data)
{
	return create_source_object(id, name, nullptr, settings, hotkey_data, false, LIBVUK_API_VER, nullptr);
}

vuk_source *vuk_source_create_private(const char *id, const char *name, vuk_data *settings)
{
	return create_source_object(id, name, nullptr, settings, nullptr, true, LIBVUK_API_VER, nullptr);
}

vuk_source *vuk_source_create_canvas(vuk_canvas *canvas, const char *id, const char *name, vuk_data *settings,
				     vuk_data *hotkey_data)
{
	return create_source_object(id, name, nullptr, settings, hotkey_data, false, LIBVUK_API_VER, canvas);
}

// May return the same source with one more reference instead of a copy, so a caller must not
// assume that changes to the result leave the original alone.
vuk_source *vuk_source_duplicate(vuk_source *source, const char *new_name, bool create_private)
{
	if (!vuk_source_valid(source, "vuk_source_duplicate"))
		return nullptr;
	if (source->info.type == VUK_SOURCE_TYPE_SCENE) {
		vuk_scene *scene = static_cast<vuk_scene *>(source->context.data);
		// Of the scene type, only the two built-in ids can be duplicated; a scene without data
		// cannot either.
		if (!scene || (!is_id(source, "scene") && !is_id(source, "group")))
			return nullptr;
		// A public scene is shared unless a private copy is asked for; a group is always copied.
		if (is_id(source, "scene") && !create_private)
			return vuk_source_get_ref(source);
		return vuk_scene_get_source(vuk_scene_duplicate(
			scene, new_name, create_private ? VUK_SCENE_DUP_PRIVATE_COPY : VUK_SCENE_DUP_COPY));
	}
	if (source->info.output_flags & VUK_SOURCE_DO_NOT_DUPLICATE)
		return vuk_source_get_ref(source);

	// The settings are applied to a new object so that the copy does not share the original's.
	// Hotkey data is passed as null, so bindings are not carried over.
	vuk_data *settings = vuk_data_create();
	vuk_data_apply(settings, source->context.settings);
	vuk_source *copy = create_source_object(source->info.id, new_name, nullptr, settings, nullptr, create_private,
						LIBVUK_API_VER, nullptr);
	vuk_data_release(settings);
	if (!copy)
		return nullptr;
	// Has to follow creation, where source_init resets the volume to 1 and the mixers to 0xFF.
	copy_audio_state(copy, source);
	copy->flags = source->flags;
	vuk_data_apply(copy->private_settings, source->private_settings);
	if (source->info.type != VUK_SOURCE_TYPE_FILTER)
		vuk_source_copy_filters(copy, source);
	return copy;
}
