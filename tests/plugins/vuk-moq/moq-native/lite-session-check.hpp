// A lite session run over two connected transport sessions: a broadcast published on one side
// and the payload of its first frame as the other side reads it.
#pragma once

#include "moq-lite/lite/session-lite.hpp"
#include "moq-lite/model/origin.hpp"
#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/race.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "moq-lite/setup.hpp"
#include "moq-lite/testing/memory-session.hpp"
#include "support/wait-until.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lite_session_check {

// One side of a lite session after its set-up exchange, which a stand-in stream replaces here.
inline void start_lite(moq_lite::Runtime &runtime, std::shared_ptr<moq_lite::Session> session,
		       std::unique_ptr<moq_lite::RecvStream> setup, std::optional<moq_lite::OriginConsumer> publish,
		       std::optional<moq_lite::OriginProducer> consume)
{
	const uint64_t version = moq_lite::lite_version_2;
	moq_lite::lite::Publisher publisher(session, std::move(publish), version);
	moq_lite::lite::Subscriber subscriber(session, std::move(consume), version);
	auto [init, ignored] = moq_lite::oneshot<>();
	moq_lite::spawn_on(runtime, moq_lite::lite_session_task(moq_lite::Reader(std::move(setup), version),
								std::move(publisher), std::move(subscriber),
								std::move(init), std::move(session)));
}

// Writes a group with the frame "hello" on the track until one reaches the reader, which gets
// groups only once its subscription has reached the publisher, and gives the first frame's
// payload.
inline moq_lite::Task<std::string> first_frame(moq_lite::TrackProducer &video, moq_lite::TrackConsumer track)
{
	std::optional<moq_lite::GroupConsumer> received;
	const auto end = std::chrono::steady_clock::now() + vuk_test::wait_deadline;
	while (!received && std::chrono::steady_clock::now() < end) {
		moq_lite::GroupProducer group = video.append_group();
		moq_lite::FrameProducer frame = group.create_frame(5);
		frame.write_chunk(moq_lite::Bytes::copy_from(std::string_view("hello")));
		frame.finish();
		group.finish();
		auto next = moq_lite::race(moq_lite::Order::Fixed, track.next_group(),
					   moq_lite::sleep_for(std::chrono::milliseconds(100)));
		auto got = co_await std::move(next);
		if (got.index() != 0)
			continue;
		if (!got.template get<0>() || !got.template get<0>().value())
			co_return "no group";
		received = std::move(*got.template get<0>().value());
	}
	if (!received)
		co_return "no group arrived";
	auto waiting_frame = received->next_frame();
	auto frame = co_await std::move(waiting_frame);
	if (!frame || !*frame)
		co_return "no frame";
	moq_lite::FrameConsumer payload = std::move(**frame);
	std::string text;
	for (;;) {
		auto reading = payload.read_chunk();
		auto chunk = co_await std::move(reading);
		if (!chunk || !*chunk)
			break;
		text += (*chunk)->text();
	}
	co_return text;
}

// Publishes "live" with one "video" track on the publishing side, waits for the announcement on
// the reading side, writes frames "hello" until the reader got one, and gives the payload the
// reader got, or what went wrong on the way.
inline std::string frame_across(moq_lite::Runtime &runtime, std::shared_ptr<moq_lite::Session> publishing,
				std::shared_ptr<moq_lite::Session> reading)
{
	moq_lite::MemoryTestStream publishing_setup = moq_lite::memory_test_stream();
	moq_lite::MemoryTestStream reading_setup = moq_lite::memory_test_stream();

	moq_lite::OriginProducer published;
	moq_lite::OriginProducer received;
	auto [broadcast, broadcast_consumer] = moq_lite::BroadcastProducer::new_pair();
	auto [video, video_consumer] = moq_lite::Track{"video", 1}.produce();
	broadcast.insert_track(video_consumer);
	published.publish_broadcast("live", std::move(broadcast_consumer));
	start_lite(runtime, std::move(publishing), std::move(publishing_setup.local.recv), published.consume(),
		   std::nullopt);
	start_lite(runtime, std::move(reading), std::move(reading_setup.local.recv), std::nullopt, received);

	std::optional<moq_lite::BroadcastConsumer> remote;
	if (!vuk_test::wait_until([&] { return (remote = received.consume_broadcast("live")).has_value(); }))
		return "the announcement never crossed";
	return runtime.block_on(first_frame(video, remote->subscribe_track(moq_lite::Track{"video", 1})));
}

} // namespace lite_session_check
