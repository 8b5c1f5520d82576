// A 1080p30 recording of a scene of a few sources in real time: a "color_source" background, a
// 1920x1080 NV12 "test_pattern_source" at three quarters and an "image_source" picture, mixed at
// 1920x1080 and encoded by "vuk_x264" ("veryfast", CBR 6000 kb/s) with a tone by "ffmpeg_aac" into
// an MP4 (60 s). Beside it the baseline: libavcodec's libx264 alone encoding as many seconds of the
// scene's own picture, taken from the mix before the recording starts, with the same settings and
// threading. Run on four cores (taskset -c 4-7). Reports the mix's lagged frames, the CPU seconds
// per second of video of both and their ratio (goal: none lagged, within 1.5x); the graphics
// thread's per-pass times are logged when the recording ends.
#include "few-sources-scene.hpp"

#include "bench/support/bench-runner.hpp"

#include "vuk-video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using plugin_bench::scene_height;
using plugin_bench::scene_width;

constexpr uint32_t fps = 30;
constexpr int video_kbps = 6000;

std::optional<double> recording_cpu_per_video_second;
std::optional<double> encoder_cpu_per_video_second;

// The mix's NV12 picture as the encoder receives it, rows packed.
struct scene_picture {
	std::vector<uint8_t> luma;
	std::vector<uint8_t> chroma;
};
std::optional<scene_picture> recorded_picture;

// Takes the picture of the mix's frames once they settle: the sources' first frames arrive after
// the first ticks, so the picture kept is one equal to the frame before it.
class picture_taker {
      public:
	picture_taker() { vuk_add_raw_video_callback(nullptr, on_frame, this); }
	~picture_taker() { vuk_remove_raw_video_callback(on_frame, this); }
	picture_taker(const picture_taker &) = delete;
	picture_taker &operator=(const picture_taker &) = delete;

	std::optional<scene_picture> wait()
	{
		std::unique_lock lock(mutex);
		if (!settled_changed.wait_for(lock, std::chrono::seconds(60), [&] { return settled; }))
			return std::nullopt;
		return last;
	}

      private:
	static void on_frame(void *data, video_data *frame)
	{
		auto *self = static_cast<picture_taker *>(data);
		scene_picture picture;
		for (uint32_t y = 0; y < scene_height; y++)
			picture.luma.insert(picture.luma.end(), frame->data[0] + size_t(y) * frame->linesize[0],
					    frame->data[0] + size_t(y) * frame->linesize[0] + scene_width);
		for (uint32_t y = 0; y < scene_height / 2; y++)
			picture.chroma.insert(picture.chroma.end(), frame->data[1] + size_t(y) * frame->linesize[1],
					      frame->data[1] + size_t(y) * frame->linesize[1] + scene_width);
		std::lock_guard lock(self->mutex);
		if (self->settled)
			return;
		// A few frames first, so a source still loading has had its turn.
		self->settled = ++self->frames > 10 && self->last && self->last->luma == picture.luma &&
				self->last->chroma == picture.chroma;
		self->last = std::move(picture);
		if (self->settled)
			self->settled_changed.notify_all();
	}

	std::mutex mutex;
	std::condition_variable settled_changed;
	std::optional<scene_picture> last;
	int frames = 0;
	bool settled = false;
};

void BM_Record1080p30SceneThroughTheFileOutput(benchmark::State &state)
{
	const auto seconds = static_cast<unsigned>(state.range(0));
	plugin_bench::few_sources_program program(state);
	if (!program.scene)
		return;
	{
		picture_taker taker;
		recorded_picture = taker.wait();
	}
	plugin_bench::recording_figures figures;
	const bool recorded = plugin_bench::record(state, program.core, program.ovi, video_kbps, seconds, figures);
	if (!recorded)
		return;
	state.counters["output_frames"] = figures.output_frames;
	state.counters["mix_lagged"] = figures.mix_lagged;
	state.counters["skipped_for_encoding_lag"] = figures.skipped_for_encoding_lag;
	state.counters["cpu_s_per_video_s"] = figures.cpu_seconds / figures.video_seconds;
	recording_cpu_per_video_second = figures.cpu_seconds / figures.video_seconds;
}
BENCHMARK(BM_Record1080p30SceneThroughTheFileOutput)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

AVFrame *nv12_frame()
{
	AVFrame *frame = av_frame_alloc();
	frame->format = AV_PIX_FMT_NV12;
	frame->width = scene_width;
	frame->height = scene_height;
	if (av_frame_get_buffer(frame, 0) < 0)
		av_frame_free(&frame);
	return frame;
}

AVFrame *scene_frame(const scene_picture &picture)
{
	AVFrame *frame = nv12_frame();
	if (!frame)
		return nullptr;
	for (uint32_t y = 0; y < scene_height; y++)
		std::memcpy(frame->data[0] + size_t(y) * frame->linesize[0],
			    picture.luma.data() + size_t(y) * scene_width, scene_width);
	for (uint32_t y = 0; y < scene_height / 2; y++)
		std::memcpy(frame->data[1] + size_t(y) * frame->linesize[1],
			    picture.chroma.data() + size_t(y) * scene_width, scene_width);
	return frame;
}

