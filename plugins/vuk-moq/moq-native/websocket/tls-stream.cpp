// TLS over a byte stream with GnuTLS. GnuTLS reads from and writes to buffers of ours, never to a
// socket: each call answers at once, and the waiting for the network happens in the tasks here.
#include "moq-native/websocket/tls-stream.hpp"

#include "moq-lite/runtime/notifier.hpp"
#include "moq-native/tls/attempt.hpp"

#include <cerrno>
#include <cstring>

namespace moq_native {

namespace {

using StreamResult = moq_lite::Result<std::unique_ptr<ByteStream>, std::string>;

// Runs a GnuTLS session on top of another byte stream by way of two memory buffers. The handshake,
// reads and writes call GnuTLS, whose callbacks only append to outgoing_ or take from incoming_;
// flush and fill then move those bytes to and from the inner stream. When GnuTLS asks for more
// input, the caller flushes, fills and calls again. The client and server functions give the new
// session to a stream object before setting it up, so that a failure on the way frees it, and hand
// the stream out only once the handshake is done.
class TlsByteStream final : public ByteStream {
      public:
	TlsByteStream(std::unique_ptr<ByteStream> inner, gnutls_session_t session, std::unique_ptr<TlsAttempt> attempt)
	    : inner_(std::move(inner)), session_(session), attempt_(std::move(attempt))
	{
		// The session keeps this raw address for its callbacks, so the object must stay where it
		// is for as long as the session lives.
		gnutls_transport_set_ptr(session_, this);
		gnutls_transport_set_push_function(session_, &TlsByteStream::push);
		gnutls_transport_set_pull_function(session_, &TlsByteStream::pull);
		gnutls_transport_set_pull_timeout_function(session_, &TlsByteStream::pull_timeout);
	}
	// The body runs before the members are destroyed, so the session is gone before the attempt
	// and the buffers are. No close_notify is sent.
	~TlsByteStream() override { gnutls_deinit(session_); }
	// Deleting the copies also rules out moves: either would leave the callbacks on an old address
	// and free the session twice.
	TlsByteStream(const TlsByteStream &) = delete;
	TlsByteStream &operator=(const TlsByteStream &) = delete;

	moq_lite::Task<moq_lite::Result<void, std::string>> handshake()
	{
		for (;;) {
			const int rc = gnutls_handshake(session_);
			// The last flight waits for the first write, to go out in the same segment: with Nagle's
			// algorithm on, a second small segment would wait for the peer's delayed acknowledgement.
			// A read sends it first.
			if (rc == 0)
				co_return moq_lite::Result<void, std::string>();
			auto flushing = flush();
			auto flushed = co_await std::move(flushing);
			// Checked only after the flush, so that whatever GnuTLS had queued for the peer still
			// goes out; the handshake's own error also takes precedence over a failed write.
			if (rc != GNUTLS_E_AGAIN && rc != GNUTLS_E_INTERRUPTED && gnutls_error_is_fatal(rc))
				co_return moq_lite::failure(handshake_error(rc));
			if (!flushed)
				co_return flushed;
			// Any other non-fatal result, such as a warning alert, is no request for input:
			// waiting for bytes here could stall, so GnuTLS is called again at once.
			if (rc != GNUTLS_E_AGAIN && rc != GNUTLS_E_INTERRUPTED)
				continue;
			auto filling = fill();
			auto filled = co_await std::move(filling);
			if (!filled)
				co_return moq_lite::failure(std::move(filled).error());
			// Before the handshake is complete the end of the input is a failure, whereas
			// read_some reports it as a normal end.
			if (!filled.value())
				co_return moq_lite::failure(std::string("connection closed during the TLS handshake"));
		}
	}

	moq_lite::Task<moq_lite::Result<size_t, std::string>> read_some(std::span<uint8_t> into) override
	{
		for (;;) {
			const ssize_t rc = gnutls_record_recv(session_, into.data(), into.size());
			// Zero is the peer's close_notify and reaches the caller as the end of the stream.
			if (rc >= 0)
				co_return static_cast<size_t>(rc);
			// A peer that drops the connection without close_notify has still ended it.
			if (rc == GNUTLS_E_PREMATURE_TERMINATION)
				co_return size_t(0);
			if (rc != GNUTLS_E_AGAIN && rc != GNUTLS_E_INTERRUPTED) {
				if (gnutls_error_is_fatal(static_cast<int>(rc)))
					co_return moq_lite::failure(std::string(gnutls_strerror(static_cast<int>(rc))));
				// GnuTLS may already hold further records, so it is asked again before any wait
				// for the network.
				continue;
			}
			// Post-handshake messages may have something to answer.
			auto flushing = flush();
			auto flushed = co_await std::move(flushing);
			if (!flushed)
				co_return moq_lite::failure(std::move(flushed).error());
			auto filling = fill();
			auto filled = co_await std::move(filling);
			if (!filled)
				co_return moq_lite::failure(std::move(filled).error());
			// fill has set ended_, so a later read gets a zero from pull and comes to the same
			// end.
			if (!filled.value())
				co_return size_t(0);
		}
	}

