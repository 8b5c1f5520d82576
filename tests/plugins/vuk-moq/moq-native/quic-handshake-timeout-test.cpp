// Through the driver's timers, a connect to a server that never answers fails near 10 s.
#include "moq-native/quic/endpoint.hpp"

#include "quic-server.hpp"

#include <gtest/gtest.h>

#include <chrono>

using namespace moq_native;

TEST(QuicHandshakeTimeout, AConnectToASilentServerFailsNearTenSeconds)
{
	moq_lite::Runtime runtime;
	runtime.start("quic-test");
	QuicTestServer server(runtime);
	auto client = dual_stack_client(runtime);
	UdpRelay relay(server.address());
	relay.cut_to_server = true;
	const auto start = std::chrono::steady_clock::now();
	auto outcome = runtime.block_on(
		within(client->connect(relay.address(), server.attempt(), "moql"), std::chrono::seconds(60)));
	const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	ASSERT_TRUE(outcome);
	ASSERT_FALSE(*outcome);
	EXPECT_TRUE(outcome->error().text() == "idle timeout" || outcome->error().text() == "handshake timeout")
		<< outcome->error().text();
	// The timer may fire late on a loaded machine, never early; the text names which one it was.
	EXPECT_GE(waited, 9.5);
	EXPECT_LE(waited, 30.0) << waited;
	EXPECT_EQ(client->connection_count(), 0u);
	// The Initial went out again and again meanwhile.
	EXPECT_GE(relay.to_server.load(), 3u);
}
