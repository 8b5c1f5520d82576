// The two stream service types: "rtmp_common" answers from the listed platform its "service" names
// (servers, protocol, limits, codecs), "rtmp_custom" keeps any server address and key.
#include "rtmp-service.hpp"
#include "common-service-properties.hpp"
#include "listed-services.hpp"
#include "support/module-locale.hpp"

#include "libvuk/util/bmem.h"
#include "libvuk/vuk-service.h"

#include <string>
#include <vector>

namespace {

// Implements both stream service types on one state object, told apart by a flag fixed at
// creation. update() copies the settings into it, and the getters answer from those copies, so the
// strings they return last until the next update or the destruction. Limits and codecs are not
// copied: the platform is looked up by name in the catalogue whenever they are asked for. Both
// types share the table from base_info(), to which the listed type adds the catalogue-backed
// callbacks.
struct RtmpService {
	bool custom;
	std::string service;
	std::string server;
	std::string key;
	std::string protocol;
	// The codec lists handed out, kept while the service lives.
	std::vector<const char *> video_codecs;
	std::vector<const char *> audio_codecs;

	const listed_service *listed() const { return custom ? nullptr : find_listed_service(service); }
};

// A custom server names its protocol by its address's scheme.
std::string protocol_of(const std::string &server)
{
	static const std::pair<const char *, const char *> schemes[] = {
		{"rtmps://", "RTMPS"}, {"rtmp://", "RTMP"}, {"srt://", "SRT"}, {"rist://", "RIST"}};
	// rfind from position 0 tests the beginning of the address; the test is case-sensitive, and an
	// address without a known scheme counts as RTMP.
	for (const auto &[scheme, protocol] : schemes)
		if (server.rfind(scheme, 0) == 0)
			return protocol;
	return "RTMP";
}

RtmpService *service_of(void *data)
{
	return static_cast<RtmpService *>(data);
}

void update(void *data, vuk_data *settings)
{
	RtmpService *service = service_of(data);
	service->service = vuk_data_get_string(settings, "service");
	service->server = vuk_data_get_string(settings, "server");
	service->key = vuk_data_get_string(settings, "key");
	if (service->custom) {
		service->protocol = protocol_of(service->server);
		return;
	}
	// Looked up after the name has been stored, since listed() searches by it; null when the
	// catalogue has no such platform, which leaves the protocol at RTMP.
	const listed_service *listed = service->listed();
	service->protocol = listed ? listed->protocol : "RTMP";
	// A platform chosen without a server streams to its first one.
	if (service->server.empty() && listed)
		service->server = listed->servers.front().url;
}

// The template parameter gives each type its own create function, as the callback's arguments are
// not used to tell which type is wanted.
template <bool custom> void *create(vuk_data *settings, vuk_service *)
{
	auto *service = new RtmpService{custom, {}, {}, {}, {}, {}, {}};
	// update() branches on the custom flag, so it has to be set by now.
	update(service, settings);
	return service;
}

void destroy(void *data)
{
	delete service_of(data);
}

const char *get_url(void *data)
{
	return service_of(data)->server.c_str();
}

const char *get_key(void *data)
{
	return service_of(data)->key.c_str();
}

const char *get_protocol(void *data)
{
	return service_of(data)->protocol.c_str();
}

const char *get_connect_info(void *data, uint32_t type)
{
	switch (type) {
	case 0:
		return get_url(data);
	case 2:
		return get_key(data);
	default:
		return nullptr;
	}
}

bool can_try_to_connect(void *data)
{
	RtmpService *service = service_of(data);
	// Both service types need a key as well as an address, a custom server included.
	return !service->server.empty() && !service->key.empty();
}

// Lowers an encoder's "bitrate" to the platform's maximum.
void lower_bitrate(vuk_data *settings, int limit)
{
	// A limit of 0 changes nothing. With a limit of 6000, 9000 becomes 6000 and 4500 stays.
	if (settings && limit > 0 && vuk_data_get_int(settings, "bitrate") > limit)
		vuk_data_set_int(settings, "bitrate", limit);
}

void apply_encoder_settings(void *data, vuk_data *video, vuk_data *audio)
{
	const listed_service *listed = service_of(data)->listed();
	if (!listed)
		return;
	const service_limits &limits = listed->limits;
	lower_bitrate(video, limits.video_bitrate);
	lower_bitrate(audio, limits.audio_bitrate);
	if (video && limits.keyframe_interval > 0) {
		const long long interval = vuk_data_get_int(video, "keyint_sec");
		// An interval of 0 is replaced as well, though it lies below the maximum: with a maximum
		// of 2, both 0 and 5 become 2 and 1 stays.
		if (interval == 0 || interval > limits.keyframe_interval)
			vuk_data_set_int(video, "keyint_sec", limits.keyframe_interval);
	}
}

void get_supported_resolutions(void *data, vuk_service_resolution **list, size_t *count)
{
	const listed_service *listed = service_of(data)->listed();
	// Without a list of sizes the outputs are left untouched, so the caller has to set them
	// beforehand.
	if (!listed || listed->limits.resolutions.empty())
		return;
	const auto &sizes = listed->limits.resolutions;
	*list = static_cast<vuk_service_resolution *>(bmalloc(sizeof(vuk_service_resolution) * sizes.size()));
	for (size_t i = 0; i < sizes.size(); i++)
		(*list)[i] = {sizes[i].first, sizes[i].second};
	*count = sizes.size();
}

void get_max_fps(void *data, int *fps)
{
	const listed_service *listed = service_of(data)->listed();
	*fps = listed ? listed->limits.max_fps : 0;
}

void get_max_bitrate(void *data, int *video, int *audio)
{
	const listed_service *listed = service_of(data)->listed();
	// Either pointer may be null when the caller wants just one value.
	if (video)
		*video = listed ? listed->limits.video_bitrate : 0;
	if (audio)
		*audio = listed ? listed->limits.audio_bitrate : 0;
}

// A null-terminated list of the platform's codecs; null (any codec) when it names none.
const char **codec_list(std::vector<const char *> &kept, const std::vector<std::string> &codecs)
{
	if (codecs.empty())
		return nullptr;
	// The array is rebuilt in place, so a list from an earlier call on the same service must not
	// be used any more. The texts it points to belong to the catalogue.
	kept.clear();
	for (const std::string &codec : codecs)
		kept.push_back(codec.c_str());
	kept.push_back(nullptr);
	return kept.data();
}

const char **get_video_codecs(void *data)
{
	RtmpService *service = service_of(data);
	const listed_service *listed = service->listed();
	return listed ? codec_list(service->video_codecs, listed->video_codecs) : nullptr;
}

const char **get_audio_codecs(void *data)
{
	RtmpService *service = service_of(data);
	const listed_service *listed = service->listed();
	return listed ? codec_list(service->audio_codecs, listed->audio_codecs) : nullptr;
}

vuk_service_info base_info()
{
	// Callbacks not set here stay null; the custom type registers without limits, codecs or a
	// property list.
	vuk_service_info info = {};
	info.destroy = destroy;
	info.update = update;
	info.get_url = get_url;
	info.get_key = get_key;
	info.get_protocol = get_protocol;
	info.get_connect_info = get_connect_info;
	info.can_try_to_connect = can_try_to_connect;
	return info;
}

} // namespace

