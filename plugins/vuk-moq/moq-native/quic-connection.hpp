// One QUIC connection over ngtcp2 and GnuTLS, without I/O: the driver feeds it datagrams and the
// clock and sends what it produces. Client role for connecting, server role for tests.
#pragma once

#include "moq-native/tls-attempt.hpp"

#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace moq_native {

struct SocketAddress {
	sockaddr_storage storage{};
	socklen_t size = 0;
};

struct QuicPath {
	SocketAddress local;
	SocketAddress remote;
};

// What a server needs to accept a connection: its certificate and the protocols it speaks.
struct QuicServerIdentity {
	gnutls_certificate_credentials_t credentials = nullptr;
	std::vector<std::string> alpns;
};

class QuicConnection {
public:
	// Nothing when ngtcp2 or GnuTLS refuse to start; the reason in `error`.
	static std::unique_ptr<QuicConnection> client(const QuicPath &path, std::unique_ptr<TlsAttempt> tls,
						      const std::string &alpn, ngtcp2_tstamp now, std::string &error);
	// From the first datagram of a client; nothing when it is not a usable Initial packet.
	static std::unique_ptr<QuicConnection> server(const QuicPath &path, const QuicServerIdentity &identity,
						      const uint8_t *datagram, size_t size, ngtcp2_tstamp now,
						      std::string &error);
	~QuicConnection();
	QuicConnection(const QuicConnection &) = delete;
	QuicConnection &operator=(const QuicConnection &) = delete;

	// False once the connection is unusable (the reason in error()).
	bool receive(const uint8_t *datagram, size_t size, ngtcp2_tstamp now);
	// The next datagram to send, empty when there is nothing to send now.
	std::vector<uint8_t> next_datagram(ngtcp2_tstamp now);
	ngtcp2_tstamp expiry() const;
	bool handle_expiry(ngtcp2_tstamp now);

	bool handshake_completed() const;
	std::string alpn() const;
	const ngtcp2_transport_params *peer_transport_params() const;
	gnutls_session_t tls_session() const { return tls_session_; }
	const TlsAttempt *tls() const { return tls_.get(); }
	const std::string &error() const { return error_; }

private:
	QuicConnection() = default;
	void set_path(const QuicPath &path);
	// Also the keep-alive, which ngtcp2 takes only once the connection exists.
	bool start_tls(bool is_client, const std::string &alpn, const QuicServerIdentity *identity);
	bool fail(std::string reason);
	static ngtcp2_conn *connection_of(ngtcp2_crypto_conn_ref *ref);
	static ngtcp2_callbacks callbacks(bool is_client);

	ngtcp2_conn *conn_ = nullptr;
	gnutls_session_t tls_session_ = nullptr;
	std::unique_ptr<TlsAttempt> tls_;
	ngtcp2_crypto_conn_ref conn_ref_{};
	QuicPath path_;
	ngtcp2_path ngtcp2_path_{};
	std::string error_;
};

} // namespace moq_native
