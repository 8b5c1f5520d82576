// The MoQ transport over one WebSocket connection. One lock guards the session's state: its
// streams, the queue of messages to write and how the session ended. The reader task applies the
// peer's messages under it, the writer task takes queued messages from it, and the streams' polls
// look at it from any task.
#include "moq-native/websocket/session.hpp"

#include "moq-lite/panic.hpp"
#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/notifier.hpp"
#include "moq-lite/runtime/race.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "moq-native/quic/settings.hpp"
#include "moq-native/websocket/stream-messages.hpp"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>

namespace moq_native {

namespace {

using moq_lite::Bytes;
using moq_lite::BytesMut;
using moq_lite::transport_error;
using moq_lite::TransportErrorPtr;
using moq_lite::TransportResult;

// Carries many streams over one byte stream by keeping their state in a single Core, which the
// session, the stream handles and the two tasks share. A write, reset or stop queues an encoded
// message and wakes the writer, which gathers messages into WebSocket frames. The reader decodes
// incoming frames, and Core::apply files their data in the named stream's chunks until a read
// takes it. Limits push back both ways: a full queue makes writes wait, and too much unread data
// halts the reading. The first cause that ends the session is kept and fails its streams. The lock
// is not recursive, so no function under it may call one that takes it.
enum class SendState { Open, Finished, Closed, Failed };
// Open lasts until the reader has come past the last byte: with the end received and three chunks
// still waiting the state is Open, and the read that finds no chunk left turns it to Ended.
enum class RecvState { Open, Ended, Failed };

std::string with_code(std::string_view what, uint64_t code)
{
	return std::string(what) + " with code " + std::to_string(code);
}

// Held jointly by the map in Core, the stream's handles and the queued message that carries its
// end, so it can outlive its place in the map.
struct StreamState {
	uint64_t id = 0;
	bool has_send = false;
	bool has_recv = false;
	moq_lite::WaitList changes;

	// Goes from Open to Finished in finish(), and to Closed once the end is written. Open and
	// Finished can both turn to Failed; Closed and Failed are final.
	SendState send_state = SendState::Open;
	TransportErrorPtr send_error;
	bool send_alive = false;

	RecvState recv_state = RecvState::Open;
	TransportErrorPtr recv_error;
	// Holds no empty chunk, because apply leaves them out. A readable count of 0 can therefore
	// stand for the end of the stream.
	std::deque<Bytes> chunks;
	bool fin_received = false;
	bool recv_alive = false;
	// Both alive flags are also false while a peer's stream waits to be accepted; this one tells
	// that stream from a released one.
	bool handed_out = false;
};

struct Outgoing {
	explicit Outgoing(std::vector<uint8_t> bytes, uint64_t id = 0, bool data = false,
			  uint8_t frame_opcode = websocket_opcode::binary,
			  std::shared_ptr<StreamState> finished = nullptr)
	    : message(std::move(bytes)), stream_id(id), stream_data(data), opcode(frame_opcode),
	      finishes(std::move(finished))
	{
	}

	std::vector<uint8_t> message;
	uint64_t stream_id;
	// Tells data from resets and stops. Abandoning a stream drops its queued data, while a reset
	// in the queue must still reach the peer.
	bool stream_data; // 0x08 or 0x09 for stream_id
	uint8_t opcode;
	std::shared_ptr<StreamState> finishes; // closed once this is written
};

// Ids of the peer's streams that are gone, as runs of ids four apart, one map for each kind.
class RetiredIds {
      public:
	bool contains(uint64_t id) const
	{
		// The low two bits of an id give its kind (opener and direction), so within one map
		// consecutive streams are four apart.
		const auto &runs = runs_[id & 3];
		// Finds the first run that starts after id; the run before it is the only one that can
		// hold id. With a single run from 0 to 8, id 4 steps back to it and passes 4 <= 8, while
		// id 12 steps back to it and fails.
		auto run = runs.upper_bound(id);
		if (run == runs.begin())
			return false;
		--run;
		return id <= run->second;
	}
	// Joins id with the runs on either side, so streams released without gaps cost one entry
	// however many there were. With runs 0 to 0 and 8 to 8, inserting 4 first absorbs the run at
	// 8, making last 8, and then stretches the run at 0 to end at 8.
	void insert(uint64_t id)
	{
		if (contains(id))
			return;
		auto &runs = runs_[id & 3];
		uint64_t last = id;
		if (auto after = runs.find(id + 4); after != runs.end()) {
			last = after->second;
			runs.erase(after);
		}
		auto before = runs.lower_bound(id);
		if (before != runs.begin()) {
			--before;
			if (before->second + 4 == id) {
				before->second = last;
				return;
			}
		}
		runs[id] = last;
	}

