// An established QUIC connection of an endpoint: raw streams of both kinds with 62-bit reset, stop
// and close codes, priorities and ends, polled in the moq-lite style.
#include "moq-native/quic/session.hpp"

#include "moq-native/quic/driver.hpp"

#include "moq-lite/panic.hpp"

#include <cstdio>

namespace moq_native {

using detail::QuicLink;
using moq_lite::TransportErrorPtr;
using moq_lite::TransportResult;

namespace {

// Carries out what stream and session handles ask of a QUIC connection, under the driver's lock.
// Opening, accepting, reading and writing first check that the link is usable and otherwise answer
// with its close error; then they look at the connection's state and give a result, or nothing for
// "not yet". Writes, ends, resets and stops ask the driver for a flush, while reads ask it to
// consider returning credit. The two halves of a stream share one slot, whose held flags decide
// which destructor erases it and releases the stream; session-wide waits use the link's own change
// list.
TransportErrorPtr stream_error(QuicError::Kind kind, uint64_t code)
{
	return std::make_shared<QuicError>(kind, code);
}

std::string with_code(const char *what, uint64_t code)
{
	return std::string(what) + " with code " + std::to_string(code);
}

} // namespace

std::string QuicClosed::text() const
{
	switch (by) {
	case By::Local:
		return with_code("closed locally", code);
	case By::Peer: {
		std::string text;
		if (application) {
			text = with_code("closed by peer", code);
		} else {
			// Sixteen hex digits for a full 64-bit code, the 0x and the terminating null make 19
			// characters, so 24 hold any code.
			char hex[24];
			std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(code));
			text = std::string("closed by peer with transport error ") + hex;
		}
		return reason.empty() ? text : text + ": " + reason;
	}
	case By::Transport:
		break;
	}
	return reason;
}

QuicError::QuicError(Kind kind, uint64_t code, QuicClosed closed) : kind_(kind), code_(code), closed_(std::move(closed))
{
}

std::string QuicError::text() const
{
	switch (kind_) {
	case Kind::ResetByPeer:
		return with_code("reset by peer", code_);
	case Kind::StoppedByPeer:
		return with_code("stopped by peer", code_);
	case Kind::Reset:
		return with_code("stream reset", code_);
	case Kind::Stopped:
		return with_code("stream stopped", code_);
	case Kind::Finished:
		return "stream already finished";
	case Kind::Written:
		return "write after the stream was finished";
	case Kind::Connection:
		break;
	}
	return closed_.text();
}

// Send streams.

QuicSendStream::QuicSendStream(std::shared_ptr<detail::QuicDriver> driver, std::shared_ptr<QuicLink> link,
			       std::shared_ptr<detail::QuicStreamSlot> slot, int64_t id)
    : driver_(std::move(driver)), link_(std::move(link)), slot_(std::move(slot)), id_(id)
{
}

// Gives up the send half's hold, then acts on the other flag. In a bidirectional stream the first
// handle to go leaves slot and stream to the other; in a one-way stream the other flag was never
// set, so this handle cleans up at once.
QuicSendStream::~QuicSendStream()
{
	std::lock_guard guard(driver_->lock);
	slot_->send_held = false;
	// On a closed or forgotten link the connection is left alone and only the map's entry goes;
	// slot_ keeps the slot itself alive until this handle is done.
	if (!link_->usable()) {
		if (!slot_->recv_held)
			link_->slots.erase(id_);
		return;
	}
	QuicConnection &connection = *link_->connection;
	if (const QuicStream *stream = connection.stream(id_); stream && stream->writable())
		connection.reset(id_, 0);
	if (!slot_->recv_held) {
		link_->slots.erase(id_);
		connection.release(id_);
	}
	driver_->request_flush(link_);
}

