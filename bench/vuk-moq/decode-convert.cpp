// 1080p30 H.264 decoded and converted to RGBA by the MoQ source, beside libavcodec and libswscale
// alone on the same packets; prints the ratio and whether one core keeps up with 30 frames a second.
#include "bench/support/bench-runner.hpp"
#include "bench/support/h264-stream.hpp"
#include "module/moq-entries.hpp"
#include "module/moq-source.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Measures how many frames a second the MoQ source decodes and converts, and how many a bare
// libavcodec and libswscale loop manages on the same stream. The source pulls its data through a
// table of library entries, two of which are replaced here to serve the frame held in a global.
// Both benchmarks cycle through the 60 encoded frames and store their rate in a global, from which
// the ratio is printed after the run.
constexpr int width = 1920;
constexpr int height = 1080;
constexpr int frame_count = 60;

using vuk_bench::EncodedFrame;

// Encoded once, on the first call; both benchmarks call this before starting their clock, so
// encoding is not timed.
const std::vector<EncodedFrame> &decode_stream()
{
	static const std::vector<EncodedFrame> frames =
		vuk_bench::encode_h264_stream(width, height, frame_count, 30, "veryfast");
	return frames;
}

// The one frame the source reads, as the MoQ library would hand it.
const EncodedFrame *current_frame = nullptr;
uint64_t current_timestamp = 0;

vuk_moq::MoqEntries bench_entries()
{
	vuk_moq::MoqEntries entries = vuk_moq::library_entries();
	// Ignores the frame id and chunk index and lends a pointer into the encoded stream, so
	// current_frame must be set before each decode.
	entries.frame_chunk = [](int32_t, uint32_t, moq_chunk *out) {
		out->data = current_frame->data.data();
		out->size = current_frame->data.size();
		out->timestamp_us = current_timestamp;
		out->keyframe = current_frame->keyframe;
		return int32_t{0};
	};
	// Nothing to free: the bytes belong to the static stream.
	entries.frame_close = [](int32_t) { return int32_t{0}; };
	return entries;
}

// Of the last run of each benchmark, which is the measured one.
double frames_per_second(benchmark::State &state, std::chrono::steady_clock::time_point began)
{
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
	const double rate = seconds > 0 ? static_cast<double>(state.iterations()) / seconds : 0;
	state.counters["fps"] = rate;
	return rate;
}

double moq_source_fps = 0;
double ffmpeg_fps = 0;

void report_ratio()
{
	// A rate stays 0 when its benchmark was filtered out; then there is no ratio to print.
	if (moq_source_fps > 0 && ffmpeg_fps > 0)
		std::printf("MoQ source / FFmpeg alone: %.3f of the frame rate (%.1f vs %.1f frames/s); one core keeps "
			    "30 frames/s: %s\n",
			    moq_source_fps / ffmpeg_fps, moq_source_fps, ffmpeg_fps,
			    moq_source_fps >= 30 ? "yes" : "no");
}

void MoqSourceDecodeToRgba(benchmark::State &state)
{
	const auto &frames = decode_stream();
	// Static because the module is given a pointer to the table, not a local that would go away.
	static const vuk_moq::MoqEntries entries = bench_entries();
	vuk_moq::set_moq_entries(&entries);
	// No core source: the frames go nowhere once converted.
	vuk_moq::MoqSource source(nullptr);
	static const char codec[] = "avc3.640028";
	const uint32_t coded_width = width;
	const uint32_t coded_height = height;
	moq_video_config config = {};
	config.codec = codec;
	// Leaves out the terminating zero: 12 bytes of array, 11 characters of codec name.
	config.codec_len = sizeof(codec) - 1;
	config.coded_width = &coded_width;
	config.coded_height = &coded_height;
	source.init_decoder(config);
	size_t next = 0;
	const auto began = std::chrono::steady_clock::now();
	for (auto _ : state) {
		current_frame = &frames[next];
		// Timestamps start again with the stream: frame 59 has 1,966,647 and the next one 0.
		current_timestamp = next * 33333;
		source.decode_frame(1);
		next = (next + 1) % frames.size();
	}
	moq_source_fps = frames_per_second(state, began);
	vuk_moq::set_moq_entries(nullptr);
}

void FfmpegAloneDecodeToRgba(benchmark::State &state)
{
	const auto &frames = decode_stream();
	const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
	AVCodecContext *context = avcodec_alloc_context3(codec);
	avcodec_open2(context, codec, nullptr);
	AVFrame *picture = av_frame_alloc();
	SwsContext *scaler = nullptr;
	std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
	size_t next = 0;
	const auto began = std::chrono::steady_clock::now();
	for (auto _ : state) {
		AVPacket *packet = av_packet_alloc();
		// Allocates the padding that libavcodec requires after the data, which the encoded vector
		// need not have.
		av_new_packet(packet, static_cast<int>(frames[next].data.size()));
		std::memcpy(packet->data, frames[next].data.data(), frames[next].data.size());
		avcodec_send_packet(context, packet);
		av_packet_free(&packet);
		// The decoder may hold a picture back at first; that iteration converts nothing but still
		// counts towards the rate.
		if (avcodec_receive_frame(context, picture) == 0) {
			// Made late because the size and pixel format are known only from a decoded picture,
			// then reused.
			if (!scaler)
				scaler = sws_getContext(picture->width, picture->height,
							static_cast<AVPixelFormat>(picture->format), picture->width,
							picture->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr,
							nullptr, nullptr);
			uint8_t *destination[4] = {rgba.data(), nullptr, nullptr, nullptr};
			// RGBA is one packed plane, 1920 * 4 = 7680 bytes a row.
			const int stride[4] = {width * 4, 0, 0, 0};
			sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, destination, stride);
			av_frame_unref(picture);
		}
		next = (next + 1) % frames.size();
	}
	ffmpeg_fps = frames_per_second(state, began);
	sws_freeContext(scaler);
	av_frame_free(&picture);
	avcodec_free_context(&context);
}

// Real time sets the iteration count, matching the fps figure, which is also taken from the wall
// clock.
BENCHMARK(MoqSourceDecodeToRgba)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FfmpegAloneDecodeToRgba)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

[[maybe_unused]] const bool decode_convert_figures = vuk_bench::after_run(report_ratio);
