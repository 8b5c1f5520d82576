// One publisher to 100 subscribers through the test relay over bare QUIC on loopback, all through
// the C interface, at 500 frames/s: the one-way latency from moq_media_write to each subscriber's
// frame callback, p50 and p99 (anchors 4 ms and 7 ms), against a single subscriber in the same run.
#include "bench/support/percentile.hpp"
#include "bench/support/bench-runner.hpp"

#include <benchmark/benchmark.h>

#include "libmoq/moq.h"
#include "relay/test-relay.hpp"
#include "tests/support/wait-until.hpp"
#include "tests/plugins/vuk-moq/velk/import/h264-annexb.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using std::chrono::steady_clock;
using namespace std::chrono_literals;
using vuk_test::wait_until;

constexpr int frames_per_second = 500;
constexpr int frames_per_iteration = 1000;
constexpr int frames_per_group = 250;
constexpr size_t fanout_payload_bytes = 1000;
constexpr uint64_t max_latency_ms = 1000;
constexpr std::string_view path = "bench/fanout";
// How long connects, catalogs and the first groups may take.
constexpr std::chrono::milliseconds ready_limit = 10s;

const steady_clock::time_point epoch = steady_clock::now();
// When the first group begun after the last subscription was written (on the clock of now_us).
std::atomic<uint64_t> live_since_us{UINT64_MAX};

uint64_t now_us()
{
	return static_cast<uint64_t>(
		std::chrono::duration_cast<std::chrono::microseconds>(steady_clock::now() - epoch).count());
}

// The one-way delays of the frames written since the measured iteration began, in milliseconds;
// the warm-up's frames and the last iteration's stragglers are not counted. Added to on the
// library's thread.
class Deliveries {
      public:
	void begin(uint64_t since_us)
	{
		std::lock_guard guard(lock_);
		since_us_ = since_us;
		delays_ms_.clear();
		count_ = 0;
	}
	void add(uint64_t written_us, uint64_t arrived_us)
	{
		std::lock_guard guard(lock_);
		if (written_us < since_us_)
			return;
		delays_ms_.push_back(static_cast<double>(arrived_us - written_us) / 1000.0);
		count_.fetch_add(1);
	}
	size_t count() const { return count_.load(); }
	std::vector<double> delays_ms()
	{
		std::lock_guard guard(lock_);
		return delays_ms_;
	}

      private:
	std::mutex lock_;
	uint64_t since_us_ = UINT64_MAX;
	std::vector<double> delays_ms_;
	std::atomic<size_t> count_{0};
};

// One subscriber's ids; its callbacks may run until the library lets go, so it outlives the run.
struct Subscriber {
	int32_t origin = 0;
	int32_t session = 0;
	int32_t consume = 0;
	int32_t track = 0;
	std::atomic<int32_t> status{1};
	std::atomic<int32_t> catalog{0};
	Deliveries *deliveries = nullptr;
	// Frames of groups begun after every subscriber had subscribed: live frames, not the catch-up
	// of the group a subscriber joined in the middle of.
	std::atomic<size_t> live{0};

	static void on_status(void *user, int32_t value)
	{
		auto *self = static_cast<Subscriber *>(user);
		if (self->status.load() != 0 || value < 0)
			self->status = value;
	}
	static void on_catalog(void *user, int32_t value)
	{
		auto *self = static_cast<Subscriber *>(user);
		if (value > 0 && self->catalog.load() == 0)
			self->catalog = value;
		else if (value > 0)
			moq_catalog_close(value);
	}
	static void on_frame(void *user, int32_t frame)
	{
		if (frame <= 0)
			return;
		auto *self = static_cast<Subscriber *>(user);
		moq_chunk chunk{};
		const bool read = moq_frame_chunk(frame, 0, &chunk) == 0;
		moq_frame_close(frame);
		if (!read)
			return;
		if (chunk.timestamp_us >= live_since_us.load())
			self->live.fetch_add(1);
		self->deliveries->add(chunk.timestamp_us, now_us());
	}
};

Subscriber &lasting_subscriber()
{
	static auto *store = new std::deque<Subscriber>();
	return store->emplace_back();
}

struct Frames {
	std::vector<uint8_t> keyframe;
	std::vector<uint8_t> delta;
};

Frames make_frames()
{
	std::vector<uint8_t> idr{0x65, 0x88, 0x80, 0x10};
	std::vector<uint8_t> slice{0x41, 0x9a, 0x20};
	idr.resize(fanout_payload_bytes, 0x5A);
	slice.resize(fanout_payload_bytes, 0x5A);
	return {velk_test::h264_keyframe(idr), velk_test::annexb({slice})};
}

struct Outcome {
	double p50_ms = 0;
	double p99_ms = 0;
};
std::map<int64_t, Outcome> outcomes;

int32_t connect(const std::string &url, int32_t publish, int32_t consume, Subscriber &status)
{
	return moq_session_connect(url.data(), url.size(), publish, consume, Subscriber::on_status, &status);
}

