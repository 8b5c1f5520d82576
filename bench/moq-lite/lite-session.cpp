// Two lite sessions over the in-memory transport carry 60 simulated seconds of one 6 Mbit/s video
// track (60-frame groups) and one audio track: latency from write_chunk on the publishing side to
// the read_chunk that completes the frame on the subscribing side, against the same writes read
// straight from the model. A stalled subscriber (a peer that never reads its group streams) shows
// how many group streams one subscription keeps open and how many bytes wait unread.
#include "bench/support/bench-runner.hpp"
#include "bench/moq-lite/media-schedule.hpp"

#include "moq-lite/stream/stream.hpp"
#include "moq-lite/lite/messages.hpp"
#include "moq-lite/lite/session-lite.hpp"
#include "moq-lite/model/origin.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "moq-lite/testing/memory-session.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace moq_lite;

using namespace media_schedule;

namespace {

constexpr uint64_t lite_version = 0xff0dad02;

// A lite session on one side; the set-up stream is read from the given receive half.
void start_session(Runtime &runtime, std::shared_ptr<MemorySession> session, std::unique_ptr<RecvStream> setup,
		   std::optional<OriginConsumer> publish, std::optional<OriginProducer> consume)
{
	lite::Publisher publisher(session, std::move(publish), lite_version);
	lite::Subscriber subscriber(session, std::move(consume), lite_version);
	auto [init, ignored] = oneshot<>();
	spawn_on(runtime, lite_session_task(Reader(std::move(setup), lite_version), std::move(publisher),
					    std::move(subscriber), std::move(init), session));
}

void BM_LiteSessionLatency(benchmark::State &state)
{
	for (auto _ : state) {
		state.PauseTiming();
		Runtime runtime;
		runtime.start("bench-lite");
		MemoryPair pair = memory_session_pair();
		MemoryStream client_setup_raw = pair.server->open_bi_raw();
		MemoryStream server_setup_raw = pair.client->open_bi_raw();
		BiStream client_setup = accept_bi(*pair.client);
		BiStream server_setup = accept_bi(*pair.server);

		OriginProducer publish_origin;
		OriginProducer consume_origin;
		auto [broadcast, broadcast_consumer] = BroadcastProducer::new_pair();
		auto [video, video_consumer] = Track{"video", 1}.produce();
		auto [audio, audio_consumer] = Track{"audio", 0}.produce();
		broadcast.insert_track(video_consumer);
		broadcast.insert_track(audio_consumer);
		publish_origin.publish_broadcast("live", std::move(broadcast_consumer));

		start_session(runtime, pair.client, std::move(client_setup.recv), publish_origin.consume(),
			      std::nullopt);
		start_session(runtime, pair.server, std::move(server_setup.recv), std::nullopt, consume_origin);
		std::optional<BroadcastConsumer> remote;
		if (!wait_for([&] { return (remote = consume_origin.consume_broadcast("live")).has_value(); })) {
			state.SkipWithError("the broadcast never arrived");
			return;
		}
		auto timeline = std::make_unique<Timeline>();
		spawn_on(runtime, read_track(remote->subscribe_track(Track{"video", 1}), *timeline));
		spawn_on(runtime, read_track(remote->subscribe_track(Track{"audio", 0}), *timeline));
		// One frame on each track first: both subscriptions are served before the clock runs.
		for (auto [track, number] : {std::pair{&video, frame_count}, std::pair{&audio, frame_count + 1}}) {
			GroupProducer warm_up = track->append_group();
			Schedule::write(warm_up, 64, static_cast<uint64_t>(number));
			warm_up.finish();
		}
		if (!wait_for([&] { return timeline->seen(frame_count) && timeline->seen(frame_count + 1); })) {
			state.SkipWithError("the subscriptions were never served");
			return;
		}
		state.ResumeTiming();

		Schedule schedule{video, audio};
		const auto latencies = schedule.run(*timeline);

		state.PauseTiming();
		report(state, latencies);
		pair.client->close(0, "");
		state.ResumeTiming();
	}
}

// A peer that subscribes and never reads: the publisher keeps at most two subgroup streams open
// and aborts older groups instead of queuing them.
// A peer that subscribes and never reads its group streams: the publisher keeps at most two of
// them open and aborts older groups instead of queuing them, so the unread bytes stay bounded.
void BM_LiteStalledSubscription(benchmark::State &state)
{
	for (auto _ : state) {
		state.PauseTiming();
		Runtime runtime;
		runtime.start("bench-stalled");
		MemoryOptions stalled;
		stalled.window = 16 * 1024;
		MemoryTestStream link = memory_test_stream({}, stalled);
		OriginProducer publish_origin;
		auto [broadcast, broadcast_consumer] = BroadcastProducer::new_pair();
		auto [video, video_consumer] = Track{"video", 1}.produce();
		broadcast.insert_track(video_consumer);
		publish_origin.publish_broadcast("live", std::move(broadcast_consumer));
		start_session(runtime, link.pair.client, std::move(link.local.recv), publish_origin.consume(),
			      std::nullopt);
		MemoryStream request = link.pair.server->open_bi_raw();
		BytesMut bytes;
		varint_encode_u64(2, bytes);
		lite_encode_subscribe(lite::Subscribe{0, Path("live"), "video", 1}, bytes);
		request.send->push(bytes.span());
		wait_for([&] { return request.recv->unread() > 0; });
		state.ResumeTiming();

		size_t max_open = 0;
		size_t max_unread = 0;
		size_t last_unread = 0;
		for (int group_index = 0; group_index < seconds * video_fps / video_group; ++group_index) {
			GroupProducer group = video.append_group();
			for (int i = 0; i < video_group; ++i)
				Schedule::write(group, video_frame, 0);
			group.finish();
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
			size_t open = 0;
			size_t unread = 0;
			for (const MemoryStream &stream : link.pair.client->streams()) {
				if (stream.bidirectional || !stream.opened_here || !stream.send)
					continue;
				if (!stream.send->finished() && !stream.send->reset_code() &&
				    !stream.send->sender_released()) {
					++open;
					unread += stream.send->unread();
				}
			}
			max_open = std::max(max_open, open);
			max_unread = std::max(max_unread, unread);
			last_unread = unread;
		}

		state.PauseTiming();
		state.counters["groups_written"] = seconds * video_fps / video_group;
		state.counters["max_open_group_streams"] = static_cast<double>(max_open);
		state.counters["max_unread_bytes"] = static_cast<double>(max_unread);
		state.counters["last_unread_bytes"] = static_cast<double>(last_unread);
		link.pair.client->close(0, "");
		state.ResumeTiming();
	}
}

} // namespace

BENCHMARK(BM_LiteSessionLatency)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LiteStalledSubscription)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

[[maybe_unused]] const bool lite_session_ratios = vuk_bench::add_ratios(
	{{"BM_LiteSessionLatency/iterations:3/real_time", "BM_ModelLatency/iterations:3/real_time",
	  "p99_us under 1000; max_open_group_streams at most 2"}});
