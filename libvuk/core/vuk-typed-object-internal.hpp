// What outputs, encoders and services share: created from their type record, kept in a plain core
// list, destroyed at their last strong reference.
#pragma once

#include "vuk-core-internal.hpp"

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

// Takes the object out of its core list at once, so that it is no longer found while its destroy
// waits; the context's free then finds nothing to unlink.
template <typename Object> void leave_typed_list(Object *object)
{
	vuk_context_data *context = &object->context;
	if (!context->list_mutex)
		return;
	mutex_lock lock(context->list_mutex);
	if (!context->prev_next)
		return;
	*context->prev_next = context->next;
	if (context->next)
		context->next->prev_next = context->prev_next;
	context->prev_next = nullptr;
	context->next = nullptr;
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

// A new settings object holding the type's defaults.
template <typename Info> vuk_data *typed_object_defaults(const Info &info)
{
	vuk_data *settings = vuk_data_create();
	if (info.get_defaults)
		info.get_defaults(settings);
	return settings;
}

// The type's property list asked by type id, updated to its defaults; null without the slot.
template <typename Info> vuk_properties *typed_object_type_properties(const Info *info)
{
	if (!info || !info->get_properties)
		return nullptr;
	vuk_data *defaults = typed_object_defaults(*info);
	vuk_properties *properties = info->get_properties(nullptr);
	vuk_properties_apply_settings(properties, defaults);
	vuk_data_release(defaults);
	return properties;
}

// The instance's property list updated to its settings; null without the slot.
template <typename Object> vuk_properties *typed_object_properties(const Object *object)
{
	if (!object->info.get_properties)
		return nullptr;
	vuk_properties *properties = object->info.get_properties(object->context.data);
	vuk_properties_apply_settings(properties, object->context.settings);
	return properties;
}

// The object's settings with a new reference for the caller.
template <typename Object> vuk_data *typed_object_settings(const Object *object)
{
	vuk_data_addref(object->context.settings);
	return object->context.settings;
}

// Copies given settings into the object's own and hands them to the type's update.
template <typename Object> void typed_object_update(Object *object, vuk_data *settings)
{
	if (settings && settings != object->context.settings)
		vuk_data_apply(object->context.settings, settings);
	if (object->info.update)
		object->info.update(object->context.data, object->context.settings);
}
