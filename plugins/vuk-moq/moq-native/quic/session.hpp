// An established QUIC connection of an endpoint: raw streams of both kinds with 62-bit reset, stop
// and close codes, priorities and ends, polled in the moq-lite style (a poll answers now or says
// "not yet", changes() wakes the waiter); and the bare-QUIC MoQ transport over it.
#pragma once

#include "moq-lite/coding/bytes.hpp"
#include "moq-lite/transport/session.hpp"

#include <asio/ip/udp.hpp>
#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace moq_native {

namespace detail {
class QuicDriver;
struct QuicLink;
struct QuicStreamSlot;
} // namespace detail

// A wait on a poll that takes arguments: ready when the poll answers, woken by the change list.
template <class T> class ChangeWait : public moq_lite::BranchAwaitable<ChangeWait<T>> {
      public:
	using Output = T;
	ChangeWait(moq_lite::WaitList &changes, std::function<std::optional<T>()> poll)
	    : changes_(&changes), poll_(std::move(poll))
	{
	}
	std::optional<T> poll() { return poll_(); }
	void subscribe(moq_lite::detail::TaskRoot &root) { waiter_.attach(*changes_, root); }
	void unsubscribe() { waiter_.detach(); }

      private:
	moq_lite::WaitList *changes_;
	std::function<std::optional<T>()> poll_;
	moq_lite::detail::TaskWaiter waiter_;
};

// How a connection ended: by our close, by the peer's, or by the transport (idle timeout, a
// protocol or TLS failure), which has no application code.
struct QuicClosed {
	enum class By { Local, Peer, Transport };
	By by = By::Transport;
	uint64_t code = 0;
	std::string reason;
	// False when the peer closed with a transport error code rather than an application one.
	bool application = true;

	// "closed locally with code 0", "closed by peer with code 42: going away", "closed by peer
	// with transport error 0x178", or the transport's own error ("idle timeout").
	std::string text() const;
	friend bool operator==(const QuicClosed &, const QuicClosed &) = default;
};

// The errors of streams and sessions; callers that need the code look it up here.
class QuicError final : public moq_lite::TransportError {
      public:
	enum class Kind {
		ResetByPeer,   // code: the peer's reset code
		StoppedByPeer, // code: the peer's stop code
		Reset,         // we reset the stream
		Stopped,       // we stopped the stream
		Finished,      // finished twice
		Written,       // written after the end
		Connection,    // the connection is gone: closed()
	};
	QuicError(Kind kind, uint64_t code, QuicClosed closed = {});

	Kind kind() const { return kind_; }
	uint64_t code() const { return code_; }
	const QuicClosed &closed() const { return closed_; }
	std::string text() const override;

      private:
	Kind kind_;
	uint64_t code_;
	QuicClosed closed_;
};

// The writable direction of a stream. Going away before the end resets it with 0; a finished
// stream goes on delivering.
class QuicSendStream {
      public:
	~QuicSendStream();
	QuicSendStream(const QuicSendStream &) = delete;
	QuicSendStream &operator=(const QuicSendStream &) = delete;

	int64_t id() const { return id_; }
	// Takes bytes from the front of the span, as many as the stream's window has room for: at
	// least 1 of a non-empty span, or nothing while the window is full.
	std::optional<moq_lite::TransportResult<size_t>> poll_write(std::span<const uint8_t> bytes);
	// Lower values are sent first; equal values take turns.
	void set_priority(uint8_t priority);
	moq_lite::TransportResult<void> finish();
	// No effect once the stream has ended.
	void reset(uint64_t code);
	// Success once everything up to the end was acknowledged; the error when the stream ended
	// otherwise; nothing while it is open.
	std::optional<moq_lite::TransportResult<void>> poll_closed();
	moq_lite::WaitList &changes();

	// The polls as waits; the span must stay valid while the write waits.
	ChangeWait<moq_lite::TransportResult<size_t>> write(std::span<const uint8_t> bytes)
	{
		return {changes(), [this, bytes] { return poll_write(bytes); }};
	}
	ChangeWait<moq_lite::TransportResult<void>> closed()
	{
		return {changes(), [this] { return poll_closed(); }};
	}

      private:
	friend class QuicSession;
	QuicSendStream(std::shared_ptr<detail::QuicDriver> driver, std::shared_ptr<detail::QuicLink> link,
		       std::shared_ptr<detail::QuicStreamSlot> slot, int64_t id);

	std::shared_ptr<detail::QuicDriver> driver_;
	std::shared_ptr<detail::QuicLink> link_;
	std::shared_ptr<detail::QuicStreamSlot> slot_;
	int64_t id_;
};

// The readable direction of a stream. Reading gives the flow-control credit back to the peer.
// Going away before the end stops it with 0.
class QuicRecvStream {
      public:
	~QuicRecvStream();
	QuicRecvStream(const QuicRecvStream &) = delete;
	QuicRecvStream &operator=(const QuicRecvStream &) = delete;