	moq_lite::Task<moq_lite::Result<void, std::string>> write_all(std::span<const uint8_t> bytes) override
	{
		// GnuTLS takes at most one record per call: with the usual limit of 16384 bytes, 40000
		// bytes go as 16384, 16384 and 7232. The encrypted records gather in outgoing_ until the
		// flush below. Empty input skips the loop but still flushes, which sends a last handshake
		// flight held back until then.
		while (!bytes.empty()) {
			const ssize_t rc = gnutls_record_send(session_, bytes.data(), bytes.size());
			if (rc < 0) {
				if (rc == GNUTLS_E_AGAIN || rc == GNUTLS_E_INTERRUPTED)
					continue;
				co_return moq_lite::failure(std::string(gnutls_strerror(static_cast<int>(rc))));
			}
			bytes = bytes.subspan(static_cast<size_t>(rc));
		}
		auto flushing = flush(true);
		co_return co_await std::move(flushing);
	}

	void close() override { inner_->close(); }

      private:
	std::string handshake_error(int rc) const
	{
		std::string text = gnutls_strerror(rc);
		if (rc != GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR && rc != GNUTLS_E_CERTIFICATE_ERROR)
			return text;
		// The attempt's own account of the failure is preferred to the status bits; a server
		// stream has no attempt.
		if (attempt_ && !attempt_->verify_failure().empty())
			return text + ": " + attempt_->verify_failure();
		gnutls_datum_t status_text{};
		const unsigned status = gnutls_session_get_verify_cert_status(session_);
		// GnuTLS allocates the text only when the print succeeds, so it is copied and freed inside
		// this branch.
		if (status &&
		    gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &status_text, 0) == 0) {
			text += ": " + std::string(reinterpret_cast<const char *>(status_text.data), status_text.size);
			gnutls_free(status_text.data);
		}
		return text;
	}

	// Writes what GnuTLS produced; one flusher at a time, who writes until nothing is left. A
	// write waits for a flush under way, so that its bytes are out when it returns; a read leaves
	// them to that flush.
	moq_lite::Task<moq_lite::Result<void, std::string>> flush(bool wait_for_others = false)
	{
		// A loop, not a single check: by the time this task resumes, another waiting writer may
		// have become the flusher.
		while (flushing_) {
			if (!wait_for_others)
				co_return moq_lite::Result<void, std::string>();
			const uint64_t ticket = flush_done_.ticket();
			auto waiting = flush_done_.wait(ticket);
			co_await std::move(waiting);
		}
		flushing_ = true;
		moq_lite::Result<void, std::string> outcome;
		while (!outgoing_.empty() && outcome.ok()) {
			// The buffer is taken out before the await, because a read or write running meanwhile
			// may append to outgoing_ and reallocate it. The loop then picks up what was appended.
			std::vector<uint8_t> bytes = std::exchange(outgoing_, {});
			auto writing = inner_->write_all(bytes);
			outcome = co_await std::move(writing);
		}
		// Done after a failure too, or the waiting writers would never resume.
		flushing_ = false;
		flush_done_.notify_all();
		co_return outcome;
	}

	// More bytes from the peer; false at the end of the stream.
	moq_lite::Task<moq_lite::Result<bool, std::string>> fill()
	{
		uint8_t chunk[16 * 1024];
		auto reading = inner_->read_some(chunk);
		auto read = co_await std::move(reading);
		if (!read)
			co_return moq_lite::failure(std::move(read).error());
		// Bytes already in incoming_ stay readable: pull reports the end only once they are used
		// up.
		if (read.value() == 0) {
			ended_ = true;
			co_return false;
		}
		incoming_.insert(incoming_.end(), chunk, chunk + read.value());
		co_return true;
	}

	static ssize_t push(gnutls_transport_ptr_t self, const void *data, size_t size)
	{
		auto *stream = static_cast<TlsByteStream *>(self);
		const auto *bytes = static_cast<const uint8_t *>(data);
		// Takes everything, so GnuTLS never sees a full transport; the real waiting is left to
		// flush.
		stream->outgoing_.insert(stream->outgoing_.end(), bytes, bytes + size);
		return static_cast<ssize_t>(size);
	}

