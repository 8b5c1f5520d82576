// Reader: the message layer over a receive stream. Received bytes collect in one buffer; a decode
// runs on a cursor from its start and reads more while the decoder answers Short. One read may
// bring several messages and a message may span several reads. The buffer is capped: a message
// that does not fit fails with TooLarge rather than growing it without limit.
#pragma once

#include "moq-lite/coding/buf.hpp"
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

class Reader {
      public:
	static constexpr size_t default_max_buffer = size_t(16) << 20;

	Reader(std::unique_ptr<RecvStream> stream, uint64_t version, size_t max_buffer = default_max_buffer);
	Reader(Reader &&) noexcept = default;
	Reader &operator=(Reader &&) noexcept = default;

	uint64_t version() const { return version_; }
	// The most bytes the buffer holds while a message is incomplete.
	size_t max_buffer() const { return max_buffer_; }
	void set_max_buffer(size_t max_buffer);
	// Received bytes not yet consumed.
	size_t buffered() const { return buffer_.size(); }

	// A wait that reads from the stream; subclasses say what they wait for.
	class Wait {
	      public:
		explicit Wait(Reader &reader) : reader_(&reader) {}
		void subscribe(detail::TaskRoot &root);
		void unsubscribe() { waiter_.detach(); }

	      protected:
		Reader *reader_;
		detail::TaskWaiter waiter_;
	};

	// The next message of type M.
	template <DecodableMessage M> class Decode : public Wait, public BranchAwaitable<Decode<M>> {
	      public:
		using Output = Result<M>;
		using Wait::Wait;

		std::optional<Result<M>> poll()
		{
			for (;;) {
				Cursor cursor(reader_->buffer_.span());
				auto decoded = MessageCoding<M>::decode(cursor, reader_->version_);
				if (decoded) {
					reader_->buffer_.advance(cursor.position());
					return Result<M>(std::move(decoded).value());
				}
				if (decoded.error() != DecodeError::Short)
					return Result<M>(Error::Decode(std::move(decoded).error()));
				auto more = reader_->read_more();
				if (!more)
					return std::nullopt;
				if (!more->ok())
					return Result<M>(std::move(*more).error());
			}
		}
	};

	// Like Decode, but nothing (no message) when the stream ends cleanly before a new message.
	template <DecodableMessage M> class DecodeMaybe : public Wait, public BranchAwaitable<DecodeMaybe<M>> {
	      public:
		using Output = Result<std::optional<M>>;
		using Wait::Wait;

		std::optional<Output> poll()
		{
			if (reader_->buffer_.empty()) {
				auto end = reader_->poll_end();
				if (!end)
					return std::nullopt;
				if (end->ok())
					return Output(std::optional<M>());
				if (!is_expected_end(end->error()))
					return Output(std::move(*end).error());
			}
			auto decoded = Decode<M>(*reader_).poll();
			if (!decoded)
				return std::nullopt;
			if (!decoded->ok())
				return Output(std::move(*decoded).error());
			return Output(std::optional<M>(std::move(*decoded).value()));
		}
	};

	// The next chunk of at most max (> 0) bytes, buffered ones first; nothing at the end.
	class Read : public Wait, public BranchAwaitable<Read> {
	      public:
		using Output = Result<std::optional<Bytes>>;
		Read(Reader &reader, size_t max) : Wait(reader), max_(max) {}
		std::optional<Output> poll();

	      private:
		size_t max_;
	};

	// Success only if nothing is buffered and the stream ends without another byte; bytes are
	// Decode(ExpectedEnd) and stay buffered.
	class Closed : public Wait, public BranchAwaitable<Closed> {
	      public:
		using Output = Result<void>;
		using Wait::Wait;
		std::optional<Output> poll() { return reader_->poll_end(); }
	};

	template <DecodableMessage M> Decode<M> decode() { return Decode<M>(*this); }
	template <DecodableMessage M> DecodeMaybe<M> decode_maybe() { return DecodeMaybe<M>(*this); }
	Read read(size_t max);
	Closed closed() { return Closed(*this); }

	// Tells the peer to stop sending, with the error's code.
	void abort(const Error &error);
	void stop(uint32_t code);

      private:
	static bool is_expected_end(const Error &error);
	// Appends what has arrived to the buffer: nothing while none has, Decode(Short) at the end,
	// TooLarge when the buffer is full.
	std::optional<Result<void>> read_more();
	// One read into the buffer: the count, 0 at the end (remembered), a read failure as Transport.
	std::optional<Result<size_t>> fill(size_t max);
	std::optional<Result<void>> poll_end();

	std::unique_ptr<RecvStream> stream_;
	uint64_t version_;
	size_t max_buffer_;
	BytesMut buffer_;
	bool ended_ = false;
};

} // namespace moq_lite
