// The MoQ service: where and under which path the MoQ output publishes, and the encoder settings
// a MoQ broadcast needs (no B-frames, headers repeated at every keyframe).
#include "module/moq-service.hpp"

#include "module/http-address-note.hpp"

#include <memory>

namespace vuk_moq {
namespace {

// Serves as the table of callbacks the host calls for one service type, each getting its object
// back as an untyped pointer. The object holds two strings, copied from the settings on creation
// and on each update, and the address, path and readiness answers read straight from them. The
// remaining callbacks give fixed answers and ignore the object. The host must pass the pointer
// that create returned, and must not use it after destroy.
MoqService *service(void *data)
{
	return static_cast<MoqService *>(data);
}

// A null from the settings becomes an empty string, so a std::string is never built from a null
// pointer.
std::string string_setting(vuk_data *settings, const char *name)
{
	const char *text = vuk_data_get_string(settings, name);
	return text ? text : "";
}

} // namespace

const char *MoqService::get_name(void *)
{
	return "MoQ (Debug)";
}

// Reads the initial settings through update, so both paths fill the same fields. Ownership passes
// to the caller with release, and destroy takes it back into a unique_ptr.
void *MoqService::create(vuk_data *settings, vuk_service *)
{
	auto created = std::make_unique<MoqService>();
	update(created.get(), settings);
	return created.release();
}

void MoqService::destroy(void *data)
{
	std::unique_ptr<MoqService> owned(service(data));
}

void MoqService::update(void *data, vuk_data *settings)
{
	service(data)->server_ = string_setting(settings, "server");
	service(data)->key_ = string_setting(settings, "key");
}

vuk_properties *MoqService::get_properties(void *)
{
	vuk_properties *properties = vuk_properties_create();
	vuk_properties_add_text(properties, "server", "URL", VUK_TEXT_DEFAULT);
	vuk_properties_add_text(properties, "http_note", http_address_note, VUK_TEXT_INFO);
	vuk_properties_add_text(properties, "key", "Path", VUK_TEXT_DEFAULT);
	return properties;
}

const char *MoqService::get_protocol(void *)
{
	return "MoQ";
}

// The pointer belongs to server_, so it holds only until the next update or destroy.
const char *MoqService::get_url(void *data)
{
	return service(data)->server_.c_str();
}

const char *MoqService::get_output_type(void *)
{
	return "moq_output";
}

// Either settings object may be null and is then skipped. Existing values of these keys are
// overwritten.
void MoqService::apply_encoder_settings(void *, vuk_data *video_settings, vuk_data *audio_settings)
{
	if (video_settings) {
		vuk_data_set_int(video_settings, "bf", 0);
		vuk_data_set_bool(video_settings, "repeat_headers", true);
	}
	if (audio_settings)
		vuk_data_set_int(audio_settings, "bf", 0);
}

// The list ends with a null pointer in place of a count, and being static it outlives the call.
const char **MoqService::get_supported_video_codecs(void *)
{
	static const char *codecs[] = {"h264", "hevc", "av1", nullptr};
	return codecs;
}

const char **MoqService::get_supported_audio_codecs(void *)
{
	static const char *codecs[] = {"aac", "opus", nullptr};
	return codecs;
}

bool MoqService::can_try_to_connect(void *data)
{
	return !service(data)->server_.empty();
}

// Answers type 0 with the URL and type 2 with the path; any other type gets null, not an empty
// string.
const char *MoqService::get_connect_info(void *data, uint32_t type)
{
	if (type == 0)
		return service(data)->server_.c_str();
	if (type == 2)
		return service(data)->key_.c_str();
	return nullptr;
}

} // namespace vuk_moq
