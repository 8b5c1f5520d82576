// The in-memory connection: one lock over both sides and every stream direction, each direction a
// byte queue with the sender's and the receiver's states and the record of what happened to it.
#include "moq-lite/testing/memory-session.hpp"

#include "moq-lite/panic.hpp"

#include <algorithm>
#include <deque>
#include <iterator>
#include <list>
#include <mutex>

namespace moq_lite {

namespace detail {

namespace {

// Finished means the end was sent but not yet acknowledged, and Closed that it was; only Failed
// comes with a send_error.
enum class SendState { Open, Finished, Closed, Failed };
// Ended is entered when a read reports the end, not when the sender finishes, so unread bytes can
// still be delivered in between.
enum class RecvState { Open, Ended, Failed };

std::string with_code(std::string_view what, uint32_t code)
{
	return std::string(what) + " with code " + std::to_string(code);
}

} // namespace

// One direction of a stream. Everything that changes here is used under the link's lock; stream_id
// is fixed at creation and is read without it.
struct MemoryPipeState {
	uint64_t stream_id;
	int sender;
	int receiver;
	// The limits are copies taken from the two sides' options when the pipe is created, and the
	// test can change them later for this pipe alone.
	size_t write_size;
	size_t read_size;
	size_t window;
	MemoryAcknowledge acknowledge;
	WaitList changes;

	std::deque<uint8_t> queue;
	SendState send_state = SendState::Open;
	TransportErrorPtr send_error;
	RecvState recv_state = RecvState::Open;
	TransportErrorPtr recv_error;
	// Each fault serves one operation: it is taken out when it strikes, but the failed state it
	// leaves behind stays.
	std::optional<std::string> write_fault, read_fault, finish_fault;

	// The record only grows: written keeps every accepted byte, even after the receiver consumed
	// it or a failure emptied the queue.
	std::vector<uint8_t> written;
	std::vector<size_t> write_sizes;
	std::vector<size_t> read_sizes;
	std::vector<uint8_t> priorities;
	std::vector<MemoryEvent> events;
	// Stays set once the sender has finished, even if a reset follows, so it does not prove by
	// itself that the end was delivered.
	bool fin = false;
	std::optional<uint32_t> reset_code;
	std::optional<uint32_t> stop_code;
	bool sender_released = false;
	bool receiver_released = false;
	bool acknowledged = false; // by the test, for late acknowledgement
};

// One side of the connection: index 0 is the client and index 1 the server, so the other side is
// always 1 - side.
struct MemoryEnd {
	MemoryOptions options;
	WaitList changes;
	std::deque<size_t> incoming_bi, incoming_uni; // indices into the stream list
	// One queue for each operation, indexed by the numeric value of MemoryOperation.
	std::deque<std::string> faults[4];
	std::vector<MemoryClose> close_calls;
	// The close of this side that ended the session; close_calls also holds the calls that came
	// too late to matter.
	std::optional<MemoryClose> sent_close;
	TransportErrorPtr end_error; // set when the session ended
};

struct MemoryStreamEntry {
	uint64_t id;
	bool bidirectional;
	int opener;
	MemoryPipeState *forward;  // opener to acceptor
	MemoryPipeState *backward; // acceptor to opener; null for a unidirectional stream
};

// The state that both sessions, their streams and the raw handles share. Each of them holds a
// shared pointer to it, so a stream can outlive its session and the pipe pointers stay valid.
struct MemoryLink : std::enable_shared_from_this<MemoryLink> {
	// The callers take this lock, not the methods below, which call one another while it is held;
	// locking again inside them would deadlock, as the mutex is not recursive.
	mutable std::mutex lock;
	MemoryEnd ends[2];
	// A list does not move its elements as it grows; stream entries, stream ends and handles all
	// keep raw pointers to them.
	std::list<MemoryPipeState> pipes; // stable addresses
	std::vector<MemoryStreamEntry> streams;
	bool ended = false;

	// Under the lock, like everything below.

	MemoryPipeState &new_pipe(uint64_t id, int sender)
	{
		const int receiver = 1 - sender;
		const MemoryOptions &sending = ends[sender].options;
		const MemoryOptions &receiving = ends[receiver].options;
		MemoryPipeState &pipe = pipes.emplace_back();
		pipe.stream_id = id;
		pipe.sender = sender;
		pipe.receiver = receiver;
		// The sender's options limit how much one write takes; the receiver's decide the read
		// size, the window and the way the end is acknowledged.
		pipe.write_size = sending.write_size;
		pipe.read_size = receiving.read_size;
		pipe.window = receiving.window;
		pipe.acknowledge = receiving.acknowledge;
		return pipe;
	}

