// Recordings of raw PCM made with libavformat for the remux tests, so that the packet count is known.
#pragma once

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cstring>
#include <string>

namespace vuk_test {

// Raw 16-bit PCM packets of 1024 frames, so that the packet count is known. From the packet at
// repeat_from on, each takes the timestamp of the one before it: the first of them is one a muxer
// with strictly rising timestamps refuses.
inline void write_pcm_recording(const std::string &path, const AVChannelLayout &layout, int packets,
				int repeat_from = -1)
{
	AVFormatContext *ctx = nullptr;
	ASSERT_GE(avformat_alloc_output_context2(&ctx, nullptr, nullptr, path.c_str()), 0);
	AVStream *stream = avformat_new_stream(ctx, nullptr);
	stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
	stream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
	stream->codecpar->sample_rate = 48000;
	av_channel_layout_copy(&stream->codecpar->ch_layout, &layout);
	stream->time_base = {1, 48000};
	ASSERT_GE(avio_open(&ctx->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
	ASSERT_GE(avformat_write_header(ctx, nullptr), 0);
	const int size = 1024 * layout.nb_channels * 2;
	for (int i = 0; i < packets; i++) {
		AVPacket *pkt = av_packet_alloc();
		ASSERT_GE(av_new_packet(pkt, size), 0);
		std::memset(pkt->data, i, size_t(size));
		const int64_t position = repeat_from >= 0 && i >= repeat_from ? i - 1 : i;
		pkt->pts = pkt->dts = av_rescale_q(position * 1024, {1, 48000}, stream->time_base);
		pkt->duration = av_rescale_q(1024, {1, 48000}, stream->time_base);
		pkt->stream_index = 0;
		ASSERT_GE(av_write_frame(ctx, pkt), 0);
		av_packet_free(&pkt);
	}
	ASSERT_GE(av_write_trailer(ctx), 0);
	avio_closep(&ctx->pb);
	avformat_free_context(ctx);
}

} // namespace vuk_test