void register_rtmp_common_service()
{
	vuk_service_info info = base_info();
	info.id = "rtmp_common";
	info.get_name = [](void *) { return plugin_text("StreamingServices"); };
	info.create = create<false>;
	info.get_defaults = [](vuk_data *settings) {
		vuk_data_set_default_string(settings, "service", "");
		vuk_data_set_default_string(settings, "server", "");
		vuk_data_set_default_string(settings, "key", "");
	};
	info.get_properties = [](void *) { return common_service_properties(); };
	info.apply_encoder_settings = apply_encoder_settings;
	info.get_supported_resolutions = get_supported_resolutions;
	info.get_max_fps = get_max_fps;
	info.get_max_bitrate = get_max_bitrate;
	info.get_supported_video_codecs = get_video_codecs;
	info.get_supported_audio_codecs = get_audio_codecs;
	vuk_register_service(&info);
}

void register_rtmp_custom_service()
{
	vuk_service_info info = base_info();
	info.id = "rtmp_custom";
	info.get_name = [](void *) { return plugin_text("Custom"); };
	info.create = create<true>;
	info.get_defaults = [](vuk_data *settings) {
		for (const char *key :
		     {"server", "key", "service_name", "multitrack_video_configuration_url", "multitrack_video_name"})
			vuk_data_set_default_string(settings, key, "");
		vuk_data_set_default_bool(settings, "using_custom_server", false);
	};
	vuk_register_service(&info);
}
