// What the encoders share over libavcodec: owned contexts, frames and packets, and the error text.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <memory>
#include <string>

struct codec_context_deleter {
	void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct av_frame_deleter {
	void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct av_packet_deleter {
	void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
using codec_context_ptr = std::unique_ptr<AVCodecContext, codec_context_deleter>;
using av_frame_ptr = std::unique_ptr<AVFrame, av_frame_deleter>;
using av_packet_ptr = std::unique_ptr<AVPacket, av_packet_deleter>;

std::string av_error_text(int error);

// Opens the context, logging the failure with the encoder's name and libavcodec's reason.
bool open_codec_context(AVCodecContext *context, const AVCodec *codec, AVDictionary **options,
			const char *encoder_name);

// Sends one frame (null to drain) and takes at most one packet: 1 with a packet, 0 without, < 0 on failure.
int encode_one(AVCodecContext *context, AVFrame *frame, AVPacket *packet, const char *encoder_name);
