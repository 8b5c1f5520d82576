// The QUIC handshake between our client and server connections, datagrams passed in memory.
#include "moq-native/quic-connection.hpp"

#include "moq-native/quic-settings.hpp"
#include "test-certificates.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <filesystem>
#include <fstream>

using namespace moq_native;

namespace {

SocketAddress v4(uint16_t port)
{
	SocketAddress address;
	auto *in = reinterpret_cast<sockaddr_in *>(&address.storage);
	in->sin_family = AF_INET;
	in->sin_port = htons(port);
	in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	address.size = sizeof(sockaddr_in);
	return address;
}

class QuicConnectionTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() { authority = new TestAuthority(make_test_authority()); }
	static void TearDownTestSuite() { delete authority; }

	void SetUp() override
	{
		root_file = (std::filesystem::temp_directory_path() / ("moq-native-quic-" + std::to_string(getpid()) + ".pem"))
				    .string();
		std::ofstream(root_file) << authority->ca.certificate_pem;
		gnutls_certificate_allocate_credentials(&server_credentials);
		gnutls_datum_t chain{reinterpret_cast<unsigned char *>(authority->leaf.certificate_pem.data()),
				     static_cast<unsigned>(authority->leaf.certificate_pem.size())};
		gnutls_datum_t key{reinterpret_cast<unsigned char *>(authority->leaf.key_pem.data()),
				   static_cast<unsigned>(authority->leaf.key_pem.size())};
		ASSERT_EQ(gnutls_certificate_set_x509_key_mem(server_credentials, &chain, &key, GNUTLS_X509_FMT_PEM), 0);
	}
	void TearDown() override
	{
		gnutls_certificate_free_credentials(server_credentials);
		std::filesystem::remove(root_file);
	}

	std::unique_ptr<QuicConnection> make_client(const std::string &alpn,
						    std::optional<std::vector<uint8_t>> pin = std::nullopt)
	{
		auto config = TlsConfig::build({root_file}, std::nullopt);
		EXPECT_TRUE(config);
		std::string error;
		auto client = QuicConnection::client({v4(5000), v4(4443)},
						     std::make_unique<TlsAttempt>(config.value(), "localhost", pin, false),
						     alpn, now, error);
		EXPECT_TRUE(client) << error;
		return client;
	}

	// Passes datagrams both ways until neither side has more; false if either side fails.
	bool exchange(QuicConnection &client, std::unique_ptr<QuicConnection> &server)
	{
		for (int round = 0; round < 20; ++round) {
			bool moved = false;
			for (;;) {
				auto datagram = client.next_datagram(now);
				if (datagram.empty())
					break;
				moved = true;
				largest_datagram = std::max(largest_datagram, datagram.size());
				if (!server) {
					std::string error;
					server = QuicConnection::server({v4(4443), v4(5000)}, identity(), datagram.data(),
									datagram.size(), now, error);
					if (!server)
						return false;
				}
				if (!server->receive(datagram.data(), datagram.size(), now))
					return false;
			}
			if (server) {
				for (;;) {
					auto datagram = server->next_datagram(now);
					if (datagram.empty())
						break;
					moved = true;
					largest_datagram = std::max(largest_datagram, datagram.size());
					if (!client.receive(datagram.data(), datagram.size(), now))
						return false;
				}
			}
			if (!moved)
				return true;
			now += NGTCP2_MILLISECONDS;
		}
		return true;
	}

	QuicServerIdentity identity() const { return {server_credentials, {"h3", "moql", "moq-00"}}; }

	static TestAuthority *authority;
	std::string root_file;
	gnutls_certificate_credentials_t server_credentials = nullptr;
	ngtcp2_tstamp now = NGTCP2_SECONDS;
	size_t largest_datagram = 0;
};

TestAuthority *QuicConnectionTest::authority = nullptr;

TEST_F(QuicConnectionTest, CompletesTheHandshakeWithEachProtocol)
{
	for (const std::string alpn : {"h3", "moql", "moq-00"}) {
		auto client = make_client(alpn);
		std::unique_ptr<QuicConnection> server;
		ASSERT_TRUE(exchange(*client, server)) << alpn << ": " << client->error() << (server ? server->error() : "");
		EXPECT_TRUE(client->handshake_completed()) << alpn;
		EXPECT_TRUE(server->handshake_completed()) << alpn;
		EXPECT_EQ(client->alpn(), alpn);
		EXPECT_EQ(server->alpn(), alpn);
		EXPECT_EQ(gnutls_protocol_get_version(client->tls_session()), GNUTLS_TLS1_3);
	}
	EXPECT_LE(largest_datagram, 1200u);
}

