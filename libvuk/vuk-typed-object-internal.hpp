// What outputs, encoders and services share: created from their type record, kept in a plain core
// list, destroyed at their last strong reference.
#pragma once

#include "vuk-internal.hpp"

#include "util/bmem.h"

struct typed_object_kind {
	enum vuk_obj_type type;
	const char *label;        // "output", "encoder", "service"
	const char *missing_type; // error when the type id is not registered
	pthread_mutex_t *mutex;
	vuk_context_data **first;
};

// The context, the control record and the list entry; false when the context cannot be made.
template <typename Object, typename Info>
bool init_typed_object(Object *object, const typed_object_kind &kind, const Info *info, const char *id,
		       const char *name, vuk_data *settings, vuk_data *hotkey_data, bool is_private,
		       void (*destroy)(void *))
{
	if (info) {
		object->info = *info;
	} else {
		blog(LOG_ERROR, kind.missing_type, id);
		object->info.id = bstrdup(id);
		object->owns_info_id = true;
	}
	if (!vuk_context_data_init(&object->context, kind.type, settings, name, nullptr, hotkey_data, is_private))
		return false;
	signal_handler_add(object->context.signals, kind.type == VUK_OBJ_TYPE_OUTPUT    ? "void destroy(ptr output)"
						    : kind.type == VUK_OBJ_TYPE_ENCODER ? "void destroy(ptr encoder)"
											: "void destroy(ptr service)");
	vuk_context_init_control(&object->context, object, destroy);
	return true;
}

template <typename Object> void enter_typed_list(Object *object, const typed_object_kind &kind)
{
	vuk_context_data_insert(&object->context, kind.mutex, kind.first);
	blog(LOG_DEBUG, "%s%s '%s' (%s) created", object->context.is_private ? "private " : "", kind.label,
	     object->context.name ? object->context.name : "", object->info.id);
}

// Runs the type's destroy and frees the object; the context's free takes it out of its list.
template <typename Object> void free_typed_object(Object *object, const typed_object_kind &kind)
{
	vuk_signal_pack pack(calldata_entry_size(kind.label, sizeof(void *)));
	calldata_set_ptr(&pack.data, kind.label, object);
	signal_handler_signal(object->context.signals, "destroy", &pack.data);
	if (object->context.data && object->info.destroy)
		object->info.destroy(object->context.data);
	object->context.data = nullptr;
	blog(LOG_DEBUG, "%s%s '%s' destroyed", object->context.is_private ? "private " : "", kind.label,
	     object->context.name ? object->context.name : "");
	vuk_context_data_free(&object->context);
	if (object->owns_info_id)
		bfree(const_cast<char *>(object->info.id));
}