// The order of the checks decides which error is seen: a stream that was both finished and reset
// reports Reset, not Written.
std::optional<TransportResult<size_t>> QuicSendStream::poll_write(std::span<const uint8_t> bytes)
{
	std::lock_guard guard(driver_->lock);
	if (!link_->usable())
		return TransportResult<size_t>(link_->close_error);
	QuicConnection &connection = *link_->connection;
	const QuicStream *stream = connection.stream(id_);
	if (!stream)
		return TransportResult<size_t>(link_->close_error);
	if (stream->reset_code)
		return TransportResult<size_t>(stream_error(QuicError::Kind::Reset, *stream->reset_code));
	if (stream->stopped_by_peer())
		return TransportResult<size_t>(
			stream_error(QuicError::Kind::StoppedByPeer, stream->stopped_code.value_or(0)));
	if (stream->fin_requested)
		return TransportResult<size_t>(stream_error(QuicError::Kind::Written, 0));
	// Comes after the error checks, so an empty write to an ended stream still fails. Without it,
	// the 0 taken below would pass for a full window and the caller would wait for room it does
	// not need.
	if (bytes.empty())
		return TransportResult<size_t>(size_t(0));
	// May take only a part: with 1000 bytes offered and room for 300 it returns 300, and the
	// caller offers the other 700 again.
	const size_t taken = connection.write(id_, bytes.data(), bytes.size());
	if (taken == 0)
		return std::nullopt;
	driver_->request_flush(link_);
	return TransportResult<size_t>(taken);
}

void QuicSendStream::set_priority(uint8_t priority)
{
	std::lock_guard guard(driver_->lock);
	if (link_->usable())
		link_->connection->set_priority(id_, priority);
}

TransportResult<void> QuicSendStream::finish()
{
	std::lock_guard guard(driver_->lock);
	if (!link_->usable())
		return link_->close_error;
	QuicConnection &connection = *link_->connection;
	const QuicStream *stream = connection.stream(id_);
	if (!stream)
		return link_->close_error;
	if (stream->reset_code)
		return stream_error(QuicError::Kind::Reset, *stream->reset_code);
	if (stream->stopped_by_peer())
		return stream_error(QuicError::Kind::StoppedByPeer, stream->stopped_code.value_or(0));
	if (stream->fin_requested)
		return stream_error(QuicError::Kind::Finished, 0);
	connection.finish(id_);
	driver_->request_flush(link_);
	// Waits on this stream poll again, so a write that was waiting for room does not sleep on past
	// the end.
	slot_->changes.notify_all();
	return {};
}

void QuicSendStream::reset(uint64_t code)
{
	std::lock_guard guard(driver_->lock);
	if (!link_->usable())
		return;
	link_->connection->reset(id_, code);
	driver_->request_flush(link_);
	slot_->changes.notify_all();
}

std::optional<TransportResult<void>> QuicSendStream::poll_closed()
{
	std::lock_guard guard(driver_->lock);
	const QuicStream *stream = link_->state == detail::LinkState::Gone ? nullptr : link_->connection->stream(id_);
	// Tested before the link's own state, so a close does not undo a delivery: with the end sent
	// and nothing buffered the answer is still success on a closed link that is not yet gone,
	// while 500 bytes still buffered give the close error.
	if (stream && stream->fin_sent && stream->buffered == 0 && !stream->reset_code)
		return TransportResult<void>();
	if (!link_->usable() || !stream)
		return TransportResult<void>(link_->close_error);
	if (stream->reset_code)
		return TransportResult<void>(stream_error(QuicError::Kind::Reset, *stream->reset_code));
	if (stream->stopped_by_peer())
		return TransportResult<void>(
			stream_error(QuicError::Kind::StoppedByPeer, stream->stopped_code.value_or(0)));
	return std::nullopt;
}

moq_lite::WaitList &QuicSendStream::changes()
{
	return slot_->changes;
}

// Receive streams.

QuicRecvStream::QuicRecvStream(std::shared_ptr<detail::QuicDriver> driver, std::shared_ptr<QuicLink> link,
			       std::shared_ptr<detail::QuicStreamSlot> slot, int64_t id)
    : driver_(std::move(driver)), link_(std::move(link)), slot_(std::move(slot)), id_(id)
{
}

