/* The service type record that modules register, and the service calls of the core. */
#pragma once

#include "vuk-defs.h"
#include "vuk-data.h"
#include "vuk-properties.h"
#include "vuk-modules.h"

/* Describes a service type as a table of callbacks and declares the calls that make and drive
   services of that type. A module fills in the table and registers it; a service is then created
   from the type's id, and the pointer its create callback returns becomes the data of that one
   service. An output prepares the service at its start and keeps it active while data flows. The
   remaining calls read the limits, codecs and connection details an output or a user interface
   needs, or manage references. */
VUK_C_BEGIN

struct vuk_service_resolution {
	int cx;
	int cy;
};

/* 216 bytes. */
struct vuk_service_info {
	/* The record is 27 pointers, which at 8 bytes each gives the 216 bytes. Modules are built
	   against this layout, so moving or inserting a member would shift each one after it; a new
	   member belongs at the end. */
	const char *id;
	const char *(*get_name)(void *type_data);
	/* The result is stored as the service's data. Null is logged as a failure but does not stop
	   the service from being created. */
	void *(*create)(vuk_data *settings, vuk_service *service);
	void (*destroy)(void *data);
	void (*activate)(void *data, vuk_data *settings);
	void (*deactivate)(void *data);
	void (*update)(void *data, vuk_data *settings);
	void (*get_defaults)(vuk_data *settings);
	vuk_properties *(*get_properties)(void *data);
	bool (*initialize)(void *data, vuk_output *output);
	const char *(*get_url)(void *data);
	const char *(*get_key)(void *data);
	const char *(*get_username)(void *data);
	const char *(*get_password)(void *data);
	bool (*deprecated_1)(void *data);
	void (*apply_encoder_settings)(void *data, vuk_data *video_encoder_settings, vuk_data *audio_encoder_settings);
	/* Belongs to the type rather than to one service, which is why get_name can work before a
	   service exists. */
	void *type_data;
	void (*free_type_data)(void *type_data);
	const char *(*get_output_type)(void *data);
	/* Gives its results through the two pointers: the array and the number of entries in it. */
	void (*get_supported_resolutions)(void *data, struct vuk_service_resolution **resolutions, size_t *count);
	void (*get_max_fps)(void *data, int *fps);
	void (*get_max_bitrate)(void *data, int *video_bitrate, int *audio_bitrate);
	/* No count comes with the list, so its end has to be marked within the array itself. */
	const char **(*get_supported_video_codecs)(void *data);
	const char *(*get_protocol)(void *data);
	const char **(*get_supported_audio_codecs)(void *data);
	const char *(*get_connect_info)(void *data, uint32_t type);
	bool (*can_try_to_connect)(void *data);
};

/* The size tells the core how much of the record the caller was built with. The macro below fills
   it in at the module's compile time, so modules should register through the macro. */
EXPORT void vuk_register_service_s(const struct vuk_service_info *info, size_t size);
#define vuk_register_service(info) vuk_register_service_s(info, sizeof(struct vuk_service_info))

/* Null when the core is not running, the id is null or the set-up fails. A failing create callback
   still gives a service. */
EXPORT vuk_service *vuk_service_create(const char *id, const char *name, vuk_data *settings, vuk_data *hotkey_data);
/* Takes no hotkey data; the creation code passes null in its place. */
EXPORT vuk_service *vuk_service_create_private(const char *id, const char *name, vuk_data *settings);
EXPORT void vuk_service_release(vuk_service *service);
EXPORT vuk_service *vuk_service_get_ref(vuk_service *service);
EXPORT vuk_weak_service *vuk_service_get_weak_service(vuk_service *service);
EXPORT void vuk_weak_service_addref(vuk_weak_service *weak);
EXPORT void vuk_weak_service_release(vuk_weak_service *weak);
EXPORT vuk_service *vuk_weak_service_get_service(vuk_weak_service *weak);
EXPORT bool vuk_weak_service_references_service(vuk_weak_service *weak, vuk_service *service);
/* The module that registered the service type, loaded or disabled; null for none. */
EXPORT vuk_module *vuk_service_get_module(const char *id);
EXPORT enum vuk_module_load_state vuk_service_load_state(const char *id);

/* Type queries by id. */
EXPORT const char *vuk_service_get_display_name(const char *id);
EXPORT vuk_data *vuk_service_defaults(const char *id);
EXPORT vuk_properties *vuk_get_service_properties(const char *id);

/* Returns the service's own string, not a copy: do not free it, and do not keep it past the
   service. An invalid service gives null. */
EXPORT const char *vuk_service_get_name(const vuk_service *service);
EXPORT const char *vuk_service_get_id(const vuk_service *service);
EXPORT const char *vuk_service_get_type(const vuk_service *service);
EXPORT void *vuk_service_get_type_data(vuk_service *service);
EXPORT vuk_data *vuk_service_get_settings(const vuk_service *service);
EXPORT void vuk_service_update(vuk_service *service, vuk_data *settings);
EXPORT vuk_properties *vuk_service_properties(const vuk_service *service);
EXPORT void vuk_service_apply_encoder_settings(vuk_service *service, vuk_data *video_encoder_settings,
					       vuk_data *audio_encoder_settings);
/* The resolutions are the caller's to free. */
EXPORT void vuk_service_get_supported_resolutions(const vuk_service *service,
						  struct vuk_service_resolution **resolutions, size_t *count);
EXPORT void vuk_service_get_max_fps(const vuk_service *service, int *fps);
EXPORT void vuk_service_get_max_bitrate(const vuk_service *service, int *video_bitrate, int *audio_bitrate);
EXPORT const char **vuk_service_get_supported_video_codecs(const vuk_service *service);
EXPORT const char **vuk_service_get_supported_audio_codecs(const vuk_service *service);
EXPORT const char *vuk_service_get_protocol(const vuk_service *service);
EXPORT const char *vuk_service_get_preferred_output_type(const vuk_service *service);
/* Kind 0 is the server address, 2 the stream key. */
EXPORT const char *vuk_service_get_connect_info(const vuk_service *service, uint32_t type);
EXPORT bool vuk_service_can_try_to_connect(const vuk_service *service);

/* An output's use of its service: prepared at its start, active while data flows. */
EXPORT bool vuk_service_initialize(vuk_service *service, vuk_output *output);
EXPORT void vuk_service_activate(vuk_service *service);
EXPORT void vuk_service_deactivate(vuk_service *service);

VUK_C_END