	size_t new_stream(int opener, bool bidirectional)
	{
		// The id is also the index in the stream list, which stream() relies on: with 3 streams
		// present the next one gets id 3. Entries are not removed, and both directions share the
		// id.
		const uint64_t id = streams.size();
		MemoryPipeState &forward = new_pipe(id, opener);
		MemoryPipeState *backward = bidirectional ? &new_pipe(id, 1 - opener) : nullptr;
		streams.push_back({id, bidirectional, opener, &forward, backward});
		auto &peer = ends[1 - opener];
		(bidirectional ? peer.incoming_bi : peer.incoming_uni).push_back(streams.size() - 1);
		// Wakes a peer that is waiting to accept.
		peer.changes.notify_all();
		return streams.size() - 1;
	}

	MemoryPipe handle(MemoryPipeState *pipe) { return MemoryPipe(shared_from_this(), pipe); }

	// The stream as one side sees it: the opener sends on the forward pipe and receives on the
	// backward one, the acceptor the other way round. A unidirectional stream leaves one of the
	// two handles empty.
	MemoryStream view(const MemoryStreamEntry &entry, int side)
	{
		MemoryStream stream{entry.id, entry.bidirectional, entry.opener == side, std::nullopt, std::nullopt};
		for (MemoryPipeState *pipe : {entry.forward, entry.backward}) {
			if (!pipe)
				continue;
			if (pipe->sender == side)
				stream.send = handle(pipe);
			else
				stream.recv = handle(pipe);
		}
		return stream;
	}

	// The index of the next stream the peer opened, taken off its queue.
	std::optional<size_t> next_incoming(int side, bool bidirectional)
	{
		auto &incoming = bidirectional ? ends[side].incoming_bi : ends[side].incoming_uni;
		if (incoming.empty())
			return std::nullopt;
		const size_t index = incoming.front();
		incoming.pop_front();
		return index;
	}

	std::optional<MemoryStream> take_incoming(int side, bool bidirectional)
	{
		auto index = next_incoming(side, bidirectional);
		if (!index)
			return std::nullopt;
		return view(streams[*index], side);
	}

	// Why a session operation fails now: an injected fault first, then the session's end.
	std::optional<TransportErrorPtr> refusal(int side, MemoryOperation operation)
	{
		// Faults are used up in the order they were queued, one per call: after two of them the
		// third call goes ahead. They strike even when the session has already ended.
		auto &faults = ends[side].faults[static_cast<int>(operation)];
		if (!faults.empty()) {
			auto error = transport_error(std::move(faults.front()));
			faults.pop_front();
			return error;
		}
		if (ended)
			return ends[side].end_error;
		return std::nullopt;
	}

	void end_session(TransportErrorPtr client_error, TransportErrorPtr server_error)
	{
		// The first end wins; a later close or loss does not replace the errors already given out.
		if (ended)
			return;
		// The flag and both errors have to be set before the loop, because settle() reads them to
		// fail the pipes.
		ended = true;
		ends[0].end_error = std::move(client_error);
		ends[1].end_error = std::move(server_error);
		for (auto &pipe : pipes) {
			// Each pipe is failed before its waiters are woken, so a woken task finds the error at
			// its next poll.
			settle(pipe);
			pipe.changes.notify_all();
		}
		for (auto &end : ends)
			end.changes.notify_all();
	}

	void close(int side, uint32_t code, std::string_view reason, bool by_release)
	{
		MemoryClose call{code, std::string(reason), by_release};
		// Recorded before the check below, so that a test also sees a close of a session that had
		// already ended.
		ends[side].close_calls.push_back(call);
		if (ended)
			return;
		ends[side].sent_close = call;
		// A close with code 3 and reason "bye" reads "closed by peer with code 3: bye" at the
		// other side and "closed locally with code 3" at this one.
		std::string peer_text = with_code("closed by peer", code);
		if (!reason.empty())
			peer_text += ": " + std::string(reason);
		auto local = transport_error(with_code("closed locally", code));
		auto remote = transport_error(std::move(peer_text));
		// end_session() takes the client's error first, so a close by the server swaps the two.
		if (side == 0)
			end_session(std::move(local), std::move(remote));
		else
			end_session(std::move(remote), std::move(local));
	}

	// The session's end fails whatever of the direction was still going.
	void settle(MemoryPipeState &pipe)
	{
		// Operations call this before they look at the states, so a pipe created after the
		// session's end fails as well. Calling it again changes nothing.
		if (!ended)
			return;
		// A sender already Closed and a receiver already Ended keep their success, and earlier
		// failures keep their own error.
		if (pipe.send_state == SendState::Open || pipe.send_state == SendState::Finished)
			fail_sender(pipe, ends[pipe.sender].end_error);
		if (pipe.recv_state == RecvState::Open)
			fail_receiver(pipe, ends[pipe.receiver].end_error);
	}

