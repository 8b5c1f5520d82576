// Canvases: creation and destroy, removal, renames, the scenes kept in their own name table, and
// the channels of their view.
#include "core/vuk-rename-pack-internal.hpp"
#include "scenes/vuk-scene-internal.hpp"
#include "vuk-canvas-internal.hpp"
#include "sources/vuk-source-steps-internal.hpp"
#include "sources/vuk-source-access.hpp"

#include "util/bmem.h"

#include <cstring>

namespace {

const char *const canvas_signals[] = {
	"void destroy(ptr canvas)",
	"void remove(ptr canvas)",
	"void video_reset(ptr canvas)",
	"void source_add(ptr canvas, ptr source)",
	"void source_remove(ptr canvas, ptr source)",
	"void source_rename(ptr source, string new_name, string prev_name)",
	"void rename(ptr source, string new_name, string prev_name)",
	"void channel_change(ptr canvas, int channel, in out ptr source, ptr prev_source)",
};

// The handler is a parameter because callers send one event twice: to the core's handler under a
// "canvas_" name, and to the canvas's own under the short name.
void emit_canvas_signal(signal_handler *handler, const char *signal, vuk_canvas *canvas)
{
	vuk_signal_pack pack(calldata_entry_size("canvas", sizeof(void *)));
	calldata_set_ptr(&pack.data, "canvas", canvas);
	signal_handler_signal(handler, signal, &pack.data);
}

void emit_canvas_source_signal(vuk_canvas *canvas, const char *signal, vuk_source *source)
{
	// Twice the size of the "canvas" entry holds both values: "source" also has six letters and
	// also carries a pointer.
	vuk_signal_pack pack(2 * calldata_entry_size("canvas", sizeof(void *)));
	calldata_set_ptr(&pack.data, "canvas", canvas);
	calldata_set_ptr(&pack.data, "source", source);
	signal_handler_signal(canvas->context.signals, signal, &pack.data);
}

bool canvas_source_is_type(const vuk_source *source, const char *id)
{
	const char *type_id = vuk_source_get_id(source);
	return type_id && strcmp(type_id, id) == 0;
}

// Adapts the destroy to the untyped callback that vuk_context_init_control stores, which runs when
// the last reference goes.
void canvas_destroy_from_release(void *object)
{
	vuk_canvas_destroy(static_cast<vuk_canvas *>(object));
}

void free_canvas_record(void *object)
{
	vuk_canvas *canvas = static_cast<vuk_canvas *>(object);
	pthread_mutex_destroy(&canvas->sources_mutex);
	vuk_context_data_free(&canvas->context);
	bfree(canvas);
}

// The canvas's half-built parts on a failed creation: nothing was announced or entered yet.
void free_unannounced(vuk_canvas *canvas, bool sources_mutex, bool view)
{
	// The two flags say which mutexes were initialised, as destroying one that never was is
	// undefined. Creation passes false, false before sources_mutex exists and true, false when the
	// view fails.
	if (sources_mutex)
		pthread_mutex_destroy(&canvas->sources_mutex);
	if (view)
		pthread_mutex_destroy(&canvas->view.channels_mutex);
	vuk_context_data_free(&canvas->context);
	bfree(canvas);
}

bool add_canvas_signals(vuk_canvas *canvas)
{
	for (const char *decl : canvas_signals)
		if (!signal_handler_add(canvas->context.signals, decl))
			return false;
	return true;
}

struct group_removal {
	vuk_source *group;
};

// Enumeration callback that takes one group out of one scene. It returns true for skipped sources
// too, so that the walk reaches the remaining scenes.
bool remove_group_items(void *param, vuk_source *scene_source)
{
	vuk_source *group = static_cast<group_removal *>(param)->group;
	vuk_scene *scene = vuk_scene_from_source(scene_source);
	if (!scene || !canvas_source_is_type(scene_source, "scene"))
		return true;
	remove_scene_items(scene, group);
	return true;
}

// The main flag is masked out, so a caller of the public functions cannot make a second main
// canvas. The null uuid leaves the choice of one to the context's initialisation.
vuk_canvas *create_public(const char *name, const vuk_video_info *ovi, uint32_t flags, bool is_private)
{
	return vuk_canvas_create_internal(name, nullptr, ovi, flags & ~VUK_CANVAS_MAIN, is_private);
}

} // namespace

