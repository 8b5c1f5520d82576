// "rtmp_output": the encoders' H.264 and AAC packets as FLV over RTMP or RTMPS to the service's
// server, the stream key as the last part of the address; logs name the server alone. Several video
// tracks go as one multitrack FLV stream.
#include "flv-stream-writer.hpp"
#include "network-interfaces.hpp"
#include "stream-address.hpp"
#include "stream-output.hpp"
#include "stream-outputs.hpp"
#include "support/module-locale.hpp"

namespace {

// A peer that stops reading ends the run instead of blocking it for good.
constexpr const char *write_timeout_usec = "30000000";
// Behind by more than this, video waits for its next keyframe.
constexpr int default_drop_threshold_ms = 700;

bool is_rtmps(const std::string &url)
{
	return url.rfind("rtmps://", 0) == 0;
}

// The address goes in by hand: a translated text is no format to trust.
std::string missing_address_text(const std::string &address)
{
	std::string text = plugin_text("RTMPStream.BindIP.Missing");
	if (const size_t at = text.find("%s"); at != std::string::npos)
		text.replace(at, 2, address);
	return text;
}

// The connection goes out from the chosen address through the relay: a plain RTMP address names
// the relay itself, RTMPS keeps the server's name and reaches it through the relay as a proxy.
int route_from_address(const std::string &url, const std::string &bind_ip, ip_family family, stream_route &route)
{
	const std::string &server = route.destination.log_name;
	const url_endpoint endpoint = endpoint_of(url);
	if (!endpoint.ok) {
		blog(LOG_WARNING, "The stream's server address has no host: %s", server.c_str());
		return VUK_OUTPUT_BAD_PATH;
	}
	relay_request request;
	request.local_address = bind_ip;
	request.host = endpoint.host;
	request.port = !endpoint.port.empty() ? endpoint.port : is_rtmps(url) ? "443" : "1935";
	request.family = family;
	request.tunnel = is_rtmps(url);
	request.send_buffer_bytes = route.send_buffer_bytes;
	request.interrupt = route.destination.interrupt;
	request.interrupt_param = route.destination.interrupt_param;
	relay_failure failure;
	route.relay = bound_relay::connect(request, failure);
	if (!route.relay) {
		route.error = failure.address_missing ? missing_address_text(bind_ip) : failure.text;
		if (!route.error.empty())
			blog(LOG_WARNING, "Could not connect to %s: %s", server.c_str(), route.error.c_str());
		return VUK_OUTPUT_CONNECT_FAILED;
	}
	blog(LOG_INFO, "Sending to %s from %s", server.c_str(), bind_ip.c_str());
	const std::string relay_port = std::to_string(route.relay->port());
	if (request.tunnel) {
		route.destination.url = url;
		route.destination.protocol_options.push_back({"http_proxy", "http://127.0.0.1:" + relay_port});
	} else {
		route.destination.url = with_endpoint(url, "127.0.0.1", relay_port);
		route.destination.protocol_options.push_back({"rtmp_tcurl", server});
	}
	return 0;
}

int rtmp_destination(vuk_service *service, vuk_data *settings, stream_route &route)
{
	const std::string server = service_server(service);
	if (server.empty()) {
		blog(LOG_WARNING, "The stream has no server address");
		return VUK_OUTPUT_BAD_PATH;
	}
	media_destination &destination = route.destination;
	destination.log_name = server;
	destination.format_name = "flv";
	// A live stream has no length to write back into its header.
	destination.muxer_settings = "flvflags=no_duration_filesize";
	destination.protocol_options = {{"rw_timeout", write_timeout_usec}, {"rtmp_live", "live"}};
	const std::string url = join_server_and_key(server, service_key(service));
	const ip_family family = ip_family_of(vuk_data_get_string(settings, "ip_family"));
	const std::string bind_ip = vuk_data_get_string(settings, "bind_ip");
	if (!bind_ip.empty() && bind_ip != "default")
		return route_from_address(url, bind_ip, family, route);
	const resolved_address resolved = resolve_in_family(url, family);
	if (!resolved.ok) {
		blog(LOG_WARNING, "Could not connect to %s: %s", server.c_str(), resolved.error.c_str());
		route.error = resolved.error;
		return VUK_OUTPUT_CONNECT_FAILED;
	}
	destination.url = resolved.url;
	if (!resolved.called_url.empty()) {
		// The server sees the address it was called by, without the key.
		destination.protocol_options.push_back({"rtmp_tcurl", server});
	}
	return 0;
}

void rtmp_defaults(vuk_data *settings)
{
	vuk_data_set_default_string(settings, "bind_ip", "default");
	vuk_data_set_default_string(settings, "ip_family", "IPv4+IPv6");
	vuk_data_set_default_int(settings, "drop_threshold_ms", default_drop_threshold_ms);
}

vuk_properties *rtmp_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	vuk_property *bind = vuk_properties_add_list(props, "bind_ip", plugin_text("RTMPStream.BindIP"),
						     VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_STRING);
	vuk_property_list_add_string(bind, plugin_text("RTMPStream.BindIP.Default"), "default");
	for (const interface_address &address : list_interface_addresses())
		vuk_property_list_add_string(bind, address.name.c_str(), address.address.c_str());
	vuk_property *family = vuk_properties_add_list(props, "ip_family", plugin_text("IPFamily"), VUK_LIST_TYPE_LIST,
						       VUK_LIST_FORMAT_STRING);
	vuk_property_list_add_string(family, plugin_text("IPFamily.Both"), "IPv4+IPv6");
	vuk_property_list_add_string(family, plugin_text("IPFamily.V4Only"), "IPv4");
	vuk_property_list_add_string(family, plugin_text("IPFamily.V6Only"), "IPv6");
	return props;
}

constexpr stream_output_kind rtmp_kind = {
	"rtmp_output", "RTMPStream",    "RTMP;RTMPS",
	"h264",        "aac",           rtmp_destination,
	rtmp_defaults, rtmp_properties, multitrack_flv_writer_for,
};

} // namespace

void register_rtmp_output()
{
	register_stream_output(rtmp_kind);
}
