// Latency of the MoQ source against the test relay on loopback, with pre-encoded 640x360 H.264
// (a keyframe each second) published through the MoQ library's C entries as the MoQ output
// publishes: from the start of publishing to the first frame the source decoded (target under
// 1.5 s), and from writing one frame to the source handing it to the core (target under 200 ms).
#include "libmoq/moq.h"
#include "module/callback-context.hpp"
#include "libvuk/vuk-internal.hpp"
#include "libvuk/vuk-module.h"
#include "libvuk/vuk-source-video-internal.hpp"
#include "libvuk/vuk.h"
#include "relay/test-relay.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int width = 640;
constexpr int height = 360;
constexpr int frames_per_second = 30;

struct EncodedFrame {
	std::vector<uint8_t> data;
	bool keyframe;
};

const std::vector<EncodedFrame> &stream()
{
	static const std::vector<EncodedFrame> frames = [] {
		std::vector<EncodedFrame> out;
		const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
		AVCodecContext *context = avcodec_alloc_context3(codec);
		context->width = width;
		context->height = height;
		context->pix_fmt = AV_PIX_FMT_YUV420P;
		context->time_base = {1, frames_per_second};
		context->gop_size = frames_per_second;
		context->max_b_frames = 0;
		av_opt_set(context->priv_data, "preset", "ultrafast", 0);
		av_opt_set(context->priv_data, "tune", "zerolatency", 0);
		av_opt_set(context->priv_data, "x264-params", "repeat-headers=1:scenecut=0", 0);
		avcodec_open2(context, codec, nullptr);
		AVFrame *picture = av_frame_alloc();
		picture->width = width;
		picture->height = height;
		picture->format = AV_PIX_FMT_YUV420P;
		av_frame_get_buffer(picture, 0);
		AVPacket *packet = av_packet_alloc();
		for (int i = 0; i < 3 * frames_per_second; i++) {
			av_frame_make_writable(picture);
			for (int plane = 0; plane < 3; plane++)
				for (int y = 0; y < (plane ? height / 2 : height); y++)
					std::memset(picture->data[plane] + y * picture->linesize[plane],
						    (16 + i * 3) % 235, plane ? width / 2 : width);
			picture->pts = i;
			avcodec_send_frame(context, picture);
			while (avcodec_receive_packet(context, packet) == 0) {
				out.push_back({std::vector<uint8_t>(packet->data, packet->data + packet->size),
					       (packet->flags & AV_PKT_FLAG_KEY) != 0});
				av_packet_unref(packet);
			}
		}
		av_packet_free(&packet);
		av_frame_free(&picture);
		avcodec_free_context(&context);
		return out;
	}();
	return frames;
}

// A publisher made as the MoQ output makes one: origin, broadcast, session, an "avc3" track.
struct Publisher {
	int32_t origin = moq_origin_create();
	int32_t broadcast = moq_broadcast_create();
	int32_t session = 0;
	int32_t media = 0;
	size_t next = 0;

	explicit Publisher(const std::string &url)
	{
		session = moq_session_connect(url.data(), url.size(), origin, 0, nullptr, nullptr);
		moq_origin_publish(origin, "vuk/bench", 9, broadcast);
		media = moq_media_create(broadcast, "avc3", 4, nullptr, 0);
	}
	~Publisher()
	{
		moq_media_close(media);
		moq_session_close(session);
		moq_broadcast_close(broadcast);
		moq_origin_close(origin);
	}
	void write()
	{
		const EncodedFrame &frame = stream()[next % stream().size()];
		moq_media_write(media, frame.data.data(), frame.data.size(),
				1'000'000 + next * 1'000'000 / frames_per_second);
		next++;
	}
};

class Bench {
      public:
	Bench()
	{
		auto started = moq_test_relay::TestRelay::start();
		relay = std::move(started.value());
		setenv("SSL_CERT_FILE", relay->roots_file().c_str(), 1);
		setenv("NO_PROXY", "*", 1);
		url = relay->url("http", "/", "127.0.0.1");
		vuk_startup("en-US", nullptr, nullptr);
		vuk_module_load();
	}

	vuk_source *player()
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "url", url.c_str());
		vuk_data_set_string(settings, "broadcast", "vuk/bench");
		vuk_source *source = vuk_source_create_private("moq_source", "player", settings);
		vuk_data_release(settings);
		return source;
	}

	// Frames the player handed the core since the last call; they are dropped.
	static size_t take_frames(vuk_source *source)
	{
		pthread_mutex_lock(&source->video.frame_mutex);
		const size_t count = source->video.queue.size();
		// The core's own way to drop what is queued: a null frame stops the asynchronous video.
		if (count)
			vuk_source_output_video(source, nullptr);
		pthread_mutex_unlock(&source->video.frame_mutex);
		return count;
	}

	std::unique_ptr<moq_test_relay::TestRelay> relay;
	std::string url;
};

std::unique_ptr<Bench> bench_state;

Bench &bench()
{
	if (!bench_state)
		bench_state = std::make_unique<Bench>();
	return *bench_state;
}

// Before the process ends: the relay goes, every task delivers its end value, then the core stops.
void finish()
{
	if (!bench_state)
		return;
	bench_state->relay.reset();
	const auto began = Clock::now();
	while (vuk_moq::live_task_tickets() != 0 && Clock::now() - began < 30s)
		std::this_thread::sleep_for(1ms);
	vuk_shutdown();
	bench_state.reset();
}

void StartToFirstDecodedFrame(benchmark::State &state)
{
	for (auto _ : state) {
		vuk_source *source = bench().player();
		const auto began = Clock::now();
		{
			Publisher publisher(bench().url);
			while (Bench::take_frames(source) == 0 && Clock::now() - began < 30s) {
				publisher.write();
				std::this_thread::sleep_for(std::chrono::milliseconds(1000 / frames_per_second));
			}
			state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
		}
		vuk_source_release(source);
	}
}

void PublishToDecoded(benchmark::State &state)
{
	vuk_source *source = bench().player();
	Publisher publisher(bench().url);
	const auto playing = Clock::now();
	while (Bench::take_frames(source) == 0 && Clock::now() - playing < 30s) {
		publisher.write();
		std::this_thread::sleep_for(std::chrono::milliseconds(1000 / frames_per_second));
	}
	for (auto _ : state) {
		std::this_thread::sleep_for(std::chrono::milliseconds(1000 / frames_per_second));
		const auto written = Clock::now();
		publisher.write();
		while (Bench::take_frames(source) == 0 && Clock::now() - written < 5s)
			std::this_thread::sleep_for(100us);
		state.SetIterationTime(std::chrono::duration<double>(Clock::now() - written).count());
	}
	vuk_source_release(source);
}

BENCHMARK(StartToFirstDecodedFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(PublishToDecoded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	finish();
	benchmark::Shutdown();
	return 0;
}