      private:
	// First id of a run to its last.
	std::map<uint64_t, uint64_t> runs_[4];
};

// The tasks and the stream handles hold references of their own, so the close can still be written
// after the session object is gone.
struct Core : std::enable_shared_from_this<Core> {
	Core(std::unique_ptr<ByteStream> byte_stream, WebSocketRole own_role, WebSocketSessionOptions session_options)
	    : stream(std::move(byte_stream)), role(own_role), options(session_options)
	{
	}

	// Used by the two tasks only.
	std::unique_ptr<ByteStream> stream;
	const WebSocketRole role;
	const WebSocketSessionOptions options;
	moq_lite::Notifier writer_wake;
	moq_lite::Notifier reader_wake;
	moq_lite::Notifier reader_done;

	mutable std::mutex lock;
	moq_lite::WaitList changes;
	std::map<uint64_t, std::shared_ptr<StreamState>> streams;
	std::deque<std::shared_ptr<StreamState>> incoming_bi, incoming_uni;
	// Holds the peer's ids only; an id of our own that is not live is recognised by its opener
	// bit.
	RetiredIds retired;
	// Sequence numbers, not ids: framing_stream_id turns them into ids.
	uint64_t next_bi = 0, next_uni = 0;
	std::deque<Outgoing> control; // WebSocket pongs and the close frame, written first
	std::deque<Outgoing> queue;   // framing messages
	size_t queued_bytes = 0;
	// Sum of the chunk sizes over the streams. Whatever removes a chunk must subtract its size
	// here, or the reader would end up waiting for room that never comes.
	size_t buffered = 0;
	bool ended = false;
	TransportErrorPtr end_error;
	std::optional<std::vector<uint8_t>> close_message; // our 0x1d, written before the close frame
	bool close_frame_queued = false;
	bool reader_finished = false;

	// Under the lock, like everything below but the tasks.

	bool own(uint64_t id) const { return framing_stream_opener(id) == role; }

	void queue_message(Outgoing outgoing)
	{
		// Counted before the move, which takes the message's bytes away.
		queued_bytes += outgoing.message.size();
		queue.push_back(std::move(outgoing));
		writer_wake.notify_all();
	}

	void queue_close_frame(uint16_t code)
	{
		// One close frame at most: the first code stands, and a later close or fault adds no
		// second frame.
		if (close_frame_queued)
			return;
		close_frame_queued = true;
		control.push_back(
			Outgoing{websocket_close_payload(code, ""), 0, false, websocket_opcode::close, nullptr});
		writer_wake.notify_all();
	}

	// Unsent data of a stream goes when the stream is abandoned.
	void drop_queued(uint64_t id)
	{
		// Taken before anything is removed, since wake_writers acts only on the step from full to
		// not full.
		const bool was_full = queued_bytes >= options.send_buffer;
		for (auto it = queue.begin(); it != queue.end();) {
			if (it->stream_data && it->stream_id == id) {
				queued_bytes -= it->message.size();
				it = queue.erase(it);
			} else {
				++it;
			}
		}
		wake_writers(was_full);
	}

	// Writes wait while the queue is full; when it stops being full every sender may go on.
	void wake_writers(bool was_full)
	{
		if (!was_full || queued_bytes >= options.send_buffer)
			return;
		for (auto &[id, state] : streams)
			if (state->has_send)
				state->changes.notify_all();
	}

	void fail_send(StreamState &state, TransportErrorPtr error)
	{
		state.send_state = SendState::Failed;
		state.send_error = std::move(error);
	}