// Eight vertical 75 % bars in BT.709 limited range, as the pattern draws them: the picture when the
// recording case did not run before.
AVFrame *still_bars_frame()
{
	AVFrame *frame = nv12_frame();
	if (!frame)
		return nullptr;
	const double bars[8][3] = {{.75, .75, .75}, {.75, .75, 0}, {0, .75, .75}, {0, .75, 0},
				   {.75, 0, .75},   {.75, 0, 0},   {0, 0, .75},   {0, 0, 0}};
	for (uint32_t y = 0; y < scene_height; y++)
		for (uint32_t x = 0; x < scene_width; x++) {
			const double *rgb = bars[x * 8 / scene_width];
			const double luma = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
			frame->data[0][y * frame->linesize[0] + x] = uint8_t(std::lround(16 + 219 * luma));
			if (y % 2 == 0 && x % 2 == 0) {
				uint8_t *chroma = frame->data[1] + (y / 2) * frame->linesize[1] + x;
				chroma[0] = uint8_t(std::lround(128 + 224 * (rgb[2] - luma) / 1.8556));
				chroma[1] = uint8_t(std::lround(128 + 224 * (rgb[0] - luma) / 1.5748));
			}
		}
	return frame;
}

// The recording's video encoder settings, on libavcodec's libx264 directly.
AVCodecContext *open_libx264()
{
	const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
	AVCodecContext *context = codec ? avcodec_alloc_context3(codec) : nullptr;
	if (!context)
		return nullptr;
	context->width = scene_width;
	context->height = scene_height;
	context->pix_fmt = AV_PIX_FMT_NV12;
	context->time_base = {1, int(fps)};
	context->framerate = {int(fps), 1};
	context->gop_size = 2 * fps;
	context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
	// The recording's encoder splits each picture across its threads.
	context->thread_count = 0;
	context->thread_type = FF_THREAD_SLICE;
	context->bit_rate = context->rc_max_rate = video_kbps * 1000;
	context->rc_buffer_size = video_kbps * 1000;
	context->color_range = AVCOL_RANGE_MPEG;
	context->colorspace = AVCOL_SPC_BT709;
	AVDictionary *options = nullptr;
	av_dict_set(&options, "preset", "veryfast", 0);
	av_dict_set(&options, "x264-params", "filler=1", 0);
	const int opened = avcodec_open2(context, codec, &options);
	av_dict_free(&options);
	if (opened < 0)
		avcodec_free_context(&context);
	return context;
}

void BM_Encode1080p30AloneWithLibx264(benchmark::State &state)
{
	const auto seconds = state.range(0);
	AVCodecContext *context = open_libx264();
	AVFrame *frame = recorded_picture ? scene_frame(*recorded_picture) : still_bars_frame();
	AVPacket *packet = av_packet_alloc();
	if (!context || !frame || !packet) {
		state.SkipWithError("libavcodec has no libx264 encoder");
		avcodec_free_context(&context);
		av_frame_free(&frame);
		av_packet_free(&packet);
		return;
	}
	const double cpu_before = plugin_bench::process_cpu_seconds();
	int64_t packets = 0;
	for (auto _ : state) {
		for (int64_t n = 0; n <= seconds * fps; n++) {
			// The last turn drains what the encoder still holds.
			const bool draining = n == seconds * fps;
			frame->pts = n;
			if (avcodec_send_frame(context, draining ? nullptr : frame) < 0)
				break;
			while (avcodec_receive_packet(context, packet) == 0) {
				packets++;
				av_packet_unref(packet);
			}
		}
	}
	const double cpu = plugin_bench::process_cpu_seconds() - cpu_before;
	avcodec_free_context(&context);
	av_frame_free(&frame);
	av_packet_free(&packet);
	state.counters["packets"] = double(packets);
	state.counters["scene_picture"] = recorded_picture ? 1 : 0;
	state.counters["cpu_s_per_video_s"] = cpu / double(seconds);
	encoder_cpu_per_video_second = cpu / double(seconds);
}
BENCHMARK(BM_Encode1080p30AloneWithLibx264)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

[[maybe_unused]] const bool recording_1080p30_ratio = vuk_bench::after_run([] {
	if (recording_cpu_per_video_second && encoder_cpu_per_video_second && *encoder_cpu_per_video_second > 0)
		std::printf("1080p30 recording CPU per second of video / libx264 alone: %.3f (%.2f s against %.2f s; "
			    "goal 1.5)\n",
			    *recording_cpu_per_video_second / *encoder_cpu_per_video_second,
			    *recording_cpu_per_video_second, *encoder_cpu_per_video_second);
});
