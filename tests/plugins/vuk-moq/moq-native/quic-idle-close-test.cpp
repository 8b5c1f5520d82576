// Through the driver's timers, a peer that falls silent ends the connection near the idle timeout.
#include "moq-native/quic/session.hpp"

#include "quic-server.hpp"

#include <gtest/gtest.h>

#include <chrono>

using namespace moq_native;

TEST(QuicIdleClose, ASilentPeerEndsTheConnectionNearTenSeconds)
{
	moq_lite::Runtime runtime;
	runtime.start("quic-test");
	QuicTestServer server(runtime);
	auto client = dual_stack_client(runtime);
	UdpRelay relay(server.address());
	auto pair = runtime.block_on(connect_pair(*client, server, "moql", relay.address()));
	ASSERT_TRUE(pair.client && pair.server) << pair.error;
	relay.cut_to_client = true;
	relay.cut_to_server = true;
	auto closed = runtime.block_on(within(
		[](QuicSession &session) -> moq_lite::Task<QuicClosed> {
			auto closing = session.closed();
			co_return co_await std::move(closing);
		}(*pair.client),
		std::chrono::seconds(20)));
	// Counted from the last datagram the client heard, which a loaded machine may have passed on
	// well before the cut.
	const double waited =
		std::chrono::duration<double>(std::chrono::steady_clock::now() - relay.last_to_client()).count();
	ASSERT_TRUE(closed);
	EXPECT_EQ(closed->text(), "idle timeout");
	// Generous on the slow side: the timers of a loaded machine fire late.
	EXPECT_GE(waited, 9.5);
	EXPECT_LE(waited, 15.5) << waited;
	// Nothing goes to the peer once it is over.
	EXPECT_EQ(pair.client->poll_open_uni()->error()->text(), "idle timeout");
	EXPECT_EQ(client->connection_count(), 0u);
}