	void fail_recv(StreamState &state, TransportErrorPtr error)
	{
		state.recv_state = RecvState::Failed;
		state.recv_error = std::move(error);
		// Gives the unread bytes back to the limit shared by all streams, which may be just what
		// the reader is waiting for.
		for (const auto &chunk : state.chunks)
			buffered -= chunk.size();
		state.chunks.clear();
		reader_wake.notify_all();
	}

	void end(TransportErrorPtr error)
	{
		// The first cause stays: a peer's close that follows a local one does not replace
		// end_error.
		if (ended)
			return;
		ended = true;
		end_error = std::move(error);
		for (auto &[id, state] : streams) {
			// A sender already Closed keeps its success, and a receiver that has read to its end
			// keeps that answer.
			if (state->has_send &&
			    (state->send_state == SendState::Open || state->send_state == SendState::Finished))
				fail_send(*state, end_error);
			if (state->has_recv && state->recv_state == RecvState::Open)
				fail_recv(*state, end_error);
			state->changes.notify_all();
		}
		// The handles have their own references and go on answering from the state, which now
		// carries the error.
		streams.clear();
		incoming_bi.clear();
		incoming_uni.clear();
		// The control queue is left as it is, so pongs already waiting there are still written.
		queue.clear();
		queued_bytes = 0;
		changes.notify_all();
		writer_wake.notify_all();
		reader_wake.notify_all();
	}

	std::shared_ptr<StreamState> new_stream(uint64_t id, bool has_send, bool has_recv)
	{
		auto state = std::make_shared<StreamState>();
		state->id = id;
		state->has_send = has_send;
		state->has_recv = has_recv;
		streams.emplace(id, state);
		return state;
	}

	// The stream a peer's frame names: a live one, or a new stream of the peer's.
	std::shared_ptr<StreamState> named(uint64_t id)
	{
		// A null answer makes apply ignore the frame.
		if (auto found = streams.find(id); found != streams.end())
			return found->second;
		// An id of ours that is not in the map was released or never opened. Without the check for
		// retired ids, a late frame would bring a finished stream back as a new one.
		if (own(id) || retired.contains(id))
			return nullptr;
		const bool unidirectional = framing_stream_unidirectional(id);
		auto &incoming = unidirectional ? incoming_uni : incoming_bi;
		// As many as QUIC's stream limit lets a peer open: more would grow without bound.
		if (incoming.size() >= quic_max_streams) {
			// The list holds only streams still waiting to be accepted, so those already accepted
			// do not count towards this limit.
			fail("too many streams opened and not accepted", 1002);
			return nullptr;
		}
		auto state = new_stream(id, !unidirectional, true);
		incoming.push_back(state);
		changes.notify_all();
		return state;
	}

	// Both halves let go: later frames for the stream are ignored.
	void release_if_done(StreamState &state)
	{
		// After the end the map is already empty and later frames are ignored, so there is nothing
		// to retire.
		if (!state.handed_out || state.send_alive || state.recv_alive || ended)
			return;
		// The handle being destroyed still holds a reference, so state stays valid after the
		// erase.
		streams.erase(state.id);
		if (!own(state.id))
			retired.insert(state.id);
	}

	void apply(FramingFrame frame)
	{
		if (ended)
			return;
		if (frame.type == framing_type::close) {
			std::string text = with_code("closed by peer", frame.code);
			if (!frame.reason.empty())
				text += ": " + frame.reason;
			// Ending comes first and empties the queue, so no stream message can follow the close
			// frame.
			end(transport_error(std::move(text)));
			queue_close_frame(1000);
			return;
		}
		// Only the peer sends on its unidirectional streams.
		if (frame.type == framing_type::stop && !own(frame.stream_id) &&
		    framing_stream_unidirectional(frame.stream_id))
			return;
		auto state = named(frame.stream_id);
		if (!state)
			return;
		switch (frame.type) {
		case framing_type::stream:
		case framing_type::stream_fin:
			// Ignores data that arrives after a local stop, after the end, or on a stream of ours
			// that only sends.
			if (!state->has_recv || state->recv_state != RecvState::Open || state->fin_received)
				return;
			if (!frame.data.empty()) {
				// The size has to be read before the data is moved into the chunks.
				buffered += frame.data.size();
				state->chunks.push_back(std::move(frame.data));
			}
			state->fin_received = frame.type == framing_type::stream_fin;
			break;
		case framing_type::reset:
			if (!state->has_recv || state->recv_state != RecvState::Open)
				return;
			fail_recv(*state, transport_error(with_code("reset by peer", frame.code)));
			break;
		case framing_type::stop:
			if (!state->has_send ||
			    (state->send_state != SendState::Open && state->send_state != SendState::Finished))
				return;
			// The peer no longer wants the data, so what is still queued goes before the reset is
			// added.
			drop_queued(state->id);
			fail_send(*state, transport_error(with_code("stopped by peer", frame.code)));
			// As QUIC does: a stopped sender answers with a reset.
			queue_message(Outgoing{encode_framing_reset(state->id, frame.code), state->id, false});
			break;
		}
		state->changes.notify_all();
	}

