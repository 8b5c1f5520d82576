// "rtmp_output": the encoders' H.264 and AAC packets as FLV over RTMP or RTMPS to the service's
// server, the stream key as the last part of the address; logs name the server alone.
#include "network-interfaces.hpp"
#include "stream-address.hpp"
#include "stream-output.hpp"
#include "stream-outputs.hpp"
#include "support/module-locale.hpp"

namespace {

// A peer that stops reading ends the run instead of blocking it for good.
constexpr const char *write_timeout_usec = "30000000";

int rtmp_destination(vuk_service *service, vuk_data *settings, media_destination &destination)
{
	const std::string server = service_server(service);
	if (server.empty()) {
		blog(LOG_WARNING, "The stream has no server address");
		return VUK_OUTPUT_BAD_PATH;
	}
	const std::string bind_ip = vuk_data_get_string(settings, "bind_ip");
	if (!bind_ip.empty() && bind_ip != "default")
		blog(LOG_WARNING, "Sending from %s is not available here: the system picks the address",
		     bind_ip.c_str());
	const std::string url = join_server_and_key(server, service_key(service));
	const resolved_address resolved =
		resolve_in_family(url, ip_family_of(vuk_data_get_string(settings, "ip_family")));
	if (!resolved.ok) {
		blog(LOG_WARNING, "Could not connect to %s: %s", server.c_str(), resolved.error.c_str());
		return VUK_OUTPUT_CONNECT_FAILED;
	}
	destination.url = resolved.url;
	destination.log_name = server;
	destination.format_name = "flv";
	// A live stream has no length to write back into its header.
	destination.muxer_settings = "flvflags=no_duration_filesize";
	destination.protocol_options = {{"rw_timeout", write_timeout_usec}, {"rtmp_live", "live"}};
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
	"rtmp_output", "RTMPStream", "RTMP;RTMPS", "h264", "aac", rtmp_destination, rtmp_defaults, rtmp_properties,
};

} // namespace

void register_rtmp_output()
{
	register_stream_output(rtmp_kind);
}
