// The libavcodec calls the encoders share, with their failures logged once, here.
#include "codec-context.hpp"

#include "libvuk/util/base.h"

extern "C" {
#include <libavutil/error.h>
}

// Opens codec contexts and trades one frame for at most one packet with libavcodec, logging
// failures under the calling encoder's name. av_error_text turns libavcodec's codes into the
// reason the other two functions log.
std::string av_error_text(int error)
{
	char text[AV_ERROR_MAX_STRING_SIZE] = {};
	av_strerror(error, text, sizeof(text));
	return text;
}

// Entries the codec does not take stay in the dictionary, so the caller still frees it whether or
// not the open succeeds.
bool open_codec_context(AVCodecContext *context, const AVCodec *codec, AVDictionary **options, const char *encoder_name)
{
	const int result = avcodec_open2(context, codec, options);
	if (result < 0) {
		blog(LOG_ERROR, "[%s] Failed to open %s: %s", encoder_name, codec->name, av_error_text(result).c_str());
		return false;
	}
	return true;
}

int encode_one(AVCodecContext *context, AVFrame *frame, AVPacket *packet, const char *encoder_name)
{
	int result = avcodec_send_frame(context, frame);
	// A full encoder gives back a packet first; the frame is sent again below.
	const bool frame_pending = result == AVERROR(EAGAIN);
	// An encoder that is already draining answers end of file, and the receive below can still
	// collect its remaining packets.
	if (result < 0 && !frame_pending && result != AVERROR_EOF) {
		blog(LOG_ERROR, "[%s] Failed to send a frame: %s", encoder_name, av_error_text(result).c_str());
		return result;
	}
	result = avcodec_receive_packet(context, packet);
	if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
		return 0;
	if (result < 0) {
		blog(LOG_ERROR, "[%s] Failed to receive a packet: %s", encoder_name, av_error_text(result).c_str());
		return result;
	}
	if (frame_pending) {
		result = avcodec_send_frame(context, frame);
		if (result < 0) {
			blog(LOG_ERROR, "[%s] Failed to send a frame: %s", encoder_name, av_error_text(result).c_str());
			return result;
		}
	}
	return 1;
}
