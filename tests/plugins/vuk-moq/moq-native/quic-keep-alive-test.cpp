// Through the driver's timers, the keep-alive holds a quiet connection open past the idle timeout.
#include "moq-native/quic/session.hpp"

#include "quic-server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace moq_native;

TEST(QuicKeepAlive, HoldsAQuietConnectionPastTheIdleTimeout)
{
	moq_lite::Runtime runtime;
	runtime.start("quic-test");
	QuicTestServer server(runtime);
	auto client = dual_stack_client(runtime);
	UdpRelay relay(server.address());
	auto pair = runtime.block_on(connect_pair(*client, server, "moql", relay.address()));
	ASSERT_TRUE(pair.client && pair.server) << pair.error;
	const size_t before = relay.to_server.load();
	std::this_thread::sleep_for(std::chrono::seconds(13));
	EXPECT_FALSE(pair.client->poll_closed()) << pair.client->poll_closed()->text();
	EXPECT_FALSE(pair.server->poll_closed()) << pair.server->poll_closed()->text();
	// Pings every 4 s from each side; each draws an acknowledgement.
	EXPECT_GE(relay.to_server.load() - before, 3u);
	auto carried = runtime.block_on(within(carry_uni(*pair.client, *pair.server, "awake")));
	ASSERT_TRUE(carried);
	EXPECT_EQ(*carried, "awake");
}
