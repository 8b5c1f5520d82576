// The TCP side of a WebSocket connection: addresses tried in turn with the last error reported,
// and bytes already read off a socket handed back first.
#include "moq-native/websocket/byte-stream.hpp"

#include "moq-lite/runtime/spawn.hpp"
#include "websocket-test-peer.hpp"

#include <gtest/gtest.h>

using asio::ip::tcp;
using moq_lite::Runtime;
using moq_lite::Task;
using namespace websocket_test;

namespace {

// Gives each test a started runtime of its own, along with a port that refuses connections.
class ByteStreamTest : public ::testing::Test {
      protected:
	void SetUp() override { runtime.start("ws-bytes"); }

	// A port on 127.0.0.1 where nothing listens.
	uint16_t closed_port()
	{
		// The listener takes a port from the system and is destroyed on return, after its number
		// has been read, so a connection to that port is then refused.
		Listener gone(runtime);
		return gone.port();
	}

	Runtime runtime;
};

tcp::endpoint loopback_endpoint(uint16_t port)
{
	return {asio::ip::make_address("127.0.0.1"), port};
}

// Link-local without a scope: the system refuses it at once, with an error of its own.
const tcp::endpoint unscoped{asio::ip::make_address("fe80::1"), 9};

TEST_F(ByteStreamTest, TriesEachAddressUntilOneAccepts)
{
	const uint16_t closed = closed_port();
	// The port is a parameter, not a capture, so it is copied into the coroutine's own frame.
	const bool connected = runtime.block_on([](uint16_t refused) -> Task<bool> {
		Listener listener(*Runtime::current());
		// Accepting runs as a child task, beside the connection attempt awaited below. The two
		// failing addresses come first in the list, so success means both were passed over.
		auto accepting = moq_lite::spawn_child(listener.accept());
		auto connecting = moq_native::tcp_connect_any(
			{unscoped, loopback_endpoint(refused), loopback_endpoint(listener.port())});
		auto stream = co_await std::move(connecting);
		auto joining = accepting.join();
		auto accepted = co_await std::move(joining);
		// The join's result is tested before the stream inside it, which may itself be missing.
		co_return stream.ok() && accepted &&*accepted;
	}(closed));
	EXPECT_TRUE(connected);
}

TEST_F(ByteStreamTest, ReportsTheLastAddressError)
{
	const uint16_t closed = closed_port();
	struct Case {
		std::vector<tcp::endpoint> addresses;
		std::string error;
	};
	// The first two cases hold the same kind of failing addresses in opposite order, so reporting
	// the first error instead of the last would fail both. An empty list has an error of its own.
	const Case cases[] = {
		{{unscoped, loopback_endpoint(closed)}, "Connection refused"},
		{{loopback_endpoint(closed), unscoped}, "Invalid argument"},
		{{}, "no addresses"},
	};
	for (const auto &c : cases) {
		auto result = runtime.block_on(moq_native::tcp_connect_any(c.addresses));
		ASSERT_FALSE(result);
		EXPECT_EQ(result.error(), c.error);
	}
	// Connecting by host and port has to report the same system error as connecting to a list of
	// endpoints.
	auto named = runtime.block_on(moq_native::tcp_connect("127.0.0.1", closed));
	ASSERT_FALSE(named);
	EXPECT_EQ(named.error(), "Connection refused");
}

TEST_F(ByteStreamTest, HandsBackBytesAlreadyReadFirst)
{
	const std::string text = runtime.block_on([]() -> Task<std::string> {
		Listener listener(*Runtime::current());
		auto accepting = moq_lite::spawn_child(listener.accept_socket());
		auto connecting = moq_native::tcp_connect("127.0.0.1", listener.port());
		auto client = std::move(co_await std::move(connecting)).value();
		auto joining = accepting.join();
		auto socket = std::move(**co_await std::move(joining));
		// The client writes and closes before the server side reads, so the read loop below is
		// sure to reach an end.
		auto writing = client->write_all(bytes_of("cd"));
		co_await std::move(writing);
		client->close();

		// 'a' and 'b' stand for bytes taken off the socket earlier. They must come out ahead of
		// the "cd" still to be read from it.
		auto server = moq_native::tcp_byte_stream(std::move(socket), {'a', 'b'});
		std::string received;
		for (;;) {
			// A one-byte buffer spreads the handed-back bytes over several reads and crosses from
			// them to the socket in mid-text: the reads give a, b, c, d, and then 0 at the end.
			uint8_t chunk[1];
			auto reading = server->read_some(chunk);
			auto read = co_await std::move(reading);
			if (!read || read.value() == 0)
				break;
			received.push_back(static_cast<char>(chunk[0]));
		}
		co_return received;
	}());
	EXPECT_EQ(text, "abcd");
}

} // namespace
