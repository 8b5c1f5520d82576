// Writes the test media: pictures drawn in BGRA and converted to the encoder's pixel format, and
// 16-bit sine samples, interleaved by the muxer.
#include "test-media.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// Encodes generated pictures and sine samples into one container file. write_test_media opens an
// encoder and stream for each kind of media requested, then writes the header, the pictures, the
// sound and the trailer in that order. Both writers pass their frames to drain, which moves
// encoded packets on to the muxer. A null codec here marks a kind that was not requested, and
// write_test_media skips its writer.
struct muxed_stream {
	AVStream *stream = nullptr;
	AVCodecContext *codec = nullptr;
};

bool fail(const char *what)
{
	std::fprintf(stderr, "write_test_media: %s failed\n", what);
	return false;
}

// Sends one frame and writes every packet the encoder has ready, which may be none. A null frame
// flushes the encoder, so it must come last: no further frame is accepted after it.
bool drain(AVFormatContext *format, muxed_stream &out, AVFrame *frame)
{
	if (avcodec_send_frame(out.codec, frame) < 0)
		return fail("avcodec_send_frame");
	AVPacket *packet = av_packet_alloc();
	bool ok = true;
	while (avcodec_receive_packet(out.codec, packet) >= 0) {
		// The muxer may replace the stream's time base when the header is written. With a
		// millisecond base, picture 3 at 10 fps goes from pts 3 to 300.
		av_packet_rescale_ts(packet, out.codec->time_base, out.stream->time_base);
		packet->stream_index = out.stream->index;
		// The muxer takes over the packet's data and leaves the packet blank, so the loop can
		// reuse it. After a failed write the loop still empties the encoder.
		if (av_interleaved_write_frame(format, packet) < 0)
			ok = fail("av_interleaved_write_frame");
	}
	av_packet_free(&packet);
	return ok;
}

bool add_stream(AVFormatContext *format, muxed_stream &out, const char *encoder_name,
		void (*setup)(AVCodecContext *, const test_media &), const test_media &media)
{
	const AVCodec *encoder = avcodec_find_encoder_by_name(encoder_name);
	if (!encoder)
		return fail(encoder_name);
	out.codec = avcodec_alloc_context3(encoder);
	setup(out.codec, media);
	// Must be set before avcodec_open2, since the encoder decides while opening whether its
	// headers go into extradata.
	if (format->oformat->flags & AVFMT_GLOBALHEADER)
		out.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
	if (avcodec_open2(out.codec, encoder, nullptr) < 0)
		return fail("avcodec_open2");
	out.stream = avformat_new_stream(format, nullptr);
	out.stream->time_base = out.codec->time_base;
	return avcodec_parameters_from_context(out.stream->codecpar, out.codec) >= 0;
}

void setup_video(AVCodecContext *codec, const test_media &media)
{
	codec->width = media.width;
	codec->height = media.height;
	codec->pix_fmt = av_get_pix_fmt(media.pixel_format.c_str());
	codec->time_base = {1, media.fps};
	codec->framerate = {media.fps, 1};
	// Asks for no predicted pictures between keyframes, so each picture decodes alone.
	codec->gop_size = 1;
}

void setup_audio(AVCodecContext *codec, const test_media &media)
{
	codec->sample_fmt = AV_SAMPLE_FMT_S16;
	codec->sample_rate = media.sample_rate;
	av_channel_layout_default(&codec->ch_layout, media.channels);
	codec->time_base = {1, media.sample_rate};
}

