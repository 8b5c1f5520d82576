// The module's entry points: what the core's loader asks of it, and the registration of the MoQ
// output types, the MoQ service and the MoQ source at load.
#include "libmoq/log-setup.hpp"
#include "module/moq-entries.hpp"
#include "module/moq-output.hpp"
#include "module/moq-service.hpp"
#include "module/moq-source.hpp"
#include "libvuk/util/base.h"
#include "libvuk/vuk-module.h"
#include "libvuk/vuk-output.h"
#include "libvuk/vuk-service.h"
#include "libvuk/vuk-source.h"

#include <cstring>
#include <mutex>
#include <string_view>

namespace {

// Borrowed from the core and needed by vuk_module_set_locale, so the pointer has to be set before
// a locale is loaded.
vuk_module *module_handle = nullptr;
// Owned here: null until a locale is first loaded and again after vuk_module_free_locale.
text_lookup *module_lookup = nullptr;

using vuk_moq::MoqOutput;
using vuk_moq::MoqService;
using vuk_moq::MoqSource;

// Builds the description shared by the three output types, which differ only in id, flags and
// codec lists. The strings are stored as pointers, so callers pass literals; a null list goes with
// a type that lacks that kind of media.
vuk_output_info output_info(const char *id, uint32_t flags, const char *video_codecs, const char *audio_codecs)
{
	// Zeroing first leaves every callback that is not set below null.
	vuk_output_info info = {};
	info.id = id;
	info.flags = flags;
	info.get_name = MoqOutput::get_name;
	// The object that create returns comes back as the data pointer of the other callbacks, which
	// cast it to MoqOutput.
	info.create = MoqOutput::create;
	info.destroy = MoqOutput::destroy;
	info.start = MoqOutput::start;
	info.stop = MoqOutput::stop;
	info.encoded_packet = MoqOutput::encoded_packet;
	info.get_total_bytes = MoqOutput::get_total_bytes;
	info.get_connect_time_ms = MoqOutput::get_connect_time_ms;
	info.supported_video_codecs = video_codecs;
	info.supported_audio_codecs = audio_codecs;
	info.protocols = "MoQ";
	return info;
}

vuk_service_info service_info()
{
	vuk_service_info info = {};
	info.id = "moq_service";
	info.get_name = MoqService::get_name;
	info.create = MoqService::create;
	info.destroy = MoqService::destroy;
	info.update = MoqService::update;
	info.get_properties = MoqService::get_properties;
	info.get_protocol = MoqService::get_protocol;
	info.get_url = MoqService::get_url;
	info.get_output_type = MoqService::get_output_type;
	info.apply_encoder_settings = MoqService::apply_encoder_settings;
	info.get_supported_video_codecs = MoqService::get_supported_video_codecs;
	info.get_supported_audio_codecs = MoqService::get_supported_audio_codecs;
	info.can_try_to_connect = MoqService::can_try_to_connect;
	// MoqOutput::start_run asks for connect info 0 as the server URL and 2 as the broadcast path;
	// the service answers here.
	info.get_connect_info = MoqService::get_connect_info;
	return info;
}

vuk_source_info source_info()
{
	vuk_source_info info = {};
	info.id = "moq_source";
	info.type = VUK_SOURCE_TYPE_INPUT;
	// The flags name video alone, in line with the entry table, which has configuration and
	// subscribe calls for video but none for audio.
	info.output_flags = VUK_SOURCE_ASYNC_VIDEO | VUK_SOURCE_DO_NOT_DUPLICATE;
	info.get_name = MoqSource::get_name;
	info.create = MoqSource::create;
	info.destroy = MoqSource::destroy;
	info.update = MoqSource::update;
	info.get_defaults = MoqSource::get_defaults;
	info.get_properties = MoqSource::get_properties;
	return info;
}

} // namespace

extern "C" {

EXPORT void vuk_module_set_pointer(vuk_module *module);
EXPORT uint32_t vuk_module_ver(void);

void vuk_module_set_pointer(vuk_module *module)
{
	module_handle = module;
}

uint32_t vuk_module_ver(void)
{
	// Fixed at compile time, so the loader learns which libvuk headers the module was built
	// against.
	return LIBVUK_API_VER;
}

void vuk_module_set_locale(const char *locale)
{
	// A locale can be set again while one is loaded; the old lookup is destroyed first, or
	// replacing the pointer would leak it.
	if (module_lookup)
		text_lookup_destroy(module_lookup);
	module_lookup = vuk_module_load_locale(module_handle, "en-US", locale);
}

void vuk_module_free_locale(void)
{
	text_lookup_destroy(module_lookup);
	// Without the reset, a later vuk_module_set_locale would destroy the same lookup twice.
	module_lookup = nullptr;
}

bool vuk_module_get_string(const char *key, const char **translated)
{
	return text_lookup_getstr(module_lookup, key, translated);
}

const char *vuk_module_description(void)
{
	return "VUK MoQ (Media over QUIC) module";
}

bool vuk_module_load(void)
{
	// The line is a string_view and need not end in a zero, so it is printed with an explicit
	// length, which the format requires as an int.
	moq::forward_connection_warnings([](std::string_view line) {
		blog(LOG_WARNING, "[vuk-moq] %.*s", static_cast<int>(line.size()), line.data());
	});
	// The module stays loaded across the core's restarts and the library installs its log output
	// once per process: a second install is refused with an error event on standard error.
	static std::once_flag log_installed;
	// The call goes through the entry table in use, so a table put in place before the first load
	// receives it; later loads skip it.
	std::call_once(log_installed, [] {
		// The level is passed as pointer and length, 4 here, without the terminating zero.
		static const char info_level[] = "info";
		vuk_moq::moq().log_level(info_level, std::strlen(info_level));
	});

	// The combined type lists codecs of both kinds; the video type below passes null for audio,
	// and the audio type null for video. Each flag set names the matching media.
	const vuk_output_info both = output_info("moq_output", VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED | VUK_OUTPUT_SERVICE,
						 "h264;hevc;av1", "aac;opus");
	vuk_register_output_s(&both, sizeof(both));
	const vuk_output_info video =
		output_info("moq_output_video", VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED | VUK_OUTPUT_SERVICE,
			    "h264;hevc;av1", nullptr);
	vuk_register_output_s(&video, sizeof(video));
	const vuk_output_info audio = output_info(
		"moq_output_audio", VUK_OUTPUT_AUDIO | VUK_OUTPUT_ENCODED | VUK_OUTPUT_SERVICE, nullptr, "aac;opus");
	vuk_register_output_s(&audio, sizeof(audio));

	const vuk_service_info service = service_info();
	vuk_register_service_s(&service, sizeof(service));
	const vuk_source_info source = source_info();
	vuk_register_source_s(&source, sizeof(source));
	return true;
}

} // extern "C"