TEST_F(QuicConnectionTest, ServerSeesOurTransportParameters)
{
	auto client = make_client("moql");
	std::unique_ptr<QuicConnection> server;
	ASSERT_TRUE(exchange(*client, server)) << client->error();
	const ngtcp2_transport_params *seen = server->peer_transport_params();
	ASSERT_NE(seen, nullptr);
	struct Case {
		const char *name;
		uint64_t value;
		uint64_t expected;
	};
	const Case cases[] = {
		{"max_idle_timeout", seen->max_idle_timeout, 10 * NGTCP2_SECONDS},
		{"initial_max_streams_bidi", seen->initial_max_streams_bidi, 100},
		{"initial_max_streams_uni", seen->initial_max_streams_uni, 100},
		{"initial_max_stream_data_bidi_local", seen->initial_max_stream_data_bidi_local, 1'250'000},
		{"initial_max_stream_data_bidi_remote", seen->initial_max_stream_data_bidi_remote, 1'250'000},
		{"initial_max_stream_data_uni", seen->initial_max_stream_data_uni, 1'250'000},
		{"initial_max_data", seen->initial_max_data, (uint64_t(1) << 62) - 1},
		{"max_datagram_frame_size", seen->max_datagram_frame_size, 65535},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.value, c.expected) << c.name;
}

TEST_F(QuicConnectionTest, RefusesAnUnknownProtocol)
{
	auto client = make_client("h2");
	std::unique_ptr<QuicConnection> server;
	EXPECT_FALSE(exchange(*client, server) && client->handshake_completed());
}

TEST_F(QuicConnectionTest, PinMismatchFailsTheHandshakeWithItsReason)
{
	auto client = make_client("moql", std::vector<uint8_t>(32, 0));
	std::unique_ptr<QuicConnection> server;
	EXPECT_FALSE(exchange(*client, server));
	EXPECT_FALSE(client->handshake_completed());
	EXPECT_EQ(client->error(), "fingerprint mismatch");
}

TEST_F(QuicConnectionTest, PinOfTheLeafCompletesTheHandshake)
{
	auto client = make_client("moql", certificate_fingerprint(authority->leaf.der.data(), authority->leaf.der.size()));
	std::unique_ptr<QuicConnection> server;
	ASSERT_TRUE(exchange(*client, server)) << client->error();
	EXPECT_TRUE(client->handshake_completed());
}

TEST_F(QuicConnectionTest, KeepAliveHoldsAnIdleConnectionPastTheIdleTimeout)
{
	auto client = make_client("moql");
	std::unique_ptr<QuicConnection> server;
	ASSERT_TRUE(exchange(*client, server)) << client->error();
	const ngtcp2_tstamp start = now;
	while (now < start + 30 * NGTCP2_SECONDS) {
		now = std::min(client->expiry(), server->expiry());
		ASSERT_TRUE(client->handle_expiry(now)) << client->error();
		ASSERT_TRUE(server->handle_expiry(now)) << server->error();
		ASSERT_TRUE(exchange(*client, server)) << client->error() << server->error();
	}
	EXPECT_TRUE(client->error().empty()) << client->error();
	EXPECT_TRUE(server->error().empty()) << server->error();
}

TEST_F(QuicConnectionTest, SilentPeerClosesTheConnectionNearTheIdleTimeout)
{
	auto client = make_client("moql");
	std::unique_ptr<QuicConnection> server;
	ASSERT_TRUE(exchange(*client, server)) << client->error();
	const ngtcp2_tstamp start = now;
	// The server goes quiet: the client's keep-alives go unanswered.
	while (client->handle_expiry(now = client->expiry())) {
		while (!client->next_datagram(now).empty()) {
		}
		ASSERT_LT(now, start + 20 * NGTCP2_SECONDS);
	}
	const double waited = static_cast<double>(now - start) / NGTCP2_SECONDS;
	// The first unanswered keep-alive restarts the idle timer, so the end comes 10 s after it.
	EXPECT_GE(waited, 10.0);
	EXPECT_LE(waited, 14.5);
	EXPECT_EQ(client->error(), ngtcp2_strerror(NGTCP2_ERR_IDLE_CLOSE));
}

} // namespace
