// The relay that sends a stream from a chosen address: who the server sees, the bytes both ways, the
// HTTP CONNECT that TLS asks through, the end of the stream, and the failures it reports.
#include "platform/plugins/stream-outputs/bound-relay.hpp"
#include "rtmp-receiver.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

// A blocking loopback server socket for one connection.
struct relay_test_server {
	relay_test_server()
	{
		uint16_t listening_port = 0;
		listening = plugin_test::loopback_listener_socket(listening_port);
		port = std::to_string(listening_port);
	}
	~relay_test_server()
	{
		if (connection >= 0)
			close(connection);
		close(listening);
	}
	// The caller's address.
	std::string accept_one()
	{
		sockaddr_in peer = {};
		socklen_t length = sizeof(peer);
		connection = accept(listening, reinterpret_cast<sockaddr *>(&peer), &length);
		char text[INET_ADDRSTRLEN] = {};
		inet_ntop(AF_INET, &peer.sin_addr, text, sizeof(text));
		return text;
	}

	int listening;
	int connection = -1;
	std::string port;
};

int connect_to_relay(uint16_t port)
{
	const int fd = plugin_test::loopback_connection(port);
	EXPECT_GE(fd, 0);
	return fd;
}

bool send_all(int fd, const std::string &bytes)
{
	size_t sent = 0;
	while (sent < bytes.size()) {
		const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
		if (n <= 0)
			return false;
		sent += size_t(n);
	}
	return true;
}

// Reads until the count came or the other side ended.
std::string receive_bytes(int fd, size_t count)
{
	std::string bytes;
	char chunk[16384];
	while (bytes.size() < count) {
		const ssize_t n = recv(fd, chunk, std::min(sizeof(chunk), count - bytes.size()), 0);
		if (n <= 0)
			break;
		bytes.append(chunk, size_t(n));
	}
	return bytes;
}

relay_request request_to(const relay_test_server &server, const char *local_address, bool tunnel)
{
	relay_request request;
	request.local_address = local_address;
	request.host = "127.0.0.1";
	request.port = server.port;
	request.tunnel = tunnel;
	return request;
}

std::string payload(size_t size)
{
	std::string bytes(size, '\0');
	for (size_t i = 0; i < size; i++)
		bytes[i] = char('a' + i % 23);
	return bytes;
}

TEST(BoundRelay, CarriesAStreamBothWaysFromTheChosenAddress)
{
	struct relay_case {
		const char *local_address;
		bool tunnel;
	};
	// The system would call 127.0.0.1 from 127.0.0.1: only the bound socket comes from 127.0.0.2.
	const relay_case cases[] = {{"127.0.0.1", false}, {"127.0.0.2", false}, {"127.0.0.2", true}};
	for (const relay_case &c : cases) {
		relay_test_server server;
		relay_failure failure;
		std::unique_ptr<bound_relay> relay =
			bound_relay::connect(request_to(server, c.local_address, c.tunnel), failure);
		ASSERT_NE(relay, nullptr) << failure.text;
		EXPECT_EQ(server.accept_one(), c.local_address);

		const int client = connect_to_relay(relay->port());
		// More than the sockets hold, so the relay has to wait for the server to read.
		const std::string upstream = payload(4 * 1024 * 1024);
		std::string first = upstream;
		if (c.tunnel) {
			// The request and the first bytes of the tunnel may come together.
			first = "CONNECT 127.0.0.1:" + server.port + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" + upstream;
		}
		std::thread writer([&] {
			send_all(client, first);
			shutdown(client, SHUT_WR);
		});
		if (c.tunnel) {
			const std::string answer = "HTTP/1.1 200 Connection established\r\n\r\n";
			EXPECT_EQ(receive_bytes(client, answer.size()), answer);
		}
		const std::string received = receive_bytes(server.connection, upstream.size() + 1);
		writer.join();
		EXPECT_EQ(received.size(), upstream.size()) << c.local_address;
		EXPECT_TRUE(received == upstream) << c.local_address;
		// The client's end reached the server, after everything it sent.
		EXPECT_TRUE(relay->wait_flushed(std::chrono::minutes(3)));

		ASSERT_TRUE(send_all(server.connection, "the server's answer"));
		shutdown(server.connection, SHUT_WR);
		EXPECT_EQ(receive_bytes(client, 1000), "the server's answer");
		close(client);
	}
}

TEST(BoundRelay, TakesOnlyAConnectionOfItsOwnProcess)
{
	relay_test_server server;
	relay_failure failure;
	std::unique_ptr<bound_relay> relay = bound_relay::connect(request_to(server, "127.0.0.1", false), failure);
	ASSERT_NE(relay, nullptr) << failure.text;
	server.accept_one();
	// Another program on this machine calls first: it is hung up on and reaches nothing.
	const pid_t child = fork();
	if (child == 0) {
		const int other = connect_to_relay(relay->port());
		send_all(other, "from another program");
		char byte = 0;
		// Hung up on, with a reset for the bytes it sent that nobody read.
		_exit(recv(other, &byte, 1, 0) <= 0 ? 0 : 1);
	}
	int status = -1;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other program's connection stayed open";
	const int client = connect_to_relay(relay->port());
	ASSERT_TRUE(send_all(client, "own"));
	EXPECT_EQ(receive_bytes(server.connection, 3), "own");
	close(client);
}

TEST(BoundRelay, ClosesTheServersConnectionWhenStoppedBeforeTheClientCame)
{
	relay_test_server server;
	relay_failure failure;
	std::unique_ptr<bound_relay> relay = bound_relay::connect(request_to(server, "127.0.0.1", false), failure);
	ASSERT_NE(relay, nullptr);
	server.accept_one();
	relay.reset();
	EXPECT_EQ(receive_bytes(server.connection, 1), "");
}

TEST(BoundRelay, ReportsAnAddressItCannotSendFrom)
{
	relay_test_server server;
	const std::string closed_port = [] {
		relay_test_server gone;
		return gone.port;
	}();
	struct failure_case {
		const char *local_address;
		ip_family family;
		std::string port;
		bool address_missing;
		std::string text;
	};
	const failure_case cases[] = {
		// A documentation address is never this machine's, as an interface that went away.
		{"192.0.2.1", ip_family::any, server.port, true, ""},
		{"eth-gone", ip_family::any, server.port, true, ""},
		{"::1", ip_family::ipv4, server.port, false,
		 "the address to send from, ::1, is not of the chosen IP family"},
		{"::1", ip_family::any, server.port, false, "no IPv6 address for 127.0.0.1"},
		{"127.0.0.1", ip_family::any, closed_port, false,
		 "could not connect to 127.0.0.1 from 127.0.0.1: Connection refused"},
	};
	for (const failure_case &c : cases) {
		relay_request request = request_to(server, c.local_address, false);
		request.family = c.family;
		request.port = c.port;
		relay_failure failure;
		EXPECT_EQ(bound_relay::connect(request, failure), nullptr) << c.local_address;
		EXPECT_EQ(failure.address_missing, c.address_missing) << c.local_address;
		EXPECT_EQ(failure.text, c.text) << c.local_address;
	}
}

} // namespace