	static void fail_sender(MemoryPipeState &pipe, TransportErrorPtr error)
	{
		pipe.send_state = SendState::Failed;
		pipe.send_error = std::move(error);
	}
	static void fail_receiver(MemoryPipeState &pipe, TransportErrorPtr error)
	{
		pipe.recv_state = RecvState::Failed;
		pipe.recv_error = std::move(error);
		// A failed receiver loses what it had not read; the bytes remain only in the written
		// record.
		pipe.queue.clear();
	}

	// A finished direction is closed once the receiver has what it needs.
	static void acknowledge(MemoryPipeState &pipe)
	{
		if (pipe.send_state != SendState::Finished)
			return;
		// Late waits for the test's word, which may come before the finish: the flag is remembered
		// and takes effect once the state is Finished.
		if (pipe.acknowledge == MemoryAcknowledge::Late) {
			if (pipe.acknowledged)
				pipe.send_state = SendState::Closed;
			return;
		}
		// OnArrival closes the direction as soon as it is finished; otherwise the queue has to be
		// read empty or the receiver released.
		if (pipe.acknowledge == MemoryAcknowledge::OnArrival || pipe.queue.empty() || pipe.receiver_released)
			pipe.send_state = SendState::Closed;
	}

	std::optional<TransportResult<size_t>> write(MemoryPipeState &pipe, std::span<const uint8_t> bytes, bool raw)
	{
		// The order of the checks decides the answer: an earlier failure comes first, then a
		// finished stream, then the injected fault, which strikes even on an empty write.
		settle(pipe);
		if (pipe.send_state == SendState::Failed)
			return TransportResult<size_t>(pipe.send_error);
		if (pipe.send_state != SendState::Open)
			return TransportResult<size_t>(transport_error("write after the stream was finished"));
		if (pipe.write_fault) {
			// The fault fails the sender for good, while the receiver's state and the queued bytes
			// are left alone.
			fail_sender(pipe, transport_error(std::exchange(pipe.write_fault, std::nullopt).value()));
			pipe.changes.notify_all();
			return TransportResult<size_t>(pipe.send_error);
		}
		// Answered before the window is looked at, so an empty write succeeds even when there is
		// no room, and it leaves no record.
		if (bytes.empty())
			return TransportResult<size_t>(size_t(0));
		size_t n = bytes.size();
		if (!raw) {
			// With a window of 10, 7 bytes queued and a write size of 5, a write of 6 bytes finds
			// room for 3 and takes 3. The comparison keeps the unsigned subtraction from wrapping
			// when a raw push or a smaller window leaves the queue above the window.
			const size_t room = pipe.window > pipe.queue.size() ? pipe.window - pipe.queue.size() : 0;
			n = std::min({n, pipe.write_size, room});
			// Nothing fits now; a later read makes room and notifies, as does a change of the
			// window.
			if (n == 0)
				return std::nullopt;
		}
		pipe.queue.insert(pipe.queue.end(), bytes.begin(), bytes.begin() + n);
		pipe.written.insert(pipe.written.end(), bytes.begin(), bytes.begin() + n);
		pipe.write_sizes.push_back(n);
		pipe.events.push_back({MemoryEvent::Kind::Write, n});
		pipe.changes.notify_all();
		return TransportResult<size_t>(n);
	}

	TransportResult<void> finish(MemoryPipeState &pipe)
	{
		settle(pipe);
		if (pipe.send_state == SendState::Failed)
			return pipe.send_error;
		if (pipe.send_state != SendState::Open)
			return transport_error("stream already finished");
		if (pipe.finish_fault) {
			fail_sender(pipe, transport_error(std::exchange(pipe.finish_fault, std::nullopt).value()));
			pipe.changes.notify_all();
			return pipe.send_error;
		}
		// The state has to be Finished before acknowledge() runs, which ignores any other; with
		// OnArrival it is already Closed when this call returns.
		pipe.send_state = SendState::Finished;
		pipe.fin = true;
		pipe.events.push_back({MemoryEvent::Kind::Finish});
		acknowledge(pipe);
		pipe.changes.notify_all();
		return {};
	}

	void reset(MemoryPipeState &pipe, uint32_t code, MemoryEvent::Kind kind)
	{
		settle(pipe);
		// A finished stream can still be reset until its end is acknowledged. A reset without
		// effect is recorded too, but sets no reset_code.
		const bool effective = pipe.send_state == SendState::Open || pipe.send_state == SendState::Finished;
		pipe.events.push_back({kind, code, effective});
		if (!effective)
			return;
		pipe.reset_code = code;
		fail_sender(pipe, transport_error(with_code("stream reset", code)));
		// A receiver that has already seen the end keeps its clean result; an open one loses its
		// unread bytes.
		if (pipe.recv_state == RecvState::Open)
			fail_receiver(pipe, transport_error(with_code("reset by peer", code)));
		pipe.changes.notify_all();
	}