void RelayFanout(benchmark::State &state)
{
	const size_t subscriber_count = static_cast<size_t>(state.range(0));
	auto started = moq_test_relay::TestRelay::start();
	if (!started) {
		state.SkipWithError(started.error().c_str());
		return;
	}
	auto relay = std::move(started).value();
	// Each session's client reads its roots; the relay's alone, not the system's folder too.
	setenv("SSL_CERT_FILE", relay->roots_file().c_str(), 1);
	unsetenv("SSL_CERT_DIR");
	const std::string url = relay->url("moql", "/");
	const Frames frames = make_frames();
	const std::string_view format = "h264";

	Subscriber &publisher = lasting_subscriber();
	publisher.origin = moq_origin_create();
	const int32_t broadcast = moq_broadcast_create();
	moq_origin_publish(publisher.origin, path.data(), path.size(), broadcast);
	const int32_t media = moq_media_create(broadcast, format.data(), format.size(), nullptr, 0);
	publisher.session = connect(url, publisher.origin, 0, publisher);
	if (media <= 0 || !wait_until([&] { return publisher.status.load() == 0; }, ready_limit)) {
		state.SkipWithError("the publisher did not connect");
		return;
	}
	int written = 0;
	bool all_subscribed = false;
	auto write_next = [&] {
		const bool keyframe = written % frames_per_group == 0;
		const uint64_t at = now_us();
		if (keyframe && all_subscribed && live_since_us.load() == UINT64_MAX)
			live_since_us = at;
		moq_media_write(media, keyframe ? frames.keyframe.data() : frames.delta.data(),
				keyframe ? frames.keyframe.size() : frames.delta.size(), at);
		++written;
	};
	write_next();

	Deliveries deliveries;
	std::vector<Subscriber *> subscribers;
	for (size_t i = 0; i < subscriber_count; ++i) {
		Subscriber &subscriber = lasting_subscriber();
		subscriber.deliveries = &deliveries;
		subscriber.origin = moq_origin_create();
		subscriber.session = connect(url, 0, subscriber.origin, subscriber);
		subscribers.push_back(&subscriber);
	}
	for (Subscriber *subscriber : subscribers) {
		const bool ready = wait_until([&] { return subscriber->status.load() == 0; }, ready_limit) &&
				   wait_until(
					   [&] {
						   return (subscriber->consume = moq_origin_consume(
								   subscriber->origin, path.data(), path.size())) > 0;
					   },
					   ready_limit) &&
				   moq_consume_catalog(subscriber->consume, Subscriber::on_catalog, subscriber) > 0 &&
				   wait_until([&] { return subscriber->catalog.load() > 0; }, ready_limit);
		if (!ready) {
			state.SkipWithError("a subscriber did not get the catalog");
			return;
		}
		subscriber->track = moq_catalog_video_subscribe(subscriber->catalog.load(), 0, max_latency_ms,
								Subscriber::on_frame, subscriber);
	}

	// Until every subscriber has frames of a group begun after all had subscribed: a subscriber
	// that joins in the middle of a group first catches up on that group's earlier frames, which
	// says nothing about fan-out.
	all_subscribed = true;
	live_since_us = UINT64_MAX;
	auto tick = steady_clock::now();
	const auto pace = std::chrono::microseconds(1'000'000 / frames_per_second);
	const bool warm = wait_until(
		[&] {
			for (int i = 0; i < 10; ++i) {
				std::this_thread::sleep_until(tick += pace);
				write_next();
			}
			return std::all_of(subscribers.begin(), subscribers.end(),
					   [](const Subscriber *subscriber) { return subscriber->live.load() >= 20; });
		},
		ready_limit);
	if (!warm) {
		state.SkipWithError("frames did not reach every subscriber");
		return;
	}

	std::vector<double> delays;
	size_t expected = 0;
	for (auto _ : state) {
		deliveries.begin(now_us());
		tick = steady_clock::now();
		for (int i = 0; i < frames_per_iteration; ++i) {
			std::this_thread::sleep_until(tick += pace);
			write_next();
		}
		expected += subscriber_count * frames_per_iteration;
		const size_t target = subscriber_count * frames_per_iteration;
		// A reader that falls behind skips to the newest group, so not every frame need arrive.
		wait_until([&] { return deliveries.count() >= target; }, 2s);
		const std::vector<double> measured = deliveries.delays_ms();
		delays.insert(delays.end(), measured.begin(), measured.end());
	}
	const Outcome outcome{vuk_bench::percentile(delays, 0.50), vuk_bench::percentile(delays, 0.99)};
	outcomes[state.range(0)] = outcome;
	state.counters["p50_ms"] = outcome.p50_ms;
	state.counters["p99_ms"] = outcome.p99_ms;
	state.counters["delivered"] = expected ? static_cast<double>(delays.size()) / static_cast<double>(expected) : 0;
	state.SetItemsProcessed(static_cast<int64_t>(delays.size()));

	for (Subscriber *subscriber : subscribers) {
		moq_track_close(subscriber->track);
		moq_catalog_close(subscriber->catalog.load());
		moq_consume_close(subscriber->consume);
		moq_session_close(subscriber->session);
	}
	moq_session_close(publisher.session);
	// The final callbacks come on the library's thread; let them pass before the deliveries go.
	std::this_thread::sleep_for(200ms);
	for (Subscriber *subscriber : subscribers)
		moq_origin_close(subscriber->origin);
	moq_media_close(media);
	moq_broadcast_close(broadcast);
	moq_origin_close(publisher.origin);
}

BENCHMARK(RelayFanout)
	->ArgName("subscribers")
	->Arg(1)
	->Arg(10)
	->Arg(100)
	->Iterations(3)
	->UseRealTime()
	->Unit(benchmark::kMillisecond);

} // namespace

[[maybe_unused]] const bool relay_fanout_figures = vuk_bench::after_run([] {
	if (outcomes.count(1) && outcomes.count(100)) {
		const Outcome &one = outcomes[1];
		const Outcome &fanned = outcomes[100];
		std::printf("relay fan-out at %d frames/s to 100 subscribers: one-way p50 %.2f ms, p99 %.2f ms "
			    "(anchors 4 and 7 ms); one subscriber: p50 %.2f ms, p99 %.2f ms; p99 ratio %.2f\n",
			    frames_per_second, fanned.p50_ms, fanned.p99_ms, one.p50_ms, one.p99_ms,
			    one.p99_ms > 0 ? fanned.p99_ms / one.p99_ms : 0.0);
	}
});
