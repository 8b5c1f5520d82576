// Reading a group's next frame whole across waits: the frame taken and the chunks received so far
// stay with the reader, so a wait that ends on another event loses nothing.
#include "velk/model/whole-frame.hpp"

namespace velk {

std::optional<WholeFrame> poll_whole_frame(moq_lite::GroupConsumer &group, PartialFrame &partial)
{
	// A frame kept from an earlier call is resumed at its next chunk; the group is asked for a new
	// one only when none is held.
	if (!partial.frame) {
		auto next = group.next_frame();
		auto frame = next.poll();
		if (!frame)
			return std::nullopt;
		if (!frame->ok())
			return WholeFrame(std::move(*frame).error());
		if (!frame->value())
			return WholeFrame(std::nullopt);
		partial.frame.emplace(std::move(*frame->value()));
		partial.chunks.clear();
		// The count tells one taken frame from the next, which follow compares; a mere "frame
		// held" flag would look the same for two frames in a row.
		partial.taken++;
	}
	for (;;) {
		auto read = partial.frame->read_chunk();
		auto chunk = read.poll();
		if (!chunk)
			return std::nullopt;
		if (!chunk->ok()) {
			// The broken frame goes together with its chunks, so a further call starts on the
			// group's next frame.
			partial.frame.reset();
			partial.chunks.clear();
			return WholeFrame(std::move(*chunk).error());
		}
		if (!chunk->value())
			break;
		if (!chunk->value()->empty())
			partial.chunks.push_back(std::move(*chunk->value()));
	}
	partial.frame.reset();
	return WholeFrame(std::exchange(partial.chunks, {}));
}

void WholeFrameWait::subscribe(moq_lite::GroupConsumer &group, PartialFrame &partial, moq_lite::detail::TaskRoot &root)
{
	root_ = &root;
	if (partial.frame) {
		watched_frame_ = partial.taken;
		chunk_.emplace(partial.frame->read_chunk()).subscribe(root);
	} else {
		watched_frame_.reset();
		frame_.emplace(group.next_frame()).subscribe(root);
	}
}

void WholeFrameWait::unsubscribe()
{
	if (chunk_)
		chunk_->unsubscribe();
	if (frame_)
		frame_->unsubscribe();
	chunk_.reset();
	frame_.reset();
	root_ = nullptr;
}

bool WholeFrameWait::follow(moq_lite::GroupConsumer &group, PartialFrame &partial)
{
	if (!root_)
		return false;
	// Example: a wait begun on the group has no watched frame; when a poll then takes the first
	// frame, wanted is 1, the two differ, and the wait moves to that frame's chunks.
	const std::optional<uint64_t> wanted = partial.frame ? std::optional<uint64_t>(partial.taken) : std::nullopt;
	if (wanted == watched_frame_)
		return false;
	// Taken before unsubscribe, which clears root_.
	moq_lite::detail::TaskRoot &root = *root_;
	unsubscribe();
	subscribe(group, partial, root);
	return true;
}

} // namespace velk
