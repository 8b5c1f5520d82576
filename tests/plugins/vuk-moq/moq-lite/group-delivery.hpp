// Checks of a publisher's group streams that both flavours share: one group per audio frame at
// 48 frames a second reaches a peer that keeps up but acknowledges late, a burst of them reaches
// it after the publisher's own runtime thread was held up, groups whose ends come in late (as at
// a relay) reach it too, and a peer that stops reading is skipped to the newest group.
#pragma once

#include <gtest/gtest.h>

#include "moq-lite/model/track.hpp"
#include "moq-lite/runtime/runtime.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "moq-lite/runtime/task.hpp"
#include "moq-lite/testing/memory-session.hpp"
#include "support/wait-until.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace group_delivery {

using moq_lite::MemoryStream;
using ByteList = std::vector<uint8_t>;

// The subscribed track and the peer's side of the session that serves it.
struct Subscription {
	moq_lite::TrackProducer &track;
	moq_lite::MemorySession &peer;
	// The bytes a group stream starts with, before its first frame.
	std::function<ByteList(uint64_t sequence)> group_start;
};

inline std::string payload_of(uint64_t index)
{
	std::string payload = "audio frame " + std::to_string(index);
	payload.resize(64, '.');
	return payload;
}

// The group's sequence.
inline uint64_t append_one_frame_group(moq_lite::TrackProducer &track, uint64_t index)
{
	moq_lite::GroupProducer group = track.append_group();
	const uint64_t sequence = group.sequence();
	const std::string payload = payload_of(index);
	moq_lite::FrameProducer frame = group.create_frame(payload.size());
	frame.write_chunk(moq_lite::Bytes::copy_from(payload));
	frame.finish();
	group.finish();
	return sequence;
}

inline bool ends_with(const ByteList &bytes, const std::string &tail)
{
	return bytes.size() >= tail.size() && std::equal(tail.rbegin(), tail.rend(), bytes.rbegin());
}

inline bool starts_with(const ByteList &bytes, const ByteList &head)
{
	return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
}

