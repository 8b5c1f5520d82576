// The stop of a run on the capture clock: a video packet's decode time less the encoder's delay.
#include "run-stop-point.hpp"
#include "media-file-writer.hpp"

void run_stop_point::reset()
{
	stop_time_ns = 0;
	video_lead_usec = 0;
	video_lead_known = false;
}

bool run_stop_point::reached(const vuk_encoder_packet &packet)
{
	const bool video = packet.type == VUK_ENCODER_VIDEO;
	if (video && !video_lead_known) {
		video_lead_usec = packet_presentation_usec(packet) - packet_stream_usec(packet);
		video_lead_known = true;
	}
	if (!stop_time_ns)
		return false;
	// Decode order: once one packet is decoded at the stop, every later one shows after it, and every
	// picture captured before it has been decoded.
	const int64_t decoded_usec = packet.sys_dts_usec - (video ? video_lead_usec : 0);
	return decoded_usec >= 0 && static_cast<uint64_t>(decoded_usec) * 1000 >= stop_time_ns;
}
