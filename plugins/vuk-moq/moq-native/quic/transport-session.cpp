// The bare-QUIC MoQ transport: a QUIC session's streams as moq-lite streams, codes unchanged.
#include "moq-native/quic/session.hpp"

namespace moq_native {

namespace {

using moq_lite::TransportErrorPtr;
using moq_lite::TransportResult;

// Sole owner of one QUIC send stream. Answers pass through as they are, an empty optional (not
// ready yet) included, and changes() hands out the wrapped stream's own list, so a waiter needs no
// second wake-up from the adapter.
class QuicTransportSend final : public moq_lite::SendStream {
      public:
	explicit QuicTransportSend(std::unique_ptr<QuicSendStream> stream) : stream_(std::move(stream)) {}

	std::optional<TransportResult<size_t>> poll_write(std::span<const uint8_t> bytes) override
	{
		return stream_->poll_write(bytes);
	}
	void set_priority(uint8_t priority) override { stream_->set_priority(priority); }
	TransportResult<void> finish() override { return stream_->finish(); }
	void reset(uint32_t code) override { stream_->reset(code); }
	std::optional<TransportResult<void>> poll_closed() override { return stream_->poll_closed(); }
	moq_lite::WaitList &changes() override { return stream_->changes(); }

      private:
	std::unique_ptr<QuicSendStream> stream_;
};

// The receiving counterpart, built the same way: it keeps no bytes or state of its own, so what
// was not read yet stays with the QUIC stream.
class QuicTransportRecv final : public moq_lite::RecvStream {
      public:
	explicit QuicTransportRecv(std::unique_ptr<QuicRecvStream> stream) : stream_(std::move(stream)) {}

	std::optional<TransportResult<size_t>> poll_read_into(moq_lite::BytesMut &buffer, size_t max) override
	{
		return stream_->poll_read_into(buffer, max);
	}
	std::optional<TransportResult<moq_lite::Bytes>> poll_read(size_t max) override
	{
		return stream_->poll_read(max);
	}
	void stop(uint32_t code) override { stream_->stop(code); }
	moq_lite::WaitList &changes() override { return stream_->changes(); }

      private:
	std::unique_ptr<QuicRecvStream> stream_;
};

moq_lite::BiStream wrap(QuicBiStream stream)
{
	// Each half moves into an adapter of its own, so the caller can drop one direction while still
	// using the other.
	return {std::make_unique<QuicTransportSend>(std::move(stream.send)),
		std::make_unique<QuicTransportRecv>(std::move(stream.recv))};
}

// Carries a poll answer over to another value type, keeping its three states apart: not ready,
// failed, or a value for `make` to wrap. Callers name only Out, which cannot be deduced; In and F
// follow from the arguments.
template <class Out, class In, class F>
std::optional<TransportResult<Out>> convert(std::optional<TransportResult<In>> answer, F make)
{
	if (!answer)
		return std::nullopt;
	// Checked before value() is touched, so `make` runs only for a stream that exists; the error
	// moves across unchanged.
	if (!answer->ok())
		return TransportResult<Out>(std::move(*answer).error());
	return TransportResult<Out>(make(std::move(*answer).value()));
}

// Turns each stream the QUIC session opens or accepts into its moq-lite adapter and forwards the
// rest. The session is shared, so it lives at least as long as this object, while every stream
// handed out belongs to its receiver alone.
class QuicTransportSession final : public moq_lite::Session {
      public:
	explicit QuicTransportSession(std::shared_ptr<QuicSession> session) : session_(std::move(session)) {}

	std::optional<TransportResult<moq_lite::BiStream>> poll_open_bi() override
	{
		return convert<moq_lite::BiStream>(session_->poll_open_bi(), wrap);
	}
	std::optional<TransportResult<std::unique_ptr<moq_lite::SendStream>>> poll_open_uni() override
	{
		// Only one direction exists here, so a lambda takes the place of wrap. It returns the
		// base-class pointer, the very type convert puts into the result.
		return convert<std::unique_ptr<moq_lite::SendStream>>(
			session_->poll_open_uni(), [](std::unique_ptr<QuicSendStream> stream) {
				return std::unique_ptr<moq_lite::SendStream>(new QuicTransportSend(std::move(stream)));
			});
	}
	std::optional<TransportResult<moq_lite::BiStream>> poll_accept_bi() override
	{
		return convert<moq_lite::BiStream>(session_->poll_accept_bi(), wrap);
	}
	std::optional<TransportResult<std::unique_ptr<moq_lite::RecvStream>>> poll_accept_uni() override
	{
		return convert<std::unique_ptr<moq_lite::RecvStream>>(
			session_->poll_accept_uni(), [](std::unique_ptr<QuicRecvStream> stream) {
				return std::unique_ptr<moq_lite::RecvStream>(new QuicTransportRecv(std::move(stream)));
			});
	}
	void close(uint32_t code, std::string_view reason) override { session_->close(code, reason); }
	// No convert is needed: the answer holds just the error, with no stream to wrap, and stays
	// empty until there is one.
	std::optional<TransportErrorPtr> poll_closed() override { return session_->poll_closed_error(); }
	moq_lite::WaitList &changes() override { return session_->changes(); }

      private:
	std::shared_ptr<QuicSession> session_;
};

} // namespace

// The adapter classes are local to this file, so callers get a session through this function and
// see only the moq-lite interface.
std::shared_ptr<moq_lite::Session> quic_transport_session(std::shared_ptr<QuicSession> session)
{
	return std::make_shared<QuicTransportSession>(std::move(session));
}

} // namespace moq_native