	// A finished direction goes on delivering; an open one is abandoned.
	void release_sender(MemoryPipeState &pipe)
	{
		pipe.sender_released = true;
		// When the session has ended this turns an open sender into a failed one, so the release
		// is recorded as having no effect instead of resetting the stream.
		settle(pipe);
		if (pipe.send_state == SendState::Open) {
			reset(pipe, 0, MemoryEvent::Kind::SenderReleased);
			return;
		}
		pipe.events.push_back({MemoryEvent::Kind::SenderReleased, 0, false});
	}

	std::optional<TransportResult<void>> closed(MemoryPipeState &pipe)
	{
		// A sender that is open or finished but not acknowledged stays pending here.
		settle(pipe);
		if (pipe.send_state == SendState::Closed)
			return TransportResult<void>();
		if (pipe.send_state == SendState::Failed)
			return TransportResult<void>(pipe.send_error);
		return std::nullopt;
	}

	// How many bytes a read may deliver now: 0 at the end, nothing while none has arrived.
	std::optional<TransportResult<size_t>> readable(MemoryPipeState &pipe, size_t max, bool raw)
	{
		settle(pipe);
		if (pipe.recv_state == RecvState::Failed)
			return TransportResult<size_t>(pipe.recv_error);
		if (pipe.recv_state == RecvState::Ended)
			return TransportResult<size_t>(size_t(0));
		// A fault comes ahead of bytes already queued, and failing the receiver throws those bytes
		// away.
		if (pipe.read_fault) {
			fail_receiver(pipe, transport_error(std::exchange(pipe.read_fault, std::nullopt).value()));
			pipe.changes.notify_all();
			return TransportResult<size_t>(pipe.recv_error);
		}
		// With 100 bytes queued, a max of 64 and a read size of 16, a read delivers 16; a raw one
		// takes all 100. The end is looked at only once the queue is empty.
		if (!pipe.queue.empty())
			return TransportResult<size_t>(raw ? pipe.queue.size()
							   : std::min({pipe.queue.size(), max, pipe.read_size}));
		if (pipe.fin) {
			// From here on a reset or the session's end no longer turns the clean end into an
			// error for the receiver.
			pipe.recv_state = RecvState::Ended;
			return TransportResult<size_t>(size_t(0));
		}
		return std::nullopt;
	}

	// Hands the first n queued bytes to the destination.
	template <class Out> void consume(MemoryPipeState &pipe, size_t n, Out out)
	{
		// The queue must hold at least n bytes, which is why callers take n from readable() under
		// the same lock.
		std::copy_n(pipe.queue.begin(), n, out);
		pipe.queue.erase(pipe.queue.begin(), pipe.queue.begin() + static_cast<std::ptrdiff_t>(n));
		pipe.read_sizes.push_back(n);
		pipe.events.push_back({MemoryEvent::Kind::Read, n});
		// Comes after the erase, since this read may be the one that empties the queue and so
		// closes a finished direction; the notification also wakes a writer waiting for room.
		acknowledge(pipe);
		pipe.changes.notify_all();
	}

	void stop(MemoryPipeState &pipe, uint32_t code, MemoryEvent::Kind kind)
	{
		settle(pipe);
		// Worked out before the receiver is failed below, as that changes one of the states it
		// depends on.
		const bool effective = (pipe.send_state == SendState::Open || pipe.send_state == SendState::Finished) &&
				       pipe.recv_state == RecvState::Open;
		pipe.events.push_back({kind, code, effective});
		// The first explicit stop keeps its code; releasing the receiver leaves stop_code empty.
		if (kind == MemoryEvent::Kind::Stop && !pipe.stop_code)
			pipe.stop_code = code;
		// The receiver may still be open when the sender is already Closed, as with OnArrival;
		// then it fails alone and the sender keeps its success.
		if (pipe.recv_state == RecvState::Open)
			fail_receiver(pipe, transport_error(with_code("stream stopped", code)));
		if (effective)
			fail_sender(pipe, transport_error(with_code("stopped by peer", code)));
		pipe.changes.notify_all();
	}

