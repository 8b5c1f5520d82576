// Finding objects by name or UUID; every find hands out a new strong reference, or null for an
// object being destroyed.
#include "video/vuk-canvas-internal.hpp"
#include "vuk-source.h"

#include <cstring>

// The mutex stays held until the strong reference is taken, so no other holder of it can change
// the table between the hit and the count. The result is an owned reference the caller has to
// release.
vuk_context_data *vuk_table_find_name(vuk_context_table table, pthread_mutex_t *mutex, const char *name)
{
	if (!name)
		return nullptr;
	mutex_lock lock(mutex);
	vuk_context_data *found = nullptr;
	HASH_FIND(name_link, table, name, strlen(name), found);
	return found ? static_cast<vuk_context_data *>(vuk_ref_get_strong(found->control)) : nullptr;
}

vuk_context_data *vuk_table_find_uuid(vuk_context_table table, pthread_mutex_t *mutex, const char *uuid)
{
	// The find hashes and compares exactly 36 bytes whatever the text's real length, so a shorter
	// string must be turned away here or it would be read past its end.
	if (!uuid || strlen(uuid) != 36)
		return nullptr;
	mutex_lock lock(mutex);
	vuk_context_data *found = nullptr;
	HASH_FIND(uuid_link, table, uuid, 36, found);
	return found ? static_cast<vuk_context_data *>(vuk_ref_get_strong(found->control)) : nullptr;
}

namespace {

// Outputs, encoders and services sit in plain lists, where private objects are never found.
vuk_context_data *find_in_list(vuk_context_data *first, pthread_mutex_t *mutex, const char *name)
{
	if (!vuk || !name)
		return nullptr;
	mutex_lock lock(mutex);
	// Objects without a name are skipped because strcmp cannot take null. The first match ends the
	// search even if its reference is refused, so a later object of the same name is not tried.
	for (vuk_context_data *context = first; context; context = context->next)
		if (!context->is_private && context->name && strcmp(context->name, name) == 0)
			return static_cast<vuk_context_data *>(vuk_ref_get_strong(context->control));
	return nullptr;
}

// The cast leaves the address as it is, so it holds only while vuk_context_data sits at the very
// start of each object type. A null result passes through as null.
template <typename T> T *as(vuk_context_data *context)
{
	return reinterpret_cast<T *>(context);
}

} // namespace

vuk_source *vuk_get_source_by_name(const char *name)
{
	if (!vuk)
		return nullptr;
	vuk_core_data &data = vuk->data;
	// Public sources win over the main canvas's own: the canvas table is asked only when this find
	// gives nothing.
	vuk_source *source = as<vuk_source>(vuk_table_find_name(data.public_sources, &data.sources_mutex, name));
	if (source)
		return source;
	// The sources lock is given back before the main canvas's is taken.
	return vuk_canvas_get_source_by_name(data.main_canvas, name);
}

vuk_source *vuk_get_source_by_uuid(const char *uuid)
{
	if (!vuk)
		return nullptr;
	return as<vuk_source>(vuk_table_find_uuid(vuk->data.sources, &vuk->data.sources_mutex, uuid));
}

vuk_source *vuk_get_transition_by_name(const char *name)
{
	if (!vuk || !name)
		return nullptr;
	mutex_lock lock(&vuk->data.sources_mutex);
	// This table is keyed by UUID, so a name can only be found by walking every entry along the
	// hash links. Unlike find_in_list, the walk does not look at is_private.
	for (vuk_context_data *context = vuk->data.sources; context;
	     context = static_cast<vuk_context_data *>(context->uuid_link.next)) {
		vuk_source *source = as<vuk_source>(context);
		if (vuk_source_get_type(source) == VUK_SOURCE_TYPE_TRANSITION && context->name &&
		    strcmp(context->name, name) == 0)
			return vuk_source_get_ref(source);
	}
	return nullptr;
}

vuk_source *vuk_get_transition_by_uuid(const char *uuid)
{
	vuk_source *source = vuk_get_source_by_uuid(uuid);
	if (source && vuk_source_get_type(source) != VUK_SOURCE_TYPE_TRANSITION) {
		// The find has already taken a strong reference. A source of another type must give it
		// back, or its count would never fall far enough for it to be destroyed.
		vuk_source_release(source);
		return nullptr;
	}
	return source;
}

vuk_output *vuk_get_output_by_name(const char *name)
{
	// The null test on vuk has to come before the call, because the list head is read from it as
	// an argument, earlier than the check inside find_in_list.
	return vuk ? as<vuk_output>(find_in_list(vuk->data.first_output, &vuk->data.outputs_mutex, name)) : nullptr;
}

vuk_encoder *vuk_get_encoder_by_name(const char *name)
{
	return vuk ? as<vuk_encoder>(find_in_list(vuk->data.first_encoder, &vuk->data.encoders_mutex, name)) : nullptr;
}

vuk_service *vuk_get_service_by_name(const char *name)
{
	return vuk ? as<vuk_service>(find_in_list(vuk->data.first_service, &vuk->data.services_mutex, name)) : nullptr;
}

vuk_canvas *vuk_get_canvas_by_name(const char *name)
{
	if (!vuk)
		return nullptr;
	return as<vuk_canvas>(vuk_table_find_name(vuk->data.named_canvases, &vuk->data.canvases_mutex, name));
}

vuk_canvas *vuk_get_canvas_by_uuid(const char *uuid)
{
	if (!vuk)
		return nullptr;
	return as<vuk_canvas>(vuk_table_find_uuid(vuk->data.canvases, &vuk->data.canvases_mutex, uuid));
}

vuk_canvas *vuk_get_main_canvas(void)
{
	return vuk ? vuk_canvas_get_ref(vuk->data.main_canvas) : nullptr;
}

vuk_source *vuk_canvas_get_source_by_name(vuk_canvas *canvas, const char *name)
{
	if (!canvas)
		return nullptr;
	return as<vuk_source>(vuk_table_find_name(canvas->sources, &canvas->sources_mutex, name));
}

vuk_scene *vuk_canvas_get_scene_by_name(vuk_canvas *canvas, const char *name)
{
	vuk_source *source = vuk_canvas_get_source_by_name(canvas, name);
	if (!source)
		return nullptr;
	if (strcmp(vuk_source_get_id(source), "scene") != 0) {
		// As with transitions, the wrong kind hands its reference back. On success nothing is
		// released here, so the reference goes out with the scene and the caller owes the release.
		vuk_source_release(source);
		return nullptr;
	}
	return vuk_scene_from_source(source);
}
