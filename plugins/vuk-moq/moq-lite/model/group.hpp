// Groups: the ordered frames of one group of a track, written through GroupProducers and read by
// any number of GroupConsumers, each from its own position. Frames are only ever appended; every
// reader gets each frame from its first chunk.
#pragma once

#include "moq-lite/error.hpp"
#include "moq-lite/model/frame.hpp"
#include "moq-lite/model/state.hpp"
#include "moq-lite/result.hpp"
#include "moq-lite/runtime/gradual-release.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace moq_lite {

struct GroupState {
	// What the frames of one group may declare together: the groups a track keeps unread stay
	// bounded whatever their peer declares.
	static constexpr uint64_t max_declared_bytes = uint64_t(64) << 20;

	GroupState() = default;
	GroupState(GroupState &&) = default;
	GroupState &operator=(GroupState &&) = default;
	// A finished group goes all at once when its last reader moves on to the next one.
	~GroupState() { release_gradually(std::move(frames)); }

	// Each positioned at its frame's first chunk and never read from: readers get copies.
	std::vector<FrameConsumer> frames;
	std::optional<Outcome> closed;
	// The sizes of the frames so far.
	uint64_t declared_bytes = 0;
};

class GroupConsumer;

namespace detail {

// The frame a read_frame left half read, else the next frame, the end of a finished group, or its error.
struct NextFrameLook {
	GroupConsumer *group;
	std::optional<Result<std::optional<FrameConsumer>>> operator()(const GroupState &state) const;
};

} // namespace detail

class GroupProducer {
      public:
	GroupProducer() = default;

	explicit operator bool() const { return static_cast<bool>(cell_); }
	uint64_t sequence() const { return sequence_; }

	// A new open frame of the declared size, appended to the group; the group must be open.
	FrameProducer create_frame(uint64_t size);
	// The same for a size a peer declared: TooLarge, and no frame, past the track's frame size or
	// the group's bytes.
	Result<FrameProducer> create_received_frame(uint64_t size);
	// This handle is given up; another writer's later outcome would replace this one.
	void finish();
	void abort(Error error);
	// Ready when no reader of the group is left, the track's own included.
	CellWriter<GroupState>::Unused unused() const { return cell_.unused(); }

      private:
	friend class TrackProducer;
	GroupProducer(CellWriter<GroupState> cell, uint64_t sequence, uint64_t max_frame_size)
	    : cell_(std::move(cell)), sequence_(sequence), max_frame_size_(max_frame_size)
	{
	}

	CellWriter<GroupState> cell_;
	uint64_t sequence_ = 0;
	uint64_t max_frame_size_ = 0;
};

class GroupConsumer {
      public:
	using NextFrame = StateWait<GroupState, detail::NextFrameLook>;
	class ReadFrame;

	GroupConsumer() = default;

	explicit operator bool() const { return static_cast<bool>(cell_); }
	uint64_t sequence() const { return sequence_; }

	// The next frame; nothing at the end of a finished group.
	NextFrame next_frame() { return NextFrame(cell_, {this}); }
	// A copy at the same position that does not count as a reader of the group; its own copies do.
	GroupConsumer uncounted() const { return GroupConsumer(cell_.uncounted(), sequence_); }
	// The next frame's whole payload; nothing at the end of a finished group. A wait given up midway
	// loses nothing: the next call resumes with the same frame.
	ReadFrame read_frame();
	// The number of frames of a group that has finished; nothing while it is open or once aborted.
	std::optional<size_t> finished_frames();
	// The number of frames the group holds so far, open or finished.
	size_t frame_count();

      private:
	friend class TrackProducer;
	friend struct detail::NextFrameLook;
	GroupConsumer(CellReader<GroupState> cell, uint64_t sequence) : cell_(std::move(cell)), sequence_(sequence) {}

	CellReader<GroupState> cell_;
	uint64_t sequence_ = 0;
	size_t index_ = 0; // frames already handed out
	std::optional<FrameConsumer> active_;
};

class GroupConsumer::ReadFrame : public BranchAwaitable<ReadFrame> {
      public:
	using Output = Result<std::optional<Bytes>>;
	explicit ReadFrame(GroupConsumer &group) : group_(&group) {}

	std::optional<Output> poll();
	void subscribe(detail::TaskRoot &root);
	void unsubscribe();

      private:
	// Waits on the group while no frame is taken, then on the taken frame.
	GroupConsumer *group_;
	detail::TaskRoot *root_ = nullptr;
	std::optional<NextFrame> next_;
	std::optional<FrameConsumer::ReadAll> payload_;
};

inline GroupConsumer::ReadFrame GroupConsumer::read_frame()
{
	return ReadFrame(*this);
}

} // namespace moq_lite