	void release_receiver(MemoryPipeState &pipe)
	{
		// Set before acknowledge() runs below, which counts a released receiver as having received
		// everything.
		pipe.receiver_released = true;
		settle(pipe);
		// After the end has arrived nothing is left to stop: the rest counts as received.
		if (pipe.send_state == SendState::Finished) {
			pipe.events.push_back({MemoryEvent::Kind::ReceiverReleased, 0, false});
			// Drops the unread bytes and keeps the pipe from being read any further.
			if (pipe.recv_state == RecvState::Open)
				fail_receiver(pipe, transport_error("stream released"));
			acknowledge(pipe);
			pipe.changes.notify_all();
			return;
		}
		// A sender still open fails with "stopped by peer with code 0"; if it is already closed or
		// failed, only the event without effect is added.
		stop(pipe, 0, MemoryEvent::Kind::ReceiverReleased);
	}
};

} // namespace detail

namespace {

using detail::MemoryLink;
using detail::MemoryPipeState;

class MemorySendStream final : public SendStream {
      public:
	MemorySendStream(std::shared_ptr<MemoryLink> link, MemoryPipeState *pipe) : link_(std::move(link)), pipe_(pipe)
	{
	}
	~MemorySendStream() override
	{
		// The guard is gone before link_ is destroyed, so the mutex is unlocked while it still
		// exists. As the destructor takes the lock, a stream end must not be destroyed by code
		// that holds it.
		std::lock_guard guard(link_->lock);
		link_->release_sender(*pipe_);
	}

	std::optional<TransportResult<size_t>> poll_write(std::span<const uint8_t> bytes) override
	{
		std::lock_guard guard(link_->lock);
		return link_->write(*pipe_, bytes, false);
	}
	void set_priority(uint8_t priority) override
	{
		std::lock_guard guard(link_->lock);
		// Priorities are only recorded; they do not change the order in which bytes are delivered.
		pipe_->priorities.push_back(priority);
		pipe_->events.push_back({MemoryEvent::Kind::Priority, priority});
	}
	TransportResult<void> finish() override
	{
		std::lock_guard guard(link_->lock);
		return link_->finish(*pipe_);
	}
	void reset(uint32_t code) override
	{
		std::lock_guard guard(link_->lock);
		link_->reset(*pipe_, code, MemoryEvent::Kind::Reset);
	}
	std::optional<TransportResult<void>> poll_closed() override
	{
		std::lock_guard guard(link_->lock);
		return link_->closed(*pipe_);
	}
	// Returned without the lock; the reference is good as long as this stream end keeps the link
	// alive.
	WaitList &changes() override { return pipe_->changes; }

      private:
	std::shared_ptr<MemoryLink> link_;
	MemoryPipeState *pipe_;
};

class MemoryRecvStream final : public RecvStream {
      public:
	MemoryRecvStream(std::shared_ptr<MemoryLink> link, MemoryPipeState *pipe) : link_(std::move(link)), pipe_(pipe)
	{
	}
	~MemoryRecvStream() override
	{
		std::lock_guard guard(link_->lock);
		link_->release_receiver(*pipe_);
	}

	std::optional<TransportResult<size_t>> poll_read_into(BytesMut &buffer, size_t max) override
	{
		// With a max of 0 the answer would be 0 bytes, which callers read as the end of the
		// stream.
		invariant(max > 0, "a read of no bytes");
		std::lock_guard guard(link_->lock);
		auto readable = link_->readable(*pipe_, max, false);
		// Pending, failure and the end leave the buffer untouched and record no read.
		if (!readable || !readable->ok() || readable->value() == 0)
			return readable;
		const size_t n = readable->value();
		// consume() fills exactly the n prepared bytes, and only then are they committed to the
		// buffer.
		link_->consume(*pipe_, n, buffer.prepare(n).data());
		buffer.commit(n);
		return readable;
	}
	std::optional<TransportResult<Bytes>> poll_read(size_t max) override
	{
		invariant(max > 0, "a read of no bytes");
		std::lock_guard guard(link_->lock);
		auto readable = link_->readable(*pipe_, max, false);
		if (!readable)
			return std::nullopt;
		if (!readable->ok())
			return TransportResult<Bytes>(std::move(*readable).error());
		// The end of the stream comes out as an empty chunk, without a read in the record.
		std::vector<uint8_t> chunk(readable->value());
		if (!chunk.empty())
			link_->consume(*pipe_, chunk.size(), chunk.begin());
		return TransportResult<Bytes>(Bytes(std::move(chunk)));
	}
	void stop(uint32_t code) override
	{
		std::lock_guard guard(link_->lock);
		link_->stop(*pipe_, code, MemoryEvent::Kind::Stop);
	}
	WaitList &changes() override { return pipe_->changes; }