	// A fault of the connection or of what the peer sent ends the session.
	// A lost connection gets no close frame.
	void fail(std::string text, std::optional<uint16_t> close_code)
	{
		// When the session has already ended the old cause stays, but a close frame can still be
		// queued.
		if (!ended)
			end(transport_error(std::move(text)));
		if (close_code)
			queue_close_frame(*close_code);
	}
};

class WebSocketSendStream final : public moq_lite::SendStream {
      public:
	WebSocketSendStream(std::shared_ptr<Core> core, std::shared_ptr<StreamState> state)
	    : core_(std::move(core)), state_(std::move(state))
	{
	}
	~WebSocketSendStream() override
	{
		std::lock_guard guard(core_->lock);
		// A finished stream goes on delivering; an open one is abandoned.
		if (state_->send_state == SendState::Open)
			reset_locked(0);
		// Cleared before release_if_done, which looks at it. A finished stream may leave the map
		// here while the queued message that carries its end keeps the state alive.
		state_->send_alive = false;
		core_->release_if_done(*state_);
	}

	// Accepts at most one message's worth and returns that count: of 600 KiB offered it takes 256
	// KiB, and the caller has to offer the rest again.
	std::optional<TransportResult<size_t>> poll_write(std::span<const uint8_t> bytes) override
	{
		std::lock_guard guard(core_->lock);
		if (state_->send_state == SendState::Failed)
			return TransportResult<size_t>(state_->send_error);
		if (state_->send_state != SendState::Open)
			return TransportResult<size_t>(transport_error("write after the stream was finished"));
		if (bytes.empty())
			return TransportResult<size_t>(size_t(0));
		// Asks only whether the queue is below its limit, not whether the bytes fit, so one
		// message may run over: with 1 MiB less one byte queued, another 256 KiB is still taken.
		if (core_->queued_bytes >= core_->options.send_buffer)
			return std::nullopt;
		// Well below the peer's frame limit.
		const size_t n = std::min<size_t>(bytes.size(), 256 * 1024);
		core_->queue_message(
			Outgoing{encode_framing_stream(state_->id, false, bytes.first(n)), state_->id, true});
		return TransportResult<size_t>(n);
	}

	// The queue is written in the order it was filled, so a priority has no effect here.
	void set_priority(uint8_t) override {}

	TransportResult<void> finish() override
	{
		std::lock_guard guard(core_->lock);
		if (state_->send_state == SendState::Failed)
			return state_->send_error;
		if (state_->send_state != SendState::Open)
			return transport_error("stream already finished");
		state_->send_state = SendState::Finished;
		// The last data written carries the end where it still waits in the queue.
		auto &queue = core_->queue;
		// Only the last message in the queue is looked at. Changing its type byte keeps its size,
		// so queued_bytes stays right. If another stream's message came later, the end travels in
		// an empty message of its own.
		if (!queue.empty() && queue.back().stream_data && queue.back().stream_id == state_->id &&
		    queue.back().message[0] == framing_type::stream) {
			queue.back().message[0] = framing_type::stream_fin;
			queue.back().finishes = state_;
			return {};
		}
		// Marked as stream data, so that a reset after finish() drops it along with the rest.
		core_->queue_message(Outgoing{encode_framing_stream(state_->id, true, {}), state_->id, true,
					      websocket_opcode::binary, state_});
		return {};
	}

	void reset(uint32_t code) override
	{
		std::lock_guard guard(core_->lock);
		reset_locked(code);
	}