bool write_video(AVFormatContext *format, muxed_stream &video, const test_media &media)
{
	AVFrame *picture = av_frame_alloc();
	picture->format = video.codec->pix_fmt;
	picture->width = media.width;
	picture->height = media.height;
	av_frame_get_buffer(picture, 0);
	// Four bytes per pixel without row padding: 64 by 64 needs 16384 bytes.
	std::vector<uint8_t> bgra(size_t(media.width) * media.height * 4);
	SwsContext *scaler = sws_getContext(media.width, media.height, AV_PIX_FMT_BGRA, media.width, media.height,
					    video.codec->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr);
	bool ok = scaler != nullptr;
	int64_t pts = 0;
	for (const colour_run &run : media.runs) {
		for (size_t i = 0; i < bgra.size(); i += 4) {
			bgra[i] = run.b;
			bgra[i + 1] = run.g;
			bgra[i + 2] = run.r;
			bgra[i + 3] = 255;
		}
		for (int n = 0; ok && n < run.frames; n++) {
			// The encoder may still hold a reference to the previous picture's buffer; this gives
			// the frame its own before it is redrawn.
			av_frame_make_writable(picture);
			const uint8_t *source[1] = {bgra.data()};
			const int stride[1] = {media.width * 4};
			sws_scale(scaler, source, stride, 0, media.height, picture->data, picture->linesize);
			// Counts on across runs: runs of 5 and 3 frames get pts 0 to 4 and 5 to 7.
			picture->pts = pts++;
			ok = drain(format, video, picture);
		}
	}
	sws_freeContext(scaler);
	av_frame_free(&picture);
	return ok && drain(format, video, nullptr);
}

bool write_audio(AVFormatContext *format, muxed_stream &audio, const test_media &media)
{
	const int block = 1024;
	const int64_t total = std::llround(media.audio_seconds * media.sample_rate);
	AVFrame *frame = av_frame_alloc();
	bool ok = true;
	for (int64_t first = 0; ok && first < total; first += block) {
		frame->format = AV_SAMPLE_FMT_S16;
		frame->sample_rate = media.sample_rate;
		av_channel_layout_default(&frame->ch_layout, media.channels);
		// The last block may be short: 0.5 seconds at 48000 Hz is 24000 samples, 23 full blocks
		// and one of 448.
		frame->nb_samples = int(std::min<int64_t>(block, total - first));
		av_frame_get_buffer(frame, 0);
		auto *samples = reinterpret_cast<int16_t *>(frame->data[0]);
		for (int i = 0; i < frame->nb_samples; i++) {
			// The phase comes from the absolute sample index, so the sine continues unbroken
			// across blocks.
			const double value = 0.5 * std::sin(2.0 * std::numbers::pi * media.tone_hz * double(first + i) /
							    media.sample_rate);
			for (int channel = 0; channel < media.channels; channel++)
				samples[i * media.channels + channel] = int16_t(std::lround(value * 32767.0));
		}
		frame->pts = first;
		ok = drain(format, audio, frame);
		// Drops the buffer and resets the fields, which is why each pass sets the format, rate and
		// layout again.
		av_frame_unref(frame);
	}
	av_frame_free(&frame);
	return ok && drain(format, audio, nullptr);
}

} // namespace

bool write_test_media(const std::string &path, const test_media &media)
{
	AVFormatContext *format = nullptr;
	if (avformat_alloc_output_context2(&format, nullptr, media.container.c_str(), path.c_str()) < 0)
		return fail("avformat_alloc_output_context2");
	muxed_stream video, audio;
	bool ok = true;
	if (!media.runs.empty())
		ok = add_stream(format, video, media.video_codec.c_str(), setup_video, media);
	if (ok && media.audio_seconds > 0.0)
		ok = add_stream(format, audio, "pcm_s16le", setup_audio, media);
	// The file is opened only once the streams exist, because the header describes them.
	ok = ok && avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
	ok = ok && avformat_write_header(format, nullptr) >= 0;
	if (ok && video.codec)
		ok = write_video(format, video, media);
	if (ok && audio.codec)
		ok = write_audio(format, audio, media);
	if (ok)
		ok = av_write_trailer(format) >= 0;
	// Reached on success and on failure after the context exists; the free calls accept codecs
	// that were never allocated.
	avcodec_free_context(&video.codec);
	avcodec_free_context(&audio.codec);
	avio_closep(&format->pb);
	avformat_free_context(format);
	return ok;
}
