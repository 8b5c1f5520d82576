// Latency of the MoQ source against the test relay on loopback, with pre-encoded 640x360 H.264
// (a keyframe each second) published through the MoQ library's C entries as the MoQ output
// publishes: from the start of publishing to the first frame the source decoded (target under
// 1.5 s), and from writing one frame to the source handing it to the core (target under 200 ms).
#include "bench/support/bench-runner.hpp"
#include "bench/support/h264-stream.hpp"
#include "libmoq/moq.h"
#include "module/callback-context.hpp"
#include "libvuk/sources/vuk-source-internal.hpp"
#include "libvuk/vuk-module.h"
#include "libvuk/sources/vuk-source-video-internal.hpp"
#include "libvuk/vuk.h"
#include "relay/test-relay.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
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

constexpr int latency_width = 640;
constexpr int latency_height = 360;
constexpr int latency_frames_per_second = 30;

using vuk_bench::EncodedFrame;

const std::vector<EncodedFrame> &latency_stream()
{
	static const std::vector<EncodedFrame> frames = vuk_bench::encode_h264_stream(
		latency_width, latency_height, 3 * latency_frames_per_second, latency_frames_per_second, "ultrafast");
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
		const EncodedFrame &frame = latency_stream()[next % latency_stream().size()];
		moq_media_write(media, frame.data.data(), frame.data.size(),
				1'000'000 + next * 1'000'000 / latency_frames_per_second);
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
				std::this_thread::sleep_for(
					std::chrono::milliseconds(1000 / latency_frames_per_second));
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
		std::this_thread::sleep_for(std::chrono::milliseconds(1000 / latency_frames_per_second));
	}
	for (auto _ : state) {
		std::this_thread::sleep_for(std::chrono::milliseconds(1000 / latency_frames_per_second));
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

[[maybe_unused]] const bool publish_play_latency_figures = vuk_bench::after_run(finish);
