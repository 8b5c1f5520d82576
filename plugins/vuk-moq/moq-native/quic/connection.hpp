// One QUIC connection over ngtcp2 and GnuTLS, without I/O: the driver feeds it datagrams and the
// clock and sends what it produces. Client role for connecting, server role for tests.
#pragma once

#include "moq-native/quic/stream.hpp"
#include "moq-native/tls/attempt.hpp"

#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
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
	// Called with each new connection's TLS session before its first datagram is read.
	std::function<void(gnutls_session_t)> prepare = {};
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
	// Writes the next datagram to send into `out` (room for quic_max_payload bytes at least): its
	// size, 0 when there is nothing to send now.
	size_t write_datagram(std::span<uint8_t> out, ngtcp2_tstamp now);
	// The same in a vector of its own, empty when there is nothing.
	std::vector<uint8_t> next_datagram(ngtcp2_tstamp now);
	// When the driver next has to call handle_expiry.
	ngtcp2_tstamp expiry() const;
	bool handle_expiry(ngtcp2_tstamp now);

	// Stream bytes or ends of ours, or a close, wait to be sent.
	bool has_own_output() const;
	// What we owe the peer (acknowledgements, flow-control credit) may wait to share a later
	// datagram: the connection is open with nothing of its own to send, and neither the datagrams
	// heard nor the credit given since our last datagram are many, and the handshake is over on both
	// sides (confirmed, and the datagram that followed sent), so its packets and their
	// acknowledgements never wait. Until the answer delay has passed since the first of those
	// datagrams, expiry() does not call for it.
	bool answer_may_wait() const;

	// A new stream of ours; nothing while the peer's stream limit is reached.
	std::optional<int64_t> open_stream(bool bidirectional);
	// Streams the peer opened since the last call, in order.
	std::vector<int64_t> take_accepted();
	// The peer let us open more streams since the last call.
	bool take_stream_limit_raised() { return std::exchange(stream_limit_raised_, false); }
	// Streams whose state the peer changed (data, acknowledgements, ends) since the last call, into
	// `out`; the two vectors trade places, so neither allocates again once grown.
	void take_changed(std::vector<int64_t> &out);
	QuicStream *stream(int64_t id);
	// Takes as much as the stream's buffer has room for (its window); the count taken.
	size_t write(int64_t id, const uint8_t *data, size_t size);
	void set_priority(int64_t id, uint8_t priority);
	void finish(int64_t id);
	void reset(int64_t id, uint64_t code);
	void stop(int64_t id, uint64_t code);
	// Moves received bytes out and gives the flow-control credit back to the peer.
	size_t read(int64_t id, uint8_t *out, size_t max);
	// Forgets a stream we are done with; for the peer's streams this raises its stream limit.
	// Bytes ngtcp2 may still send again keep the stream until it closes.
	void release(int64_t id);

	// Starts closing with an application error; the next datagram carries the close.
	void close(uint64_t code, const std::string &reason);
	// Once closed, by either side: the code and reason the peer or we gave.
	bool is_closed() const { return closed_; }
	uint64_t close_code() const { return close_code_; }
	const std::string &close_reason() const { return close_reason_; }
	bool closed_by_peer() const { return closed_by_peer_; }
	// False when the peer closed with a transport error rather than an application one.
	bool close_is_application() const { return close_is_application_; }

	bool handshake_completed() const;
	bool handshake_confirmed() const;
	std::string alpn() const;
	const ngtcp2_transport_params *peer_transport_params() const;
	gnutls_session_t tls_session() const { return tls_session_; }
	const TlsAttempt *tls() const { return tls_.get(); }
	const std::string &error() const { return error_; }
	// Whether the handshake failed on the server's certificate: its chain, its name or its pin.
	bool refused_peer() const;
	// The connection ids the peer may address us by.
	std::vector<ngtcp2_cid> source_ids() const;
	// Ids were added to them since the last call (the first call always says so).
	bool take_ids_added() { return std::exchange(ids_added_, false); }
	ngtcp2_duration pto() const;

      private:
	// When silence from the peer ends the connection: our idle timeout or the peer's shorter one,
	// counted from the last packet heard. ngtcp2 restarts its own idle timer on the first packet we
	// send after hearing something, so an unanswered keep-alive would stretch the wait by its period.
	ngtcp2_tstamp idle_deadline() const;
	QuicConnection() = default;
	void set_path(const QuicPath &path);
	// Also the keep-alive, which ngtcp2 takes only once the connection exists.
	bool start_tls(bool is_client, const std::string &alpn, const QuicServerIdentity *identity);
	bool fail(std::string reason);
	static ngtcp2_conn *connection_of(ngtcp2_crypto_conn_ref *ref);
	static ngtcp2_callbacks callbacks(bool is_client);
	static int on_stream_data(ngtcp2_conn *, uint32_t flags, int64_t id, uint64_t, const uint8_t *data, size_t size,
				  void *self, void *);
	static int on_acked(ngtcp2_conn *, int64_t id, uint64_t offset, uint64_t size, void *self, void *);
	static int on_stream_open(ngtcp2_conn *, int64_t id, void *self);
	static int on_stream_close(ngtcp2_conn *, uint32_t flags, int64_t id, uint64_t code, void *self, void *);
	static int on_stream_reset(ngtcp2_conn *, int64_t id, uint64_t, uint64_t code, void *self, void *);
	static int on_stream_limit_raised(ngtcp2_conn *, uint64_t, void *self);
	static int on_handshake_confirmed(ngtcp2_conn *, void *self);
	static int on_new_connection_id(ngtcp2_conn *, ngtcp2_cid *cid, uint8_t *token, size_t cidlen, void *self);
	// The stream to send from next: lowest priority value first, equal values in turn; a stream
	// that has sent nothing yet goes after the earlier opened ones that have not either.
	QuicStream *next_to_send(const std::vector<int64_t> &skip, bool &opening_only);
	void note_peer_close();
	QuicStream &add_stream(int64_t id, bool remote);
	void queue_to_send(QuicStream &stream);
	void note_change(QuicStream &stream);
	void forget(std::map<int64_t, QuicStream>::iterator stream);

	std::map<int64_t, QuicStream> streams_;
	// The streams given bytes or an end to send since they last had none: what the send turn and
	// the answer-may-wait check look through instead of every stream.
	std::vector<QuicStream *> sending_;
	QuicStream *last_found_ = nullptr; // the last stream() found, until it is forgotten
	std::vector<int64_t> accepted_;
	std::vector<int64_t> changed_;
	uint64_t send_turn_ = 0;
	ngtcp2_tstamp last_heard_ = 0;
	// Since our last datagram: the datagrams heard, when the first came, the bytes read.
	size_t unanswered_ = 0;
	ngtcp2_tstamp first_unanswered_ = 0;
	size_t untold_credit_ = 0;
	bool stream_limit_raised_ = false;
	bool handshake_confirmed_ = false;
	// A datagram went out since the handshake was confirmed: the server's carried HANDSHAKE_DONE.
	bool sent_since_confirmed_ = false;
	bool ids_added_ = true;
	bool closed_ = false;
	bool close_pending_ = false;
	bool closed_by_peer_ = false;
	bool close_is_application_ = true;
	uint64_t close_code_ = 0;
	std::string close_reason_;
	ngtcp2_connection_close_error close_error_{};

	ngtcp2_conn *conn_ = nullptr;
	gnutls_session_t tls_session_ = nullptr;
	std::unique_ptr<TlsAttempt> tls_;
	ngtcp2_crypto_conn_ref conn_ref_{};
	QuicPath path_;
	ngtcp2_path ngtcp2_path_{};
	std::string error_;
};

} // namespace moq_native
