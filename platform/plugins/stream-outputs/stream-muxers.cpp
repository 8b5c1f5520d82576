// "ffmpeg_mpegts_muxer" and "ffmpeg_hls_muxer": the encoders' packets as MPEG-TS to an SRT or RIST
// address (the key as SRT's stream id), or as an HLS playlist and segments at the service's address.
#include "stream-address.hpp"
#include "stream-output.hpp"
#include "stream-outputs.hpp"

namespace {

int checked_server(vuk_service *service, std::string &server)
{
	server = service_server(service);
	if (!server.empty())
		return 0;
	blog(LOG_WARNING, "The stream has no server address");
	return VUK_OUTPUT_BAD_PATH;
}

int mpegts_destination(vuk_service *service, vuk_data *, stream_route &route)
{
	media_destination &destination = route.destination;
	std::string server;
	if (int code = checked_server(service, server))
		return code;
	destination.url = server.rfind("srt://", 0) == 0 ? srt_address_with_key(server, service_key(service)) : server;
	destination.log_name = server;
	destination.format_name = "mpegts";
	return 0;
}

int hls_destination(vuk_service *service, vuk_data *, stream_route &route)
{
	media_destination &destination = route.destination;
	std::string server;
	if (int code = checked_server(service, server))
		return code;
	destination.url = join_server_and_key(server, service_key(service));
	destination.log_name = server;
	destination.format_name = "hls";
	// Segments as long as a keyframe interval, and every one kept listed: a live ingest trims them.
	destination.muxer_settings = "hls_time=2 hls_list_size=0";
	return 0;
}

constexpr stream_output_kind mpegts_kind = {
	"ffmpeg_mpegts_muxer", "MpegtsMuxer", "SRT;RIST", "h264;hevc", "aac;opus",
	mpegts_destination,    nullptr,       nullptr,    nullptr,
};

constexpr stream_output_kind hls_kind = {
	"ffmpeg_hls_muxer", "HlsMuxer", "HLS", "h264;hevc", "aac", hls_destination, nullptr, nullptr, nullptr,
};

} // namespace

void register_stream_muxers()
{
	register_stream_output(mpegts_kind);
	register_stream_output(hls_kind);
}
