// WebTransport set-up: the client's SETTINGS exchange and extended CONNECT, and the server's
// answer to it.
#include "moq-native/webtransport/set-up.hpp"

#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "moq-native/http3/connect.hpp"
#include "moq-native/http3/connection.hpp"
#include "moq-native/http3/frame.hpp"
#include "moq-native/http3/qpack.hpp"
#include "moq-native/http3/stream-io.hpp"
#include "moq-native/webtransport/capsule.hpp"
#include "moq-native/webtransport/session.hpp"

namespace moq_native {

namespace {

using SessionResult = moq_lite::Result<std::shared_ptr<moq_lite::Session>, ClientError>;

// Takes a QUIC connection to an established WebTransport session, on the client's side or the
// server's. Both entry points build an Http3Core, spawn the task that runs it, open our HTTP/3
// streams, wait for what they need from the core, and read a header block with read_headers. On
// success make_webtransport_session takes over the connection task, the CONNECT stream, the reader
// and the events left over; the core's session id has to be set before that call. A step that
// fails ends the set-up with a ClientError.
ClientError setup_failed(std::string cause)
{
	return ClientError{"WebTransport set-up failed", std::move(cause)};
}

// A failure of the HTTP/3 layer closes the connection: it is the reason, not the close it caused.
ClientError setup_failed(Http3Core &core, std::string cause)
{
	// The failure is shared with the connection task, so it is read under the lock; the caller's
	// cause counts only when the core has recorded none.
	std::lock_guard guard(core.lock);
	return setup_failed(core.failure.value_or(std::move(cause)));
}

// The peer's SETTINGS, or why they will not come.
using SettingsOutcome = moq_lite::Result<std::vector<Http3Setting>, std::string>;
std::optional<SettingsOutcome> look_settings(Http3Core &core)
{
	std::lock_guard guard(core.lock);
	// SETTINGS that did arrive are given out even if the connection has become unusable since,
	// because they are looked at first. They are copied, so the core keeps its own.
	if (core.peer_settings)
		return SettingsOutcome(*core.peer_settings);
	if (auto unusable = core.unusable_locked())
		return SettingsOutcome(*unusable);
	// Neither is known yet, so the wait has to go on.
	return std::nullopt;
}

using RequestOutcome = moq_lite::Result<Http3RequestStream, std::string>;
std::optional<RequestOutcome> look_request(Http3Core &core)
{
	std::lock_guard guard(core.lock);
	// A request already queued is still handed out after the connection has become unusable.
	// Moving it out and popping it under one lock means no request is served twice.
	if (!core.requests.empty()) {
		auto request = std::move(core.requests.front());
		core.requests.pop_front();
		return RequestOutcome(std::move(request));
	}
	if (auto unusable = core.unusable_locked())
		return RequestOutcome(*unusable);
	return std::nullopt;
}

std::vector<uint8_t> headers_frame(const std::vector<uint8_t> &block)
{
	return encode_http3_frame(http3::headers_frame, block);
}

// Reads the stream until the reader yields a header block; the events after it are kept.
struct HeadersRead {
	std::vector<Http3Header> headers;
	std::vector<ConnectStreamEvent> after;
};
// Looks through the events in hand before it reads, so a block that came with earlier bytes needs
// no new read. Stream and reader are references and must outlive the task; the same reader has to
// see all bytes of the stream, in order.
moq_lite::Task<moq_lite::Result<HeadersRead, std::string>>
read_headers(QuicRecvStream &stream, ConnectStreamReader &reader, std::vector<ConnectStreamEvent> events)
{
	using Answer = moq_lite::Result<HeadersRead, std::string>;
	for (;;) {
		for (size_t i = 0; i < events.size(); ++i) {
			if (auto *headers = std::get_if<std::vector<Http3Header>>(&events[i])) {
				HeadersRead read{std::move(*headers), {}};
				// With events for a 103 block and then a 200 block, the first call returns the 103
				// and keeps the 200 here; webtransport_connect passes it back in and gets it
				// without touching the stream.
				read.after.assign(
					std::make_move_iterator(events.begin() + static_cast<ptrdiff_t>(i) + 1),
					std::make_move_iterator(events.end()));
				co_return Answer(std::move(read));
			}
			// A close ahead of the block ends the wait; an event of another kind before it is
			// passed over.
			if (std::holds_alternative<WebTransportClose>(events[i]))
				co_return Answer(std::string("the peer closed the session before the headers"));
		}
		events.clear();
		auto reading = stream.read(4096);
		auto read = co_await std::move(reading);
		if (!read)
			co_return Answer(read.error()->text());
		// An empty read is the end of the stream, so no block can follow.
		if (read.value().empty())
			co_return Answer(std::string("the stream ended before the headers"));
		// The bytes may complete no event at all; then the scan finds nothing and the loop reads
		// on.
		if (auto pushed = reader.push(read.value().span(), events); !pushed)
			co_return Answer(std::move(pushed).error());
	}
}

} // namespace

moq_lite::Task<SessionResult> webtransport_connect(std::shared_ptr<QuicSession> connection, Url url)
{
	// The flag is false on the client's side and true in webtransport_accept.
	auto core = std::make_shared<Http3Core>(std::move(connection), false);
	// Spawned before the first wait, since the steps below look for what arrives on the
	// connection. The task stays a local until the session takes it, so an early return lets go of
	// it.
	auto connection_task = moq_lite::spawn_child(run_http3_connection(core));
	auto opening = open_http3_streams(core);
	auto opened = co_await std::move(opening);
	if (!opened)
		co_return setup_failed(*core, opened.error()->text());

	// Extended CONNECT is only allowed once the server's SETTINGS say so.
	auto waiting = Http3CoreWait<SettingsOutcome>(*core, &look_settings);
	auto settings = co_await std::move(waiting);
	if (!settings)
		co_return setup_failed(*core, std::move(settings).error());
	// The connection has not failed here, so the cause is given directly and the core is not asked
	// for one.
	if (!allows_extended_connect(settings.value()))
		co_return setup_failed("the server's SETTINGS do not allow extended CONNECT");

	auto opening_connect = core->connection->open_bi();
	auto connect_opened = co_await std::move(opening_connect);
	if (!connect_opened)
		co_return setup_failed(*core, connect_opened.error()->text());
	QuicBiStream connect_stream = std::move(connect_opened).value();
	{
		// The CONNECT stream's id names the session. It is set before the request is written, so
		// nothing the peer sends in answer can come ahead of it.
		std::lock_guard guard(core->lock);
		core->session_id = static_cast<uint64_t>(connect_stream.send->id());
	}
	auto block = encode_header_block(webtransport_connect_request(url));
	if (!block)
		co_return setup_failed(std::move(block).error());
	auto sending = write_stream_all(*connect_stream.send, headers_frame(block.value()));
	auto sent = co_await std::move(sending);
	if (!sent)
		co_return setup_failed(*core, sent.error()->text());

	ConnectStreamReader reader;
	std::vector<ConnectStreamEvent> events;
	for (;;) {
		// Empty in the first round, later the events that followed an interim answer.
		auto reading = read_headers(*connect_stream.recv, reader, std::move(events));
		auto response = co_await std::move(reading);
		if (!response)
			co_return setup_failed(*core, "no answer to CONNECT: " + response.error());
		auto status = response_status(response->headers);
		if (!status)
			co_return setup_failed(std::move(status).error());
		events = std::move(response->after);
		// An interim answer such as 103 is not the final one, so the loop waits for the next
		// block; a 404 ends below as "status 404".
		if (is_informational(status.value()))
			continue;
		if (!is_success(status.value()))
			co_return ClientError{"WebTransport session refused",
					      "status " + std::to_string(status.value())};
		// The reader and the leftover events go along, or capsules that arrived with the answer
		// would be lost to the session.
		co_return SessionResult(make_webtransport_session(core, std::move(connection_task),
								  std::move(connect_stream), std::move(reader),
								  std::move(events)));
	}
}

moq_lite::Task<moq_lite::Result<WebTransportAccepted, ClientError>>
webtransport_accept(std::shared_ptr<QuicSession> connection, WebTransportServerOptions options)
{
	auto core = std::make_shared<Http3Core>(std::move(connection), true);
	auto connection_task = moq_lite::spawn_child(run_http3_connection(core));
	WebTransportAccepted accepted;
	// Only our own streams wait; the connection task has been spawned already.
	if (options.settings_delay.count() > 0) {
		auto delaying = moq_lite::sleep_for(options.settings_delay);
		co_await std::move(delaying);
	}
	// Taken after the delay and just before our streams are opened, not once the write is done.
	accepted.request.settings_sent = std::chrono::steady_clock::now();
	auto opening = open_http3_streams(core);
	auto opened = co_await std::move(opening);
	if (!opened)
		co_return setup_failed(*core, opened.error()->text());

	auto waiting = Http3CoreWait<RequestOutcome>(*core, &look_request);
	auto request = co_await std::move(waiting);
	if (!request)
		co_return setup_failed(*core, std::move(request).error());
	Http3RequestStream stream = std::move(request).value();
	ConnectStreamReader reader;
	std::vector<ConnectStreamEvent> events;
	// These bytes were taken off the stream before the request was queued, so the reader must get
	// them ahead of any new read.
	if (auto pushed = reader.push(stream.first_bytes, events); !pushed)
		co_return setup_failed(std::move(pushed).error());
	auto reading = read_headers(*stream.stream.recv, reader, std::move(events));
	auto headers = co_await std::move(reading);
	if (!headers)
		co_return setup_failed(*core, "no CONNECT request: " + headers.error());
	// Noted before the wait for SETTINGS below, so that wait does not shift the time.
	accepted.request.connect_received = std::chrono::steady_clock::now();
	accepted.request.headers = headers->headers;

	// The client's SETTINGS come first on their own stream, but may arrive after the request.
	auto settings_waiting = Http3CoreWait<SettingsOutcome>(*core, &look_settings);
	auto settings = co_await std::move(settings_waiting);
	if (!settings)
		co_return setup_failed(*core, std::move(settings).error());
	accepted.request.settings = std::move(settings).value();

	// The callback sees the whole request, its SETTINGS included, which is why it runs only now.
	// Without one, a WebTransport request gets 200 and any other request 400.
	accepted.status = options.answer ? options.answer(accepted.request)
					 : (is_webtransport_request(accepted.request.headers) ? 200 : 400);
	auto block = encode_header_block(connect_response(accepted.status));
	if (!block)
		co_return setup_failed(std::move(block).error());
	auto answering = write_stream_all(*stream.stream.send, headers_frame(block.value()));
	auto answered = co_await std::move(answering);
	if (!answered)
		co_return setup_failed(*core, answered.error()->text());
	// A refusal is no error of the set-up: the caller gets the request and the status, with a null
	// session.
	if (!is_success(accepted.status)) {
		(void)stream.stream.send->finish();
		// Our control and QPACK streams live as long as the connection: reset along with the
		// answer, they would fail the client's HTTP/3 layer before it has read the refusal.
		connection_task.detach();
		co_return accepted;
	}
	{
		// make_webtransport_session relies on the id, and the connection task shares the core,
		// hence the lock.
		std::lock_guard guard(core->lock);
		core->session_id = static_cast<uint64_t>(stream.stream.send->id());
	}
	accepted.session = make_webtransport_session(core, std::move(connection_task), std::move(stream.stream),
						     std::move(reader), std::move(headers->after));
	co_return accepted;
}

} // namespace moq_native