	static ssize_t pull(gnutls_transport_ptr_t self, void *data, size_t size)
	{
		auto *stream = static_cast<TlsByteStream *>(self);
		const size_t available = stream->incoming_.size() - stream->incoming_offset_;
		// An empty buffer has two meanings: zero tells GnuTLS that the stream is over, while
		// EAGAIN makes its call return so that fill can run.
		if (available == 0) {
			if (stream->ended_)
				return 0;
			gnutls_transport_set_errno(stream->session_, EAGAIN);
			return -1;
		}
		const size_t n = std::min(size, available);
		std::memcpy(data, stream->incoming_.data() + stream->incoming_offset_, n);
		stream->incoming_offset_ += n;
		// The offset spares moving the remaining bytes at each small read. With 100 bytes
		// buffered, reads of 5 and 95 take it to 5 and then 100, where the buffer is emptied and
		// the offset starts again.
		if (stream->incoming_offset_ == stream->incoming_.size()) {
			stream->incoming_.clear();
			stream->incoming_offset_ = 0;
		}
		return static_cast<ssize_t>(n);
	}

	static int pull_timeout(gnutls_transport_ptr_t self, unsigned int)
	{
		auto *stream = static_cast<TlsByteStream *>(self);
		// The requested timeout is ignored, since nothing may block here. An ended stream counts
		// as readable because pull answers at once with zero.
		if (stream->incoming_.size() > stream->incoming_offset_ || stream->ended_)
			return 1;
		gnutls_transport_set_errno(stream->session_, EAGAIN);
		return -1;
	}

	std::unique_ptr<ByteStream> inner_;
	gnutls_session_t session_;
	std::unique_ptr<TlsAttempt> attempt_;
	std::vector<uint8_t> incoming_;
	// Bytes of incoming_ before this offset are already consumed; it never exceeds the buffer's
	// size.
	size_t incoming_offset_ = 0;
	std::vector<uint8_t> outgoing_;
	bool flushing_ = false;
	moq_lite::Notifier flush_done_;
	bool ended_ = false;
};

// GnuTLS would otherwise write every session's secrets to the file SSLKEYLOGFILE names.
int write_no_key(gnutls_session_t, const char *, const gnutls_datum_t *)
{
	return 0;
}

// Owns the stream while the handshake is suspended; on failure the stream goes with this
// coroutine, and the session with it.
moq_lite::Task<StreamResult> run_handshake(std::unique_ptr<TlsByteStream> stream)
{
	auto shaking = stream->handshake();
	auto shaken = co_await std::move(shaking);
	if (!shaken)
		co_return moq_lite::failure(std::move(shaken).error());
	co_return std::unique_ptr<ByteStream>(std::move(stream));
}

} // namespace

moq_lite::Task<StreamResult> tls_client_stream(std::unique_ptr<ByteStream> inner,
					       std::shared_ptr<const TlsConfig> config, std::string host)
{
	gnutls_session_t session = nullptr;
	const int rc = gnutls_init(&session, GNUTLS_CLIENT | GNUTLS_NONBLOCK);
	// No session exists yet, so there is nothing to free.
	if (rc < 0)
		co_return moq_lite::failure(std::string(gnutls_strerror(rc)));
	auto attempt = std::make_unique<TlsAttempt>(std::move(config), std::move(host), std::nullopt, false);
	// Stays valid after the move below, which hands over the pointer and leaves the object in
	// place.
	TlsAttempt &installing = *attempt;
	auto stream = std::make_unique<TlsByteStream>(std::move(inner), session, std::move(attempt));
	auto installed = installing.install(session);
	if (!installed)
		co_return moq_lite::failure(installed.error().text());
	gnutls_session_set_keylog_function(session, &write_no_key);
	auto shaking = run_handshake(std::move(stream));
	co_return co_await std::move(shaking);
}

moq_lite::Task<StreamResult> tls_server_stream(std::unique_ptr<ByteStream> inner,
					       gnutls_certificate_credentials_t credentials)
{
	gnutls_session_t session = nullptr;
	int rc = gnutls_init(&session, GNUTLS_SERVER | GNUTLS_NONBLOCK);
	if (rc < 0)
		co_return moq_lite::failure(std::string(gnutls_strerror(rc)));
	auto stream = std::make_unique<TlsByteStream>(std::move(inner), session, nullptr);
	rc = gnutls_set_default_priority(session);
	if (rc == 0)
		rc = gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials);
	if (rc < 0)
		co_return moq_lite::failure(std::string(gnutls_strerror(rc)));
	gnutls_session_set_keylog_function(session, &write_no_key);
	auto shaking = run_handshake(std::move(stream));
	co_return co_await std::move(shaking);
}

} // namespace moq_native
