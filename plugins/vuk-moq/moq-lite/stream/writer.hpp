// Writer: the message layer over a send stream. Each message is encoded into the writer's own
// buffer with the stream's protocol version and written out completely before the next one.
// Releasing a writer that still holds its stream resets the stream with code 0.
#pragma once

#include "moq-lite/coding/bytes.hpp"
#include "moq-lite/coding/message.hpp"
#include "moq-lite/error.hpp"
#include "moq-lite/result.hpp"
#include "moq-lite/runtime/select.hpp"
#include "moq-lite/transport/session.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace moq_lite {

class Writer {
      public:
	Writer(std::unique_ptr<SendStream> stream, uint64_t version);
	~Writer();
	Writer(Writer &&other) noexcept = default;
	Writer &operator=(Writer &&other) noexcept;

	uint64_t version() const { return version_; }
	bool has_stream() const { return stream_ != nullptr; }

	// Writes out the writer's buffer: done when the transport has taken every byte.
	class Encode : public BranchAwaitable<Encode> {
	      public:
		using Output = Result<void>;
		explicit Encode(Writer &writer) : writer_(&writer) {}

		std::optional<Result<void>> poll();
		void subscribe(detail::TaskRoot &root);
		void unsubscribe() { waiter_.detach(); }

	      private:
		Writer *writer_;
		detail::TaskWaiter waiter_;
	};

	// Writes a chunk of its own (a frame payload) completely, without copying it.
	class Write : public BranchAwaitable<Write> {
	      public:
		using Output = Result<void>;
		Write(Writer &writer, Bytes chunk) : writer_(&writer), chunk_(std::move(chunk)) {}

		std::optional<Result<void>> poll();
		void subscribe(detail::TaskRoot &root);
		void unsubscribe() { waiter_.detach(); }

	      private:
		Writer *writer_;
		Bytes chunk_;
		detail::TaskWaiter waiter_;
	};

	// Bytes left over from an abandoned write are dropped first; staged messages go in front.
	template <EncodableMessage M> Encode encode(const M &message)
	{
		(void)stream();
		take_staged();
		MessageCoding<M>::encode(message, buffer_, version_);
		return Encode(*this);
	}
	// Keeps the message to go out in front of the next one, in the same write.
	template <EncodableMessage M> void stage(const M &message)
	{
		MessageCoding<M>::encode(message, staged_, version_);
	}
	bool has_staged() const { return !staged_.empty(); }
	// Writes out what is staged, with nothing behind it.
	Encode flush_staged()
	{
		(void)stream();
		take_staged();
		return Encode(*this);
	}
	Write write(Bytes chunk);

	Result<void> finish();
	void set_priority(uint8_t priority);
	// Success when the transport reports a normal end, Transport otherwise.
	using Closed = detail::TransportWait<SendStream, Result<void>, &SendStream::poll_closed>;
	Closed closed();
	// Ends the stream because of the error: a reset with its code; the writer gives the stream up.
	void abort(const Error &error);

      private:
	SendStream &stream();
	// The buffer starts anew with the staged bytes.
	void take_staged();

	uint64_t version_;
	std::unique_ptr<SendStream> stream_;
	BytesMut buffer_;
	BytesMut staged_;
};

} // namespace moq_lite
