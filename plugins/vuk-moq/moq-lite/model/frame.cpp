// Frames: the writer's size contract and the readers' looks at the chunks.
#include "moq-lite/model/frame.hpp"

#include "moq-lite/panic.hpp"

#include <cstring>

namespace moq_lite {

void FrameProducer::write_chunk(Bytes chunk)
{
	invariant(static_cast<bool>(cell_), "write_chunk on a released frame producer");
	// Checked before the state is touched: a chunk that overruns the frame is never visible.
	invariant(chunk.size() <= size_ - written_, "frame chunk exceeds the declared size");
	written_ += chunk.size();
	cell_.modify([&](FrameState &state) {
		invariant(!state.closed, "write_chunk on a closed frame");
		state.chunks.push_back(std::move(chunk));
	});
}

void FrameProducer::finish()
{
	invariant(written_ == size_, "frame finished before its declared size was written");
	close_state(cell_, Outcome(), "closing a released frame producer");
}

void FrameProducer::abort(Error error)
{
	close_state(cell_, Outcome(std::move(error)), "closing a released frame producer");
}

namespace detail {

std::optional<Result<std::optional<Bytes>>> NextChunkLook::operator()(const FrameState &state) const
{
	// Chunks before the outcome: an aborted frame still hands out what was written.
	if (frame->index_ < state.chunks.size())
		return Result<std::optional<Bytes>>(std::optional<Bytes>(state.chunks[frame->index_++]));
	if (!state.closed)
		return std::nullopt;
	if (!state.closed->ok())
		return Result<std::optional<Bytes>>(failure(state.closed->error()));
	return Result<std::optional<Bytes>>(std::optional<Bytes>());
}

std::optional<Result<std::vector<Bytes>>> RestChunksLook::operator()(const FrameState &state) const
{
	if (!state.closed)
		return std::nullopt;
	if (!state.closed->ok())
		return Result<std::vector<Bytes>>(failure(state.closed->error()));
	std::vector<Bytes> rest(state.chunks.begin() + static_cast<std::ptrdiff_t>(frame->index_), state.chunks.end());
	frame->index_ = state.chunks.size();
	return Result<std::vector<Bytes>>(std::move(rest));
}

std::optional<Result<Bytes>> RestBytesLook::operator()(const FrameState &state) const
{
	if (!state.closed)
		return std::nullopt;
	if (!state.closed->ok())
		return Result<Bytes>(failure(state.closed->error()));
	const size_t from = frame->index_;
	frame->index_ = state.chunks.size();
	if (state.chunks.size() - from == 1)
		return Result<Bytes>(state.chunks[from]); // one chunk is already contiguous: share it
	size_t total = 0;
	for (size_t i = from; i < state.chunks.size(); ++i)
		total += state.chunks[i].size();
	std::vector<uint8_t> payload(total);
	size_t offset = 0;
	for (size_t i = from; i < state.chunks.size(); ++i) {
		if (!state.chunks[i].empty())
			std::memcpy(payload.data() + offset, state.chunks[i].data(), state.chunks[i].size());
		offset += state.chunks[i].size();
	}
	return Result<Bytes>(Bytes(std::move(payload)));
}

} // namespace detail

} // namespace moq_lite
