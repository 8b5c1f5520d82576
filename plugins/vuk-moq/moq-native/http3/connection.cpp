// The HTTP/3 connection task: our streams, and the sorting of the peer's.
#include "moq-native/http3/connection.hpp"

#include "moq-native/http3/frame.hpp"
#include "moq-native/http3/stream-io.hpp"
#include "moq-lite/runtime/spawn.hpp"

#include <list>

namespace moq_native {

namespace {

// The fallback to the library's runtime means callers off a runtime thread still get a pointer
// that is not null.
moq_lite::Runtime *runtime_here()
{
	moq_lite::Runtime *runtime = moq_lite::Runtime::current();
	return runtime ? runtime : &moq_lite::Runtime::library();
}

// Reads a stream to its end, keeping nothing.
moq_lite::Task<moq_lite::TransportResult<void>> drain(QuicRecvStream &stream)
{
	for (;;) {
		auto reading = stream.read(4096);
		auto read = co_await std::move(reading);
		if (!read)
			co_return std::move(read).error();
		// An empty read is the end of the stream, not a lack of data for now.
		if (read.value().empty())
			co_return moq_lite::TransportResult<void>();
	}
}

bool connection_gone(const moq_lite::TransportErrorPtr &error)
{
	// An error of another type makes the cast give null and counts as the stream's own failure.
	auto quic = std::dynamic_pointer_cast<const QuicError>(error);
	return quic && quic->kind() == QuicError::Kind::Connection;
}

// The peer's control stream after its type: SETTINGS first, then frames we have no use for.
moq_lite::Task<void> read_control_stream(std::shared_ptr<Http3Core> core, QuicRecvStream &stream)
{
	std::optional<uint64_t> first_type;
	bool settings_seen = false;
	// The rule records the first frame type for the check below and asks to keep only SETTINGS
	// payloads, up to a size limit.
	Http3FrameParser parser([&](uint64_t type) -> Http3FrameRule {
		if (!first_type)
			first_type = type;
		if (type == http3::settings_frame)
			return {Http3FrameRule::Kind::Keep, http3::max_settings_payload};
		return {};
	});
	for (;;) {
		auto reading = stream.read(4096);
		auto read = co_await std::move(reading);
		if (!read) {
			// HTTP/3 requires the control stream to stay open, so losing it alone breaks the
			// connection. When the connection itself is gone, run_http3_connection records the
			// reason instead.
			if (!connection_gone(read.error()))
				core->fail(http3::closed_critical_stream, "the peer's control stream was reset");
			co_return;
		}
		if (read.value().empty()) {
			core->fail(http3::closed_critical_stream, "the peer closed its control stream");
			co_return;
		}
		std::vector<Http3FramePiece> frames;
		auto pushed = parser.push(read.value().span(), frames);
		// Tested before the parser's own result, so a stream that starts with the wrong frame is
		// reported as missing SETTINGS even if parsing failed too.
		if (first_type && *first_type != http3::settings_frame) {
			core->fail(http3::missing_settings, "the peer's control stream does not begin with SETTINGS");
			co_return;
		}
		if (!pushed) {
			core->fail(http3::frame_error, std::move(pushed).error());
			co_return;
		}
		for (auto &frame : frames) {
			// The flag outlives a single read, so a second SETTINGS frame is caught whether it
			// comes in the same batch or much later.
			if (settings_seen) {
				core->fail(http3::frame_unexpected, "a second SETTINGS frame");
				co_return;
			}
			settings_seen = true;
			auto settings = decode_settings_payload(frame.bytes);
			if (!settings) {
				core->fail(http3::settings_error, std::move(settings).error());
				co_return;
			}
			// The guard ends with this pass of the loop, so the lock is free again before notify
			// runs.
			std::lock_guard guard(core->lock);
			core->peer_settings = std::move(settings).value();
		}
		if (!frames.empty())
			core->notify();
	}
}

// Takes ownership of the stream: unless a branch moves it into a queue, it is destroyed when this
// task returns.
moq_lite::Task<void> sort_uni(std::shared_ptr<Http3Core> core, std::unique_ptr<QuicRecvStream> stream)
{
	auto reading = read_stream_varint(*stream);
	auto type = co_await std::move(reading);
	// A stream that fails or ends before its type is complete is dropped without harming the
	// connection.
	if (!type || !type.value())
		co_return;
	switch (*type.value()) {
	case http3::control_stream: {
		bool second = false;
		{
			std::lock_guard guard(core->lock);
			// Testing and setting under one lock lets just one of several concurrent sorters see
			// false. The answer is acted on outside the block because fail takes the same lock,
			// which is not recursive.
			second = std::exchange(core->peer_control_seen, true);
		}
		if (second) {
			core->fail(http3::stream_creation_error, "a second control stream");
			co_return;
		}
		// The reader only borrows the stream, which this task keeps alive by waiting for it to
		// finish.
		auto control = read_control_stream(core, *stream);
		co_await std::move(control);
		co_return;
	}
	case http3::qpack_encoder_stream:
	case http3::qpack_decoder_stream: {
		// Without a dynamic table neither side has anything to say here.
		auto draining = drain(*stream);
		(void)co_await std::move(draining);
		co_return;
	}
	case http3::webtransport_uni_stream: {
		// The varint reads take no byte past the prefix, so the session finds its payload from the
		// first byte on.
		auto id_reading = read_stream_varint(*stream);
		auto session_id = co_await std::move(id_reading);
		if (!session_id || !session_id.value())
			co_return;
		{
			std::lock_guard guard(core->lock);
			// The id is queued with the stream and not compared with any session here.
			core->incoming_uni.push_back({*session_id.value(), std::move(stream)});
		}
		core->notify();
		co_return;
	}
	default:
		// An unknown type costs the peer only this stream, not the connection.
		stream->stop(http3::stream_creation_error);
		co_return;
	}
}

moq_lite::Task<void> sort_bi(std::shared_ptr<Http3Core> core, QuicBiStream stream)
{
	// If this turns out to be a request, the varint is the type of its first HTTP/3 frame, so the
	// bytes are saved for whoever parses the request. For a WebTransport stream they are just a
	// prefix and are dropped.
	std::vector<uint8_t> first_bytes;
	auto reading = read_stream_varint(*stream.recv, &first_bytes);
	auto type = co_await std::move(reading);
	if (!type || !type.value())
		co_return;
	if (*type.value() == http3::webtransport_bidi_stream) {
		auto id_reading = read_stream_varint(*stream.recv);
		auto session_id = co_await std::move(id_reading);
		if (!session_id || !session_id.value())
			co_return;
		{
			std::lock_guard guard(core->lock);
			core->incoming_bi.push_back({*session_id.value(), std::move(stream)});
		}
		core->notify();
		co_return;
	}
	if (!core->server) {
		// A server opens no request streams.
		stream.recv->stop(http3::stream_creation_error);
		// Both directions have to be ended separately, since stopping the receiving side leaves
		// ours open.
		stream.send->reset(http3::stream_creation_error);
		co_return;
	}
	{
		std::lock_guard guard(core->lock);
		core->requests.push_back({std::move(stream), std::move(first_bytes)});
	}
	core->notify();
}

} // namespace

// The runtime is picked once, here, so the thread that constructs the record decides where later
// work runs.
Http3Core::Http3Core(std::shared_ptr<QuicSession> connection_, bool server_)
    : connection(std::move(connection_)), server(server_), runtime(runtime_here())
{
}

void Http3Core::fail(uint64_t code, std::string text)
{
	{
		std::lock_guard guard(lock);
		// The first failure wins: later calls neither replace the text nor close the connection
		// again.
		if (failure)
			return;
		failure = std::move(text);
	}
	// The text can be read without the lock because the early return above keeps it from changing
	// once set. Closing and notifying outside the lock leaves it free for those that wake.
	connection->close(code, *failure);
	notify();
}

// The caller holds the lock. Our own failure comes before the close because it is the cause, and
// the close merely its result.
std::optional<std::string> Http3Core::unusable_locked() const
{
	if (failure)
		return failure;
	if (closed)
		return closed->text();
	return std::nullopt;
}

moq_lite::Task<moq_lite::TransportResult<void>> open_http3_streams(std::shared_ptr<Http3Core> core)
{
	// Each pair joins the member that will own a stream with the bytes that must come first on it,
	// beginning with the stream type.
	const std::pair<std::unique_ptr<QuicSendStream> Http3Core::*, std::vector<uint8_t>> streams[] = {
		{&Http3Core::control, control_stream_preface(webtransport_settings())},
		{&Http3Core::encoder, encode_varint(http3::qpack_encoder_stream)},
		{&Http3Core::decoder, encode_varint(http3::qpack_decoder_stream)},
	};
	for (const auto &[member, preface] : streams) {
		auto opening = core->connection->open_uni();
		auto opened = co_await std::move(opening);
		if (!opened)
			co_return std::move(opened).error();
		auto stream = std::move(opened).value();
		// The stream is stored in the record only after its whole preface is written. A failure
		// returns at once and leaves the streams stored earlier where they are.
		auto writing = write_stream_all(*stream, preface);
		auto written = co_await std::move(writing);
		if (!written)
			co_return written;
		(*core).*member = std::move(stream);
	}
	co_return moq_lite::TransportResult<void>();
}

moq_lite::Task<void> run_http3_connection(std::shared_ptr<Http3Core> core)
{
	// Each accepted stream is sorted by its own child task, so a peer that is slow to send a type
	// holds up that stream and not the accepting of others.
	std::list<moq_lite::ChildTask<void>> sorting;
	for (;;) {
		// Clears finished sorters before each wait, or the list would grow with every stream the
		// peer opens.
		sorting.remove_if([](const moq_lite::ChildTask<void> &child) { return child.finished(); });
		auto closing = core->connection->closed();
		auto bidirectional = core->connection->accept_bi();
		auto unidirectional = core->connection->accept_uni();
		auto next = co_await moq_lite::select(moq_lite::Order::Fixed, closing, bidirectional, unidirectional);
		// Stays empty when a stream was accepted, which sends the loop round again.
		std::optional<QuicClosed> closed;
		if (next.index() == 0) {
			closed = std::move(next.get<0>());
		} else if (next.index() == 1 && next.get<1>()) {
			sorting.push_back(moq_lite::spawn_child(sort_bi(core, std::move(next.get<1>()).value())));
		} else if (next.index() == 2 && next.get<2>()) {
			sorting.push_back(moq_lite::spawn_child(sort_uni(core, std::move(next.get<2>()).value())));
		} else {
			// Accepting fails only once the connection is gone.
			const auto error = next.index() == 1 ? next.get<1>().error() : next.get<2>().error();
			// The connection's own account of its close is preferred; without one, the accept
			// error's text is wrapped as a transport close with code 0.
			closed = core->connection->poll_closed().value_or(
				QuicClosed{QuicClosed::By::Transport, 0, error->text()});
		}
		if (!closed)
			continue;
		{
			std::lock_guard guard(core->lock);
			core->closed = std::move(closed);
			// A session that ended earlier keeps its own reason. Setting both fields under one
			// lock means no reader sees the connection closed while the session still looks open.
			if (!core->session_end)
				core->session_end = moq_lite::transport_error(core->closed->text());
		}
		core->notify();
		co_return;
	}
}

} // namespace moq_native
