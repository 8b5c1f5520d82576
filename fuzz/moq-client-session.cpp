// A whole client session over the in-memory transport, the input playing the relay: the server
// set-up (the first piece), then bytes on the set-up or control stream, on streams the relay
// opens and on the streams the client opened. The client publishes one broadcast (one track of one
// frame) and subscribes to a track of every broadcast announced to it, reading each to its end.
#include "fuzz-input.hpp"
#include "libmoq/connector.hpp"
#include "libmoq/session-connect-task.hpp"
#include "moq-lite/model/broadcast.hpp"
#include "moq-lite/model/origin.hpp"
#include "moq-lite/runtime/runtime.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "moq-lite/testing/memory-session.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace moq_lite;
using namespace std::chrono_literals;

namespace {

// A wait that runs out decides nothing: the relay goes on with its script, or the input ends.
constexpr auto long_wait = 5s;
// How long the relay lets the client catch up before it answers on the client's streams.
constexpr auto catch_up = 50ms;

template <class Condition> bool wait_for(Condition condition, std::chrono::microseconds deadline = long_wait)
{
	const auto end = std::chrono::steady_clock::now() + deadline;
	while (!condition()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(50us);
	}
	return true;
}

Runtime &runtime()
{
	static Runtime *const started = [] {
		auto *made = new Runtime;
		made->start("fuzz-session");
		return made;
	}();
	return *started;
}

Task<moq::ConnectResult> hand_over(std::shared_ptr<MemorySession> session)
{
	co_return moq::ConnectResult(std::shared_ptr<Session>(std::move(session)));
}

Task<void> read_track(TrackConsumer track)
{
	for (;;) {
		auto group = co_await track.next_group();
		if (!group || !*group)
			co_return;
		for (;;) {
			auto frame = co_await (*group)->next_frame();
			if (!frame || !*frame)
				break;
			auto whole = co_await (*frame)->read_all();
			if (!whole)
				break;
		}
	}
}

// Subscribes to a track of every broadcast announced, until the origin ends.
Task<void> subscribe_announced(OriginConsumer origin)
{
	std::vector<ChildTask<void>> readers;
	for (;;) {
		auto announcement = co_await origin.announced();
		if (!announcement)
			co_return;
		if (announcement->broadcast)
			readers.push_back(
				spawn_child(read_track(announcement->broadcast->subscribe_track({"catalog.json", 0}))));
	}
}

Task<void> connect(std::shared_ptr<std::atomic<bool>> ended, OriginConsumer publish, OriginProducer consume)
{
	auto url = moq_native::parse_url("https://relay.test/fuzz");
	(void)co_await moq::session_connect_task(std::move(*url), std::move(publish), std::move(consume), nullptr,
						 nullptr);
	*ended = true;
}

// Every byte the relay sent was taken by the client, or the client gave the stream up.
bool settled(const std::vector<MemoryPipe> &pipes)
{
	for (const MemoryPipe &pipe : pipes)
		if (pipe.unread() != 0 && !pipe.receiver_released() && !pipe.stop_code())
			return false;
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	vuk_fuzz::FuzzInput input(data, size);
	MemoryPair pair = memory_session_pair();
	moq::set_connector([client = pair.client](moq_native::Url) { return hand_over(client); });

	OriginProducer publish_origin;
	BroadcastProducer broadcast;
	auto [track_writer, track_reader] = Track{"video", 0}.produce();
	broadcast.insert_track(track_reader);
	// One group of one frame, for the relay's subscriptions to be served.
	GroupProducer group = track_writer.append_group();
	FrameProducer frame = group.create_frame(5);
	frame.write_chunk(Bytes::copy_from(std::string_view("frame")));
	frame.finish();
	group.finish();
	publish_origin.publish_broadcast("fuzz", broadcast.consume());
	OriginProducer consume_origin;

	auto ended = std::make_shared<std::atomic<bool>>(false);
	ChildTask<void> subscriber = spawn_child_on(runtime(), subscribe_announced(consume_origin.consume()));
	ChildTask<void> session = spawn_child_on(runtime(), connect(ended, publish_origin.consume(), consume_origin));

	std::optional<MemoryStream> setup;
	std::vector<MemoryPipe> sent;
	std::vector<MemoryStream> taken;
	if (wait_for([&] { return (setup = pair.server->take_bi()).has_value(); })) {
		setup->send->push(input.piece(true));
		sent.push_back(*setup->send);
		while (!input.empty()) {
			const uint8_t command = input.byte();
			const auto bytes = input.piece(true);
			std::optional<MemoryPipe> pipe;
			switch (command % 4) {
			case 0:
				pipe = setup->send;
				break;
			case 1:
				pipe = pair.server->open_uni_raw().send;
				break;
			case 2:
				pipe = pair.server->open_bi_raw().send;
				break;
			default:
				wait_for([&] { return *ended || settled(sent); }, catch_up);
				while (auto opened = pair.server->take_bi())
					taken.push_back(*opened);
				if (!taken.empty())
					pipe = taken[(command >> 2) % taken.size()].send;
				break;
			}
			if (!pipe)
				continue;
			pipe->push(bytes);
			if (command & 0x80)
				pipe->finish();
			sent.push_back(*pipe);
		}
		wait_for([&] { return *ended || settled(sent); }, 4 * catch_up);
	}
	pair.server->close(0, "fuzz input ended");
	wait_for([&] { return session.finished(); });
	session.cancel();
	subscriber.cancel();
	wait_for([&] { return session.finished() && subscriber.finished(); });
	moq::set_connector({});
	return 0;
}