	// Success means that the end has been written to the connection, not that the peer has read
	// it.
	std::optional<TransportResult<void>> poll_closed() override
	{
		std::lock_guard guard(core_->lock);
		if (state_->send_state == SendState::Closed)
			return TransportResult<void>();
		if (state_->send_state == SendState::Failed)
			return TransportResult<void>(state_->send_error);
		return std::nullopt;
	}

	moq_lite::WaitList &changes() override { return state_->changes; }

      private:
	void reset_locked(uint32_t code)
	{
		// A stream that is Closed or Failed sends no reset, so it never sends two, even when the
		// peer's stop has already caused one.
		if (state_->send_state != SendState::Open && state_->send_state != SendState::Finished)
			return;
		core_->drop_queued(state_->id);
		core_->fail_send(*state_, transport_error(with_code("stream reset", code)));
		core_->queue_message(Outgoing{encode_framing_reset(state_->id, code), state_->id, false});
		state_->changes.notify_all();
	}

	std::shared_ptr<Core> core_;
	std::shared_ptr<StreamState> state_;
};

class WebSocketRecvStream final : public moq_lite::RecvStream {
      public:
	WebSocketRecvStream(std::shared_ptr<Core> core, std::shared_ptr<StreamState> state)
	    : core_(std::move(core)), state_(std::move(state))
	{
	}
	~WebSocketRecvStream() override
	{
		std::lock_guard guard(core_->lock);
		if (state_->recv_state == RecvState::Open) {
			// After the end has arrived nothing is left to stop.
			if (!state_->fin_received && !core_->ended)
				core_->queue_message(Outgoing{encode_framing_stop(state_->id, 0), state_->id, false});
			// Also frees the unread chunks; with no reader left, their bytes would count against
			// receive_buffer until the session ends.
			core_->fail_recv(*state_, transport_error("stream released"));
		}
		state_->recv_alive = false;
		core_->release_if_done(*state_);
	}

	std::optional<TransportResult<size_t>> poll_read_into(BytesMut &buffer, size_t max) override
	{
		moq_lite::invariant(max > 0, "a read of no bytes");
		std::lock_guard guard(core_->lock);
		auto readable = readable_locked();
		// Passes on everything but a positive count as it is: nothing yet, the error, or 0 for the
		// end.
		if (!readable || !readable->ok() || readable->value() == 0)
			return readable;
		// One read takes from one chunk only, even where max has room for the next.
		Bytes chunk = take_locked(max);
		buffer.append(chunk.span());
		return TransportResult<size_t>(chunk.size());
	}

	std::optional<TransportResult<Bytes>> poll_read(size_t max) override
	{
		moq_lite::invariant(max > 0, "a read of no bytes");
		std::lock_guard guard(core_->lock);
		auto readable = readable_locked();
		if (!readable)
			return std::nullopt;
		if (!readable->ok())
			return TransportResult<Bytes>(std::move(*readable).error());
		if (readable->value() == 0)
			return TransportResult<Bytes>(Bytes());
		return TransportResult<Bytes>(take_locked(max));
	}

	void stop(uint32_t code) override
	{
		std::lock_guard guard(core_->lock);
		if (state_->recv_state != RecvState::Open)
			return;
		// Once the end has arrived the peer has nothing more to send, so the stop stays local.
		if (!state_->fin_received && !core_->ended)
			core_->queue_message(Outgoing{encode_framing_stop(state_->id, code), state_->id, false});
		core_->fail_recv(*state_, transport_error(with_code("stream stopped", code)));
		state_->changes.notify_all();
	}

	moq_lite::WaitList &changes() override { return state_->changes; }

      private:
	// Bytes waiting (their count), 0 at the end, nothing while none has arrived.
	std::optional<TransportResult<size_t>> readable_locked()
	{
		if (state_->recv_state == RecvState::Failed)
			return TransportResult<size_t>(state_->recv_error);
		if (state_->recv_state == RecvState::Ended)
			return TransportResult<size_t>(size_t(0));
		if (!state_->chunks.empty())
			return TransportResult<size_t>(state_->chunks.front().size());
		// Checked after the chunks, so data that came before the end is delivered first.
		if (state_->fin_received) {
			state_->recv_state = RecvState::Ended;
			return TransportResult<size_t>(size_t(0));
		}
		return std::nullopt;
	}

