// The transport session that every MoQ session runs on, with its send and receive streams: what the
// library asks of any transport. Operations that wait are polled: a poll answers now or says "not
// yet", and the object's change list wakes the waiting task, so every wait can take part in select.
#pragma once

#include "moq-lite/coding/bytes.hpp"
#include "moq-lite/error.hpp"
#include "moq-lite/result.hpp"
#include "moq-lite/runtime/select.hpp"
#include "moq-lite/runtime/wait-list.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace moq_lite {

using TransportErrorPtr = std::shared_ptr<const TransportError>;
template <class T> using TransportResult = Result<T, TransportErrorPtr>;

// Every poll is side-effect free when it answers "not yet" (nothing), and may be repeated at will:
// wake-ups can be spurious. changes() is notified whenever a poll might answer differently.

// The writable direction of a stream.
class SendStream {
      public:
	virtual ~SendStream() = default;

	// Takes bytes from the front of the span: the count taken (at least 1 for a non-empty span), or
	// nothing while the transport can take none.
	virtual std::optional<TransportResult<size_t>> poll_write(std::span<const uint8_t> bytes) = 0;
	// Scheduling against the session's other streams, 0 to 255; transports without priorities ignore it.
	virtual void set_priority(uint8_t priority) = 0;
	// Ends the stream normally after the bytes already written.
	virtual TransportResult<void> finish() = 0;
	// Abandons the stream; unsent bytes are dropped and the peer sees the code. No effect once closed.
	virtual void reset(uint32_t code) = 0;
	// Success once the stream ended normally (everything up to the end acknowledged), the error when
	// it ended otherwise (stopped by the peer, reset, the session gone); nothing while it is open.
	virtual std::optional<TransportResult<void>> poll_closed() = 0;
	virtual WaitList &changes() = 0;
};

// The readable direction of a stream. After the end, every further read reports the end again.
class RecvStream {
      public:
	virtual ~RecvStream() = default;

	// Appends at most max (> 0) bytes that have already arrived and reserves no more room than it
	// appends: their count, 0 at the end of the stream, or nothing while none has arrived.
	virtual std::optional<TransportResult<size_t>> poll_read_into(BytesMut &buffer, size_t max) = 0;
	// The next bytes that have arrived, at most max (> 0), as a chunk of their own: empty at the end
	// of the stream, nothing while none has arrived.
	virtual std::optional<TransportResult<Bytes>> poll_read(size_t max) = 0;
	// Tells the peer to stop sending.
	virtual void stop(uint32_t code) = 0;
	virtual WaitList &changes() = 0;
};

// Both directions of a bidirectional stream.
struct BiStream {
	std::unique_ptr<SendStream> send;
	std::unique_ptr<RecvStream> recv;
};

namespace detail {

// A wait on one transport object: ready when its poll answers, woken by its change list. A failure
// of the transport becomes moq_lite::Error::Transport.
template <class Source, class Out, auto poll_source>
class TransportWait : public BranchAwaitable<TransportWait<Source, Out, poll_source>> {
      public:
	using Output = Out;
	explicit TransportWait(Source &source) : source_(&source) {}

	std::optional<Output> poll()
	{
		auto answer = (source_->*poll_source)();
		if (!answer)
			return std::nullopt;
		return Output(std::move(*answer));
	}
	void subscribe(TaskRoot &root) { waiter_.attach(source_->changes(), root); }
	void unsubscribe() { waiter_.detach(); }

      private:
	Source *source_;
	TaskWaiter waiter_;
};

} // namespace detail

// One connection to the peer, shared by both halves of a MoQ session. Its operations may be used
// from several tasks at once.
class Session {
      public:
	virtual ~Session() = default;

	virtual std::optional<TransportResult<BiStream>> poll_open_bi() = 0;
	virtual std::optional<TransportResult<std::unique_ptr<SendStream>>> poll_open_uni() = 0;
	// The next stream the peer opened; fails once the session has ended.
	virtual std::optional<TransportResult<BiStream>> poll_accept_bi() = 0;
	virtual std::optional<TransportResult<std::unique_ptr<RecvStream>>> poll_accept_uni() = 0;
	// Ends the session towards the peer; later calls change nothing.
	virtual void close(uint32_t code, std::string_view reason) = 0;
	// The error that describes the session's end, once it has ended.
	virtual std::optional<TransportErrorPtr> poll_closed() = 0;
	virtual WaitList &changes() = 0;
	// True for a connection that carries every stream's bytes in one order (WebSocket), so that
	// what one stream writes first arrives first.
	virtual bool one_ordered_connection() const { return false; }

	using OpenBi = detail::TransportWait<Session, Result<BiStream>, &Session::poll_open_bi>;
	using OpenUni = detail::TransportWait<Session, Result<std::unique_ptr<SendStream>>, &Session::poll_open_uni>;
	using AcceptBi = detail::TransportWait<Session, Result<BiStream>, &Session::poll_accept_bi>;
	using AcceptUni =
		detail::TransportWait<Session, Result<std::unique_ptr<RecvStream>>, &Session::poll_accept_uni>;
	using Closed = detail::TransportWait<Session, TransportErrorPtr, &Session::poll_closed>;

	OpenBi open_bi() { return OpenBi(*this); }
	OpenUni open_uni() { return OpenUni(*this); }
	AcceptBi accept_bi() { return AcceptBi(*this); }
	AcceptUni accept_uni() { return AcceptUni(*this); }
	Closed closed() { return Closed(*this); }
};

// The client's handle on a running session: it can only close it and wait for its end.
class SharedSession {
      public:
	// Keeps the session alive while it waits.
	class Closed : public BranchAwaitable<Closed> {
	      public:
		using Output = TransportErrorPtr;
		explicit Closed(std::shared_ptr<Session> session) : session_(std::move(session)), wait_(*session_) {}
		Closed(Closed &&other) noexcept : session_(std::move(other.session_)), wait_(*session_) {}

		std::optional<Output> poll() { return wait_.poll(); }
		void subscribe(detail::TaskRoot &root) { wait_.subscribe(root); }
		void unsubscribe() { wait_.unsubscribe(); }

	      private:
		std::shared_ptr<Session> session_;
		Session::Closed wait_;
	};

	void close(uint32_t code, std::string_view reason) { session_->close(code, reason); }
	Closed closed() const { return Closed(session_); }

      private:
	friend SharedSession session_into_shared(std::shared_ptr<Session> session);
	explicit SharedSession(std::shared_ptr<Session> session) : session_(std::move(session)) {}

	std::shared_ptr<Session> session_;
};

SharedSession session_into_shared(std::shared_ptr<Session> session);

} // namespace moq_lite