// The counterpart of the send half's destructor: a stop goes out only on a usable link, and slot
// and stream are released here only if no send handle is left.
QuicRecvStream::~QuicRecvStream()
{
	std::lock_guard guard(driver_->lock);
	slot_->recv_held = false;
	if (!link_->usable()) {
		if (!slot_->send_held)
			link_->slots.erase(id_);
		return;
	}
	QuicConnection &connection = *link_->connection;
	// After the end has arrived nothing is left to stop.
	if (const QuicStream *stream = connection.stream(id_);
	    stream && !stream->fin_received && !stream->peer_reset_code && !stream->stop_sent)
		connection.stop(id_, 0);
	if (!slot_->send_held) {
		link_->slots.erase(id_);
		connection.release(id_);
	}
	driver_->request_flush(link_);
}

namespace {

// How many bytes a read may take now: 0 at the end, nothing while none has arrived.
std::optional<TransportResult<size_t>> readable(QuicLink &link, int64_t id, size_t max)
{
	// A max of 0 would give a count of 0 with data waiting, which callers take for the end of the
	// stream.
	moq_lite::invariant(max > 0, "a read of no bytes");
	if (!link.usable())
		return TransportResult<size_t>(link.close_error);
	const QuicStream *stream = link.connection->stream(id);
	if (!stream)
		return TransportResult<size_t>(link.close_error);
	// Comes before the received bytes, so data still unread when the peer resets is not handed
	// out.
	if (stream->peer_reset_code)
		return TransportResult<size_t>(stream_error(QuicError::Kind::ResetByPeer, *stream->peer_reset_code));
	if (stream->stop_sent)
		return TransportResult<size_t>(stream_error(QuicError::Kind::Stopped, stream->stop_code));
	// Data comes before the end: with 700 bytes and the end received, reads of at most 500 give
	// 500, then 200, then 0, and 0 again after that.
	if (!stream->received.empty())
		return TransportResult<size_t>(std::min(max, stream->received.size()));
	if (stream->fin_received)
		return TransportResult<size_t>(size_t(0));
	return std::nullopt;
}

} // namespace

std::optional<TransportResult<size_t>> QuicRecvStream::poll_read_into(moq_lite::BytesMut &buffer, size_t max)
{
	std::lock_guard guard(driver_->lock);
	auto answer = readable(*link_, id_, max);
	if (!answer || !answer->ok() || answer->value() == 0)
		return answer;
	const size_t n = answer->value();
	// The lock has been held since n was counted and n is at most what has arrived, so the read
	// can fill the whole space that commit then adds.
	link_->connection->read(id_, buffer.prepare(n).data(), n);
	buffer.commit(n);
	driver_->request_answer(link_);
	return answer;
}

std::optional<TransportResult<moq_lite::Bytes>> QuicRecvStream::poll_read(size_t max)
{
	using Answer = TransportResult<moq_lite::Bytes>;
	std::lock_guard guard(driver_->lock);
	auto answer = readable(*link_, id_, max);
	if (!answer)
		return std::nullopt;
	if (!answer->ok())
		return Answer(std::move(*answer).error());
	// The end becomes an empty chunk, which differs from "not yet" by being an answer at all.
	// Nothing is consumed then, so no credit is offered either.
	std::vector<uint8_t> chunk(answer->value());
	if (!chunk.empty()) {
		link_->connection->read(id_, chunk.data(), chunk.size());
		driver_->request_answer(link_);
	}
	return Answer(moq_lite::Bytes(std::move(chunk)));
}

void QuicRecvStream::stop(uint64_t code)
{
	std::lock_guard guard(driver_->lock);
	if (!link_->usable())
		return;
	link_->connection->stop(id_, code);
	driver_->request_flush(link_);
	slot_->changes.notify_all();
}

moq_lite::WaitList &QuicRecvStream::changes()
{
	return slot_->changes;
}

// Sessions.

QuicSession::QuicSession(std::shared_ptr<detail::QuicDriver> driver, std::shared_ptr<QuicLink> link)
    : driver_(std::move(driver)), link_(std::move(link))
{
}

QuicSession::~QuicSession()
{
	std::lock_guard guard(driver_->lock);
	// Closing comes before the count drops, because the last user to go makes the driver close the
	// socket.
	driver_->close_link(link_, 0, "");
	driver_->remove_user();
}

QuicBiStream QuicSession::make_bi(int64_t id)
{
	return {make_send(id), make_recv(id)};
}