// The peer reads every stream at once, and acknowledges each only when two newer groups have
// started: later than a group of one audio frame lasts, as QUIC's acknowledgement delay is.
inline void expect_every_group_reaches_a_late_acknowledging_peer(Subscription subscription)
{
	using namespace std::chrono;
	constexpr uint64_t frames = 48;
	constexpr uint64_t acknowledgement_lag = 2;
	moq_lite::MemoryOptions late;
	late.acknowledge = moq_lite::MemoryAcknowledge::Late;
	subscription.peer.set_options(late);

	std::vector<MemoryStream> streams;
	const auto start = steady_clock::now();
	for (uint64_t index = 0; index < frames; ++index) {
		// The encoder's pace: one frame of 1024 samples at 48 kHz every 21.3 ms.
		std::this_thread::sleep_until(start + index * microseconds(1'000'000 * 1024 / 48'000));
		append_one_frame_group(subscription.track, index);
		std::optional<MemoryStream> stream;
		ASSERT_TRUE(vuk_test::wait_until([&] { return (stream = subscription.peer.take_uni()).has_value(); }))
			<< index;
		ASSERT_TRUE(vuk_test::wait_until([&] {
			stream->recv->take();
			return stream->recv->at_end() || stream->recv->reset_code().has_value();
		})) << index;
		streams.push_back(*stream);
		if (index >= acknowledgement_lag)
			streams[index - acknowledgement_lag].recv->acknowledge();
	}
	for (MemoryStream &stream : streams)
		stream.recv->acknowledge();

	for (uint64_t index = 0; index < frames; ++index) {
		const ByteList written = streams[index].recv->written();
		EXPECT_FALSE(streams[index].recv->reset_code().has_value()) << "group " << index << " was reset";
		EXPECT_TRUE(streams[index].recv->finished()) << index;
		EXPECT_TRUE(ends_with(written, payload_of(index))) << index;
	}
}

// Holds the runtime's only thread until released, as a machine under load may.
inline moq_lite::Task<void> hold_the_thread(std::atomic<bool> &held, std::shared_future<void> released)
{
	held = true;
	released.wait();
	co_return;
}

// The runtime thread is held up while a second of audio, one frame a group, is published: once it
// runs again every group reaches the peer whole, none reset, though the two of the window and the
// eight the track keeps in any case are long gone by then.
inline void expect_a_burst_after_a_held_up_runtime_reaches_the_peer(Subscription subscription,
								    moq_lite::Runtime &runtime)
{
	constexpr uint64_t burst = 47;
	append_one_frame_group(subscription.track, 0);
	std::vector<MemoryStream> streams;
	const auto take_streams = [&](size_t count) {
		return vuk_test::wait_until([&] {
			while (auto stream = subscription.peer.take_uni())
				streams.push_back(*stream);
			return streams.size() >= count;
		});
	};
	ASSERT_TRUE(take_streams(1));

	std::promise<void> release;
	std::atomic<bool> held = false;
	moq_lite::spawn_on(runtime, hold_the_thread(held, release.get_future().share()));
	ASSERT_TRUE(vuk_test::wait_until([&] { return held.load(); }));
	for (uint64_t index = 1; index <= burst; ++index)
		append_one_frame_group(subscription.track, index);
	release.set_value();

	ASSERT_TRUE(take_streams(burst + 1)) << streams.size() << " streams";
	std::set<uint64_t> arrived;
	for (MemoryStream &stream : streams) {
		ASSERT_TRUE(vuk_test::wait_until([&] {
			stream.recv->take();
			return stream.recv->at_end() || stream.recv->reset_code().has_value();
		}));
		EXPECT_FALSE(stream.recv->reset_code().has_value());
		for (uint64_t index = 0; index <= burst; ++index)
			if (ends_with(stream.recv->written(), payload_of(index)))
				arrived.insert(index);
	}
	EXPECT_EQ(arrived.size(), burst + 1);
}

// At a relay, a group's end comes in after newer groups have begun when its thread is held up:
// ten groups of one frame each begin before any ends, and every one still reaches the peer whole.
inline void expect_groups_that_end_late_reach_the_peer(Subscription subscription)
{
	constexpr uint64_t groups = 10;
	std::vector<moq_lite::GroupProducer> open_groups;
	std::vector<MemoryStream> streams;
	for (uint64_t index = 0; index < groups; ++index) {
		moq_lite::GroupProducer group = subscription.track.append_group();
		EXPECT_EQ(group.sequence(), index);
		const std::string payload = payload_of(index);
		moq_lite::FrameProducer frame = group.create_frame(payload.size());
		frame.write_chunk(moq_lite::Bytes::copy_from(payload));
		frame.finish();
		open_groups.push_back(std::move(group));
		std::optional<MemoryStream> stream;
		ASSERT_TRUE(vuk_test::wait_until([&] { return (stream = subscription.peer.take_uni()).has_value(); }))
			<< index;
		// The frame is in the stream before the next group begins.
		ASSERT_TRUE(vuk_test::wait_until([&] {
			stream->recv->take();
			return ends_with(stream->recv->written(), payload) || stream->recv->reset_code().has_value();
		})) << index;
		streams.push_back(*stream);
	}
	for (moq_lite::GroupProducer &group : open_groups)
		group.finish();

	for (uint64_t index = 0; index < groups; ++index) {
		ASSERT_TRUE(vuk_test::wait_until([&] {
			streams[index].recv->take();
			return streams[index].recv->at_end() || streams[index].recv->reset_code().has_value();
		})) << index;
		EXPECT_FALSE(streams[index].recv->reset_code().has_value()) << "group " << index << " was reset";
		EXPECT_TRUE(streams[index].recv->finished()) << index;
		EXPECT_TRUE(starts_with(streams[index].recv->written(), subscription.group_start(index))) << index;
		EXPECT_TRUE(ends_with(streams[index].recv->written(), payload_of(index))) << index;
	}
}

// The peer takes nothing while ten groups are published, then reads again: the groups before the
// newest two were reset, and the newest arrives whole.
inline void expect_a_stalled_peer_skips_to_the_newest_group(Subscription subscription)
{
	constexpr uint64_t groups = 10;
	moq_lite::MemoryOptions small_window;
	small_window.window = 16; // smaller than one frame: a peer that does not read holds the writer
	subscription.peer.set_options(small_window);

	// Each group gets its stream before the next begins: the window, not the track, decides.
	uint64_t newest = 0;
	std::vector<MemoryStream> streams;
	for (uint64_t index = 0; index < groups; ++index) {
		newest = append_one_frame_group(subscription.track, index);
		std::optional<MemoryStream> stream;
		ASSERT_TRUE(vuk_test::wait_until([&] { return (stream = subscription.peer.take_uni()).has_value(); }))
			<< index;
		streams.push_back(*stream);
	}

	// The peer reads again: the newest group comes whole.
	MemoryStream &newest_stream = streams.back();
	ASSERT_TRUE(vuk_test::wait_until([&] {
		newest_stream.recv->take();
		return newest_stream.recv->at_end();
	}));
	EXPECT_TRUE(starts_with(newest_stream.recv->written(), subscription.group_start(newest)));
	EXPECT_TRUE(ends_with(newest_stream.recv->written(), payload_of(groups - 1)));
	EXPECT_FALSE(newest_stream.recv->reset_code().has_value());

	// Every group older than the newest two went, and none of them came whole.
	for (size_t index = 0; index + 2 < streams.size(); ++index) {
		EXPECT_TRUE(vuk_test::wait_until([&] { return streams[index].recv->reset_code().has_value(); }))
			<< index;
		EXPECT_EQ(streams[index].recv->reset_code(), 0u) << index;
	}
}

} // namespace group_delivery