      private:
	std::shared_ptr<MemoryLink> link_;
	MemoryPipeState *pipe_;
};

std::unique_ptr<SendStream> send_end(const std::shared_ptr<MemoryLink> &link, MemoryPipeState *pipe)
{
	return std::make_unique<MemorySendStream>(link, pipe);
}

std::unique_ptr<RecvStream> recv_end(const std::shared_ptr<MemoryLink> &link, MemoryPipeState *pipe)
{
	return std::make_unique<MemoryRecvStream>(link, pipe);
}

} // namespace

std::string to_string(const MemoryEvent &event)
{
	// Indexed by the numeric value of the kind, so the names have to stay in the order of the
	// enumerators.
	static const char *const names[] = {"write", "read", "priority",        "finish",
					    "reset", "stop", "sender released", "receiver released"};
	std::string text = names[static_cast<int>(event.kind)];
	switch (event.kind) {
	case MemoryEvent::Kind::Finish:
		break;
	// A release shows no code; other kinds do, as in "reset 5 (no effect)" for a reset with code 5
	// that came too late.
	case MemoryEvent::Kind::SenderReleased:
	case MemoryEvent::Kind::ReceiverReleased:
		if (!event.effective)
			text += " (no effect)";
		break;
	default:
		text += " " + std::to_string(event.value);
		if (!event.effective)
			text += " (no effect)";
	}
	return text;
}

// Raw access.

uint64_t MemoryPipe::stream_id() const
{
	return pipe_->stream_id;
}

// Reads one thing under the lock. The plain auto return type makes the result a copy, so nothing
// refers to the pipe once the lock is released.
template <class F> auto MemoryPipe::look(F look_at) const
{
	std::lock_guard guard(link_->lock);
	return look_at(std::as_const(*pipe_));
}

std::vector<uint8_t> MemoryPipe::written() const
{
	return look([](const MemoryPipeState &pipe) { return pipe.written; });
}
std::vector<size_t> MemoryPipe::write_sizes() const
{
	return look([](const MemoryPipeState &pipe) { return pipe.write_sizes; });
}
bool MemoryPipe::finished() const
{
	return look([](const MemoryPipeState &pipe) { return pipe.fin; });
}
std::optional<uint32_t> MemoryPipe::reset_code() const
{
	return look([](const MemoryPipeState &pipe) { return pipe.reset_code; });
}
std::vector<uint8_t> MemoryPipe::priorities() const
{
	return look([](const MemoryPipeState &pipe) { return pipe.priorities; });
}
bool MemoryPipe::sender_released() const
{
	return look([](const MemoryPipeState &pipe) { return pipe.sender_released; });
}
std::vector<size_t> MemoryPipe::read_sizes() const
{
	return look([](const MemoryPipeState &pipe) { return pipe.read_sizes; });
}
std::optional<uint32_t> MemoryPipe::stop_code() const
{
	return look([](const MemoryPipeState &pipe) { return pipe.stop_code; });
}
bool MemoryPipe::receiver_released() const
{
	return look([](const MemoryPipeState &pipe) { return pipe.receiver_released; });
}
size_t MemoryPipe::unread() const
{
	return look([](const MemoryPipeState &pipe) { return pipe.queue.size(); });
}
std::vector<MemoryEvent> MemoryPipe::events() const
{
	return look([](const MemoryPipeState &pipe) { return pipe.events; });
}
bool MemoryPipe::at_end() const
{
	// A failure also empties the queue, so the receiver's state is needed to tell a fully read
	// stream from a broken one.
	return look([](const MemoryPipeState &pipe) {
		return pipe.fin && pipe.queue.empty() && pipe.recv_state != detail::RecvState::Failed;
	});
}

bool MemoryPipe::push(std::span<const uint8_t> bytes)
{
	std::lock_guard guard(link_->lock);
	// Raw writes ignore the write size and the window, so this takes all the bytes or fails, and
	// never has to wait.
	auto written = link_->write(*pipe_, bytes, true);
	return written && written->ok();
}

bool MemoryPipe::push(std::string_view text)
{
	return push(std::span(reinterpret_cast<const uint8_t *>(text.data()), text.size()));
}

bool MemoryPipe::finish()
{
	std::lock_guard guard(link_->lock);
	return link_->finish(*pipe_).ok();
}

void MemoryPipe::reset(uint32_t code)
{
	std::lock_guard guard(link_->lock);
	link_->reset(*pipe_, code, MemoryEvent::Kind::Reset);
}

std::vector<uint8_t> MemoryPipe::take()
{
	std::lock_guard guard(link_->lock);
	std::vector<uint8_t> bytes;
	// Nothing arrived, the end and a failure all give an empty vector. Like a normal read this
	// moves the receiver on: it can reach Ended or use up a read fault.
	auto readable = link_->readable(*pipe_, MemoryOptions::unlimited, true);
	if (readable && readable->ok() && readable->value() > 0)
		link_->consume(*pipe_, readable->value(), std::back_inserter(bytes));
	return bytes;
}

void MemoryPipe::stop(uint32_t code)
{
	std::lock_guard guard(link_->lock);
	link_->stop(*pipe_, code, MemoryEvent::Kind::Stop);
}

void MemoryPipe::acknowledge()
{
	std::lock_guard guard(link_->lock);
	// Remembered even when the stream is not finished yet; only a pipe with late acknowledgement
	// looks at it.
	pipe_->acknowledged = true;
	link_->acknowledge(*pipe_);
	pipe_->changes.notify_all();
}

void MemoryPipe::fail_next_write(std::string text)
{
	std::lock_guard guard(link_->lock);
	pipe_->write_fault = std::move(text);
}

void MemoryPipe::fail_next_read(std::string text)
{
	std::lock_guard guard(link_->lock);
	pipe_->read_fault = std::move(text);
	// A reader already waiting gets the fault now, without any byte having to arrive.
	pipe_->changes.notify_all();
}

void MemoryPipe::fail_next_finish(std::string text)
{
	std::lock_guard guard(link_->lock);
	pipe_->finish_fault = std::move(text);
}

void MemoryPipe::set_write_size(size_t size)
{
	// A write size of 0 would keep every non-empty write pending, whatever the window.
	invariant(size > 0, "a write size of 0");
	std::lock_guard guard(link_->lock);
	pipe_->write_size = size;
	pipe_->changes.notify_all();
}

void MemoryPipe::set_read_size(size_t size)
{
	// A read size of 0 would turn waiting bytes into an answer of 0, which means the end of the
	// stream.
	invariant(size > 0, "a read size of 0");
	std::lock_guard guard(link_->lock);
	pipe_->read_size = size;
	pipe_->changes.notify_all();
}

void MemoryPipe::set_window(size_t size)
{
	std::lock_guard guard(link_->lock);
	// Unlike the sizes above this may be 0, which holds back normal writes until it is raised. A
	// window smaller than the queue removes nothing; writes wait until enough has been read.
	pipe_->window = size;
	pipe_->changes.notify_all();
}

// Sessions.

MemoryPair memory_session_pair(MemoryOptions client, MemoryOptions server)
{
	auto link = std::make_shared<MemoryLink>();
	// Side 0 is the client throughout the link; close() and end_session() depend on this
	// numbering.
	link->ends[0].options = client;
	link->ends[1].options = server;
	return {std::shared_ptr<MemorySession>(new MemorySession(link, 0)),
		std::shared_ptr<MemorySession>(new MemorySession(link, 1))};
}

MemoryTestStream memory_test_stream(MemoryOptions local, MemoryOptions peer)
{
	MemoryPair pair = memory_session_pair(local, peer);
	// The server opens the stream before the client accepts it, as the accept would otherwise be
	// pending. The local options therefore belong to the client, whose end is the real stream, and
	// the peer's end is the raw one.
	MemoryStream raw = pair.server->open_bi_raw();
	auto accepted = pair.client->poll_accept_bi();
	invariant(accepted && accepted->ok(), "a memory stream that was not accepted");
	BiStream stream = std::move(*accepted).value();
	// The sessions are returned along with the stream because destroying either of them would
	// close the connection and fail it.
	return {std::move(pair), std::move(stream), std::move(raw)};
}

MemorySession::~MemorySession()
{
	std::lock_guard guard(link_->lock);
	// Destroying a session closes it with code 0, which fails the open streams of both sides even
	// while their objects live on. After an end no further close is recorded.
	if (!link_->ended)
		link_->close(side_, 0, "", true);
}

std::optional<TransportResult<BiStream>> MemorySession::poll_open_bi()
{
	std::lock_guard guard(link_->lock);
	if (auto refused = link_->refusal(side_, MemoryOperation::OpenBi))
		return TransportResult<BiStream>(std::move(*refused));
	// Opening is never pending: it is refused or the stream exists at once, and the peer finds it
	// in its queue before it has accepted anything.
	const auto &entry = link_->streams[link_->new_stream(side_, true)];
	// The opener sends on the forward pipe; poll_accept_bi() pairs the same two pipes the other
	// way round.
	return TransportResult<BiStream>(BiStream{send_end(link_, entry.forward), recv_end(link_, entry.backward)});
}

std::optional<TransportResult<std::unique_ptr<SendStream>>> MemorySession::poll_open_uni()
{
	using Answer = TransportResult<std::unique_ptr<SendStream>>;
	std::lock_guard guard(link_->lock);
	if (auto refused = link_->refusal(side_, MemoryOperation::OpenUni))
		return Answer(std::move(*refused));
	const auto &entry = link_->streams[link_->new_stream(side_, false)];
	return Answer(send_end(link_, entry.forward));
}

std::optional<TransportResult<BiStream>> MemorySession::poll_accept_bi()
{
	std::lock_guard guard(link_->lock);
	// Asked before the queue, so once the session has ended even streams that were already waiting
	// are no longer accepted.
	if (auto refused = link_->refusal(side_, MemoryOperation::AcceptBi))
		return TransportResult<BiStream>(std::move(*refused));
	auto index = link_->next_incoming(side_, true);
	if (!index)
		return std::nullopt;
	const auto &entry = link_->streams[*index];
	return TransportResult<BiStream>(BiStream{send_end(link_, entry.backward), recv_end(link_, entry.forward)});
}

std::optional<TransportResult<std::unique_ptr<RecvStream>>> MemorySession::poll_accept_uni()
{
	using Answer = TransportResult<std::unique_ptr<RecvStream>>;
	std::lock_guard guard(link_->lock);
	if (auto refused = link_->refusal(side_, MemoryOperation::AcceptUni))
		return Answer(std::move(*refused));
	auto index = link_->next_incoming(side_, false);
	if (!index)
		return std::nullopt;
	return Answer(recv_end(link_, link_->streams[*index].forward));
}

void MemorySession::close(uint32_t code, std::string_view reason)
{
	std::lock_guard guard(link_->lock);
	link_->close(side_, code, reason, false);
}

std::optional<TransportErrorPtr> MemorySession::poll_closed()
{
	std::lock_guard guard(link_->lock);
	if (!link_->ended)
		return std::nullopt;
	// Each side has its own error here, since a close reads differently to the one who made it.
	return link_->ends[side_].end_error;
}

WaitList &MemorySession::changes()
{
	return link_->ends[side_].changes;
}

bool MemorySession::one_ordered_connection() const
{
	std::lock_guard guard(link_->lock);
	return link_->ends[side_].options.one_order;
}

void MemorySession::set_options(MemoryOptions options)
{
	std::lock_guard guard(link_->lock);
	// Existing pipes keep the limits they copied; new sizes and windows apply to streams opened
	// from now on, while one_order changes at once.
	link_->ends[side_].options = options;
}

std::vector<MemoryStream> MemorySession::streams() const
{
	std::lock_guard guard(link_->lock);
	std::vector<MemoryStream> streams;
	// Holds the streams of both sides in the order they were opened, including those that are
	// closed or were never accepted.
	for (const auto &entry : link_->streams)
		streams.push_back(link_->view(entry, side_));
	return streams;
}

MemoryStream MemorySession::stream(uint64_t id) const
{
	std::lock_guard guard(link_->lock);
	invariant(id < link_->streams.size(), "no memory stream with this id");
	return link_->view(link_->streams[id], side_);
}

size_t MemorySession::pending_bi() const
{
	std::lock_guard guard(link_->lock);
	return link_->ends[side_].incoming_bi.size();
}

size_t MemorySession::pending_uni() const
{
	std::lock_guard guard(link_->lock);
	return link_->ends[side_].incoming_uni.size();
}

std::optional<MemoryStream> MemorySession::take_bi()
{
	std::lock_guard guard(link_->lock);
	// Takes from the same queue as poll_accept_bi(), so a stream goes to one of the two, but
	// without asking for faults or the session's end.
	return link_->take_incoming(side_, true);
}

std::optional<MemoryStream> MemorySession::take_uni()
{
	std::lock_guard guard(link_->lock);
	return link_->take_incoming(side_, false);
}

MemoryStream MemorySession::open_bi_raw()
{
	std::lock_guard guard(link_->lock);
	// Skips the injected faults and the check for the session's end; a stream opened after the end
	// fails at its first write or read.
	return link_->view(link_->streams[link_->new_stream(side_, true)], side_);
}

MemoryStream MemorySession::open_uni_raw()
{
	std::lock_guard guard(link_->lock);
	return link_->view(link_->streams[link_->new_stream(side_, false)], side_);
}

std::optional<MemoryClose> MemorySession::sent_close() const
{
	std::lock_guard guard(link_->lock);
	return link_->ends[side_].sent_close;
}

std::vector<MemoryClose> MemorySession::close_calls() const
{
	std::lock_guard guard(link_->lock);
	return link_->ends[side_].close_calls;
}

bool MemorySession::ended() const
{
	std::lock_guard guard(link_->lock);
	return link_->ended;
}

void MemorySession::fail_next(MemoryOperation operation, std::string text)
{
	std::lock_guard guard(link_->lock);
	link_->ends[side_].faults[static_cast<int>(operation)].push_back(std::move(text));
	// Wakes an accept that is already waiting, so it fails now and not at the next incoming
	// stream.
	link_->ends[side_].changes.notify_all();
}

void MemorySession::lose_connection(std::string text)
{
	std::lock_guard guard(link_->lock);
	auto error = transport_error(std::move(text));
	// Both sides share the same error, and unlike a close this leaves nothing in close_calls or
	// sent_close.
	link_->end_session(error, error);
}

} // namespace moq_lite
