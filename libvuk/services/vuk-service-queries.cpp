// What a service type and a service answer: names, settings, properties, limits, codecs, protocol
// and connection details; a slot the type lacks gives a neutral answer.
#include "core/vuk-typed-object-internal.hpp"
#include "vuk-service-internal.hpp"

namespace {

// Takes the public function's name so that the report of a null service points at the call the
// plugin or frontend made, not at this helper. A false result means the service must not be
// touched.
bool valid(const vuk_service *service, const char *function)
{
	return vuk_ptr_valid(service, function, "service");
}

} // namespace

const char *vuk_service_get_display_name(const char *id)
{
	// Works on a type id with no service made yet: get_name receives the type's own type_data, not
	// the data of a service. An unknown id gives null.
	const vuk_service_info *info = find_service_type(id);
	return info ? info->get_name(info->type_data) : nullptr;
}

vuk_data *vuk_service_defaults(const char *id)
{
	const vuk_service_info *info = find_service_type(id);
	return info ? typed_object_defaults(*info) : nullptr;
}

vuk_properties *vuk_get_service_properties(const char *id)
{
	return typed_object_type_properties(find_service_type(id));
}

const char *vuk_service_get_name(const vuk_service *service)
{
	return valid(service, "vuk_service_get_name") ? service->context.name : nullptr;
}

const char *vuk_service_get_id(const vuk_service *service)
{
	return valid(service, "vuk_service_get_id") ? service->info.id : nullptr;
}

// Gives the same string as vuk_service_get_id, since a service carries no id apart from that of
// its type.
const char *vuk_service_get_type(const vuk_service *service)
{
	return valid(service, "vuk_service_get_type") ? service->info.id : nullptr;
}

// This is the pointer stored in the type record, so services of one type that copied it share it;
// the data made by the type's create function is context.data instead.
void *vuk_service_get_type_data(vuk_service *service)
{
	return valid(service, "vuk_service_get_type_data") ? service->info.type_data : nullptr;
}

vuk_data *vuk_service_get_settings(const vuk_service *service)
{
	return valid(service, "vuk_service_get_settings") ? typed_object_settings(service) : nullptr;
}

void vuk_service_update(vuk_service *service, vuk_data *settings)
{
	if (valid(service, "vuk_service_update"))
		typed_object_update(service, settings);
}

vuk_properties *vuk_service_properties(const vuk_service *service)
{
	return valid(service, "vuk_service_properties") ? typed_object_properties(service) : nullptr;
}

// Lets the service adjust encoder settings before they are used. Either argument may be null, and
// the type's function then receives that null, so it has to test both. With both null there is
// nothing to adjust and the type is not called.
void vuk_service_apply_encoder_settings(vuk_service *service, vuk_data *video_encoder_settings,
					vuk_data *audio_encoder_settings)
{
	if (!valid(service, "vuk_service_apply_encoder_settings") || !service->info.apply_encoder_settings)
		return;
	if (video_encoder_settings || audio_encoder_settings)
		service->info.apply_encoder_settings(service->context.data, video_encoder_settings,
						     audio_encoder_settings);
}

void vuk_service_get_supported_resolutions(const vuk_service *service, struct vuk_service_resolution **resolutions,
					   size_t *count)
{
	// Both out pointers are required here, unlike in vuk_service_get_max_bitrate, because a list
	// without its length is of no use.
	if (!vuk_ptr_valid(service, "vuk_service_supported_resolutions", "service") ||
	    !vuk_ptr_valid(resolutions, "vuk_service_supported_resolutions", "resolutions") ||
	    !vuk_ptr_valid(count, "vuk_service_supported_resolutions", "count"))
		return;
	*resolutions = nullptr;
	*count = 0;
	// The outputs already hold null and 0, so a type without this function, or one that leaves
	// them alone, reports an empty list rather than the caller's old values.
	if (service->info.get_supported_resolutions)
		service->info.get_supported_resolutions(service->context.data, resolutions, count);
}

void vuk_service_get_max_fps(const vuk_service *service, int *fps)
{
	if (!valid(service, "vuk_service_get_max_fps") || !vuk_ptr_valid(fps, "vuk_service_get_max_fps", "fps"))
		return;
	*fps = 0;
	// With fps already at 0, a caller reads 0 when the type states no limit.
	if (service->info.get_max_fps)
		service->info.get_max_fps(service->context.data, fps);
}

// Either out pointer may be null when the caller wants just one of the limits. Both are passed on
// as they came, so a type's get_max_bitrate must test each before writing.
void vuk_service_get_max_bitrate(const vuk_service *service, int *video_bitrate, int *audio_bitrate)
{
	// Cleared before the service is checked, so even a null service leaves 0 in the outputs and
	// not an uninitialised number.
	if (video_bitrate)
		*video_bitrate = 0;
	if (audio_bitrate)
		*audio_bitrate = 0;
	if (valid(service, "vuk_service_get_max_bitrate") && service->info.get_max_bitrate)
		service->info.get_max_bitrate(service->context.data, video_bitrate, audio_bitrate);
}

// Null means that the type names no codecs, which a caller has to tell apart from a list. The list
// comes straight from the type and is not copied here, so its lifetime is whatever the type gives
// it.
const char **vuk_service_get_supported_video_codecs(const vuk_service *service)
{
	if (!valid(service, "vuk_service_get_supported_video_codecs") || !service->info.get_supported_video_codecs)
		return nullptr;
	return service->info.get_supported_video_codecs(service->context.data);
}

const char **vuk_service_get_supported_audio_codecs(const vuk_service *service)
{
	if (!valid(service, "vuk_service_get_supported_audio_codecs") || !service->info.get_supported_audio_codecs)
		return nullptr;
	return service->info.get_supported_audio_codecs(service->context.data);
}

const char *vuk_service_get_protocol(const vuk_service *service)
{
	// The slot is called without a test, unlike the optional ones around it, so a service type has
	// to provide get_protocol.
	return valid(service, "vuk_service_get_protocol") ? service->info.get_protocol(service->context.data) : nullptr;
}

const char *vuk_service_get_preferred_output_type(const vuk_service *service)
{
	if (!valid(service, "vuk_service_get_preferred_output_type") || !service->info.get_output_type)
		return nullptr;
	return service->info.get_output_type(service->context.data);
}

// The type value is handed to the service type unread; its meaning is settled between the caller
// and that type. Null stands both for a type without this function and for whatever detail the
// type answers with null.
const char *vuk_service_get_connect_info(const vuk_service *service, uint32_t type)
{
	if (!vuk_ptr_valid(service, "vuk_service_get_info", "service") || !service->info.get_connect_info)
		return nullptr;
	return service->info.get_connect_info(service->context.data, type);
}

bool vuk_service_can_try_to_connect(const vuk_service *service)
{
	if (!vuk_ptr_valid(service, "vuk_service_can_connect", "service"))
		return false;
	// A type that cannot judge its own readiness is taken as ready, so the default is true here,
	// whereas a null service gives false.
	return service->info.can_try_to_connect ? service->info.can_try_to_connect(service->context.data) : true;
}
