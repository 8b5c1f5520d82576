// A short H.264 stream made with libx264 for benchmarks: a moving gradient, no B-frames, headers
// in every keyframe, a keyframe every `keyframe_interval` frames.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <cstdint>
#include <vector>

namespace vuk_bench {

// Encodes a synthetic moving picture in memory and returns one entry per packet, in the order the
// encoder gave them, each with its own copy of the bytes and its keyframe flag. A single picture
// buffer is redrawn for each frame, sent to the encoder, and the packets that are ready are
// drained before the next one.
struct EncodedFrame {
	std::vector<uint8_t> data;
	bool keyframe;
};

inline std::vector<EncodedFrame> encode_h264_stream(int width, int height, int frames, int keyframe_interval,
						    const char *preset)
{
	std::vector<EncodedFrame> out;
	const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
	AVCodecContext *context = avcodec_alloc_context3(codec);
	context->width = width;
	context->height = height;
	context->pix_fmt = AV_PIX_FMT_YUV420P;
	context->time_base = {1, 30};
	context->gop_size = keyframe_interval;
	context->max_b_frames = 0;
	av_opt_set(context->priv_data, "preset", preset, 0);
	// Turns off lookahead and frame delay, so each picture's packet can be drained right after it
	// is sent; the loop below sends no null frame to flush the encoder.
	av_opt_set(context->priv_data, "tune", "zerolatency", 0);
	av_opt_set(context->priv_data, "x264-params", "repeat-headers=1:scenecut=0", 0);
	avcodec_open2(context, codec, nullptr);
	AVFrame *picture = av_frame_alloc();
	picture->width = width;
	picture->height = height;
	picture->format = AV_PIX_FMT_YUV420P;
	av_frame_get_buffer(picture, 0);
	AVPacket *packet = av_packet_alloc();
	for (int i = 0; i < frames; i++) {
		// The encoder may still hold a reference to the last picture's buffer; this gives the
		// frame a buffer of its own before it is redrawn.
		av_frame_make_writable(picture);
		for (int plane = 0; plane < 3; plane++) {
			const int plane_width = plane ? width / 2 : width;
			const int plane_height = plane ? height / 2 : height;
			// Rows are stepped by linesize, which may be wider than the plane. Luma wraps at 256:
			// x 200, y 50, frame 5 gives 270, stored as 14.
			for (int y = 0; y < plane_height; y++)
				for (int x = 0; x < plane_width; x++)
					picture->data[plane][y * picture->linesize[plane] + x] =
						static_cast<uint8_t>(plane ? 100 + plane * i : x + y + 4 * i);
		}
		picture->pts = i;
		avcodec_send_frame(context, picture);
		while (avcodec_receive_packet(context, packet) == 0) {
			// The bytes are copied because the packet's buffer is let go just below.
			out.push_back({std::vector<uint8_t>(packet->data, packet->data + packet->size),
				       (packet->flags & AV_PKT_FLAG_KEY) != 0});
			av_packet_unref(packet);
		}
	}
	av_packet_free(&packet);
	av_frame_free(&picture);
	avcodec_free_context(&context);
	return out;
}

} // namespace vuk_bench
