// Owning handles of the FFmpeg objects the MoQ source keeps.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace vuk_moq {

// FFmpeg takes the pointer's address and nulls it; here that is only the operator's own copy.
// unique_ptr never calls a deleter on null.
struct CodecContextFree {
	void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct ScalerFree {
	void operator()(SwsContext *scaler) const { sws_freeContext(scaler); }
};
// Freeing the frame also drops its references to the picture buffers, so a buffer shared with
// another frame survives.
struct PictureFree {
	void operator()(AVFrame *picture) const { av_frame_free(&picture); }
};
struct PacketFree {
	void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};

using CodecContextHandle = std::unique_ptr<AVCodecContext, CodecContextFree>;
using ScalerHandle = std::unique_ptr<SwsContext, ScalerFree>;
using PictureHandle = std::unique_ptr<AVFrame, PictureFree>;
using PacketHandle = std::unique_ptr<AVPacket, PacketFree>;

} // namespace vuk_moq
