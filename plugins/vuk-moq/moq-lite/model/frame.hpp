// Frames: the byte chunks of one frame of a group, written through a FrameProducer and read by any
// number of FrameConsumers, each from its own position. The producer declares the total size first
// and writes exactly that many bytes before it finishes. Chunks are shared, never copied.
#pragma once

#include "moq-lite/coding/bytes.hpp"
#include "moq-lite/error.hpp"
#include "moq-lite/model/state.hpp"
#include "moq-lite/runtime/cell.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace moq_lite {

struct FrameState {
	std::vector<Bytes> chunks; // only grows, and only while open
	std::optional<Outcome> closed;
};

class FrameConsumer;

namespace detail {

// The next chunk, the end of a finished frame, or its error.
struct NextChunkLook {
	FrameConsumer *frame;
	std::optional<Result<std::optional<Bytes>>> operator()(const FrameState &state) const;
};
// Every chunk from the position on, once the frame is closed.
struct RestChunksLook {
	FrameConsumer *frame;
	std::optional<Result<std::vector<Bytes>>> operator()(const FrameState &state) const;
};
// The same, copied into one buffer.
struct RestBytesLook {
	FrameConsumer *frame;
	std::optional<Result<Bytes>> operator()(const FrameState &state) const;
};

} // namespace detail

class FrameProducer {
      public:
	FrameProducer() = default;

	explicit operator bool() const { return static_cast<bool>(cell_); }
	uint64_t size() const { return size_; }
	uint64_t written() const { return written_; }

	// Appends the chunk (an empty one too); the frame must be open and the chunk must fit the size.
	void write_chunk(Bytes chunk);
	// Requires every declared byte written; this handle is given up.
	void finish();
	// No size check; this handle is given up.
	void abort(Error error);
	// Ready when no reader of the frame is left, its group's own included.
	CellWriter<FrameState>::Unused unused() const { return cell_.unused(); }

      private:
	friend class GroupProducer;
	FrameProducer(CellWriter<FrameState> cell, uint64_t size) : cell_(std::move(cell)), size_(size) {}

	CellWriter<FrameState> cell_;
	uint64_t size_ = 0;
	uint64_t written_ = 0;
};

class FrameConsumer {
      public:
	using ReadChunk = StateWait<FrameState, detail::NextChunkLook>;
	using ReadChunks = StateWait<FrameState, detail::RestChunksLook>;
	using ReadAll = StateWait<FrameState, detail::RestBytesLook>;

	FrameConsumer() = default;

	explicit operator bool() const { return static_cast<bool>(cell_); }
	uint64_t size() const { return size_; }

	// The next chunk; nothing once a finished frame has been read to its end.
	ReadChunk read_chunk() { return ReadChunk(cell_, {this}); }
	// Every chunk from here to the end, once the frame is closed.
	ReadChunks read_chunks() { return ReadChunks(cell_, {this}); }
	// The bytes from here to the end in one buffer, once the frame is closed.
	ReadAll read_all() { return ReadAll(cell_, {this}); }

      private:
	friend class GroupProducer;
	friend struct detail::NextChunkLook;
	friend struct detail::RestChunksLook;
	friend struct detail::RestBytesLook;
	FrameConsumer(CellReader<FrameState> cell, uint64_t size) : cell_(std::move(cell)), size_(size) {}

	CellReader<FrameState> cell_;
	uint64_t size_ = 0;
	size_t index_ = 0; // chunks already returned
};

} // namespace moq_lite
