// A QUIC endpoint: one UDP socket on a runtime's io_context with the connections that run over it.
// Client role for connecting to relays; server role, accepting handshaken connections, for tests
// and the test relay.
#pragma once

#include "moq-lite/result.hpp"
#include "moq-lite/runtime/runtime.hpp"
#include "moq-lite/runtime/select.hpp"
#include "moq-lite/runtime/task.hpp"
#include "moq-lite/runtime/wait-list.hpp"
#include "moq-native/client-error.hpp"
#include "moq-native/quic/connection.hpp"
#include "moq-native/quic/session.hpp"
#include "moq-native/tls/attempt.hpp"

#include <asio/ip/udp.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace moq_native {

// The runtime must outlive the endpoint and every session of it.
class QuicEndpoint {
      public:
	// On a socket bound on the runtime's io_context (bind_udp_socket): "failed to create QUIC
	// endpoint" with the cause when the socket cannot be used.
	static moq_lite::Result<std::unique_ptr<QuicEndpoint>, ClientError> client(moq_lite::Runtime &runtime,
										   asio::ip::udp::socket socket);
	// Binds first: "failed to bind UDP socket" with the system's error.
	static moq_lite::Result<std::unique_ptr<QuicEndpoint>, ClientError> client(moq_lite::Runtime &runtime,
										   const asio::ip::udp::endpoint &bind);
	// Accepts every client whose first datagram is a usable Initial packet. The identity's
	// credentials must outlive the endpoint and its connections.
	static moq_lite::Result<std::unique_ptr<QuicEndpoint>, ClientError>
	server(moq_lite::Runtime &runtime, const asio::ip::udp::endpoint &bind, QuicServerIdentity identity);
	// The socket closes once the endpoint and every session of it are gone; until then sessions
	// go on running.
	~QuicEndpoint();
	QuicEndpoint(const QuicEndpoint &) = delete;
	QuicEndpoint &operator=(const QuicEndpoint &) = delete;

	asio::ip::udp::endpoint local_address() const;

	// Opens a connection to the remote address (an IPv4 one is reached as v4-mapped from a
	// dual-stack socket) and completes when its handshake does. The errors of the transport come
	// as they are: the TLS verifier's reason ("fingerprint mismatch"), a refused handshake, the
	// idle timeout, the peer's close. Dropping it leaves no connection, timer or datagram behind.
	moq_lite::Task<moq_lite::Result<std::shared_ptr<QuicSession>, ClientError>>
	connect(asio::ip::udp::endpoint remote, std::unique_ptr<TlsAttempt> tls, std::string alpn);

	// Server role: the next connection whose handshake completed, in order.
	std::optional<std::shared_ptr<QuicSession>> poll_accept();
	moq_lite::WaitList &changes();

	class Accept : public moq_lite::BranchAwaitable<Accept> {
	      public:
		using Output = std::shared_ptr<QuicSession>;
		explicit Accept(QuicEndpoint &endpoint) : endpoint_(&endpoint) {}
		std::optional<Output> poll() { return endpoint_->poll_accept(); }
		void subscribe(moq_lite::detail::TaskRoot &root) { waiter_.attach(endpoint_->changes(), root); }
		void unsubscribe() { waiter_.detach(); }

	      private:
		QuicEndpoint *endpoint_;
		moq_lite::detail::TaskWaiter waiter_;
	};
	Accept accept() { return Accept(*this); }

	// Connections not yet forgotten: handshaking, open, closing or draining.
	size_t connection_count() const;

      private:
	explicit QuicEndpoint(std::shared_ptr<detail::QuicDriver> driver);
	// Both roles: prepares the socket and starts its driver.
	static moq_lite::Result<std::unique_ptr<QuicEndpoint>, ClientError>
	start(moq_lite::Runtime &runtime, asio::ip::udp::socket socket, std::optional<QuicServerIdentity> identity);
	std::shared_ptr<detail::QuicDriver> driver_;
};

} // namespace moq_native
