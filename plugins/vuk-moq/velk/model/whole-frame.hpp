// Reading a group's next frame whole across waits: the frame taken and the chunks received so far
// stay with the reader, so a wait that ends on another event loses nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "moq-lite/model/group.hpp"

namespace velk {

struct PartialFrame {
	std::optional<moq_lite::FrameConsumer> frame;
	std::vector<moq_lite::Bytes> chunks;
	// Frames taken so far: which frame a wait watches.
	uint64_t taken = 0;
};

// The frame's chunks with empty ones dropped, nothing at the end of the group, or the group's or
// the frame's error.
using WholeFrame = moq_lite::Result<std::optional<std::vector<moq_lite::Bytes>>>;

// Goes as far as it can without waiting; nothing while more is to come.
std::optional<WholeFrame> poll_whole_frame(moq_lite::GroupConsumer &group, PartialFrame &partial);

// Wakes a task when the read can go on: on the taken frame's chunks, or on the group's next frame.
class WholeFrameWait {
      public:
	WholeFrameWait() = default;
	WholeFrameWait(const WholeFrameWait &) = delete;
	WholeFrameWait &operator=(const WholeFrameWait &) = delete;

	void subscribe(moq_lite::GroupConsumer &group, PartialFrame &partial, moq_lite::detail::TaskRoot &root);
	void unsubscribe();
	// After a poll that found nothing: a poll that took a frame, or finished one, leaves the wait on
	// what no longer moves the read, and the taken frame's bytes would wake nobody. Moves it to
	// what does and says so; the caller polls again, for what came before the move.
	bool follow(moq_lite::GroupConsumer &group, PartialFrame &partial);

      private:
	moq_lite::detail::TaskRoot *root_ = nullptr;
	std::optional<uint64_t> watched_frame_; // the taken count at the watched frame; none: the group
	std::optional<moq_lite::FrameConsumer::ReadChunk> chunk_;
	std::optional<moq_lite::GroupConsumer::NextFrame> frame_;
};

} // namespace velk