// The steps whose failure ends the creation come first, while the canvas is in no table and no
// signal has named it. That is why free_unannounced can simply take the parts down again. A new
// step that can fail belongs before vuk_context_init_control.
vuk_canvas *vuk_canvas_create_internal(const char *name, const char *uuid, const vuk_video_info *ovi, uint32_t flags,
				       bool is_private)
{
	if (!vuk)
		return nullptr;
	vuk_canvas *canvas = static_cast<vuk_canvas *>(bzalloc(sizeof(vuk_canvas)));
	canvas->flags = flags;
	if (!vuk_context_data_init(&canvas->context, VUK_OBJ_TYPE_CANVAS, nullptr, name, uuid, nullptr, is_private) ||
	    !add_canvas_signals(canvas)) {
		free_unannounced(canvas, false, false);
		return nullptr;
	}
	if (mutex_init_recursive(&canvas->sources_mutex) != 0) {
		free_unannounced(canvas, false, false);
		return nullptr;
	}
	bool view_ok = false;
	vuk_view_init(&canvas->view, (flags & VUK_CANVAS_ACTIVATE) ? 1 : 2, &view_ok);
	if (!view_ok) {
		free_unannounced(canvas, true, false);
		return nullptr;
	}
	vuk_context_init_control(&canvas->context, canvas, canvas_destroy_from_release);

	// A mix that cannot be made does not fail the creation: the canvas is returned without one,
	// and vuk_canvas_has_video then answers false.
	if (ovi) {
		canvas->video = *ovi;
		vuk_canvas_create_mix(canvas);
	}

	vuk_core_data &data = vuk->data;
	// Private canvases are entered by uuid too, but not by name, and they are not announced. Both
	// entries precede the signal, so a handler can already find the canvas.
	vuk_context_data_insert_uuid(&canvas->context, &data.canvases_mutex, &data.canvases);
	if (!is_private) {
		vuk_context_data_insert_name(&canvas->context, &data.canvases_mutex, &data.named_canvases);
		emit_canvas_signal(vuk->signals, "canvas_create", canvas);
	}
	blog(LOG_DEBUG, "%scanvas '%s' (%s) created", is_private ? "private " : "",
	     canvas->context.name ? canvas->context.name : "", canvas->context.uuid);
	return canvas;
}

// Runs once the last reference is gone. The signals go first, while the mix, sources and channels
// are still in place for the handlers to look at.
void vuk_canvas_destroy(vuk_canvas *canvas)
{
	emit_canvas_signal(vuk->signals, "canvas_destroy", canvas);
	emit_canvas_signal(canvas->context.signals, "destroy", canvas);
	// The mix points at the view inside this record, so it must leave the core's mixes before the
	// view's channels are freed.
	vuk_canvas_clear_mix(canvas);

	// The table empties first: a scene whose last reference goes here cannot reach the canvas.
	std::vector<vuk_source *> scenes;
	{
		// The sources are copied out under the lock and released after it, so no source is
		// destroyed while the table is locked or being walked. The cast relies on the context
		// lying at the very start of a source.
		mutex_lock lock(&canvas->sources_mutex);
		for (vuk_context_data *context = canvas->sources; context;
		     context = static_cast<vuk_context_data *>(context->name_link.next))
			scenes.push_back(reinterpret_cast<vuk_source *>(context));
		HASH_CLEAR(name_link, canvas->sources);
	}
	// Gives back the references vuk_canvas_insert_source took, under the same two conditions.
	// Other sources are only listed by the canvas, not owned, and must not be released here.
	if (canvas->flags & VUK_CANVAS_SCENE_REF)
		for (vuk_source *source : scenes)
			if (canvas_source_is_type(source, "scene"))
				vuk_source_release(source);

	vuk_core_data &data = vuk->data;
	vuk_context_data_remove_uuid(&canvas->context, &data.canvases_mutex, &data.canvases);
	if (!canvas->context.is_private)
		vuk_context_data_remove_name(&canvas->context, &data.canvases_mutex, &data.named_canvases);
	blog(LOG_DEBUG, "%scanvas '%s' (%s) destroyed", canvas->context.is_private ? "private " : "",
	     canvas->context.name ? canvas->context.name : "", canvas->context.uuid);
	view_free_channels(&canvas->view);
	vuk_free_record(free_canvas_record, canvas);
}

