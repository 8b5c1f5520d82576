// WebTransport streams and the session over the HTTP/3 core.
#include "moq-native/webtransport/session.hpp"

#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/race.hpp"
#include "moq-native/http3/frame.hpp"
#include "moq-native/http3/stream-io.hpp"
#include "moq-native/webtransport/codes.hpp"

#include <chrono>

namespace moq_native {

namespace {

using moq_lite::TransportErrorPtr;
using moq_lite::TransportResult;

// Long enough for the close to reach a live peer, short enough not to hold a dead connection.
constexpr std::chrono::seconds close_linger{1};

// Presents one WebTransport session over an HTTP/3 connection as the MoQ layer's session and
// streams. The stream wrappers share the core with the session, look at its session_end before
// they read, write or finish, and translate error codes in both directions. A local close, the
// peer's close capsule and the end or failure of the CONNECT stream all lead to end_session, where
// the first caller records the error, wakes the waiters and starts linger, which sends the last
// bytes and closes the connection. A watcher task reads the CONNECT stream for as long as it
// lasts.
TransportErrorPtr session_end_of(Http3Core &core)
{
	std::lock_guard guard(core.lock);
	return core.session_end;
}

std::string with_code(std::string_view what, uint32_t code)
{
	return std::string(what) + " with code " + std::to_string(code);
}

// Sends the prefix that ties the stream to its session ahead of any payload. A stream the peer
// opened gets an empty prefix, so its first write goes straight through.
class WebTransportSendStream final : public moq_lite::SendStream {
      public:
	WebTransportSendStream(std::shared_ptr<Http3Core> core, std::unique_ptr<QuicSendStream> inner,
			       std::vector<uint8_t> prefix)
	    : core_(std::move(core)), inner_(std::move(inner)), prefix_(std::move(prefix))
	{
		// A fresh stream has room for its few prefix bytes; what it does not take waits.
		(void)flush_prefix();
	}
	// The driver's own reset on release would carry a bare 0, which a peer maps to no code.
	~WebTransportSendStream() override
	{
		// Only a successful finish or a reset sets ended_; a stream dropped without either is
		// reset with the mapped form of code 0.
		if (!ended_)
			inner_->reset(webtransport_code_to_http3(0));
	}

	std::optional<TransportResult<size_t>> poll_write(std::span<const uint8_t> bytes) override
	{
		if (auto end = session_end_of(*core_))
			return TransportResult<size_t>(end);
		// Payload must not overtake the prefix, or the peer would read it as part of the stream's
		// opening bytes. While the prefix is stuck the write reports that it is pending, and no
		// payload is taken.
		auto flushed = flush_prefix();
		if (!flushed)
			return std::nullopt;
		if (!*flushed)
			return TransportResult<size_t>(webtransport_stream_error(flushed->error()));
		auto written = inner_->poll_write(bytes);
		if (written && !*written)
			return TransportResult<size_t>(webtransport_stream_error(written->error()));
		return written;
	}
	void set_priority(uint8_t priority) override { inner_->set_priority(priority); }
	TransportResult<void> finish() override
	{
		if (auto end = session_end_of(*core_))
			return end;
		auto flushed = flush_prefix();
		// finish cannot wait, so it fails rather than cut the prefix short. ended_ stays false:
		// the caller may try again, and a stream dropped in this state is reset.
		if (!flushed)
			return moq_lite::transport_error("the stream's opening bytes are not sent yet");
		if (!*flushed)
			return webtransport_stream_error(flushed->error());
		auto finished = inner_->finish();
		if (!finished)
			return webtransport_stream_error(finished.error());
		ended_ = true;
		return finished;
	}
	void reset(uint32_t code) override
	{
		// A reset goes through even when the session has ended or the prefix is still unsent.
		ended_ = true;
		inner_->reset(webtransport_code_to_http3(code));
	}
	std::optional<TransportResult<void>> poll_closed() override
	{
		auto closed = inner_->poll_closed();
		if (closed && !*closed)
			return TransportResult<void>(webtransport_stream_error(closed->error()));
		return closed;
	}
	moq_lite::WaitList &changes() override { return inner_->changes(); }

      private:
	// Nothing while the window is full; success once every prefix byte went.
	std::optional<TransportResult<void>> flush_prefix()
	{
		// Partial writes are kept in sent_: if 3 bytes of a 4-byte prefix are taken, the next poll
		// offers only the last one. The error is handed back untranslated, as poll_write and
		// finish translate it themselves.
		while (sent_ < prefix_.size()) {
			auto written = inner_->poll_write(std::span<const uint8_t>(prefix_).subspan(sent_));
			if (!written)
				return std::nullopt;
			if (!*written)
				return TransportResult<void>(written->error());
			sent_ += written->value();
		}
		return TransportResult<void>();
	}

