// Writing messages and chunks out completely, and the reset of a writer released with its stream.
#include "moq-lite/stream/writer.hpp"

#include "moq-lite/panic.hpp"

namespace moq_lite {

namespace {

// Hands the front of the bytes to the stream until they are gone or it takes no more.
template <class Buffer> std::optional<Result<void>> write_out(SendStream &stream, Buffer &bytes)
{
	// Bytes the stream took are dropped at once, so a pending return loses nothing: if it takes 4
	// of 10 bytes and then no more, the next poll goes on with the remaining 6. An empty buffer
	// succeeds without touching the stream.
	while (bytes.size() > 0) {
		auto taken = stream.poll_write(bytes.span());
		if (!taken)
			return std::nullopt;
		if (!taken->ok())
			return Result<void>(Error::Transport(std::move(*taken).error()));
		bytes.advance(taken->value());
	}
	return Result<void>();
}

} // namespace

Writer::Writer(std::unique_ptr<SendStream> stream, uint64_t version) : version_(version), stream_(std::move(stream))
{
	invariant(stream_ != nullptr, "a writer without a send stream");
}

Writer::~Writer()
{
	// A moved-from or aborted writer holds no stream and resets nothing; finish() keeps the stream
	// held.
	if (stream_)
		stream_->reset(to_code(Error::Cancel));
}

Writer &Writer::operator=(Writer &&other) noexcept
{
	// Without this check a self-assignment would reset the writer's own stream.
	if (this != &other) {
		if (stream_)
			stream_->reset(to_code(Error::Cancel));
		version_ = other.version_;
		stream_ = std::move(other.stream_);
		buffer_ = std::move(other.buffer_);
		staged_ = std::move(other.staged_);
	}
	return *this;
}

void Writer::take_staged()
{
	// Clearing first drops the rest of an abandoned write; emptying staged_ afterwards keeps its
	// messages from going out twice.
	buffer_.clear();
	buffer_.append(staged_.span());
	staged_.clear();
}

SendStream &Writer::stream()
{
	invariant(stream_ != nullptr, "the writer no longer holds its send stream");
	return *stream_;
}

std::optional<Result<void>> Writer::Encode::poll()
{
	return write_out(writer_->stream(), writer_->buffer_);
}

void Writer::Encode::subscribe(detail::TaskRoot &root)
{
	waiter_.attach(writer_->stream().changes(), root);
}

Writer::Write Writer::write(Bytes chunk)
{
	(void)stream();
	return Write(*this, std::move(chunk));
}

std::optional<Result<void>> Writer::Write::poll()
{
	return write_out(writer_->stream(), chunk_);
}

void Writer::Write::subscribe(detail::TaskRoot &root)
{
	waiter_.attach(writer_->stream().changes(), root);
}

Result<void> Writer::finish()
{
	return stream().finish();
}

void Writer::set_priority(uint8_t priority)
{
	stream().set_priority(priority);
}

Writer::Closed Writer::closed()
{
	return Closed(stream());
}

void Writer::abort(const Error &error)
{
	// The reset has to come before the release, and the release keeps the destructor from
	// resetting again with the Cancel code.
	stream().reset(to_code(error));
	stream_.reset();
}

} // namespace moq_lite