vuk_canvas *vuk_canvas_create(const char *name, vuk_video_info *ovi, uint32_t flags)
{
	return create_public(name, ovi, flags, false);
}

vuk_canvas *vuk_canvas_create_private(const char *name, vuk_video_info *ovi, uint32_t flags)
{
	return create_public(name, ovi, flags, true);
}

void vuk_canvas_release(vuk_canvas *canvas)
{
	vuk_release_reference(canvas, "Tried to release a canvas when the VUK core is shut down!");
}

// Video settings are not part of the saved data, so a loaded canvas has no mix until
// vuk_canvas_reset_video gives it one. Null is returned for a removed or ephemeral canvas, which
// is not meant to come back.
vuk_data *vuk_save_canvas(vuk_canvas *canvas)
{
	if (!canvas || (canvas->flags & (VUK_CANVAS_REMOVED | VUK_CANVAS_EPHEMERAL)))
		return nullptr;
	vuk_data *saved = vuk_data_create();
	vuk_data_set_string(saved, "name", canvas->context.name);
	vuk_data_set_string(saved, "uuid", canvas->context.uuid);
	vuk_data_set_bool(saved, "private", canvas->context.is_private);
	vuk_data_set_int(saved, "flags", canvas->flags);
	return saved;
}

vuk_canvas *vuk_load_canvas(vuk_data *saved)
{
	if (!saved)
		return nullptr;
	// Saved flags may hold the main bit. It is cleared, so the canvas loads as an ordinary one.
	uint32_t flags = static_cast<uint32_t>(vuk_data_get_int(saved, "flags")) & ~VUK_CANVAS_MAIN;
	return vuk_canvas_create_internal(vuk_data_get_string(saved, "name"), vuk_data_get_string(saved, "uuid"),
					  nullptr, flags, vuk_data_get_bool(saved, "private"));
}

// Removal only marks the canvas and tells the handlers, who are to let go of their references; the
// record lives until the last one goes. A second call stops at the flag, so the signals are sent
// once.
void vuk_canvas_remove(vuk_canvas *canvas)
{
	if (!canvas || (canvas->flags & (VUK_CANVAS_MAIN | VUK_CANVAS_REMOVED)))
		return;
	// This reference keeps the canvas alive through both signals, even if a handler releases the
	// last other one. Getting none means the canvas is already on its way out.
	if (!vuk_canvas_get_ref(canvas))
		return;
	canvas->flags |= VUK_CANVAS_REMOVED;
	emit_canvas_signal(vuk->signals, "canvas_remove", canvas);
	emit_canvas_signal(canvas->context.signals, "remove", canvas);
	vuk_canvas_release(canvas);
}

bool vuk_canvas_removed(vuk_canvas *canvas)
{
	return canvas && (canvas->flags & VUK_CANVAS_REMOVED);
}