// Runs under the lock its caller holds and must not take it again. The map lookup leaves a null
// entry for a new id, which is filled here.
std::unique_ptr<QuicSendStream> QuicSession::make_send(int64_t id)
{
	auto &slot = link_->slots[id];
	if (!slot)
		slot = std::make_shared<detail::QuicStreamSlot>();
	slot->send_held = true;
	return std::unique_ptr<QuicSendStream>(new QuicSendStream(driver_, link_, slot, id));
}

// For a bidirectional stream make_send has run first, so this finds its slot, and both halves
// share one change list and see each other's held flag.
std::unique_ptr<QuicRecvStream> QuicSession::make_recv(int64_t id)
{
	auto &slot = link_->slots[id];
	if (!slot)
		slot = std::make_shared<detail::QuicStreamSlot>();
	slot->recv_held = true;
	return std::unique_ptr<QuicRecvStream>(new QuicRecvStream(driver_, link_, slot, id));
}

std::optional<TransportResult<QuicBiStream>> QuicSession::poll_open_bi()
{
	std::lock_guard guard(driver_->lock);
	if (!link_->usable())
		return TransportResult<QuicBiStream>(link_->close_error);
	const auto id = link_->connection->open_stream(true);
	if (!id)
		return std::nullopt;
	return TransportResult<QuicBiStream>(make_bi(*id));
}

std::optional<TransportResult<std::unique_ptr<QuicSendStream>>> QuicSession::poll_open_uni()
{
	using Answer = TransportResult<std::unique_ptr<QuicSendStream>>;
	std::lock_guard guard(driver_->lock);
	if (!link_->usable())
		return Answer(link_->close_error);
	const auto id = link_->connection->open_stream(false);
	if (!id)
		return std::nullopt;
	return Answer(make_send(*id));
}

std::optional<TransportResult<QuicBiStream>> QuicSession::poll_accept_bi()
{
	std::lock_guard guard(driver_->lock);
	// Checked before the queue: streams the peer opened but nobody accepted are not handed out
	// once the connection has closed.
	if (!link_->usable())
		return TransportResult<QuicBiStream>(link_->close_error);
	if (link_->incoming_bi.empty())
		return std::nullopt;
	const int64_t id = link_->incoming_bi.front();
	link_->incoming_bi.pop_front();
	return TransportResult<QuicBiStream>(make_bi(id));
}

std::optional<TransportResult<std::unique_ptr<QuicRecvStream>>> QuicSession::poll_accept_uni()
{
	using Answer = TransportResult<std::unique_ptr<QuicRecvStream>>;
	std::lock_guard guard(driver_->lock);
	if (!link_->usable())
		return Answer(link_->close_error);
	if (link_->incoming_uni.empty())
		return std::nullopt;
	const int64_t id = link_->incoming_uni.front();
	link_->incoming_uni.pop_front();
	return Answer(make_recv(id));
}

void QuicSession::close(uint64_t code, std::string_view reason)
{
	std::lock_guard guard(driver_->lock);
	driver_->close_link(link_, code, reason);
}

std::optional<QuicClosed> QuicSession::poll_closed()
{
	std::lock_guard guard(driver_->lock);
	return link_->closed;
}

std::optional<TransportErrorPtr> QuicSession::poll_closed_error()
{
	std::lock_guard guard(driver_->lock);
	if (!link_->closed)
		return std::nullopt;
	return link_->close_error;
}

// Serves waits for opening, accepting and the close; waits on a single stream use its slot's list
// instead.
moq_lite::WaitList &QuicSession::changes()
{
	return link_->changes;
}

std::string QuicSession::alpn() const
{
	std::lock_guard guard(driver_->lock);
	return link_->connection->alpn();
}

ngtcp2_transport_params QuicSession::peer_transport_params() const
{
	std::lock_guard guard(driver_->lock);
	const ngtcp2_transport_params *params = link_->connection->peer_transport_params();
	// Copied while the lock is held; when the connection has no parameters to show, the caller
	// gets a zeroed struct rather than an error.
	return params ? *params : ngtcp2_transport_params{};
}

gnutls_session_t QuicSession::tls_session() const
{
	return link_->connection->tls_session();
}

asio::ip::udp::endpoint QuicSession::remote_address() const
{
	return link_->remote;
}

} // namespace moq_native
