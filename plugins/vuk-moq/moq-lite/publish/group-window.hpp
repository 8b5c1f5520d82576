// The group writers of one subscription: the latest group and the one before it in the window. A
// newer group cancels the older of the two, resetting its stream at once, when the peer holds it
// up or its group never began; a writer that only waits for its turn on the runtime thread, for
// the rest of its group, or for the peer's acknowledgement, leaves the window instead.
#pragma once

#include "moq-lite/model/group.hpp"
#include "moq-lite/stream/writer.hpp"
#include "moq-lite/result.hpp"
#include "moq-lite/runtime/oneshot.hpp"
#include "moq-lite/runtime/select.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "moq-lite/runtime/task.hpp"
#include "moq-lite/transport/session.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace moq_lite {

// Where a group's writer puts its stream once it has opened it, and how far it got.
struct GroupStream {
	explicit GroupStream(GroupConsumer group) : group(std::move(group)) {}

	// Every frame of the group is in the stream: the writer only has its end to send, or only
	// waits for the peer's acknowledgement, however late its task gets its turn.
	bool complete();
	// The stream takes bytes, and the writer's task has not had its turn yet or its group has
	// begun: only this process is behind with it (a runtime thread held up by the machine's load,
	// or at a relay the rest of the group still on its way in), which is no reason to drop it.
	bool waits_for_its_turn();

	// A copy that is no reader of the group, to look at its outcome.
	GroupConsumer group;
	// Streams open in group order: the peer takes a group that comes after a newer one for a
	// stale one. Closed once the previous writer has opened its stream or gone.
	OneshotReceiver<> previous_opened;
	// Given up once this writer's stream is open, or with the writer.
	OneshotSender<> opened;
	// Over a connection that carries every stream in one
	// order, their bytes also start in group order: the peer gives up a group whose first frame
	// comes after the next group's header.
	// Closed once the previous writer has begun handing over its first frame (its header with it)
	// or gone.
	OneshotReceiver<> previous_started;
	// Given up as this writer begins to write its first frame, or its group's end without one, or
	// with the writer.
	OneshotSender<> started;
	std::shared_ptr<SendStream> stream;
	// Its session carries every stream in one order: the start order above holds only there.
	bool in_one_order = false;
	size_t frames_written = 0;
	// Every frame is written and the end sent.
	bool ended = false;
	// The stream's last write waited: the peer's flow control (or the transport's buffer) is full.
	bool blocked = false;
};

// Opens a group's unidirectional stream and leaves a handle in `slot`, so that the window can
// reset the stream while the writer's task, which owns the Writer, is still unwinding.
Task<Result<Writer>> open_group_stream(Session &session, std::shared_ptr<GroupStream> slot, uint64_t version);

// Finishes a group's stream once its frames are written, marking `slot` ended; success once the
// peer has taken all.
Task<Result<void>> finish_group_stream(Writer &writer, GroupStream &slot, uint64_t sequence, std::string_view target);

// A group writer in flight. Dropping it resets its stream with 0 at once (a finished stream is
// not affected) and cancels its task.
class GroupSlot {
      public:
	GroupSlot() = default;
	GroupSlot(ChildTask<Result<void>> writer, std::shared_ptr<GroupStream> stream, uint64_t sequence);
	GroupSlot(GroupSlot &&) noexcept = default;
	GroupSlot &operator=(GroupSlot &&other) noexcept;
	~GroupSlot() { drop(); }

	explicit operator bool() const { return static_cast<bool>(writer_); }
	uint64_t sequence() const { return sequence_; }
	bool finished() const { return writer_.finished(); }
	// The writer has put every frame in its stream, or it will once it gets its turn.
	bool spared() const { return stream_ && (stream_->complete() || stream_->waits_for_its_turn()); }
	auto done() { return writer_.done(); }
	void drop();

      private:
	ChildTask<Result<void>> writer_;
	std::shared_ptr<GroupStream> stream_;
	uint64_t sequence_ = 0;
};

class GroupWindow {
      public:
	// Writers set aside: those that sent their stream's end and wait for its acknowledgement, and
	// those that wait for their task's turn or for the rest of their group. A peer that keeps up
	// acknowledges within a round trip and its acknowledgement delay (25 ms by default), longer
	// than a group of one audio frame lasts, and a runtime thread held up for a second meets 47
	// such groups; the bound keeps a peer that never acknowledges or never gives credit from
	// holding every group.
	static constexpr size_t max_ending = 64;

	bool empty() const { return !old_ && !latest_ && ending_.empty(); }
	// 0 while no writer is in flight.
	uint64_t latest_sequence() const { return latest_ ? latest_.sequence() : 0; }

	// Select branches: a writer of the window has ended.
	auto old_done() { return when(static_cast<bool>(old_), old_.done()); }
	auto latest_done() { return when(static_cast<bool>(latest_), latest_.done()); }
	void old_ended() { old_ = GroupSlot(); }
	// The older writer becomes the latest again.
	void latest_ended();
	// Select branch: the oldest ending writer is done (the others are let go as they finish).
	auto ending_done()
	{
		return when(!ending_.empty(),
			    ending_.empty() ? ChildTask<Result<void>>::Done(nullptr) : ending_.front().done());
	}
	void ending_ended();

	// Sets spared writers aside, then cancels the older writer if one is left (and the oldest one
	// set aside past the bound); the latest one becomes the older. Done before the next writer
	// starts, so that the cancelled one has gone first. The sequences cancelled.
	std::vector<uint64_t> make_room();
	// The stream of the next writer, that opens and starts after the previous one's.
	std::shared_ptr<GroupStream> next_stream(GroupConsumer group);
	// The next writer, once make_room has run.
	void start(GroupSlot latest);

      private:
	void set_aside_if_spared(GroupSlot &slot);

	GroupSlot old_;
	GroupSlot latest_;
	std::deque<GroupSlot> ending_; // oldest first
	OneshotReceiver<> latest_opened_;
	OneshotReceiver<> latest_started_;
};

} // namespace moq_lite