void vuk_canvas_set_name(vuk_canvas *canvas, const char *name)
{
	if (!canvas || !name || !*name || (canvas->flags & VUK_CANVAS_MAIN))
		return;
	if (canvas->context.name && strcmp(canvas->context.name, name) == 0)
		return;

	// The old name is copied before the rename replaces it, because both signals carry it.
	char *previous = bstrdup(canvas->context.name);
	// A public canvas is keyed by name in the core's table, so its rename has to go through that
	// table. A private one is in no name table.
	if (canvas->context.is_private)
		vuk_context_data_setname(&canvas->context, name);
	else
		vuk_context_data_setname_ht(&canvas->context, name, &vuk->data.named_canvases);

	vuk_rename_pack rename("canvas", canvas, canvas->context.name, previous);
	signal_handler_signal(canvas->context.signals, "rename", &rename.pack.data);
	if (!canvas->context.is_private)
		signal_handler_signal(vuk->signals, "canvas_rename", &rename.pack.data);
	bfree(previous);
}

const char *vuk_canvas_get_name(const vuk_canvas *canvas)
{
	return canvas ? canvas->context.name : nullptr;
}

const char *vuk_canvas_get_uuid(const vuk_canvas *canvas)
{
	return canvas ? canvas->context.uuid : nullptr;
}

uint32_t vuk_canvas_get_flags(const vuk_canvas *canvas)
{
	return canvas ? canvas->flags : 0;
}

signal_handler *vuk_canvas_get_signal_handler(vuk_canvas *canvas)
{
	return canvas ? canvas->context.signals : nullptr;
}

// Refused for the main canvas and while video is active. Null settings rebuild an existing mix
// from the stored ones; with no mix either, there is nothing to do and the answer is true.
// Otherwise the result says whether a mix now exists, and the signals are sent in both cases, with
// the old mix already gone.
bool vuk_canvas_reset_video(vuk_canvas *canvas, vuk_video_info *ovi)
{
	if (!canvas || (canvas->flags & VUK_CANVAS_MAIN) || vuk_video_active())
		return false;
	if (!ovi && !canvas->mix)
		return true;
	vuk_canvas_clear_mix(canvas);
	if (ovi)
		canvas->video = *ovi;
	vuk_canvas_create_mix(canvas);
	emit_canvas_signal(vuk->signals, "canvas_video_reset", canvas);
	emit_canvas_signal(canvas->context.signals, "video_reset", canvas);
	return canvas->mix != nullptr;
}

// Answers only while a mix exists, since the stored settings outlive it. On false the output is
// left untouched.
bool vuk_canvas_get_video_info(const vuk_canvas *canvas, vuk_video_info *ovi)
{
	if (!canvas || !canvas->mix || !vuk || !vuk->video.context)
		return false;
	*ovi = canvas->video;
	return true;
}

video_t *vuk_canvas_get_video(const vuk_canvas *canvas)
{
	return canvas && canvas->mix ? canvas->mix->video : nullptr;
}

bool vuk_canvas_has_video(vuk_canvas *canvas)
{
	return canvas && canvas->mix;
}

// A channel number of MAX_CHANNELS or more is ignored without a report.
void vuk_canvas_set_channel(vuk_canvas *canvas, uint32_t channel, vuk_source *source)
{
	if (canvas && channel < MAX_CHANNELS)
		vuk_view_set_source_counted(&canvas->view, static_cast<int>(channel), source, canvas);
}

vuk_source *vuk_canvas_get_channel(vuk_canvas *canvas, uint32_t channel)
{
	return canvas ? vuk_view_get_source(&canvas->view, channel) : nullptr;
}

void vuk_canvas_insert_source(vuk_canvas *canvas, vuk_source *source)
{
	// Taken before the source leaves its former canvas, whose own reference may be the last one
	// and is released in vuk_canvas_remove_source.
	if ((canvas->flags & VUK_CANVAS_SCENE_REF) && canvas_source_is_type(source, "scene"))
		vuk_source_get_ref(source);
	if (vuk_source_canvas_link(source))
		vuk_canvas_remove_source(source);

	// The link is weak, so a source does not keep its canvas alive; users of the link must first
	// get a strong reference, which fails once the canvas is going.
	vuk_source_canvas_link(source) = vuk_canvas_get_weak_canvas(canvas);
	vuk_context_data_insert_name(vuk_source_context(source), &canvas->sources_mutex, &canvas->sources);
	emit_canvas_source_signal(canvas, "source_add", source);
}