	Bytes take_locked(size_t max)
	{
		Bytes &front = state_->chunks.front();
		Bytes taken;
		if (front.size() <= max) {
			taken = std::move(front);
			state_->chunks.pop_front();
		} else {
			// The rest stays at the front of the queue, and neither part is empty because max is
			// above 0 and below the chunk's size.
			taken = front.split_to(max);
		}
		// The reader waits only at or above the limit, so a wake is needed only when the count
		// stood there before this read. The reader checks the limit again for itself.
		const bool was_full = core_->buffered >= core_->options.receive_buffer;
		core_->buffered -= taken.size();
		if (was_full)
			core_->reader_wake.notify_all();
		return taken;
	}

	std::shared_ptr<Core> core_;
	std::shared_ptr<StreamState> state_;
};

class WebSocketSession final : public moq_lite::Session {
      public:
	explicit WebSocketSession(std::shared_ptr<Core> core) : core_(std::move(core)) {}
	// Does nothing when the session has already ended.
	~WebSocketSession() override { close(0, ""); }

	bool one_ordered_connection() const override { return true; }

	std::optional<TransportResult<moq_lite::BiStream>> poll_open_bi() override
	{
		using Answer = TransportResult<moq_lite::BiStream>;
		std::lock_guard guard(core_->lock);
		if (core_->ended)
			return Answer(core_->end_error);
		auto id = framing_stream_id(core_->role, false, core_->next_bi);
		if (!id)
			return Answer(transport_error(std::move(id).error()));
		// Advances only once the id is known to be valid. Opening queues no message, so the peer
		// learns of the stream from the first frame that names it.
		++core_->next_bi;
		return Answer(handles(core_->new_stream(id.value(), true, true)));
	}

	std::optional<TransportResult<std::unique_ptr<moq_lite::SendStream>>> poll_open_uni() override
	{
		using Answer = TransportResult<std::unique_ptr<moq_lite::SendStream>>;
		std::lock_guard guard(core_->lock);
		if (core_->ended)
			return Answer(core_->end_error);
		auto id = framing_stream_id(core_->role, true, core_->next_uni);
		if (!id)
			return Answer(transport_error(std::move(id).error()));
		++core_->next_uni;
		// A handle's destructor takes the lock, so dropping one here would deadlock. The discarded
		// half is null, because this stream has no receiving side.
		return Answer(std::move(handles(core_->new_stream(id.value(), true, false)).send));
	}

	std::optional<TransportResult<moq_lite::BiStream>> poll_accept_bi() override
	{
		using Answer = TransportResult<moq_lite::BiStream>;
		std::lock_guard guard(core_->lock);
		if (core_->ended)
			return Answer(core_->end_error);
		if (core_->incoming_bi.empty())
			return std::nullopt;
		auto state = std::move(core_->incoming_bi.front());
		core_->incoming_bi.pop_front();
		return Answer(handles(std::move(state)));
	}

	std::optional<TransportResult<std::unique_ptr<moq_lite::RecvStream>>> poll_accept_uni() override
	{
		using Answer = TransportResult<std::unique_ptr<moq_lite::RecvStream>>;
		std::lock_guard guard(core_->lock);
		if (core_->ended)
			return Answer(core_->end_error);
		if (core_->incoming_uni.empty())
			return std::nullopt;
		auto state = std::move(core_->incoming_uni.front());
		core_->incoming_uni.pop_front();
		return Answer(std::move(handles(std::move(state)).recv));
	}

	void close(uint32_t code, std::string_view reason) override
	{
		std::lock_guard guard(core_->lock);
		if (core_->ended)
			return;
		// The end clears the queue, then the close message and close frame are set under the same
		// lock, so the writer cannot see the end without them and leave early.
		core_->end(transport_error(with_code("closed locally", code)));
		core_->close_message = encode_framing_close(code, reason);
		core_->queue_close_frame(1000);
	}

	std::optional<TransportErrorPtr> poll_closed() override
	{
		std::lock_guard guard(core_->lock);
		if (!core_->ended)
			return std::nullopt;
		return core_->end_error;
	}

