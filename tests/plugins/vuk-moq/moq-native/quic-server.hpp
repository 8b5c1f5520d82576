// A QUIC server for tests on the endpoint's server role, presenting the test authority's leaf with
// the protocols h3, moql and moq-00 and recording each ClientHello; the client's TLS attempts that
// trust it; and a loopback relay between the two that records datagram sizes and can go silent.
#pragma once

#include "moq-native/quic/endpoint.hpp"
#include "test-certificates.hpp"
#include "support/wait-until.hpp"

#include "moq-lite/runtime/runtime.hpp"
#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/race.hpp"
#include "moq-lite/runtime/task.hpp"

#include <asio/ip/udp.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The test authority of the process, made once.
const TestAuthority &quic_test_authority();

class QuicTestServer {
      public:
	explicit QuicTestServer(moq_lite::Runtime &runtime, const std::string &bind = "127.0.0.1",
				std::vector<std::string> alpns = {"h3", "moql", "moq-00"});
	~QuicTestServer();
	QuicTestServer(const QuicTestServer &) = delete;
	QuicTestServer &operator=(const QuicTestServer &) = delete;

	moq_native::QuicEndpoint &endpoint() { return *endpoint_; }
	asio::ip::udp::endpoint address() const { return endpoint_->local_address(); }
	// An attempt that trusts the authority (or pins), for the name the leaf carries.
	std::unique_ptr<moq_native::TlsAttempt> attempt(std::optional<std::vector<uint8_t>> pin = std::nullopt,
							const std::string &host = "localhost") const;
	// The body of the latest ClientHello a connection of this server read.
	std::vector<uint8_t> client_hello() const;

      private:
	std::string root_file_;
	gnutls_certificate_credentials_t credentials_ = nullptr;
	std::unique_ptr<moq_native::QuicEndpoint> endpoint_;
};

// Both ends of one connection, or why the client's connect failed.
struct QuicPair {
	std::shared_ptr<moq_native::QuicSession> client;
	std::shared_ptr<moq_native::QuicSession> server;
	std::string error;
};

// Connects the client endpoint to the server (or through `via`) and takes the server's session;
// each side may take 5 s.
moq_lite::Task<QuicPair> connect_pair(moq_native::QuicEndpoint &client, QuicTestServer &server, std::string alpn,
				      std::optional<asio::ip::udp::endpoint> via = std::nullopt,
				      std::optional<std::vector<uint8_t>> pin = std::nullopt);

// Writes everything, waiting for the window, then finishes if asked: "" or the error's text.
moq_lite::Task<std::string> write_all(moq_native::QuicSendStream &stream, std::string bytes, bool finish);
// Reads to the end: the bytes and "" or the error's text.
struct ReadOutcome {
	std::string bytes;
	std::string error;
};
moq_lite::Task<ReadOutcome> read_all(moq_native::QuicRecvStream &stream);
// Waits until the send stream's close, "" for success.
moq_lite::Task<std::string> wait_closed(moq_native::QuicSendStream &stream);

// A stream opened on one side, its first bytes written so that the peer sees it, and taken there;
// or why that failed.
struct BiPair {
	moq_native::QuicBiStream ours;
	moq_native::QuicBiStream theirs;
	std::string error;
};
moq_lite::Task<BiPair> bi_pair(moq_native::QuicSession &opener, moq_native::QuicSession &acceptor, std::string first);
struct UniPair {
	std::unique_ptr<moq_native::QuicSendStream> send;
	std::unique_ptr<moq_native::QuicRecvStream> recv;
	std::string error;
};
moq_lite::Task<UniPair> uni_pair(moq_native::QuicSession &opener, moq_native::QuicSession &acceptor, std::string first);

// Sends the bytes on a new unidirectional stream and reads them at the other end: what arrived,
// followed by the text of an error if one came.
moq_lite::Task<std::string> carry_uni(moq_native::QuicSession &from, moq_native::QuicSession &to, std::string bytes);

// Checks the transport parameters a peer of ours sees, naming the side in failures.
void expect_our_transport_params(const ngtcp2_transport_params &seen, const std::string &side);

// The task's result, or nothing once the time is up.
template <class T>
moq_lite::Task<std::optional<T>> within(moq_lite::Task<T> task,
					std::chrono::milliseconds limit = vuk_test::wait_deadline)
{
	auto racing = moq_lite::race(moq_lite::Order::Fixed, std::move(task), moq_lite::sleep_for(limit));
	auto raced = co_await std::move(racing);
	if (raced.index() != 0)
		co_return std::nullopt;
	co_return std::move(raced.template get<0>());
}

// Ends once the condition holds, looked at every millisecond on the runtime, or at the tests'
// deadline: for dropping an operation at a state it must reach rather than after a while.
moq_lite::Task<void> until(std::function<bool()> condition);

// A client endpoint on "[::]:0".
std::unique_ptr<moq_native::QuicEndpoint> dual_stack_client(moq_lite::Runtime &runtime);

// Forwards datagrams between one client and a server over IPv4 loopback on a thread of its own.
class UdpRelay {
      public:
	explicit UdpRelay(const asio::ip::udp::endpoint &server);
	~UdpRelay();
	UdpRelay(const UdpRelay &) = delete;
	UdpRelay &operator=(const UdpRelay &) = delete;

	asio::ip::udp::endpoint address() const { return address_; }
	// Datagrams of a direction that is cut are dropped.
	std::atomic<bool> cut_to_server{false};
	std::atomic<bool> cut_to_client{false};
	std::atomic<size_t> largest{0};
	std::atomic<size_t> to_server{0};
	std::atomic<size_t> to_client{0};
	// When the last datagram went through to the client; the clock's epoch while none did.
	std::chrono::steady_clock::time_point last_to_client() const
	{
		return std::chrono::steady_clock::time_point(
			std::chrono::steady_clock::duration(last_to_client_.load()));
	}

      private:
	void run();

	std::atomic<std::chrono::steady_clock::rep> last_to_client_{0};

	int client_side_ = -1;
	int server_side_ = -1;
	int wake_[2] = {-1, -1};
	asio::ip::udp::endpoint address_;
	std::thread thread_;
};

// The cipher suites a ClientHello body offers, in its order.
std::vector<uint16_t> offered_suites(const std::vector<uint8_t> &hello);
// The body of a ClientHello extension, empty when absent.
std::vector<uint8_t> hello_extension(const std::vector<uint8_t> &hello, uint16_t type);
