// WebTransport sessions over HTTP/3 on one QUIC connection: the client's set-up for a relay URL,
// and the server's side for test relays. Both give the MoQ layer a transport session.
#pragma once

#include "moq-lite/result.hpp"
#include "moq-lite/runtime/task.hpp"
#include "moq-lite/transport/session.hpp"
#include "moq-native/client-error.hpp"
#include "moq-native/quic/target.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace moq_native {

class QuicSession;

struct Http3Setting {
	uint64_t id;
	uint64_t value;
	friend bool operator==(const Http3Setting &, const Http3Setting &) = default;
};

struct Http3Header {
	std::string name;
	std::string value;
	friend bool operator==(const Http3Header &, const Http3Header &) = default;
};

// Exchanges SETTINGS, then sends the extended CONNECT for the URL (scheme "https") once the peer
// allows it; any 2xx answer gives the session. Errors: "WebTransport session refused" with cause
// "status N" for another answer, else "WebTransport set-up failed" with the reason. The URL is
// taken by value: the task starts later.
moq_lite::Task<moq_lite::Result<std::shared_ptr<moq_lite::Session>, ClientError>>
webtransport_connect(std::shared_ptr<QuicSession> connection, Url url);

// What a server saw of the client's set-up.
struct WebTransportRequest {
	std::vector<Http3Setting> settings;                     // the client's SETTINGS, in order
	std::vector<Http3Header> headers;                       // the CONNECT request's fields, in order
	std::chrono::steady_clock::time_point settings_sent;    // when our SETTINGS went out
	std::chrono::steady_clock::time_point connect_received; // when the CONNECT arrived
};

struct WebTransportServerOptions {
	// Held back before our SETTINGS go out.
	std::chrono::milliseconds settings_delay{0};
	// The status the CONNECT is answered with; 200 when unset.
	std::function<uint16_t(const WebTransportRequest &)> answer;
};

struct WebTransportAccepted {
	WebTransportRequest request;
	uint16_t status = 0;
	std::shared_ptr<moq_lite::Session> session; // null unless the status was 2xx
};

// Serves the HTTP/3 side of an accepted connection until the first CONNECT is answered.
moq_lite::Task<moq_lite::Result<WebTransportAccepted, ClientError>>
webtransport_accept(std::shared_ptr<QuicSession> connection, WebTransportServerOptions options = {});

} // namespace moq_native