	moq_lite::WaitList &changes() override { return core_->changes; }

      private:
	// Under the lock.
	moq_lite::BiStream handles(std::shared_ptr<StreamState> state)
	{
		state->handed_out = true;
		moq_lite::BiStream stream;
		if (state->has_send) {
			state->send_alive = true;
			stream.send = std::make_unique<WebSocketSendStream>(core_, state);
		}
		if (state->has_recv) {
			state->recv_alive = true;
			stream.recv = std::make_unique<WebSocketRecvStream>(core_, state);
		}
		return stream;
	}

	std::shared_ptr<Core> core_;
};

// What the writer writes next, at most about this many bytes at once.
constexpr size_t write_batch = 64 * 1024;

struct Batch {
	std::vector<uint8_t> bytes;
	// Streams whose end is among these bytes; they become Closed only after the write has
	// succeeded.
	std::vector<std::shared_ptr<StreamState>> finishes;
	bool close_frame = false;
};

void append_frame(Core &core, Batch &batch, const Outgoing &outgoing)
{
	// The WebSocket protocol requires a client to mask its frames and a server not to. Each frame
	// gets a mask of its own.
	std::optional<WebSocketMask> mask;
	if (core.role == WebSocketRole::Client)
		mask = random_websocket_mask();
	auto frame = encode_websocket_frame(outgoing.opcode, true, outgoing.message, mask);
	batch.bytes.insert(batch.bytes.end(), frame.begin(), frame.end());
}

// Under the lock: control frames first; after the end, our close message and the close frame.
Batch take_batch(Core &core)
{
	Batch batch;
	const bool was_full = core.queued_bytes >= core.options.send_buffer;
	// The size limit applies to the queue alone and is tested before a message is added, so a
	// batch can exceed it: with 60 KiB gathered, a 256 KiB message still goes in.
	while (!core.control.empty() || (!core.queue.empty() && batch.bytes.size() < write_batch) ||
	       core.close_message) {
		if (core.close_message) {
			Outgoing close(std::move(*core.close_message));
			core.close_message.reset();
			append_frame(core, batch, close);
			continue;
		}
		if (!core.control.empty()) {
			const Outgoing control = std::move(core.control.front());
			core.control.pop_front();
			append_frame(core, batch, control);
			batch.close_frame = batch.close_frame || control.opcode == websocket_opcode::close;
			continue;
		}
		Outgoing next = std::move(core.queue.front());
		core.queue.pop_front();
		core.queued_bytes -= next.message.size();
		append_frame(core, batch, next);
		if (next.finishes)
			batch.finishes.push_back(std::move(next.finishes));
	}
	core.wake_writers(was_full);
	return batch;
}

moq_lite::Task<void> run_writer(std::shared_ptr<Core> core)
{
	for (;;) {
		// Taken before the state is examined, so a wake that comes between the look and the wait
		// is not lost.
		const uint64_t ticket = core->writer_wake.ticket();
		Batch batch;
		bool done = false;
		{
			// The lock is held only in this block, because the task must not be suspended while
			// holding it.
			std::lock_guard guard(core->lock);
			batch = take_batch(*core);
			// An ended session with nothing left to write has no close frame to send, as after a
			// lost connection.
			done = batch.bytes.empty() && core->ended;
		}
		if (done)
			break;
		if (batch.bytes.empty()) {
			auto waiting = core->writer_wake.wait(ticket);
			co_await std::move(waiting);
			continue;
		}
		auto writing = core->stream->write_all(batch.bytes);
		auto written = co_await std::move(writing);
		std::lock_guard guard(core->lock);
		if (!written) {
			core->fail("connection error: " + written.error(), std::nullopt);
			break;
		}
		for (auto &state : batch.finishes) {
			// The stream may have been reset, or the session ended, while the write was under way;
			// that failure must not turn into success.
			if (state->send_state == SendState::Finished) {
				state->send_state = SendState::Closed;
				state->changes.notify_all();
			}
		}
		// The close frame must be the last thing sent.
		if (batch.close_frame)
			break;
	}
	// The peer's answer to the close, or its end of the connection, for a little while.
	const uint64_t ticket = core->reader_done.ticket();
	bool reader_finished;
	{
		std::lock_guard guard(core->lock);
		reader_finished = core->reader_finished;
	}
	if (!reader_finished) {
		// Whichever comes first ends the wait: a peer that answers in 50 ms is let go then, a
		// silent one after a second.
		auto waiting = moq_lite::race(moq_lite::Order::Fixed, core->reader_done.wait(ticket),
					      moq_lite::sleep_for(std::chrono::seconds(1)));
		co_await std::move(waiting);
	}
	core->stream->close();
}

moq_lite::Task<void> run_reader(std::shared_ptr<Core> core, std::vector<uint8_t> already_read)
{
	WebSocketReader reader(core->role, core->options.limits);
	reader.push(already_read);
	std::vector<uint8_t> chunk(64 * 1024);
	// The first round skips the read, so messages that arrived together with the handshake are
	// handled even if the peer sends nothing more.
	bool first = true;
	for (;;) {
		if (!first) {
			// The peer waits while the streams' readers are behind.
			for (;;) {
				const uint64_t ticket = core->reader_wake.ticket();
				{
					std::lock_guard guard(core->lock);
					// An ended session reads on regardless of the limit, since the peer's close
					// frame is still to come.
					if (core->ended || core->buffered < core->options.receive_buffer)
						break;
				}
				auto waiting = core->reader_wake.wait(ticket);
				co_await std::move(waiting);
			}
			auto reading = core->stream->read_some(chunk);
			auto read = co_await std::move(reading);
			std::lock_guard guard(core->lock);
			if (!read) {
				core->fail("connection error: " + read.error(), std::nullopt);
				break;
			}
			if (read.value() == 0) {
				core->fail("connection closed", std::nullopt);
				break;
			}
			reader.push(std::span(chunk.data(), read.value()));
		}
		first = false;
		bool stop = false;
		// Held while every complete message in the buffer is handled, so no lock is taken for each
		// one.
		std::lock_guard guard(core->lock);
		for (;;) {
			auto event = reader.next();
			if (!event) {
				core->fail(std::move(event).error(), 1002);
				stop = true;
				break;
			}
			// No complete message is left; more bytes are needed.
			if (!event.value())
				break;
			WebSocketEvent &next = *event.value();
			if (next.kind == WebSocketEvent::Kind::Binary) {
				auto frame = decode_framing(std::move(next.payload));
				if (!frame) {
					core->fail(std::move(frame).error(), 1002);
					stop = true;
					break;
				}
				core->apply(std::move(frame).value());
			} else if (next.kind == WebSocketEvent::Kind::Text) {
				core->fail("unexpected text message", 1003);
				stop = true;
				break;
			} else if (next.kind == WebSocketEvent::Kind::Ping) {
				// No pong goes out once the close frame is queued, because it would be written
				// after it.
				if (!core->close_frame_queued) {
					core->control.push_back(Outgoing{next.payload.to_vector(), 0, false,
									 websocket_opcode::pong, nullptr});
					core->writer_wake.notify_all();
				}
			} else if (next.kind == WebSocketEvent::Kind::Close) {
				std::string text = "WebSocket closed by peer";
				if (next.close_code)
					text += " with code " + std::to_string(*next.close_code);
				// Answers with the peer's own code, or 1000 when it gave none. After a local close
				// this changes neither the cause nor the frame already queued.
				core->fail(std::move(text), next.close_code.value_or(1000));
				stop = true;
				break;
			}
		}
		if (stop)
			break;
	}
	std::lock_guard guard(core->lock);
	// Set under the lock before the notification, so a writer that takes its ticket later still
	// finds it.
	core->reader_finished = true;
	core->reader_done.notify_all();
}

} // namespace

std::shared_ptr<moq_lite::Session> websocket_session(std::unique_ptr<ByteStream> stream, WebSocketRole role,
						     std::vector<uint8_t> already_read, WebSocketSessionOptions options)
{
	// Each task gets its own reference to the core, and the session takes the last one.
	auto core = std::make_shared<Core>(std::move(stream), role, options);
	moq_lite::spawn(run_reader(core, std::move(already_read)));
	moq_lite::spawn(run_writer(core));
	return std::make_shared<WebSocketSession>(std::move(core));
}

} // namespace moq_native
