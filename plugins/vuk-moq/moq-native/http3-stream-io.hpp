// Waiting reads and writes on raw QUIC streams for the HTTP/3 layer: a read of what has arrived,
// a varint read byte-exactly (so the rest of the stream can be handed on untouched), and a
// write of every byte.
#pragma once

#include "moq-lite/coding/bytes.hpp"
#include "moq-lite/runtime/select.hpp"
#include "moq-lite/runtime/task.hpp"
#include "moq-lite/session.hpp"
#include "moq-native/quic-session.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace moq_native {

// Ready when the stream has bytes for the buffer (their count), is at its end (0) or failed.
class QuicReadSome : public moq_lite::BranchAwaitable<QuicReadSome> {
public:
	using Output = moq_lite::TransportResult<size_t>;
	QuicReadSome(QuicRecvStream &stream, moq_lite::BytesMut &buffer, size_t max)
		: stream_(&stream), buffer_(&buffer), max_(max)
	{
	}
	std::optional<Output> poll() { return stream_->poll_read_into(*buffer_, max_); }
	void subscribe(moq_lite::detail::TaskRoot &root) { waiter_.attach(stream_->changes(), root); }
	void unsubscribe() { waiter_.detach(); }

private:
	QuicRecvStream *stream_;
	moq_lite::BytesMut *buffer_;
	size_t max_;
	moq_lite::detail::TaskWaiter waiter_;
};

// Ready when the stream takes some of the bytes (their count) or fails.
class QuicWriteSome : public moq_lite::BranchAwaitable<QuicWriteSome> {
public:
	using Output = moq_lite::TransportResult<size_t>;
	QuicWriteSome(QuicSendStream &stream, std::span<const uint8_t> bytes) : stream_(&stream), bytes_(bytes) {}
	std::optional<Output> poll() { return stream_->poll_write(bytes_); }
	void subscribe(moq_lite::detail::TaskRoot &root) { waiter_.attach(stream_->changes(), root); }
	void unsubscribe() { waiter_.detach(); }

private:
	QuicSendStream *stream_;
	std::span<const uint8_t> bytes_;
	moq_lite::detail::TaskWaiter waiter_;
};

// Ready when everything up to the stream's end was acknowledged, or it failed.
class QuicSendClosed : public moq_lite::BranchAwaitable<QuicSendClosed> {
public:
	using Output = moq_lite::TransportResult<void>;
	explicit QuicSendClosed(QuicSendStream &stream) : stream_(&stream) {}
	std::optional<Output> poll() { return stream_->poll_closed(); }
	void subscribe(moq_lite::detail::TaskRoot &root) { waiter_.attach(stream_->changes(), root); }
	void unsubscribe() { waiter_.detach(); }

private:
	QuicSendStream *stream_;
	moq_lite::detail::TaskWaiter waiter_;
};

// One varint, reading no byte past it; nothing when the stream ends before its first byte. The
// bytes read are appended to raw when given.
moq_lite::Task<moq_lite::TransportResult<std::optional<uint64_t>>>
read_stream_varint(QuicRecvStream &stream, std::vector<uint8_t> *raw = nullptr);

moq_lite::Task<moq_lite::TransportResult<void>> write_stream_all(QuicSendStream &stream, std::vector<uint8_t> bytes);

} // namespace moq_native
