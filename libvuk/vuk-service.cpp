// The generic part of services: creation from the type record, the core's service list, release
// and destroy; a service in use by an output is freed by that output.
#include "vuk-typed-object-internal.hpp"

namespace {

// Built afresh on each call because it holds addresses inside the running core: the list head and
// the mutex that goes with it. The core must therefore exist whenever this is called.
typed_object_kind service_kind(void)
{
	return {VUK_OBJ_TYPE_SERVICE, "service", "Service ID '%s' not found", &vuk->data.services_mutex,
		&vuk->data.first_service};
}

void destroy_from_release(void *object)
{
	vuk_service_destroy(static_cast<vuk_service *>(object));
}

void free_service_record(void *object)
{
	vuk_delete(static_cast<vuk_service *>(object));
}

vuk_service *create_service(const char *id, const char *name, vuk_data *settings, vuk_data *hotkey_data,
			    bool is_private)
{
	// Without a core there is no list to join, so creation stops before anything is allocated.
	if (!vuk || !id)
		return nullptr;
	vuk_service *service = vuk_new<vuk_service>();
	const typed_object_kind kind = service_kind();
	// On failure the service has not been listed yet, so its parts and then its record are freed
	// right here.
	if (!init_typed_object(service, kind, find_service_type(id), id, name, settings, hotkey_data, is_private,
			       destroy_from_release)) {
		free_typed_object(service, kind);
		vuk_delete(service);
		return nullptr;
	}
	// A type with no create callback, or one whose callback returns null, leaves the data null.
	// That is logged, yet the service is still listed and returned, so a non-null result does not
	// prove that the type's own part exists.
	if (service->info.create)
		service->context.data = service->info.create(service->context.settings, service);
	if (!service->context.data)
		blog(LOG_ERROR, "Failed to create service '%s'!", service->context.name ? service->context.name : "");
	// Listed last, once the create callback has run.
	enter_typed_list(service, kind);
	return service;
}

} // namespace

vuk_service *vuk_service_create(const char *id, const char *name, vuk_data *settings, vuk_data *hotkey_data)
{
	return create_service(id, name, settings, hotkey_data, false);
}

vuk_service *vuk_service_create_private(const char *id, const char *name, vuk_data *settings)
{
	return create_service(id, name, settings, nullptr, true);
}

void vuk_service_destroy(vuk_service *service)
{
	// The parts go first, while the record that holds them still exists; the record itself is then
	// handed over together with the function that deletes it.
	free_typed_object(service, service_kind());
	vuk_free_record(free_service_record, service);
}

void vuk_service_release(vuk_service *service)
{
	vuk_release_reference(service, "Tried to release a service when the VUK core is shut down!");
}

const char *vuk_service_get_name(const vuk_service *service)
{
	return vuk_ptr_valid(service, "vuk_service_get_name", "service") ? service->context.name : nullptr;
}

const char *vuk_service_get_id(const vuk_service *service)
{
	return vuk_ptr_valid(service, "vuk_service_get_id", "service") ? service->info.id : nullptr;
}
