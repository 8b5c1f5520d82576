// The group writers of one subscription: at most two in flight, the latest group and the one
// before it. A newer group cancels the older of the two, resetting its stream at once.
#pragma once

#include "moq-lite/stream/writer.hpp"
#include "moq-lite/result.hpp"
#include "moq-lite/runtime/select.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "moq-lite/runtime/task.hpp"
#include "moq-lite/transport/session.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace moq_lite {

// Where a group's writer puts its stream once it has opened it.
struct GroupStream {
	std::shared_ptr<SendStream> stream;
};

// Opens a group's unidirectional stream and leaves a handle in `slot`, so that the window can
// reset the stream while the writer's task, which owns the Writer, is still unwinding.
Task<Result<Writer>> open_group_stream(Session &session, std::shared_ptr<GroupStream> slot, uint64_t version);

// Finishes a group's stream once its frames are written; success once the peer has taken all.
Task<Result<void>> finish_group_stream(Writer &writer, uint64_t sequence, std::string_view target);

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
	auto done() { return writer_.done(); }
	void drop();

      private:
	ChildTask<Result<void>> writer_;
	std::shared_ptr<GroupStream> stream_;
	uint64_t sequence_ = 0;
};

class GroupWindow {
      public:
	bool empty() const { return !old_ && !latest_; }
	bool has_old() const { return static_cast<bool>(old_); }
	// 0 while no writer is in flight.
	uint64_t latest_sequence() const { return latest_ ? latest_.sequence() : 0; }
	uint64_t old_sequence() const { return old_.sequence(); }

	// Select branches: a writer of the window has ended.
	auto old_done() { return when(static_cast<bool>(old_), old_.done()); }
	auto latest_done() { return when(static_cast<bool>(latest_), latest_.done()); }
	void old_ended() { old_ = GroupSlot(); }
	// The older writer becomes the latest again.
	void latest_ended();

	// Cancels the older writer, if any; the latest one becomes the older. Done before the next
	// writer starts, so that the cancelled one has gone first.
	void make_room();
	// The next writer, once make_room has run.
	void start(GroupSlot latest);

      private:
	GroupSlot old_;
	GroupSlot latest_;
};

} // namespace moq_lite
