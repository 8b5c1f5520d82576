// The WebSocket attempt of a connect: the server key and the process-wide memory of servers where
// WebSocket won, the head start, the WebSocket URL, and the connection up to a framing session.
#pragma once

#include "moq-lite/result.hpp"
#include "moq-lite/runtime/task.hpp"
#include "moq-lite/transport/session.hpp"
#include "moq-native/client-error.hpp"
#include "moq-native/quic/target.hpp"
#include "moq-native/tls/config.hpp"

#include <chrono>
#include <compare>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace moq_native {

// A server as WebSocket attempts know it: the host as written and the port.
struct WebSocketServerKey {
	std::string host;
	uint16_t port = 0;

	friend auto operator<=>(const WebSocketServerKey &, const WebSocketServerKey &) = default;
};

// The host text and the explicit port, else 80 for "http" and "ws" and 443 for every other scheme;
// "missing hostname" for a URL without host.
moq_lite::Result<WebSocketServerKey, ClientError> websocket_server_key(const Url &url);

// "ws" and "wss" stay, "http" becomes "ws", "https", "moql" and "moqt" become "wss"; others fail
// with "unsupported URL scheme for WebSocket: <scheme>".
moq_lite::Result<Url, ClientError> websocket_url(const Url &url);

// Servers where a WebSocket attempt won a race; only grows. Each call takes the lock for itself.
class WebSocketWonSet {
      public:
	bool contains(const WebSocketServerKey &key) const;
	void insert(WebSocketServerKey key);

      private:
	mutable std::mutex lock_;
	std::set<WebSocketServerKey> keys_;
};

// The process's set, made on first use.
WebSocketWonSet &websocket_won();

// The whole attempt: waits the delay unless the server is in websocket_won, connects TCP (and TLS
// for "wss" on a copy of the base configuration, without pin, ALPN or key log), performs the
// opening handshake and gives the framing session in client role. Success enters the server key
// into websocket_won. Dropping the task leaves no connection behind.
moq_lite::Task<moq_lite::Result<std::shared_ptr<moq_lite::Session>, ClientError>>
connect_websocket(std::shared_ptr<const TlsConfig> tls, bool enabled, std::optional<std::chrono::milliseconds> delay,
		  Url url);

} // namespace moq_native
