// A stream service that keeps a server address and a stream key from its settings.
#include "rtmp-service.hpp"

#include "libvuk/vuk-service.h"

#include <string>

namespace {

struct RtmpService {
	bool custom;
	std::string server;
	std::string key;
	std::string protocol;
};

// A custom server names its protocol by its address's scheme.
std::string protocol_of(const std::string &server)
{
	static const std::pair<const char *, const char *> schemes[] = {
		{"rtmps://", "RTMPS"}, {"rtmp://", "RTMP"}, {"srt://", "SRT"}, {"rist://", "RIST"}};
	for (const auto &[scheme, protocol] : schemes)
		if (server.rfind(scheme, 0) == 0)
			return protocol;
	return "RTMP";
}

void update(void *data, vuk_data *settings)
{
	auto *service = static_cast<RtmpService *>(data);
	service->server = vuk_data_get_string(settings, "server");
	service->key = vuk_data_get_string(settings, "key");
	service->protocol = service->custom ? protocol_of(service->server) : "RTMP";
}

template <bool custom> void *create(vuk_data *settings, vuk_service *)
{
	auto *service = new RtmpService{custom, {}, {}, {}};
	update(service, settings);
	return service;
}

void destroy(void *data)
{
	delete static_cast<RtmpService *>(data);
}

const char *get_url(void *data)
{
	return static_cast<RtmpService *>(data)->server.c_str();
}

const char *get_key(void *data)
{
	return static_cast<RtmpService *>(data)->key.c_str();
}

const char *get_protocol(void *data)
{
	return static_cast<RtmpService *>(data)->protocol.c_str();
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
	auto *service = static_cast<RtmpService *>(data);
	return !service->server.empty() && !service->key.empty();
}

vuk_service_info base_info()
{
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
	info.get_name = [](void *) { return "Streaming Services"; };
	info.create = create<false>;
	info.get_defaults = [](vuk_data *settings) {
		vuk_data_set_default_string(settings, "service", "");
		vuk_data_set_default_string(settings, "server", "");
		vuk_data_set_default_string(settings, "key", "");
	};
	vuk_register_service(&info);
}

void register_rtmp_custom_service()
{
	vuk_service_info info = base_info();
	info.id = "rtmp_custom";
	info.get_name = [](void *) { return "Custom"; };
	info.create = create<true>;
	info.get_defaults = [](vuk_data *settings) {
		for (const char *key :
		     {"server", "key", "service_name", "multitrack_video_configuration_url", "multitrack_video_name"})
			vuk_data_set_default_string(settings, key, "");
		vuk_data_set_default_bool(settings, "using_custom_server", false);
	};
	vuk_register_service(&info);
}