	std::shared_ptr<Http3Core> core_;
	std::unique_ptr<QuicSendStream> inner_;
	std::vector<uint8_t> prefix_;
	size_t sent_ = 0;
	bool ended_ = false;
};

class WebTransportRecvStream final : public moq_lite::RecvStream {
      public:
	WebTransportRecvStream(std::shared_ptr<Http3Core> core, std::unique_ptr<QuicRecvStream> inner)
	    : core_(std::move(core)), inner_(std::move(inner))
	{
	}
	~WebTransportRecvStream() override
	{
		// Once the end was read or stop was called there is nothing left to refuse; otherwise the
		// peer is told to stop, with the mapped code 0.
		if (!ended_)
			inner_->stop(webtransport_code_to_http3(0));
	}

	std::optional<TransportResult<size_t>> poll_read_into(moq_lite::BytesMut &buffer, size_t max) override
	{
		// The session's end takes precedence, even over data the inner stream could still deliver.
		if (auto end = session_end_of(*core_))
			return TransportResult<size_t>(end);
		auto read = inner_->poll_read_into(buffer, max);
		if (read && !*read)
			return TransportResult<size_t>(webtransport_stream_error(read->error()));
		// A read of zero bytes is the end of the stream, so the destructor need not stop it.
		if (read && read->value() == 0)
			ended_ = true;
		return read;
	}
	std::optional<TransportResult<moq_lite::Bytes>> poll_read(size_t max) override
	{
		if (auto end = session_end_of(*core_))
			return TransportResult<moq_lite::Bytes>(end);
		auto read = inner_->poll_read(max);
		if (read && !*read)
			return TransportResult<moq_lite::Bytes>(webtransport_stream_error(read->error()));
		// An empty result marks the end here, as zero does in poll_read_into.
		if (read && read->value().empty())
			ended_ = true;
		return read;
	}
	void stop(uint32_t code) override
	{
		ended_ = true;
		inner_->stop(webtransport_code_to_http3(code));
	}
	moq_lite::WaitList &changes() override { return inner_->changes(); }