	int64_t id() const { return id_; }
	// At most max (> 0) bytes that have arrived: their count, 0 at the end (and after it), nothing
	// while none has arrived.
	std::optional<moq_lite::TransportResult<size_t>> poll_read_into(moq_lite::BytesMut &buffer, size_t max);
	std::optional<moq_lite::TransportResult<moq_lite::Bytes>> poll_read(size_t max);
	void stop(uint64_t code);
	moq_lite::WaitList &changes();

	ChangeWait<moq_lite::TransportResult<moq_lite::Bytes>> read(size_t max)
	{
		return {changes(), [this, max] { return poll_read(max); }};
	}

      private:
	friend class QuicSession;
	QuicRecvStream(std::shared_ptr<detail::QuicDriver> driver, std::shared_ptr<detail::QuicLink> link,
		       std::shared_ptr<detail::QuicStreamSlot> slot, int64_t id);

	std::shared_ptr<detail::QuicDriver> driver_;
	std::shared_ptr<detail::QuicLink> link_;
	std::shared_ptr<detail::QuicStreamSlot> slot_;
	int64_t id_;
};

struct QuicBiStream {
	std::unique_ptr<QuicSendStream> send;
	std::unique_ptr<QuicRecvStream> recv;
};

// One established connection. Going away closes it with code 0 if it is still open. Streams keep
// what they need of the connection, not the session.
class QuicSession {
      public:
	~QuicSession();
	QuicSession(const QuicSession &) = delete;
	QuicSession &operator=(const QuicSession &) = delete;

	// Nothing while the peer's stream limit is reached; the connection's end once it has ended.
	std::optional<moq_lite::TransportResult<QuicBiStream>> poll_open_bi();
	std::optional<moq_lite::TransportResult<std::unique_ptr<QuicSendStream>>> poll_open_uni();
	// The next stream the peer opened, in order.
	std::optional<moq_lite::TransportResult<QuicBiStream>> poll_accept_bi();
	std::optional<moq_lite::TransportResult<std::unique_ptr<QuicRecvStream>>> poll_accept_uni();
	// Later calls change nothing.
	void close(uint64_t code, std::string_view reason);
	std::optional<QuicClosed> poll_closed();
	// The same end as the error every operation fails with from then on.
	std::optional<moq_lite::TransportErrorPtr> poll_closed_error();
	moq_lite::WaitList &changes();

	std::string alpn() const;
	// The peer's transport parameters, as the handshake delivered them.
	ngtcp2_transport_params peer_transport_params() const;
	// The connection's TLS session; valid while this session lives.
	gnutls_session_t tls_session() const;
	asio::ip::udp::endpoint remote_address() const;

	using OpenBi = moq_lite::detail::TransportWait<QuicSession, moq_lite::TransportResult<QuicBiStream>,
						       &QuicSession::poll_open_bi>;
	using OpenUni =
		moq_lite::detail::TransportWait<QuicSession, moq_lite::TransportResult<std::unique_ptr<QuicSendStream>>,
						&QuicSession::poll_open_uni>;
	using AcceptBi = moq_lite::detail::TransportWait<QuicSession, moq_lite::TransportResult<QuicBiStream>,
							 &QuicSession::poll_accept_bi>;
	using AcceptUni =
		moq_lite::detail::TransportWait<QuicSession, moq_lite::TransportResult<std::unique_ptr<QuicRecvStream>>,
						&QuicSession::poll_accept_uni>;
	using Closed = moq_lite::detail::TransportWait<QuicSession, QuicClosed, &QuicSession::poll_closed>;

	OpenBi open_bi() { return OpenBi(*this); }
	OpenUni open_uni() { return OpenUni(*this); }
	AcceptBi accept_bi() { return AcceptBi(*this); }
	AcceptUni accept_uni() { return AcceptUni(*this); }
	Closed closed() { return Closed(*this); }

      private:
	friend class detail::QuicDriver;
	QuicSession(std::shared_ptr<detail::QuicDriver> driver, std::shared_ptr<detail::QuicLink> link);
	QuicBiStream make_bi(int64_t id);
	std::unique_ptr<QuicSendStream> make_send(int64_t id);
	std::unique_ptr<QuicRecvStream> make_recv(int64_t id);

	std::shared_ptr<detail::QuicDriver> driver_;
	std::shared_ptr<detail::QuicLink> link_;
};

// The bare-QUIC MoQ transport ("moql", "moq-00"): the session's streams as moq-lite streams, with
// reset, stop and close codes passed unchanged.
std::shared_ptr<moq_lite::Session> quic_transport_session(std::shared_ptr<QuicSession> session);

} // namespace moq_native