void vuk_canvas_remove_source(vuk_source *source)
{
	// Bound by reference, so setting it to null clears the source's own field.
	vuk_weak_ref *&link = vuk_source_canvas_link(source);
	vuk_canvas *canvas = static_cast<vuk_canvas *>(vuk_ref_get_strong(link));
	if (canvas) {
		vuk_weak_canvas_release(link);
		link = nullptr;
		vuk_context_data_remove_name(vuk_source_context(source), &canvas->sources_mutex, &canvas->sources);
		emit_canvas_source_signal(canvas, "source_remove", source);
		if ((canvas->flags & VUK_CANVAS_SCENE_REF) && canvas_source_is_type(source, "scene"))
			vuk_source_release(source);
		// A group that leaves the canvas also leaves the canvas's scenes, or their items would go
		// on showing a group the canvas no longer lists.
		if (canvas_source_is_type(source, "group")) {
			group_removal removal = {source};
			vuk_canvas_enum_scenes(canvas, remove_group_items, &removal);
		}
		vuk_canvas_release(canvas);
	}
	// Still set only when no strong reference could be had. The canvas has then gone, so there is
	// no table to leave and just the weak reference is dropped.
	if (link) {
		vuk_weak_canvas_release(link);
		link = nullptr;
	}
}

// Does nothing for a source without a living canvas, as the name is a key in that canvas's table.
void vuk_canvas_rename_source(vuk_source *source, const char *name)
{
	vuk_canvas *canvas = static_cast<vuk_canvas *>(vuk_ref_get_strong(vuk_source_canvas_link(source)));
	if (!canvas)
		return;

	vuk_context_data *context = vuk_source_context(source);
	char *previous = bstrdup(context->name);
	vuk_context_data_setname_ht(context, name, &canvas->sources);

	vuk_rename_pack rename("source", source, context->name, previous);
	signal_handler_signal(context->signals, "rename", &rename.pack.data);
	signal_handler_signal(canvas->context.signals, "source_rename", &rename.pack.data);
	// The core's handler hears only of renames in the main canvas; those in other canvases reach
	// the source's and that canvas's handlers.
	if (canvas->flags & VUK_CANVAS_MAIN)
		signal_handler_signal(vuk->signals, "source_rename", &rename.pack.data);
	bfree(previous);
	vuk_canvas_release(canvas);
}

vuk_scene *vuk_canvas_scene_create(vuk_canvas *canvas, const char *name)
{
	vuk_source *source =
		create_source_object("scene", name, nullptr, nullptr, nullptr, false, LIBVUK_API_VER, canvas);
	return vuk_scene_from_source(source);
}

// Takes the scene off its canvas without destroying it. It goes away here only if the canvas held
// the last reference.
void vuk_canvas_scene_remove(vuk_scene *scene)
{
	if (scene)
		vuk_canvas_remove_source(scene->source);
}

void vuk_canvas_move_scene(vuk_scene *scene, vuk_canvas *canvas)
{
	if (!scene || !canvas)
		return;
	// The scene moves before its groups. Removing a group strips it from the scenes its old canvas
	// still lists, and by then this scene is no longer among them, so it keeps the group's item
	// and the list walked below stays intact.
	vuk_canvas_remove_source(scene->source);
	vuk_canvas_insert_source(canvas, scene->source);
	mutex_lock video_lock(&scene->video_mutex);
	mutex_lock audio_lock(&scene->audio_mutex);
	for (vuk_sceneitem *item = scene->first_item; item; item = item->next) {
		// Groups are listed in a canvas by name as scenes are, so they have to follow the scene;
		// other items' sources stay where they are.
		if (canvas_source_is_type(item->source, "group")) {
			vuk_canvas_remove_source(item->source);
			vuk_canvas_insert_source(canvas, item->source);
		}
	}
}

// Draws the view's channels directly, so a canvas without a mix can be rendered too.
void vuk_canvas_render(vuk_canvas *canvas)
{
	if (canvas)
		vuk_view_render(&canvas->view);
}
