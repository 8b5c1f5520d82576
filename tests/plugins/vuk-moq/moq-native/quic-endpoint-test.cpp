// The QUIC endpoint over loopback UDP: handshakes in both roles with each protocol, what the peer
// sees of our transport settings and ClientHello, datagram sizes, handshake failures as they are,
// and a connect dropped mid-handshake leaving nothing behind.
#include "moq-native/quic/endpoint.hpp"

#include "quic-server.hpp"
#include "support/wait-until.hpp"

#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/race.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace moq_native;
using asio::ip::udp;
using moq_lite::Task;

namespace {

class QuicEndpointTest : public ::testing::Test {
      protected:
	QuicEndpointTest() { runtime.start("quic-test"); }

	QuicPair connect(const std::string &alpn, std::optional<udp::endpoint> via = std::nullopt,
			 std::optional<std::vector<uint8_t>> pin = std::nullopt)
	{
		return runtime.block_on(connect_pair(*client, server, alpn, via, std::move(pin)));
	}

	moq_lite::Runtime runtime;
	QuicTestServer server{runtime};
	std::unique_ptr<QuicEndpoint> client = dual_stack_client(runtime);
};

TEST_F(QuicEndpointTest, HandshakesWithEachProtocolFromTheDualStackAddress)
{
	for (const std::string alpn : {"h3", "moql", "moq-00"}) {
		auto pair = connect(alpn);
		ASSERT_TRUE(pair.client && pair.server) << alpn << ": " << pair.error;
		EXPECT_EQ(pair.client->alpn(), alpn);
		EXPECT_EQ(pair.server->alpn(), alpn);
		EXPECT_EQ(gnutls_protocol_get_version(pair.client->tls_session()), GNUTLS_TLS1_3);
		// An IPv4 server reached from "[::]:0": the client sends to the v4-mapped address, the
		// server sees a plain IPv4 peer.
		EXPECT_EQ(pair.client->remote_address().address().to_string(), "::ffff:127.0.0.1");
		EXPECT_TRUE(pair.server->remote_address().address().is_v4());
		EXPECT_EQ(pair.server->remote_address().port(), client->local_address().port());
	}
	EXPECT_EQ(client->local_address().address().to_string(), "::");
}

TEST_F(QuicEndpointTest, ReachesAnIpv6Server)
{
	QuicTestServer v6(runtime, "::1");
	auto pair = runtime.block_on(connect_pair(*client, v6, "moql"));
	ASSERT_TRUE(pair.client && pair.server) << pair.error;
	EXPECT_EQ(pair.client->remote_address().address().to_string(), "::1");
	EXPECT_EQ(pair.server->remote_address().address().to_string(), "::1");
}

TEST_F(QuicEndpointTest, BothSidesSeeTheTransportSettings)
{
	auto pair = connect("moql");
	ASSERT_TRUE(pair.client && pair.server) << pair.error;
	expect_our_transport_params(pair.server->peer_transport_params(), "server");
	expect_our_transport_params(pair.client->peer_transport_params(), "client");
}

TEST_F(QuicEndpointTest, OffersTls13AloneWithItsSuitesInOrder)
{
	auto pair = connect("h3");
	ASSERT_TRUE(pair.client && pair.server) << pair.error;
	const auto hello = server.client_hello();
	ASSERT_GT(hello.size(), 35u);
	EXPECT_EQ(offered_suites(hello), (std::vector<uint16_t>{0x1302, 0x1301, 0x1303}));
	EXPECT_EQ(hello_extension(hello, 43), (std::vector<uint8_t>{2, 0x03, 0x04}));
	// The ALPN extension names the one protocol of the attempt.
	EXPECT_EQ(hello_extension(hello, 16), (std::vector<uint8_t>{0, 3, 2, 'h', '3'}));
}

TEST_F(QuicEndpointTest, KeepsEveryDatagramWithin1200Bytes)
{
	UdpRelay relay(server.address());
	auto pair = connect("moql", relay.address());
	ASSERT_TRUE(pair.client && pair.server) << pair.error;
	// Full packets both ways: a stream each way.
	const std::string block(200'000, 'z');
	auto outcome = runtime.block_on(within([&]() -> Task<std::string> {
		for (auto [from, to] : {std::pair{pair.client, pair.server}, std::pair{pair.server, pair.client}}) {
			auto carrying = carry_uni(*from, *to, block);
			if (auto arrived = co_await std::move(carrying); arrived != block)
				co_return "received " + std::to_string(arrived.size());
		}
		co_return "";
	}()));
	ASSERT_TRUE(outcome);
	EXPECT_EQ(*outcome, "");
	EXPECT_GT(relay.to_server.load(), 150u);
	EXPECT_GT(relay.to_client.load(), 150u);
	EXPECT_LE(relay.largest.load(), 1200u);
	EXPECT_GE(relay.largest.load(), 1100u);
}

TEST_F(QuicEndpointTest, AWrongPinFailsTheConnectWithTheVerifiersReason)
{
	auto pair = connect("moql", std::nullopt, std::vector<uint8_t>(32, 0));
	EXPECT_FALSE(pair.client);
	EXPECT_EQ(pair.error, "fingerprint mismatch");
	EXPECT_EQ(client->connection_count(), 0u);
	// The server learns of it too and forgets its side.
	EXPECT_TRUE(vuk_test::wait_until([&] { return server.endpoint().connection_count() == 0; }));
}

TEST_F(QuicEndpointTest, AProtocolTheServerLacksFailsWithThePeersClose)
{
	auto pair = connect("h2");
	EXPECT_FALSE(pair.client);
	// TLS alert no_application_protocol (120) as a crypto error.
	EXPECT_EQ(pair.error, "closed by peer with transport error 0x178");
	EXPECT_TRUE(vuk_test::wait_until([&] { return client->connection_count() == 0; }));
}

TEST_F(QuicEndpointTest, TheServerPicksFromItsOwnList)
{
	QuicTestServer picky(runtime, "127.0.0.1", {"moql"});
	auto pair = runtime.block_on(connect_pair(*client, picky, "moql"));
	ASSERT_TRUE(pair.client && pair.server) << pair.error;
	EXPECT_EQ(pair.server->alpn(), "moql");
	auto refused = runtime.block_on(connect_pair(*client, picky, "h3"));
	EXPECT_FALSE(refused.client);
}

TEST_F(QuicEndpointTest, ADroppedConnectLeavesNothingBehind)
{
	UdpRelay relay(server.address());
	relay.cut_to_client = true;
	// Dropped once the server holds its side of the handshake, which cannot finish.
	auto outcome = runtime.block_on([&]() -> Task<size_t> {
		auto racing = moq_lite::race(moq_lite::Order::Fixed,
					     client->connect(relay.address(), server.attempt(), "moql"),
					     until([&] { return server.endpoint().connection_count() > 0; }));
		auto raced = co_await std::move(racing);
		co_return raced.index();
	}());
	EXPECT_EQ(outcome, 1u);
	EXPECT_EQ(client->connection_count(), 0u);
	// Its close told the server, which forgets its side too; the close is counted by then.
	EXPECT_TRUE(vuk_test::wait_until([&] { return server.endpoint().connection_count() == 0; }));
	// No timer goes on retransmitting the Initial.
	const size_t sent = relay.to_server.load();
	EXPECT_GE(sent, 2u);
	std::this_thread::sleep_for(std::chrono::milliseconds(1500));
	EXPECT_EQ(relay.to_server.load(), sent);
	// And the endpoint still connects.
	relay.cut_to_client = false;
	auto pair = connect("moql", relay.address());
	EXPECT_TRUE(pair.client && pair.server) << pair.error;
}

TEST_F(QuicEndpointTest, ConnectionsAreForgottenAfterTheirClose)
{
	auto pair = connect("moql");
	ASSERT_TRUE(pair.client && pair.server) << pair.error;
	EXPECT_EQ(client->connection_count(), 1u);
	EXPECT_EQ(server.endpoint().connection_count(), 1u);
	pair.client.reset();
	EXPECT_TRUE(vuk_test::wait_until([&] { return pair.server->poll_closed().has_value(); }));
	EXPECT_EQ(pair.server->poll_closed()->text(), "closed by peer with code 0");
	// Closing and draining last three probe timeouts.
	EXPECT_TRUE(vuk_test::wait_until([&] { return client->connection_count() == 0; }));
	EXPECT_TRUE(vuk_test::wait_until([&] { return server.endpoint().connection_count() == 0; }));
}

TEST_F(QuicEndpointTest, SessionsOutliveTheirEndpoint)
{
	auto pair = connect("moql");
	ASSERT_TRUE(pair.client && pair.server) << pair.error;
	client.reset();
	auto text = runtime.block_on(within(carry_uni(*pair.client, *pair.server, "still here")));
	ASSERT_TRUE(text);
	EXPECT_EQ(*text, "still here");
}

TEST(QuicEndpoint, BindFailureNamesTheSystemError)
{
	moq_lite::Runtime runtime;
	auto first = QuicEndpoint::client(runtime, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
	ASSERT_TRUE(first);
	auto second = QuicEndpoint::client(runtime, first.value()->local_address());
	ASSERT_FALSE(second);
	EXPECT_EQ(second.error().message, "failed to bind UDP socket");
}

} // namespace
