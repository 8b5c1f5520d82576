// Readable buffers for the decoders: a count of bytes remaining and a read position that decoding
// advances. One generic decoder serves a cursor over a receive buffer, a shared chunk consumed from
// the front (Bytes), a view limited to the next N bytes, and a chain of chunks.
#pragma once

#include "moq-lite/coding/bytes.hpp"

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace moq_lite {

// peek and copy_to require remaining() to cover them; decoders check first.
template <class B>
concept ReadBuffer = requires(B &buffer, const B &const_buffer, uint8_t *destination, size_t n)
{
	{
		const_buffer.remaining()
		} -> std::convertible_to<size_t>;
	{
		const_buffer.peek()
		} -> std::same_as<uint8_t>;
	buffer.advance(n);
	buffer.copy_to(destination, n);
};

// A read position over contiguous bytes that someone else owns.
class Cursor {
      public:
	Cursor() = default;
	explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

	size_t remaining() const { return bytes_.size() - position_; }
	uint8_t peek() const { return bytes_[position_]; }
	void advance(size_t n) { position_ += std::min(n, remaining()); }
	void copy_to(uint8_t *destination, size_t n)
	{
		if (n)
			std::memcpy(destination, bytes_.data() + position_, n);
		position_ += n;
	}
	// Bytes consumed so far.
	size_t position() const { return position_; }

      private:
	std::span<const uint8_t> bytes_;
	size_t position_ = 0;
};

// Limits another buffer to its next N bytes: the body of a size-prefixed message.
template <ReadBuffer B> class Limited {
      public:
	Limited(B &inner, size_t limit) : inner_(&inner), limit_(limit) {}

	size_t remaining() const { return std::min<size_t>(limit_, inner_->remaining()); }
	uint8_t peek() const { return inner_->peek(); }
	void advance(size_t n)
	{
		n = std::min(n, remaining());
		inner_->advance(n);
		limit_ -= n;
	}
	void copy_to(uint8_t *destination, size_t n)
	{
		inner_->copy_to(destination, n);
		limit_ -= n;
	}

      private:
	B *inner_;
	size_t limit_;
};

// Consumes a sequence of chunks across their borders (a payload received in pieces).
class ChunkChain {
      public:
	explicit ChunkChain(std::span<const Bytes> chunks) : chunks_(chunks) { skip_empty(); }

	size_t remaining() const
	{
		size_t total = 0;
		for (size_t i = index_; i < chunks_.size(); ++i)
			total += chunks_[i].size();
		return total - offset_;
	}
	uint8_t peek() const { return chunks_[index_][offset_]; }
	void advance(size_t n)
	{
		while (n && index_ < chunks_.size()) {
			const size_t step = std::min(n, chunks_[index_].size() - offset_);
			offset_ += step;
			n -= step;
			skip_empty();
		}
	}
	void copy_to(uint8_t *destination, size_t n)
	{
		while (n) {
			const size_t step = std::min(n, chunks_[index_].size() - offset_);
			std::memcpy(destination, chunks_[index_].data() + offset_, step);
			destination += step;
			offset_ += step;
			n -= step;
			skip_empty();
		}
	}

      private:
	void skip_empty()
	{
		while (index_ < chunks_.size() && offset_ == chunks_[index_].size()) {
			++index_;
			offset_ = 0;
		}
	}

	std::span<const Bytes> chunks_;
	size_t index_ = 0;
	size_t offset_ = 0;
};

} // namespace moq_lite
