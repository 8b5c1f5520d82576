// A scripted peer for lite session tests: a running runtime, an in-memory connection whose server
// side the test plays by hand, the lite session on the client side, and waits with a deadline.
#pragma once

#include <gtest/gtest.h>

#include "moq-lite/stream/stream.hpp"
#include "moq-lite/coding/varint.hpp"
#include "moq-lite/lite/messages.hpp"
#include "moq-lite/lite/session-lite.hpp"
#include "moq-lite/log/capture.hpp"
#include "moq-lite/model/origin.hpp"
#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/race.hpp"
#include "moq-lite/runtime/runtime.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "moq-lite/testing/memory-session.hpp"
#include "support/wait-until.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lite_test {

using namespace moq_lite;
using namespace moq_lite::lite;
using namespace std::chrono_literals;

using ByteList = std::vector<uint8_t>;

inline constexpr uint64_t lite_v1 = 0xff0dad01;
inline constexpr uint64_t lite_v2 = 0xff0dad02;

inline ByteList operator+(ByteList a, const ByteList &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

template <class F> ByteList encoded(F encode)
{
	BytesMut buffer;
	encode(buffer);
	auto span = buffer.span();
	return ByteList(span.begin(), span.end());
}

inline ByteList varint(uint64_t value)
{
	return encoded([&](BytesMut &b) { varint_encode_u64(value, b); });
}

// The opening of a group stream: its type, the subscription id and the group's sequence.
inline ByteList group_start(uint64_t id, uint64_t sequence)
{
	return varint(0) + encoded([&](BytesMut &b) { lite_encode_group_header(id, sequence, b); });
}

using vuk_test::wait_until;

// Collects what the session wrote on a stream direction the test reads.
struct Taken {
	MemoryPipe pipe;
	ByteList bytes;

	const ByteList &now()
	{
		auto more = pipe.take();
		bytes.insert(bytes.end(), more.begin(), more.end());
		return bytes;
	}
	bool wait_size(size_t size, std::chrono::milliseconds deadline = vuk_test::wait_deadline)
	{
		return wait_until([&] { return now().size() >= size; }, deadline);
	}
};

class LiteHarness {
      public:
	struct Options {
		bool with_publish_origin = true;
		bool with_consume_origin = true;
		uint64_t version = lite_v2;
		size_t max_buffer = Reader::default_max_buffer;
	};

	LiteHarness() : LiteHarness(Options()) {}
	explicit LiteHarness(Options options) : link_(memory_test_stream())
	{
		runtime_.start("lite-test");
		std::optional<OriginConsumer> publish;
		if (options.with_publish_origin)
			publish.emplace(publish_origin.consume());
		std::optional<OriginProducer> consume;
		if (options.with_consume_origin)
			consume.emplace(consume_origin);
		Publisher publisher(link_.pair.client, std::move(publish), options.version);
		Subscriber subscriber(link_.pair.client, std::move(consume), options.version);
		publisher.max_buffer = options.max_buffer;
		subscriber.max_buffer = options.max_buffer;
		auto [sender, receiver] = oneshot<>();
		init = std::move(receiver);
		Reader setup(std::move(link_.local.recv), options.version);
		spawn_on(runtime_, lite_session_task(std::move(setup), std::move(publisher), std::move(subscriber),
						     std::move(sender), link_.pair.client));
	}

	Runtime &runtime() { return runtime_; }
	MemorySession &client() { return *link_.pair.client; }
	MemorySession &server() { return *link_.pair.server; }
	// The set-up stream as the peer sends it.
	MemoryPipe &setup() { return *link_.peer.send; }

	std::optional<MemoryClose> wait_close(std::chrono::milliseconds deadline = vuk_test::wait_deadline)
	{
		wait_until([&] { return !client().close_calls().empty(); }, deadline);
		auto calls = client().close_calls();
		if (calls.empty())
			return std::nullopt;
		return calls.front();
	}
	std::optional<MemoryStream> wait_bi(std::chrono::milliseconds deadline = vuk_test::wait_deadline)
	{
		std::optional<MemoryStream> taken;
		wait_until([&] { return (taken = server().take_bi()).has_value(); }, deadline);
		return taken;
	}
	std::optional<MemoryStream> wait_uni(std::chrono::milliseconds deadline = vuk_test::wait_deadline)
	{
		std::optional<MemoryStream> taken;
		wait_until([&] { return (taken = server().take_uni()).has_value(); }, deadline);
		return taken;
	}
	// The announce stream the session opens, answered with the list.
	std::optional<MemoryStream> answer_announce(const std::vector<Path> &paths)
	{
		auto stream = wait_bi();
		if (!stream)
			return std::nullopt;
		stream->send->push(encoded([&](BytesMut &b) { lite_encode_announce_list(paths, b); }));
		return stream;
	}
	// True once the init signal came; false when the sender went unsent or the deadline passed.
	bool wait_init(std::chrono::milliseconds deadline = vuk_test::wait_deadline)
	{
		auto got = run(receive_init(), deadline);
		return got.has_value() && *got;
	}

	template <class T>
	std::optional<T> run(Task<T> task, std::chrono::milliseconds deadline = vuk_test::wait_deadline)
	{
		auto raced = runtime_.block_on(race(Order::Fixed, std::move(task), sleep_for(deadline)));
		if (raced.index() != 0)
			return std::nullopt;
		return std::move(raced.template get<0>());
	}

	OriginProducer publish_origin;
	OriginProducer consume_origin;
	OneshotReceiver<> init;

      private:
	Task<bool> receive_init() { co_return (co_await init.recv()).has_value(); }

	MemoryTestStream link_;
	// Declared last, so that its thread stops before anything else goes.
	Runtime runtime_;
};

inline Task<Result<std::optional<GroupConsumer>>> next_group(TrackConsumer &track)
{
	co_return co_await track.next_group();
}
inline Task<Result<std::optional<FrameConsumer>>> next_frame(GroupConsumer &group)
{
	co_return co_await group.next_frame();
}
inline Task<Result<std::optional<Bytes>>> read_chunk(FrameConsumer &frame)
{
	co_return co_await frame.read_chunk();
}

} // namespace lite_test
