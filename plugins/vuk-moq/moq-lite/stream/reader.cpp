// Reading into the capped receive buffer, chunks for payloads, and the end test.
#include "moq-lite/stream/reader.hpp"

#include "moq-lite/panic.hpp"

#include <algorithm>

namespace moq_lite {

Reader::Reader(std::unique_ptr<RecvStream> stream, uint64_t version, size_t max_buffer)
    : stream_(std::move(stream)), version_(version), max_buffer_(max_buffer)
{
	invariant(stream_ != nullptr, "a reader without a receive stream");
	invariant(max_buffer_ > 0, "a reader buffer of no bytes");
}

void Reader::set_max_buffer(size_t max_buffer)
{
	invariant(max_buffer > 0, "a reader buffer of no bytes");
	// Lowering the cap below what is buffered drops nothing; read_more answers TooLarge once a
	// message needs more bytes.
	max_buffer_ = max_buffer;
}

void Reader::Wait::subscribe(detail::TaskRoot &root)
{
	waiter_.attach(reader_->stream_->changes(), root);
}

bool Reader::is_expected_end(const Error &error)
{
	return error.kind() == Error::Kind::Decode && error.decode() == DecodeError::ExpectedEnd;
}

std::optional<Result<size_t>> Reader::fill(size_t max)
{
	auto got = stream_->poll_read_into(buffer_, max);
	if (!got)
		return std::nullopt;
	if (!got->ok())
		return Result<size_t>(Error::Transport(std::move(*got).error()));
	// Remembered so that later calls answer from the flag instead of reading the stream past its
	// end.
	if (got->value() == 0)
		ended_ = true;
	return Result<size_t>(got->value());
}

std::optional<Result<void>> Reader::read_more()
{
	// Tested before the cap, so a message cut off by the end is Short even with a full buffer.
	// This Short is an error result, which ends the loop in Decode::poll rather than asking for
	// more.
	if (ended_)
		return Result<void>(Error::Decode(DecodeError::Short));
	// The size can exceed a lowered cap, and the subtraction below would then wrap. With a cap of
	// 100 and 60 bytes held, the next read asks for at most 40.
	if (buffer_.size() >= max_buffer_)
		return Result<void>(Error::TooLarge);
	auto got = fill(max_buffer_ - buffer_.size());
	if (!got)
		return std::nullopt;
	if (!got->ok())
		return Result<void>(std::move(*got).error());
	if (got->value() == 0)
		return Result<void>(Error::Decode(DecodeError::Short));
	return Result<void>();
}

std::optional<Result<void>> Reader::poll_end()
{
	// Data counts as the failure here; DecodeMaybe takes this particular error as the sign that a
	// message has begun and goes on to decode it.
	const Result<void> expected_end = Error::Decode(DecodeError::ExpectedEnd);
	if (!buffer_.empty())
		return expected_end;
	if (ended_)
		return Result<void>();
	// Reads into the buffer, so bytes that disprove the end are kept for the next decode or read.
	auto got = fill(max_buffer_);
	if (!got)
		return std::nullopt;
	if (!got->ok())
		return Result<void>(std::move(*got).error());
	if (got->value() == 0)
		return Result<void>();
	return expected_end;
}

Reader::Read Reader::read(size_t max)
{
	// With max 0, a read from a filled buffer would hand out empty chunks and never advance.
	invariant(max > 0, "a read of no bytes");
	return Read(*this, max);
}

std::optional<Reader::Read::Output> Reader::Read::poll()
{
	Reader &reader = *reader_;
	// Bytes left behind by a decode come before anything still in the stream. They are not topped
	// up: with 10 buffered and a max of 4, the chunks are 4, 4 and 2.
	if (!reader.buffer_.empty())
		return Output(std::optional<Bytes>(reader.buffer_.split_to(std::min(reader.buffer_.size(), max_))));
	if (reader.ended_)
		return Output(std::optional<Bytes>());
	// Bypasses the buffer, so max_buffer_ does not limit payload chunks; only max_ does.
	auto got = reader.stream_->poll_read(max_);
	if (!got)
		return std::nullopt;
	if (!got->ok())
		return Output(Error::Transport(std::move(*got).error()));
	if (got->value().empty()) {
		reader.ended_ = true;
		return Output(std::optional<Bytes>());
	}
	return Output(std::optional<Bytes>(std::move(*got).value()));
}

void Reader::abort(const Error &error)
{
	stop(to_code(error));
}

void Reader::stop(uint32_t code)
{
	stream_->stop(code);
}

} // namespace moq_lite