      private:
	std::shared_ptr<Http3Core> core_;
	std::unique_ptr<QuicRecvStream> inner_;
	bool ended_ = false;
};

// The peer ended its side of the CONNECT stream, or the connection is over.
std::optional<bool> peer_done(Http3Core &core)
{
	std::lock_guard guard(core.lock);
	// An empty answer keeps Http3CoreWait waiting. A dead connection counts as done, since no end
	// of the peer's stream can arrive on it any more.
	if (core.connect_ended || core.unusable_locked())
		return true;
	return std::nullopt;
}

// Sends the last bytes and the end of our CONNECT stream, then waits for the peer's end: only then
// has it surely read our close, which an acknowledgement alone does not say.
moq_lite::Task<void> finish_connect_stream(std::shared_ptr<Http3Core> core, QuicSendStream &send,
					   std::vector<uint8_t> bytes)
{
	auto writing = write_stream_all(send, std::move(bytes));
	auto written = co_await std::move(writing);
	// If the bytes or the FIN cannot be sent, there is no answer to wait for; returning ends the
	// race in linger early.
	if (!written || !send.finish())
		co_return;
	auto waiting = Http3CoreWait<bool>(*core, &peer_done);
	(void)co_await std::move(waiting);
}

// This connection carries one session only: the connection closes after it.
moq_lite::Task<void> linger(std::shared_ptr<Http3Core> core, std::unique_ptr<QuicSendStream> send,
			    std::vector<uint8_t> bytes)
{
	// There is no stream when connect_send was empty, and the connection then closes at once.
	// finish_connect_stream only borrows the stream, so this coroutine owns it until the race is
	// over; the sleep bounds the wait to one second.
	if (send) {
		auto finishing =
			moq_lite::race(moq_lite::Order::Fixed, finish_connect_stream(core, *send, std::move(bytes)),
				       moq_lite::sleep_for(close_linger));
		(void)co_await std::move(finishing);
	}
	core->connection->close(http3::no_error, "");
}

// Ends the session unless it has ended; the bytes go on the CONNECT stream before its FIN.
void end_session(const std::shared_ptr<Http3Core> &core, std::string text, std::vector<uint8_t> bytes)
{
	std::unique_ptr<QuicSendStream> send;
	{
		std::lock_guard guard(core->lock);
		// Checked and set under one lock, so that of several callers only the first counts: later
		// texts and bytes are dropped, and linger is started once.
		if (core->session_end)
			return;
		core->session_end = moq_lite::transport_error(std::move(text));
		send = std::move(core->connect_send);
	}
	// Called with the lock released, because the polls of a woken waiter take the same lock.
	core->notify();
	// Spawned on the runtime and not tied to the session object, so the farewell can outlast it;
	// the shared pointer keeps the core alive meanwhile.
	moq_lite::spawn_on(*core->runtime, linger(core, std::move(send), std::move(bytes)));
}

void note_connect_ended(Http3Core &core)
{
	{
		std::lock_guard guard(core.lock);
		// This is what peer_done looks for, so it lets linger close the connection before its
		// second is up.
		core.connect_ended = true;
	}
	core.notify();
}

// Watches the CONNECT stream after the answer to its end. A close capsule ends the session; the
// stream is still read to its end, so that the peer is not asked to stop it.
moq_lite::Task<void> watch_connect_stream(std::shared_ptr<Http3Core> core, std::unique_ptr<QuicRecvStream> recv,
					  ConnectStreamReader reader, std::vector<ConnectStreamEvent> events)
{
	bool capsule_seen = false;
	for (;;) {
		// Events come before the first read, so that a close which arrived with the set-up bytes
		// takes effect without waiting for more data.
		for (auto &event : events) {
			// Trailers and a drain request change nothing for a single session.
			auto *close = std::get_if<WebTransportClose>(&event);
			if (!close || capsule_seen)
				continue;
			capsule_seen = true;
			std::string text = with_code("closed by peer", close->code);
			if (!close->reason.empty())
				text += ": " + close->reason;
			// No bytes are given, so our side answers with its FIN alone and no capsule of its
			// own.
			end_session(core, std::move(text), {});
		}
		events.clear();
		auto reading = recv->read(4096);
		auto read = co_await std::move(reading);
		if (!read) {
			// The connection's end speaks for itself; a reset is the peer ending the session.
			auto quic = std::dynamic_pointer_cast<const QuicError>(read.error());
			// The cast yields null for an error that is not QUIC's, which then takes the other
			// branch.
			if (quic && quic->kind() == QuicError::Kind::Connection)
				end_session(core, quic->text(), {});
			else
				end_session(core, "session ended: " + webtransport_stream_error(read.error())->text(),
					    {});
			// Each way out of this task notes the end; without it, linger would wait its full
			// second for a stream nobody reads any more.
			note_connect_ended(*core);
			co_return;
		}
		if (read.value().empty()) {
			// A FIN without a capsule counts as a close with code 0. After a capsule this call
			// changes nothing, as the session has already ended.
			end_session(core, with_code("closed by peer", 0), {});
			note_connect_ended(*core);
			co_return;
		}
		if (auto pushed = reader.push(read.value().span(), events); !pushed) {
			// The rest of a malformed stream cannot be interpreted, so reading stops here, and
			// events from this last push are not acted on.
			recv->stop(http3::message_error);
			end_session(core, "malformed CONNECT stream: " + pushed.error(), {});
			note_connect_ended(*core);
			co_return;
		}
	}
}

class WebTransportSession final : public moq_lite::Session {
      public:
	// The core's session_id must be set by now, as it is dereferenced unchecked. It is read
	// through core_, which is declared first and so initialised first.
	WebTransportSession(std::shared_ptr<Http3Core> core, moq_lite::ChildTask<void> connection_task,
			    moq_lite::ChildTask<void> watcher)
	    : core_(std::move(core)), connection_task_(std::move(connection_task)), watcher_(std::move(watcher)),
	      session_id_(*core_->session_id)
	{
	}
	// The connection task and the watcher run on until the connection ends: the peer's control and
	// QPACK streams must never be stopped, and the linger waits for the end of its CONNECT stream.
	~WebTransportSession() override
	{
		close(0, "");
		connection_task_.detach();
		watcher_.detach();
	}

	std::optional<TransportResult<moq_lite::BiStream>> poll_open_bi() override
	{
		using Answer = TransportResult<moq_lite::BiStream>;
		if (auto end = session_end_of(*core_))
			return Answer(end);
		auto opened = core_->connection->poll_open_bi();
		if (!opened)
			return std::nullopt;
		if (!*opened)
			return Answer(opened->error());
		auto stream = std::move(*opened).value();
		// Only our sending half carries the prefix: it tells the peer which session the stream
		// belongs to, and what comes back on the other half is payload from the first byte.
		return Answer(moq_lite::BiStream{
			std::make_unique<WebTransportSendStream>(core_, std::move(stream.send),
								 webtransport_stream_prefix(true, session_id_)),
			std::make_unique<WebTransportRecvStream>(core_, std::move(stream.recv))});
	}

	std::optional<TransportResult<std::unique_ptr<moq_lite::SendStream>>> poll_open_uni() override
	{
		using Answer = TransportResult<std::unique_ptr<moq_lite::SendStream>>;
		if (auto end = session_end_of(*core_))
			return Answer(end);
		auto opened = core_->connection->poll_open_uni();
		if (!opened)
			return std::nullopt;
		if (!*opened)
			return Answer(opened->error());
		return Answer(std::unique_ptr<moq_lite::SendStream>(std::make_unique<WebTransportSendStream>(
			core_, std::move(*opened).value(), webtransport_stream_prefix(false, session_id_))));
	}

