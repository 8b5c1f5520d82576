// Two draft-flavour sessions over the in-memory transport carry 60 simulated seconds of one
// 6 Mbit/s video track (60-frame groups) and one audio track: latency from write_chunk on the
// publishing side to the read_chunk that completes the frame on the subscribing side, against the
// same writes read straight from the model. A stalled subscriber (a peer that never reads) shows
// how many subgroup streams one subscription keeps open.
#include "bench/support/bench-runner.hpp"
#include "bench/moq-lite/media-schedule.hpp"

#include "moq-lite/stream/stream.hpp"
#include "moq-lite/ietf/session.hpp"
#include "moq-lite/ietf/subscribe.hpp"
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
using namespace moq_lite::ietf;
using namespace media_schedule;

namespace {

void BM_IetfSessionLatency(benchmark::State &state)
{
	for (auto _ : state) {
		state.PauseTiming();
		Runtime runtime;
		runtime.start("bench-ietf");
		MemoryPair pair = memory_session_pair();
		// The in-memory session opens the stream at once, so the poll result is unwrapped without
		// waiting. The client opens before the server accepts its end.
		auto opened = pair.client->poll_open_bi();
		BiStream client_control = std::move(*opened).value();
		BiStream server_control = accept_bi(*pair.server);

		OriginProducer publish_origin;
		OriginProducer consume_origin;
		auto [broadcast, broadcast_consumer] = BroadcastProducer::new_pair();
		auto [video, video_consumer] = Track{"video", 1}.produce();
		auto [audio, audio_consumer] = Track{"audio", 0}.produce();
		// Both tracks go in before the broadcast is published, so the subscriber finds them when
		// it arrives.
		broadcast.insert_track(video_consumer);
		broadcast.insert_track(audio_consumer);
		publish_origin.publish_broadcast("live", std::move(broadcast_consumer));

		// The client side has an origin to publish from and none to fill; the server side is the
		// opposite. Media therefore flows one way, from publish_origin to consume_origin.
		spawn_on(runtime, ietf_session_task(pair.client, Stream(std::move(client_control), draft_14),
						    publish_origin.consume(), std::nullopt, true, 100));
		spawn_on(runtime, ietf_session_task(pair.server, Stream(std::move(server_control), draft_14),
						    std::nullopt, consume_origin, false, 100));
		std::optional<BroadcastConsumer> remote;
		// The condition stores what it finds, so remote is set once the wait succeeds.
		if (!wait_for([&] { return (remote = consume_origin.consume_broadcast("live")).has_value(); })) {
			state.SkipWithError("the broadcast never arrived");
			return;
		}
		auto timeline = std::make_unique<Timeline>();
		spawn_on(runtime, read_track(remote->subscribe_track(Track{"video", 1}), *timeline));
		spawn_on(runtime, read_track(remote->subscribe_track(Track{"audio", 0}), *timeline));
		// One frame on each track first: both subscriptions are served before the clock runs.
		for (auto [track, number] : {std::pair{&video, frame_count}, std::pair{&audio, frame_count + 1}}) {
			// The numbers frame_count and frame_count + 1 lie just past the schedule's own, so
			// warm-up frames do not mix with the measured ones.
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

		// Reporting and closing are kept off the clock.
		state.PauseTiming();
		report(state, latencies);
		pair.client->close(0, "");
		state.ResumeTiming();
	}
}

// A peer that subscribes and never reads: the publisher keeps at most two subgroup streams open
// and aborts older groups instead of queuing them.
void BM_IetfStalledSubscription(benchmark::State &state)
{
	for (auto _ : state) {
		state.PauseTiming();
		Runtime runtime;
		runtime.start("bench-stalled");
		MemoryOptions stalled;
		// 16 KiB fill quickly when nobody reads, so the publisher's streams back up early in the
		// run.
		stalled.window = 16 * 1024;
		MemoryTestStream link = memory_test_stream({}, stalled);
		OriginProducer publish_origin;
		auto [broadcast, broadcast_consumer] = BroadcastProducer::new_pair();
		auto [video, video_consumer] = Track{"video", 1}.produce();
		broadcast.insert_track(video_consumer);
		publish_origin.publish_broadcast("live", std::move(broadcast_consumer));
		spawn_on(runtime, ietf_session_task(link.pair.client, Stream(std::move(link.local), draft_14),
						    publish_origin.consume(), std::nullopt, true, 100));
		// The peer has no session of its own, so its request is written by hand. Namespace and
		// track name must match the broadcast and track published above.
		Subscribe subscribe;
		subscribe.request_id = 1;
		subscribe.track_namespace = Path("live");
		subscribe.track_name = "video";
		// The message id leads and encode appends the body to the same buffer.
		std::vector<uint8_t> frame = {Subscribe::id};
		(void)subscribe.encode(frame, draft_14);
		link.peer.send->push(frame);
		// Unread bytes at the peer show that the publisher has answered its request, so the groups
		// below have a subscription to go to.
		wait_for([&] { return link.peer.recv->unread() > 0; });
		state.ResumeTiming();

		size_t max_open = 0;
		size_t max_unread = 0;
		for (int group_index = 0; group_index < seconds * video_fps / video_group; ++group_index) {
			GroupProducer group = video.append_group();
			// No latency is taken here, so the frames share the number 0 and the group is written
			// in one burst.
			for (int i = 0; i < video_group; ++i)
				Schedule::write(group, video_frame, 0);
			group.finish();
			// Gives the session's task time to open a stream for the new group and drop older ones
			// before they are counted.
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
			size_t open = 0;
			size_t unread = 0;
			for (const MemoryStream &stream : link.pair.client->streams()) {
				// Keeps the one-way streams that the publisher opened, which carry the subgroups;
				// the control stream is bidirectional and is left out.
				if (stream.bidirectional || !stream.opened_here || !stream.send)
					continue;
				// Added before the test for open streams, so bytes left in finished or reset
				// streams count too.
				unread += stream.send->unread();
				if (!stream.send->finished() && !stream.send->reset_code() &&
				    !stream.send->sender_released())
					++open;
			}
			max_open = std::max(max_open, open);
			max_unread = std::max(max_unread, unread);
		}

		state.PauseTiming();
		state.counters["groups_written"] = seconds * video_fps / video_group;
		state.counters["max_open_subgroup_streams"] = static_cast<double>(max_open);
		state.counters["max_unread_bytes"] = static_cast<double>(max_unread);
		link.pair.client->close(0, "");
		state.ResumeTiming();
	}
}

} // namespace

BENCHMARK(BM_IetfSessionLatency)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IetfStalledSubscription)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The suffix in each name comes from the Iterations and UseRealTime settings and must change with
// them.
[[maybe_unused]] const bool ietf_session_ratios = vuk_bench::add_ratios(
	{{"BM_IetfSessionLatency/iterations:3/real_time", "BM_ModelLatency/iterations:3/real_time",
	  "p99_us under 1000; max_open_subgroup_streams at most 2"}});
