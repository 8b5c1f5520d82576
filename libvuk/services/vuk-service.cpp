// The life of services: creation from the type record, the core's service list, release and
// destroy, and the output's use of them; a service released while its output sends through it is
// destroyed by that output's deactivation.
#include "core/vuk-typed-object-internal.hpp"
#include "outputs/vuk-output-internal.hpp"
#include "vuk-service-internal.hpp"

namespace {

// Bundles what the shared typed-object code needs to handle services: the kind, the words for its
// messages, and the list head with the mutex that guards it. It takes addresses inside the core,
// so the core must exist whenever this is called, in creation and in destruction alike.
typed_object_kind service_kind(void)
{
	return {VUK_OBJ_TYPE_SERVICE, "service", "Service '%s' not found", &vuk->data.services_mutex,
		&vuk->data.first_service};
}

void free_service_record(void *object)
{
	vuk_delete(static_cast<vuk_service *>(object));
}

// The context's destroy function: the last strong reference is gone.
void service_release_internal(void *object)
{
	vuk_service *service = static_cast<vuk_service *>(object);
	// Leaving the list comes first, so a walk of the service list no longer meets a service that
	// is on its way out, even if its destruction is put off.
	leave_typed_list(service);
	// The flag must be set before active is tested: for an active service it is the sole trace of
	// the release, and vuk_service_deactivate reads it to finish the work.
	service->destroy = true;
	if (!service->active)
		vuk_service_destroy(service);
}

vuk_service *create_service(const char *id, const char *name, vuk_data *settings, vuk_data *hotkey_data,
			    bool is_private)
{
	if (!vuk || !id)
		return nullptr;
	const vuk_service_info *info = find_service_type(id);
	if (!info) {
		blog(LOG_ERROR, "Service '%s' not found", id);
		return nullptr;
	}
	vuk_service *service = vuk_new<vuk_service>();
	const typed_object_kind kind = service_kind();
	// On failure the type's create function has not run and the service is in no list, so undoing
	// the header and deleting the record is enough.
	if (!init_typed_object(service, kind, info, id, name, settings, hotkey_data, is_private,
			       service_release_internal)) {
		free_typed_object(service, kind);
		vuk_delete(service);
		return nullptr;
	}
	// A create that returns null is logged, yet the service is still listed and returned. Callers
	// therefore get a non-null service whose context.data is null, and the type's functions are
	// later called with that null.
	service->context.data = service->info.create(service->context.settings, service);
	if (!service->context.data)
		blog(LOG_ERROR, "Failed to create service '%s'!", service->context.name ? service->context.name : "");
	// Entered last, so whoever walks the list finds a service whose create function has already
	// returned.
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

// Runs from the release when the service is idle, or from vuk_service_deactivate when it was in
// use. The link to the output is cut on both sides before the record goes, so the output keeps no
// pointer to freed memory.
void vuk_service_destroy(vuk_service *service)
{
	// Only while the output still points here: it may have moved on to another service.
	if (service->output && service->output->service == service)
		service->output->service = nullptr;
	service->output = nullptr;
	free_typed_object(service, service_kind());
	vuk_free_record(free_service_record, service);
}

void vuk_service_release(vuk_service *service)
{
	vuk_release_reference(service, "Tried to release a service when the VUK core is shut down!");
}

bool vuk_service_initialize(vuk_service *service, vuk_output *output)
{
	if (!vuk_ptr_valid(service, "vuk_service_initialize", "service") ||
	    !vuk_ptr_valid(output, "vuk_service_initialize", "output"))
		return false;
	// A type without an initialize function has nothing to prepare and counts as ready; a false
	// from the type is passed on to the caller.
	return service->info.initialize ? service->info.initialize(service->context.data, output) : true;
}

void vuk_service_activate(vuk_service *service)
{
	if (!vuk_ptr_valid(service, "vuk_service_activate", "service"))
		return;
	if (!service->output) {
		blog(LOG_WARNING, "vuk_service_activate: service '%s' is not assigned to an output",
		     service->context.name ? service->context.name : "");
		return;
	}
	// Activation is not counted: a second call does nothing, and one deactivation ends it.
	if (service->active)
		return;
	if (service->info.activate)
		service->info.activate(service->context.data, service->context.settings);
	// From here on a final release leaves the record in place and sets just the destroy flag.
	service->active = true;
}

void vuk_service_deactivate(vuk_service *service)
{
	if (!vuk_ptr_valid(service, "vuk_service_deactivate", "service"))
		return;
	if (!service->output) {
		blog(LOG_WARNING, "vuk_service_deactivate: service '%s' is not assigned to an output",
		     service->context.name ? service->context.name : "");
		return;
	}
	if (!service->active)
		return;
	if (service->info.deactivate)
		service->info.deactivate(service->context.data);
	// Cleared after the type's own deactivate has run and before the possible destroy below.
	service->active = false;
	// Completes a release that came during use: the last reference went while active was true, so
	// destroy was set and nothing freed. The service may be gone after this call, so callers must
	// not use the pointer again unless they hold a reference.
	if (service->destroy)
		vuk_service_destroy(service);
}
