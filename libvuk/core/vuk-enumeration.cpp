// Walking the core's lists and tables under their locks; callbacks may call back into the core
// on the same thread, since the locks are recursive.
#include "video/vuk-canvas-internal.hpp"
#include "vuk-source.h"

#include "util/platform.h"

#include <cstring>

namespace {

// Walks the core's tables and lists with the matching mutex held from first entry to last, so a
// slow callback holds up other threads that need that lock. A context can sit in two tables at
// once, and the link passed along picks whose chain is followed; it must belong to the table being
// walked. A callback that returns false ends the walk. The filtered source walks hold a reference
// during each call, while the others hand out bare pointers.
template <typename Next> vuk_context_data *next_of(vuk_context_data *context, Next link)
{
	return static_cast<vuk_context_data *>((context->*link).next);
}

// Holds a reference for each call, skipping objects being destroyed. The table's first entry is
// read under the lock: another thread may be taking it out and freeing it.
template <typename Accept>
void enum_referenced(const vuk_context_table *table, pthread_mutex_t *mutex, UT_hash_handle vuk_context_data::*link,
		     bool (*callback)(void *, vuk_source *), void *param, Accept accept)
{
	mutex_lock lock(mutex);
	vuk_context_data *context = *table;
	while (context) {
		// Read before the release below, which may drop the last reference and destroy the source
		// along with its link.
		vuk_context_data *next = next_of(context, link);
		vuk_source *source = vuk_source_get_ref(reinterpret_cast<vuk_source *>(context));
		if (source) {
			// A source the filter rejects counts as "go on". The result is kept until after the
			// release, so stopping early leaks no reference.
			bool go_on = !accept(source) || callback(param, source);
			vuk_source_release(source);
			if (!go_on)
				return;
		}
		context = next;
	}
}

template <typename Object>
void enum_list(vuk_context_data *const *first, pthread_mutex_t *mutex, bool (*callback)(void *, Object *), void *param)
{
	mutex_lock lock(mutex);
	// The next pointer is read after the callback returns, so the callback must leave its object
	// alive, unlike in the table walks.
	for (vuk_context_data *context = *first; context; context = context->next)
		if (!callback(param, reinterpret_cast<Object *>(context)))
			return;
}

} // namespace

void vuk_enum_sources(bool (*callback)(void *param, vuk_source *source), void *param)
{
	if (!vuk)
		return;
	enum_referenced(&vuk->data.sources, &vuk->data.sources_mutex, &vuk_context_data::uuid_link, callback, param,
			[](vuk_source *source) {
				const char *id = vuk_source_get_id(source);
				// The id test lets groups through whatever their type: a public source with id
				// "group" is reported, one of type scene with id "scene" is not.
				return !vuk_source_is_private(source) &&
				       (vuk_source_get_type(source) == VUK_SOURCE_TYPE_INPUT ||
					(id && strcmp(id, "group") == 0));
			});
}

void vuk_canvas_enum_scenes(vuk_canvas *canvas, bool (*callback)(void *param, vuk_source *source), void *param)
{
	if (!canvas)
		return;
	enum_referenced(&canvas->sources, &canvas->sources_mutex, &vuk_context_data::name_link, callback, param,
			[](vuk_source *source) { return vuk_source_get_type(source) == VUK_SOURCE_TYPE_SCENE; });
}

void vuk_enum_scenes(bool (*callback)(void *param, vuk_source *source), void *param)
{
	// Scenes of other canvases are not reached from here.
	if (vuk)
		vuk_canvas_enum_scenes(vuk->data.main_canvas, callback, param);
}

void vuk_enum_all_sources(bool (*callback)(void *param, vuk_source *source), void *param)
{
	// No filter and no reference: private sources and those already being destroyed are reported
	// too.
	if (!vuk)
		return;
	mutex_lock lock(&vuk->data.sources_mutex);
	vuk_context_data *context = vuk->data.sources;
	while (context) {
		// Read first: the callback may destroy the source it is given.
		vuk_context_data *next = next_of(context, &vuk_context_data::uuid_link);
		if (!callback(param, reinterpret_cast<vuk_source *>(context)))
			return;
		context = next;
	}
}

void vuk_enum_outputs(bool (*callback)(void *param, vuk_output *output), void *param)
{
	if (vuk)
		enum_list(&vuk->data.first_output, &vuk->data.outputs_mutex, callback, param);
}

void vuk_enum_encoders(bool (*callback)(void *param, vuk_encoder *encoder), void *param)
{
	if (vuk)
		enum_list(&vuk->data.first_encoder, &vuk->data.encoders_mutex, callback, param);
}

void vuk_enum_services(bool (*callback)(void *param, vuk_service *service), void *param)
{
	if (vuk)
		enum_list(&vuk->data.first_service, &vuk->data.services_mutex, callback, param);
}

void vuk_enum_canvases(bool (*callback)(void *param, vuk_canvas *canvas), void *param)
{
	if (!vuk)
		return;
	mutex_lock lock(&vuk->data.canvases_mutex);
	vuk_context_data *context = vuk->data.named_canvases;
	while (context) {
		vuk_context_data *next = next_of(context, &vuk_context_data::name_link);
		if (!callback(param, reinterpret_cast<vuk_canvas *>(context)))
			return;
		context = next;
	}
}

void vuk_reset_source_uuids(void)
{
	if (!vuk)
		return;
	mutex_lock lock(&vuk->data.sources_mutex);
	// Gathered first because re-adding appends at the table's end: with A and B, A would move
	// behind B and a direct walk would meet it again without end.
	std::vector<vuk_context_data *> sources;
	for (vuk_context_data *context = vuk->data.sources; context;
	     context = next_of(context, &vuk_context_data::uuid_link))
		sources.push_back(context);
	for (vuk_context_data *context : sources) {
		// The table points at the uuid text instead of copying it, so the entry leaves before the
		// text is freed.
		HASH_DELETE(uuid_link, vuk->data.sources, context);
		bfree(context->uuid);
		context->uuid = os_generate_uuid();
		// The key length is 32 hex digits plus 4 hyphens, without the terminator.
		HASH_ADD_KEYPTR(uuid_link, vuk->data.sources, context->uuid, 36, context);
	}
}
