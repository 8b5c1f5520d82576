// The dual-stack UDP socket, and a QUIC handshake over real loopback UDP to an IPv4 server.
#include "moq-native/quic/udp-endpoint.hpp"

#include "test-certificates.hpp"
#include "support/wait-until.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace moq_native;
using asio::ip::udp;

namespace {

// Gives both ends of the handshake their time from one monotonic clock, as the nanosecond count
// that ngtcp2 timestamps use, so a later call never hands a connection an earlier time.
ngtcp2_tstamp clock_now()
{
	return static_cast<ngtcp2_tstamp>(std::chrono::duration_cast<std::chrono::nanoseconds>(
						  std::chrono::steady_clock::now().time_since_epoch())
						  .count());
}

TEST(UdpEndpoint, AnyAddressReceivesIpv4AsMapped)
{
	asio::io_context io;
	// Port 0 lets the system pick a free port, which is then read back from the socket for the
	// sender to aim at.
	auto socket = bind_udp_socket(io, udp::endpoint(asio::ip::make_address("::"), 0));
	ASSERT_TRUE(socket) << socket.error().text();
	const uint16_t port = socket.value().local_endpoint().port();
	ASSERT_NE(port, 0);

	udp::socket sender(io, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
	// The explicit size of 4 leaves out the literal's terminating zero, so the received length
	// matches "ping" exactly.
	sender.send_to(asio::buffer("ping", 4), udp::endpoint(asio::ip::make_address("127.0.0.1"), port));
	char buffer[16];
	udp::endpoint from;
	const size_t size = socket.value().receive_from(asio::buffer(buffer), from);
	EXPECT_EQ(std::string(buffer, size), "ping");
	EXPECT_EQ(from.address().to_string(), "::ffff:127.0.0.1");
	// An IPv6 socket names an IPv4 sender by its mapped address, so an IPv4 endpoint has to go
	// through dual_stack_peer before it can be compared with one. The port takes part in the
	// comparison too.
	EXPECT_EQ(dual_stack_peer(sender.local_endpoint()), from);
}

TEST(UdpEndpoint, TakenPortFailsWithTheSystemError)
{
	asio::io_context io;
	auto first = bind_udp_socket(io, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
	ASSERT_TRUE(first);
	// The first socket is still open and holds the port, so binding the same address and port
	// again has to collide.
	auto second = bind_udp_socket(io, first.value().local_endpoint());
	ASSERT_FALSE(second);
	EXPECT_EQ(second.error().message, "failed to bind UDP socket");
	// The expected cause is taken from the error code, not from a literal, because the wording
	// belongs to the system.
	EXPECT_EQ(second.error().cause, asio::error_code(asio::error::address_in_use).message());
}

// Drives both connections by hand on one thread, without ever running the io_context: each pass
// sends what either end has ready, sleeps a millisecond, then empties both sockets.
TEST(UdpEndpoint, CompletesAQuicHandshakeWithAnIpv4ServerFromTheAnyAddress)
{
	const TestAuthority authority = make_test_authority();
	const auto root_file =
		(std::filesystem::temp_directory_path() / ("moq-native-udp-" + std::to_string(getpid()) + ".pem"))
			.string();
	// The temporary stream is closed at the end of this statement, so the certificate is fully on
	// disk before the configuration is built from it.
	std::ofstream(root_file) << authority.ca.certificate_pem;
	auto config = TlsConfig::build({root_file}, std::nullopt);
	// Removed before the result is checked, so that a failed build leaves no file behind.
	std::filesystem::remove(root_file);
	ASSERT_TRUE(config);

	gnutls_certificate_credentials_t credentials;
	gnutls_certificate_allocate_credentials(&credentials);
	// The datums only point into the PEM strings, which outlive the call below. The casts are
	// there because the datum's pointer is not const.
	gnutls_datum_t chain{
		reinterpret_cast<unsigned char *>(const_cast<char *>(authority.leaf.certificate_pem.data())),
		static_cast<unsigned>(authority.leaf.certificate_pem.size())};
	gnutls_datum_t key{reinterpret_cast<unsigned char *>(const_cast<char *>(authority.leaf.key_pem.data())),
			   static_cast<unsigned>(authority.leaf.key_pem.size())};
	ASSERT_EQ(gnutls_certificate_set_x509_key_mem(credentials, &chain, &key, GNUTLS_X509_FMT_PEM), 0);
	const QuicServerIdentity identity{credentials, {"moql"}};

	asio::io_context io;
	auto client_socket = bind_udp_socket(io, udp::endpoint(asio::ip::make_address("::"), 0));
	auto server_socket = bind_udp_socket(io, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
	ASSERT_TRUE(client_socket && server_socket);
	// Both sockets are served by this one thread, so a receive with nothing waiting must return at
	// once. If it blocked, the other end would never get its turn to send.
	client_socket.value().non_blocking(true);
	server_socket.value().non_blocking(true);
	// The client's socket is IPv6, so it needs the server's IPv4 address in mapped form, both for
	// sending and for naming the path.
	const udp::endpoint server_address = dual_stack_peer(server_socket.value().local_endpoint());
	udp::endpoint client_local(asio::ip::make_address("::"), client_socket.value().local_endpoint().port());

	std::string error;
	auto client =
		QuicConnection::client({socket_address(client_local), socket_address(server_address)},
				       std::make_unique<TlsAttempt>(config.value(), "127.0.0.1", std::nullopt, false),
				       "moql", clock_now(), error);
	ASSERT_TRUE(client) << error;
	std::unique_ptr<QuicConnection> server;

	uint8_t buffer[2048];
	const auto deadline = std::chrono::steady_clock::now() + vuk_test::wait_deadline;
	while (!(client->handshake_completed() && server && server->handshake_completed()) &&
	       std::chrono::steady_clock::now() < deadline) {
		// An empty datagram means the connection has nothing more to send for now.
		for (auto datagram = client->next_datagram(clock_now()); !datagram.empty();
		     datagram = client->next_datagram(clock_now())) {
			// 1200 bytes is the datagram size QUIC expects every usable path to carry.
			ASSERT_LE(datagram.size(), 1200u);
			client_socket.value().send_to(asio::buffer(datagram), server_address);
		}
		if (server)
			for (auto datagram = server->next_datagram(clock_now()); !datagram.empty();
			     datagram = server->next_datagram(clock_now()))
				server_socket.value().send_to(
					asio::buffer(datagram),
					udp::endpoint(asio::ip::make_address("127.0.0.1"), client_local.port()));
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
		// With this argument a receive that would block returns 0 instead of throwing, which is
		// what ends the two loops below.
		asio::error_code receive_error;
		udp::endpoint from;
		for (size_t n;
		     (n = server_socket.value().receive_from(asio::buffer(buffer), from, 0, receive_error)) > 0;) {
			// The server sees the client as a plain IPv4 peer.
			EXPECT_TRUE(from.address().is_v4());
			// The datagram that creates the server is also passed to receive afterwards, like each
			// later one.
			if (!server) {
				server = QuicConnection::server(
					{socket_address(server_socket.value().local_endpoint()), socket_address(from)},
					identity, buffer, n, clock_now(), error);
				ASSERT_TRUE(server) << error;
			}
			ASSERT_TRUE(server->receive(buffer, n, clock_now())) << server->error();
		}
		for (size_t n;
		     (n = client_socket.value().receive_from(asio::buffer(buffer), from, 0, receive_error)) > 0;) {
			// The reply has to come from the same mapped address the client sends to.
			EXPECT_EQ(from, server_address);
			ASSERT_TRUE(client->receive(buffer, n, clock_now())) << client->error();
		}
	}
	// The loop also ends at the deadline, so completion is checked again here, with each
	// connection's own error as the message.
	EXPECT_TRUE(client->handshake_completed()) << client->error();
	ASSERT_TRUE(server);
	EXPECT_TRUE(server->handshake_completed()) << server->error();
	EXPECT_EQ(client->alpn(), "moql");
	// The server was set up with these credentials, so both connections go before the credentials
	// are freed.
	server.reset();
	client.reset();
	gnutls_certificate_free_credentials(credentials);
}

} // namespace
