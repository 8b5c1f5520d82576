// The test relay on loopback: QUIC ("h3" WebTransport, "moql", "moq-00") and TCP (the certificate
// fingerprint, WebSocket, WebSocket over TLS) on one port number, in front of the MoQ server role,
// with switches for the faults tests need and records of what clients sent. It runs on a runtime
// thread of its own, in a test process or in the program vuk-moq-test-relay.
#pragma once

#include "moq-lite/runtime/runtime.hpp"
#include "moq-native/webtransport/set-up.hpp"
#include "relay/moq-relay.hpp"

#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <ngtcp2/ngtcp2.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace moq_test_relay {

// A broadcast of the relay's own whose video groups overlap: each group goes on receiving frames
// after the next one has begun, so a reader that keeps up with the newest skips the older.
struct SlowGroups {
	std::string path;
	std::chrono::milliseconds group_interval{100};
	std::chrono::milliseconds frame_interval{40};
	uint32_t frames_per_group = 10;
};

struct TestRelayOptions {
	RelayOptions moq;
	// 0: a free port, the same number for UDP and TCP.
	uint16_t port = 0;
	// False: nothing listens on UDP, so QUIC is refused.
	bool udp = true;
	// Each new QUIC client's datagrams are held back this long, so its handshake takes at least as
	// long. The connections then come from the relay's own gate, not from the client's address.
	std::chrono::milliseconds quic_delay{0};
	// Held back before the relay's HTTP/3 SETTINGS go out.
	std::chrono::milliseconds settings_delay{0};
	// The answer to the WebTransport CONNECT.
	uint16_t connect_status = 200;
	// TLS presents a certificate that neither the roots file nor the fingerprint names.
	bool wrong_certificate = false;
	// The answer to "GET /certificate.sha256"; the body defaults to the certificate's digest.
	int fingerprint_status = 200;
	std::optional<std::string> fingerprint_body;
	// A broadcast the relay offers itself, whose "catalog.json" track holds the frame "{".
	std::optional<std::string> malformed_catalog;
	std::optional<SlowGroups> slow_groups;
	// The relay stops by itself this long after it started.
	std::optional<std::chrono::milliseconds> lifetime;
};

enum class Transport { WebTransport, Quic, WebSocket, WebSocketTls };
std::string_view transport_name(Transport transport);

// One QUIC connection whose handshake completed.
struct QuicAcceptRecord {
	std::string alpn;
	ngtcp2_transport_params transport_params;
	asio::ip::udp::endpoint remote;
};

// One TCP connection, told apart by its first byte (0x16 opens TLS).
struct TcpAcceptRecord {
	asio::ip::tcp::endpoint remote;
	bool tls = false;
};

// One HTTP/1.1 request head read on TCP.
struct HttpRequestRecord {
	bool tls = false;
	std::string method;
	std::string target;
	std::vector<moq_native::Http3Header> headers; // names as sent, in order
};

class TestRelay {
      public:
	// Binds 127.0.0.1 and ::1 and starts serving; a text saying what failed otherwise.
	static moq_lite::Result<std::unique_ptr<TestRelay>, std::string> start(TestRelayOptions options = {});
	// Stops, closing every session and listener, and removes the roots file.
	~TestRelay();
	TestRelay(const TestRelay &) = delete;
	TestRelay &operator=(const TestRelay &) = delete;

	uint16_t port() const;
	// "scheme://host:port/path".
	std::string url(std::string_view scheme, std::string_view path = "/",
			std::string_view host = "localhost") const;
	// A PEM file with the root of the announced certificate, for SSL_CERT_FILE.
	const std::string &roots_file() const;
	const std::vector<uint8_t> &certificate_der() const;
	// The SHA-256 of the certificate's DER in hex, as "/certificate.sha256" serves it by default.
	const std::string &fingerprint() const;

	// The MoQ server role: its options for sessions from now on, the client setups, the origin.
	MoqRelay &moq();

	std::vector<QuicAcceptRecord> quic_accepts() const;
	// The SETTINGS and CONNECT headers of every WebTransport set-up.
	std::vector<moq_native::WebTransportRequest> webtransport_requests() const;
	std::vector<TcpAcceptRecord> tcp_accepts() const;
	std::vector<HttpRequestRecord> http_requests() const;
	// Every transport session handed to the MoQ server role, in order.
	std::vector<Transport> sessions() const;

	// Stops serving (as the lifetime does); the recordings stay.
	void stop();
	bool stopped() const;
	// Until the relay has stopped or the timeout passed; whether it has stopped.
	bool wait_stopped(std::chrono::milliseconds timeout) const;

	struct Shared;

      private:
	explicit TestRelay(std::shared_ptr<Shared> shared);
	std::shared_ptr<Shared> shared_;
	// Goes first: its tasks hold the shared part.
	std::unique_ptr<moq_lite::Runtime> runtime_;
};

} // namespace moq_test_relay