	std::optional<TransportResult<moq_lite::BiStream>> poll_accept_bi() override
	{
		using Answer = TransportResult<moq_lite::BiStream>;
		// Held over the whole loop, so session_end is read directly: session_end_of would take the
		// same lock again. Building the send stream under it writes nothing, because its prefix is
		// empty.
		std::lock_guard guard(core_->lock);
		if (core_->session_end)
			return Answer(core_->session_end);
		while (!core_->incoming_bi.empty()) {
			auto incoming = std::move(core_->incoming_bi.front());
			core_->incoming_bi.pop_front();
			// A stream that names another session is refused in both directions and the search
			// goes on, so one stray stream does not hide a valid one queued behind it.
			if (incoming.session_id != session_id_) {
				incoming.stream.recv->stop(http3::webtransport_buffered_stream_rejected);
				incoming.stream.send->reset(http3::webtransport_buffered_stream_rejected);
				continue;
			}
			return Answer(moq_lite::BiStream{
				std::make_unique<WebTransportSendStream>(core_, std::move(incoming.stream.send),
									 std::vector<uint8_t>()),
				std::make_unique<WebTransportRecvStream>(core_, std::move(incoming.stream.recv))});
		}
		return std::nullopt;
	}

	std::optional<TransportResult<std::unique_ptr<moq_lite::RecvStream>>> poll_accept_uni() override
	{
		using Answer = TransportResult<std::unique_ptr<moq_lite::RecvStream>>;
		std::lock_guard guard(core_->lock);
		if (core_->session_end)
			return Answer(core_->session_end);
		while (!core_->incoming_uni.empty()) {
			auto incoming = std::move(core_->incoming_uni.front());
			core_->incoming_uni.pop_front();
			// Such a stream has only a receiving half here, so stopping it is the whole refusal.
			if (incoming.session_id != session_id_) {
				incoming.stream->stop(http3::webtransport_buffered_stream_rejected);
				continue;
			}
			return Answer(std::unique_ptr<moq_lite::RecvStream>(
				std::make_unique<WebTransportRecvStream>(core_, std::move(incoming.stream))));
		}
		return std::nullopt;
	}

	void close(uint32_t code, std::string_view reason) override
	{
		// Only the first close sends its capsule; once the session has ended, by either side, the
		// call has no effect. A reason over 1024 bytes is cut by the encoder, and the local error
		// text carries the code but not the reason.
		end_session(core_, with_code("closed locally", code), close_session_bytes({code, std::string(reason)}));
	}

	std::optional<TransportErrorPtr> poll_closed() override
	{
		if (auto end = session_end_of(*core_))
			return end;
		return std::nullopt;
	}

	moq_lite::WaitList &changes() override { return core_->connection->changes(); }

      private:
	std::shared_ptr<Http3Core> core_;
	moq_lite::ChildTask<void> connection_task_;
	moq_lite::ChildTask<void> watcher_;
	uint64_t session_id_;
};

} // namespace

TransportErrorPtr webtransport_stream_error(const TransportErrorPtr &error)
{
	auto quic = std::dynamic_pointer_cast<const QuicError>(error);
	if (!quic)
		return error;
	// A code outside the WebTransport range, or on a value the mapping skips, is reported as 0.
	const uint32_t code = webtransport_code_from_http3(quic->code()).value_or(0);
	if (quic->kind() == QuicError::Kind::ResetByPeer)
		return moq_lite::transport_error(with_code("reset by peer", code));
	if (quic->kind() == QuicError::Kind::StoppedByPeer)
		return moq_lite::transport_error(with_code("stopped by peer", code));
	// Other kinds, such as the end of the connection, concern more than one stream and keep their
	// own error.
	return error;
}

std::shared_ptr<moq_lite::Session> make_webtransport_session(std::shared_ptr<Http3Core> core,
							     moq_lite::ChildTask<void> connection_task,
							     QuicBiStream connect_stream, ConnectStreamReader reader,
							     std::vector<ConnectStreamEvent> early_events)
{
	{
		// Stored before the watcher starts: an early close event can make it call end_session
		// right away, which takes connect_send. Were it still empty, linger would close the
		// connection without sending our FIN.
		std::lock_guard guard(core->lock);
		core->connect_send = std::move(connect_stream.send);
	}
	auto watcher = moq_lite::spawn_child(
		watch_connect_stream(core, std::move(connect_stream.recv), std::move(reader), std::move(early_events)));
	// The core is moved only here, after the watcher has received its own copy of the pointer.
	return std::make_shared<WebTransportSession>(std::move(core), std::move(connection_task), std::move(watcher));
}

} // namespace moq_native
