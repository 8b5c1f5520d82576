// A scripted peer for session tests: a running runtime, an in-memory connection whose server side
// the test plays by hand, control frames written and parsed, and waits with a deadline.
#pragma once

#include <gtest/gtest.h>

#include "moq-lite/stream/stream.hpp"
#include "moq-lite/ietf/control.hpp"
#include "moq-lite/ietf/group.hpp"
#include "moq-lite/ietf/publish.hpp"
#include "moq-lite/ietf/session.hpp"
#include "moq-lite/ietf/subscribe.hpp"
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

namespace ietf_test {

using namespace moq_lite;
using namespace moq_lite::ietf;
using namespace std::chrono_literals;

using ByteList = std::vector<uint8_t>;

inline ByteList operator+(ByteList a, const ByteList &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

// A text string: its length (below 64 bytes) and its bytes.
inline ByteList text(std::string_view value)
{
	ByteList out;
	out.reserve(1 + value.size());
	out.push_back(static_cast<uint8_t>(value.size()));
	out.insert(out.end(), value.begin(), value.end());
	return out;
}

inline ByteList varint(uint64_t value)
{
	ByteList out;
	varint_encode_u64(value, out);
	return out;
}

inline ByteList frame(uint64_t type, const ByteList &body)
{
	ByteList out = varint(type);
	out.push_back(static_cast<uint8_t>(body.size() >> 8));
	out.push_back(static_cast<uint8_t>(body.size() & 0xFF));
	return out + body;
}

template <class M> ByteList frame_of(const M &message)
{
	ByteList out = varint(M::id);
	EXPECT_TRUE(message.encode(out, draft_14).ok());
	return out;
}

using vuk_test::wait_until;

struct ControlFrame {
	uint64_t type = 0;
	ByteList body;

	friend bool operator==(const ControlFrame &, const ControlFrame &) = default;
};

inline void PrintTo(const ControlFrame &frame, std::ostream *out)
{
	*out << "type " << frame.type << " body " << ::testing::PrintToString(frame.body);
}

// The peer's end of the control stream.
class PeerControl {
      public:
	explicit PeerControl(MemoryStream stream) : stream_(std::move(stream)) {}

	void push(const ByteList &bytes) { stream_.send->push(bytes); }
	void finish() { stream_.send->finish(); }
	MemoryStream &stream() { return stream_; }

	// Every complete frame the session has written so far, in order.
	const std::vector<ControlFrame> &frames()
	{
		const ByteList taken = stream_.recv->take();
		pending_.insert(pending_.end(), taken.begin(), taken.end());
		for (;;) {
			Cursor cursor(pending_);
			auto type = varint_decode(cursor);
			if (!type || cursor.remaining() < 2)
				break;
			uint8_t length[2];
			cursor.copy_to(length, 2);
			const size_t size = size_t(length[0]) << 8 | length[1];
			if (cursor.remaining() < size)
				break;
			ControlFrame frame{*type, ByteList(size)};
			cursor.copy_to(frame.body.data(), size);
			frames_.push_back(std::move(frame));
			pending_.erase(pending_.begin(),
				       pending_.begin() + static_cast<std::ptrdiff_t>(cursor.position()));
		}
		return frames_;
	}
	// The frames of one type.
	std::vector<ControlFrame> frames_of(uint64_t type)
	{
		std::vector<ControlFrame> found;
		for (const auto &frame : frames())
			if (frame.type == type)
				found.push_back(frame);
		return found;
	}
	bool wait_frames(uint64_t type, size_t count, std::chrono::milliseconds deadline = vuk_test::wait_deadline)
	{
		return wait_until([&] { return frames_of(type).size() >= count; }, deadline);
	}

      private:
	MemoryStream stream_;
	ByteList pending_;
	std::vector<ControlFrame> frames_;
};

// A session of the flavour on the client side of an in-memory connection, its control stream
// played by the test from the server side.
class SessionHarness {
      public:
	struct Options {
		bool with_publish_origin = true;
		bool with_consume_origin = true;
		uint64_t max_request_id = 100;
	};

	SessionHarness() : SessionHarness(Options()) {}
	explicit SessionHarness(Options options) : link_(memory_test_stream()), peer_(std::move(link_.peer))
	{
		runtime_.start("ietf-test");
		std::optional<OriginConsumer> publish;
		if (options.with_publish_origin)
			publish.emplace(publish_origin.consume());
		std::optional<OriginProducer> consume;
		if (options.with_consume_origin)
			consume.emplace(consume_origin);
		spawn_on(runtime_,
			 ietf_session_task(link_.pair.client, Stream(std::move(link_.local), draft_14),
					   std::move(publish), std::move(consume), true, options.max_request_id));
	}

	Runtime &runtime() { return runtime_; }
	PeerControl &peer() { return peer_; }
	MemorySession &client() { return *link_.pair.client; }
	MemorySession &server() { return *link_.pair.server; }

	// The close the session sent, once it has ended.
	std::optional<MemoryClose> wait_close(std::chrono::milliseconds deadline = vuk_test::wait_deadline)
	{
		wait_until([&] { return !client().close_calls().empty(); }, deadline);
		auto calls = client().close_calls();
		if (calls.empty())
			return std::nullopt;
		return calls.front();
	}
	// The next unidirectional stream the session opened towards the peer.
	std::optional<MemoryStream> wait_uni(std::chrono::milliseconds deadline = vuk_test::wait_deadline)
	{
		std::optional<MemoryStream> taken;
		wait_until([&] { return (taken = server().take_uni()).has_value(); }, deadline);
		return taken;
	}

	// Runs an operation of the model on the runtime, giving up after the deadline.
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

      private:
	MemoryTestStream link_;
	PeerControl peer_;
	// Declared last, so that its thread stops before anything else goes.
	Runtime runtime_;
};

// Reading a track from the test thread.
inline Task<Result<std::optional<GroupConsumer>>> next_group(TrackConsumer &track)
{
	co_return co_await track.next_group();
}
inline Task<Result<std::optional<Bytes>>> read_frame(GroupConsumer &group)
{
	co_return co_await group.read_frame();
}
inline Task<std::optional<Announcement>> next_announcement(OriginConsumer &origin)
{
	co_return co_await origin.announced();
}

} // namespace ietf_test
