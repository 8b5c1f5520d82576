// WebTransport over loopback QUIC: what the server records of the client's SETTINGS and CONNECT,
// the CONNECT held back until the server's SETTINGS, the bytes that open each stream, closes and
// their capsules both ways, the session's end on the CONNECT stream's FIN, refused answers and
// oversized lengths, and streams of both kinds with mapped codes.
#include "moq-native/webtransport/set-up.hpp"

#include "moq-native/http3/connect.hpp"
#include "moq-native/http3/frame.hpp"
#include "moq-native/http3/qpack.hpp"
#include "moq-native/http3/stream-io.hpp"
#include "moq-native/webtransport/capsule.hpp"
#include "lite-session-check.hpp"
#include "quic-server.hpp"

#include "moq-lite/stream/reader.hpp"
#include "moq-lite/log/capture.hpp"
#include "moq-lite/stream/writer.hpp"
#include "moq-lite/runtime/spawn.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace moq_native;
using moq_lite::Task;
using namespace std::chrono_literals;

namespace {

using SessionResult = moq_lite::Result<std::shared_ptr<moq_lite::Session>, ClientError>;
using AcceptResult = moq_lite::Result<WebTransportAccepted, ClientError>;

std::string text_of(const std::vector<uint8_t> &bytes)
{
	return std::string(bytes.begin(), bytes.end());
}

// Both ends of one set-up attempt. An empty client or server means that side gave no result: its
// deadline passed, or the QUIC connection was never made and set_up returned early.
struct WebTransportPair {
	QuicPair quic;
	std::optional<SessionResult> client;
	std::optional<AcceptResult> server;
	std::chrono::steady_clock::duration client_took{};

	std::string client_error() const
	{
		if (!client)
			return "no answer in time";
		return client->ok() ? "" : client->error().text();
	}
	// Both accessors dereference without a check, so a test first asserts that the set-up
	// succeeded on that side. A refused request leaves the server's session null even though its
	// result is ok.
	moq_lite::Session &client_session() { return *client->value(); }
	moq_lite::Session &server_session() { return *server->value().session; }
};

Task<WebTransportPair> set_up(moq_native::QuicEndpoint &endpoint, QuicTestServer &server, std::string url,
			      WebTransportServerOptions options)
{
	WebTransportPair pair;
	auto connecting = connect_pair(endpoint, server, "h3");
	pair.quic = co_await std::move(connecting);
	if (!pair.quic.client || !pair.quic.server)
		co_return pair;
	// The server has to run alongside the client, because the client holds its CONNECT until the
	// server's SETTINGS arrive; awaiting one after the other would stall. The clock starts after
	// the QUIC handshake, so client_took covers the WebTransport set-up alone.
	auto serving = moq_lite::spawn_child(within(webtransport_accept(pair.quic.server, std::move(options))));
	const auto start = std::chrono::steady_clock::now();
	auto opening = within(webtransport_connect(pair.quic.client, *parse_url(url)));
	auto opened = co_await std::move(opening);
	pair.client_took = std::chrono::steady_clock::now() - start;
	if (opened)
		pair.client.emplace(std::move(*opened));
	auto joining = serving.join();
	auto served = co_await std::move(joining);
	// Two layers can be empty here: the join itself and the deadline around the accept. The result
	// inside them may still be an error, which the tests look at for themselves.
	if (served && *served)
		pair.server.emplace(std::move(**served));
	co_return pair;
}

// Reads a moq-lite stream to its end: the bytes, then "" or the error's text.
Task<std::string> read_to_end(std::unique_ptr<moq_lite::RecvStream> stream)
{
	moq_lite::Reader reader(std::move(stream), 0);
	std::string bytes;
	for (;;) {
		auto reading = reader.read(65536);
		auto chunk = co_await std::move(reading);
		// The bar is added only on an error, so a clean end gives the bare bytes, while a reset
		// before any data gives "|" and the error's text.
		if (!chunk)
			co_return bytes + "|" + moq_lite::to_string(chunk.error());
		if (!chunk.value())
			co_return bytes;
		bytes += chunk.value()->text();
	}
}

Task<std::string> write_and_finish(std::unique_ptr<moq_lite::SendStream> stream, std::string bytes)
{
	moq_lite::Writer writer(std::move(stream), 0);
	auto writing = writer.write(moq_lite::Bytes::copy_from(bytes));
	if (auto written = co_await std::move(writing); !written)
		co_return moq_lite::to_string(written.error());
	if (auto finished = writer.finish(); !finished)
		co_return moq_lite::to_string(finished.error());
	// Finishing only queues the end of the stream. The writer owns the stream and stays in this
	// coroutine's frame until closed() has answered, so the stream is not released early.
	auto closing = writer.closed();
	auto closed = co_await std::move(closing);
	co_return closed ? "" : moq_lite::to_string(closed.error());
}

// The session's end, or "still open" after the tests' deadline.
Task<std::string> session_end(moq_lite::Session &session)
{
	// The session is passed as a parameter instead of being captured. A coroutine lambda's
	// captures live in the closure, a temporary that is gone by the time the task is awaited on a
	// later line, while parameters live in the coroutine's frame.
	auto waiting = within([](moq_lite::Session &s) -> Task<std::string> {
		auto closing = s.closed();
		auto closed = co_await std::move(closing);
		co_return closed->text();
	}(session));
	auto ended = co_await std::move(waiting);
	co_return ended.value_or("still open");
}

// Reads raw HEADERS off a stream the test serves by hand.
Task<std::vector<Http3Header>> read_raw_headers(QuicRecvStream &stream)
{
	// The reader lives outside the loop because a HEADERS frame may be spread over several reads.
	// An empty list stands for an error, the stream's end or bytes the reader refuses; events that
	// follow the headers in the same read are dropped.
	ConnectStreamReader reader;
	for (;;) {
		auto reading = stream.read(4096);
		auto read = co_await std::move(reading);
		if (!read || read.value().empty())
			co_return std::vector<Http3Header>{};
		std::vector<ConnectStreamEvent> events;
		if (!reader.push(read.value().span(), events))
			co_return std::vector<Http3Header>{};
		for (auto &event : events)
			if (auto *headers = std::get_if<std::vector<Http3Header>>(&event))
				co_return *headers;
	}
}

std::string frame_text(uint64_t type, const std::vector<uint8_t> &payload)
{
	return text_of(encode_http3_frame(type, payload));
}

// A complete 200 answer as one HEADERS frame, ready to be written to the CONNECT stream.
std::string ok_answer()
{
	return frame_text(http3::headers_frame, encode_header_block(connect_response(200)).value());
}

// The server's HTTP/3 side played by hand, for the bytes on the wire.
struct RawServer {
	// The steps go in order: send_settings, take_request, then answer. The client sends no CONNECT
	// before it has SETTINGS, and answer needs the stream that take_request stored. The members
	// own the streams so that they outlive the coroutines that opened or accepted them.
	std::shared_ptr<QuicSession> session;
	std::unique_ptr<QuicSendStream> control;
	std::vector<std::unique_ptr<QuicRecvStream>> client_uni;
	QuicBiStream connect;
	std::vector<Http3Header> request;

	Task<std::string> send_settings()
	{
		auto opening = session->open_uni();
		auto opened = co_await std::move(opening);
		if (!opened)
			co_return opened.error()->text();
		control = std::move(opened).value();
		auto writing = write_all(*control, text_of(control_stream_preface(webtransport_settings())), false);
		co_return co_await std::move(writing);
	}
	// Takes the client's control and QPACK streams and its CONNECT.
	Task<std::string> take_request()
	{
		// The three unidirectional streams are accepted and kept but not read; only the CONNECT
		// stream's headers are parsed.
		for (int i = 0; i < 3; ++i) {
			auto accepting = session->accept_uni();
			auto accepted = co_await std::move(accepting);
			if (!accepted)
				co_return accepted.error()->text();
			client_uni.push_back(std::move(accepted).value());
		}
		auto accepting = session->accept_bi();
		auto accepted = co_await std::move(accepting);
		if (!accepted)
			co_return accepted.error()->text();
		connect = std::move(accepted).value();
		auto reading = read_raw_headers(*connect.recv);
		request = co_await std::move(reading);
		co_return request.empty() ? "no request" : "";
	}
	Task<std::string> answer(std::string bytes)
	{
		auto writing = write_all(*connect.send, std::move(bytes), false);
		co_return co_await std::move(writing);
	}
};

// The streams named by the frames of one kind a connection received, as ngtcp2's frame trace
// lists them ("RESET_STREAM(0x04)", "STOP_SENDING(0x05)"), each with its trace line.
std::vector<std::pair<uint64_t, std::string>> streams_received(const moq_lite::log::Capture &capture,
							       const std::string &frame)
{
	// The frame name is pasted into the pattern as regular expression text, so callers escape its
	// parentheses. The stream id is traced in hexadecimal and parsed in base 16: "id=0xb" gives
	// 11.
	const std::regex received("frm rx .*" + frame + " id=0x([0-9a-f]+)");
	std::vector<std::pair<uint64_t, std::string>> streams;
	for (const auto &event : capture.events()) {
		std::smatch match;
		if (event.target == "ngtcp2" && std::regex_search(event.message, match, received))
			streams.emplace_back(std::stoull(match[1].str(), nullptr, 16), event.message);
	}
	return streams;
}

// Tests run on the main thread and enter the runtime through block_on. The constructor's body
// starts the runtime after the server and the endpoint have been built on it.
class WebTransportTest : public ::testing::Test {
      protected:
	WebTransportTest() { runtime.start("webtransport-test"); }

	// The URL only feeds the CONNECT headers. The QUIC connection goes to the fixture's own server
	// whatever host or port the URL names, so 4443 need not be listening.
	WebTransportPair connect(std::string url = "https://localhost:4443/anon?jwt=abc",
				 WebTransportServerOptions options = {})
	{
		return runtime.block_on(set_up(*endpoint, server, std::move(url), std::move(options)));
	}

	// The connection's end; nothing when it has not ended within 30 s.
	std::optional<QuicClosed> closed_within(QuicSession &quic)
	{
		return runtime.block_on(within(
			[](QuicSession &connection) -> Task<QuicClosed> {
				auto closing = connection.closed();
				co_return co_await std::move(closing);
			}(quic),
			30000ms));
	}

	// The client's set-up for "https://localhost/", running.
	moq_lite::ChildTask<std::optional<SessionResult>> start_client(std::shared_ptr<QuicSession> connection)
	{
		// Spawns the set-up from inside a runtime task and returns its handle at once, so the test
		// can play the server while the client waits. The shared pointer is passed along by value
		// to keep the connection alive.
		return runtime.block_on(
			[](std::shared_ptr<QuicSession> c) -> Task<moq_lite::ChildTask<std::optional<SessionResult>>> {
				co_return moq_lite::spawn_child(
					within(webtransport_connect(c, *parse_url("https://localhost/"))));
			}(std::move(connection)));
	}

	// A client against the hand-played server: the raw side and the client's set-up task.
	struct RawPair {
		QuicPair quic;
		RawServer raw;
		moq_lite::ChildTask<std::optional<SessionResult>> client;
	};
	// Starts the client before playing the server's part, since take_request waits for streams
	// that only a running client opens. On return the CONNECT has been read and not yet answered.
	// EXPECT is used because ASSERT needs a function that returns void.
	RawPair raw_pair()
	{
		RawPair pair;
		pair.quic = runtime.block_on(connect_pair(*endpoint, server, "h3"));
		EXPECT_TRUE(pair.quic.client && pair.quic.server) << pair.quic.error;
		pair.raw.session = pair.quic.server;
		pair.client = start_client(pair.quic.client);
		EXPECT_EQ(runtime.block_on(pair.raw.send_settings()), "");
		EXPECT_EQ(runtime.block_on(pair.raw.take_request()), "");
		return pair;
	}
	// The client's session once the hand-played server answered 200; null when it failed.
	std::shared_ptr<moq_lite::Session> answered_session(RawPair &pair, const std::string &before = "")
	{
		// The extra bytes go out in the same write, ahead of the 200. The set-up task is then
		// joined and its result moved out, so a test calls either this or client_outcome, once per
		// pair.
		if (runtime.block_on(pair.raw.answer(before + ok_answer())) != "")
			return nullptr;
		auto outcome = client_outcome(pair);
		if (!outcome || !outcome->ok())
			return nullptr;
		return outcome->value();
	}
	// Empty when the task could not be joined or its deadline passed; otherwise the client's own
	// result, which may be an error.
	std::optional<SessionResult> client_outcome(RawPair &pair)
	{
		return runtime.block_on([](moq_lite::ChildTask<std::optional<SessionResult>> &child)
						-> Task<std::optional<SessionResult>> {
			auto joining = child.join();
			auto joined = co_await std::move(joining);
			if (!joined)
				co_return std::nullopt;
			co_return std::move(*joined);
		}(pair.client));
	}

	// The runtime is declared first so that it is destroyed last, after the endpoint and the
	// server that were built on it.
	moq_lite::Runtime runtime;
	QuicTestServer server{runtime};
	std::unique_ptr<QuicEndpoint> endpoint = dual_stack_client(runtime);
};

} // namespace

TEST_F(WebTransportTest, ServerRecordsTheClientsSettingsAndConnect)
{
	auto pair = connect("https://localhost:4443/anon?jwt=abc");
	ASSERT_EQ(pair.client_error(), "");
	ASSERT_TRUE(pair.server && pair.server->ok()) << (pair.server ? pair.server->error().text() : "no server");
	const auto &request = pair.server->value().request;
	// The settings as the server decoded them off the wire must equal the full set the client is
	// meant to send. The headers below are compared in order too, with the port kept in :authority
	// and the query in :path.
	EXPECT_EQ(request.settings, webtransport_settings());
	const std::vector<Http3Header> expected = {{":method", "CONNECT"},
						   {":protocol", "webtransport"},
						   {":scheme", "https"},
						   {":authority", "localhost:4443"},
						   {":path", "/anon?jwt=abc"}};
	EXPECT_EQ(request.headers, expected);
	EXPECT_EQ(pair.server->value().status, 200);
	EXPECT_NE(pair.server->value().session, nullptr);
}

TEST_F(WebTransportTest, ConnectWaitsForDelayedSettings)
{
	WebTransportServerOptions options;
	options.settings_delay = 300ms;
	auto pair = connect("https://localhost/", options);
	ASSERT_EQ(pair.client_error(), "");
	ASSERT_TRUE(pair.server && pair.server->ok());
	const auto &request = pair.server->value().request;
	// The server's own times show the order of events; the client's elapsed time shows that it
	// really sat through the delay.
	EXPECT_GE(request.connect_received, request.settings_sent);
	EXPECT_GE(pair.client_took, 300ms);
}

TEST_F(WebTransportTest, NoConnectGoesOutBeforeTheServersSettings)
{
	auto quic = runtime.block_on(connect_pair(*endpoint, server, "h3"));
	ASSERT_TRUE(quic.client && quic.server) << quic.error;
	auto connecting = start_client(quic.client);
	// Built by hand instead of through raw_pair, which would send SETTINGS straight away.
	RawServer raw{quic.server, {}, {}, {}, {}};
	// Without our SETTINGS no request stream appears.
	auto early = runtime.block_on(within(
		[](QuicSession &s) -> Task<bool> {
			auto accepting = s.accept_bi();
			auto accepted = co_await std::move(accepting);
			co_return accepted.ok();
		}(*quic.server),
		400ms));
	// Only an empty optional passes, meaning that nothing happened for 400 ms. An accept that
	// failed would give false inside the optional and fail the check as well.
	EXPECT_FALSE(early.has_value()) << "a stream was opened before SETTINGS";
	// SETTINGS without extended CONNECT: the client gives up.
	// Held open until the client has answered: a closed control stream is a connection error of its own.
	std::unique_ptr<QuicSendStream> control;
	// The stream is stored through a reference to the test's own pointer, because a local one
	// would be released when this coroutine returns, before the client has answered.
	auto opened = runtime.block_on([](QuicSession &s, std::unique_ptr<QuicSendStream> &held) -> Task<std::string> {
		auto opening = s.open_uni();
		auto stream = co_await std::move(opening);
		held = std::move(stream).value();
		auto writing = write_all(*held, text_of(control_stream_preface({{0x33, 1}})), false);
		co_return co_await std::move(writing);
	}(*quic.server, control));
	EXPECT_EQ(opened, "");
	auto outcome =
		runtime.block_on([](moq_lite::ChildTask<std::optional<SessionResult>> &child) -> Task<std::string> {
			auto joining = child.join();
			auto joined = co_await std::move(joining);
			if (!joined || !*joined)
				co_return "no answer";
			co_return (*joined)->ok() ? "" : (*joined)->error().text();
		}(connecting));
	EXPECT_EQ(outcome, "WebTransport set-up failed: the server's SETTINGS do not allow extended CONNECT");
}

TEST_F(WebTransportTest, StreamsOpenWithTheirSignalAndSessionId)
{
	auto pair = raw_pair();
	auto session = answered_session(pair);
	ASSERT_TRUE(session);
	// The client's first bidirectional QUIC stream has id 0, which is why the session id in the
	// expected bytes below is a single zero byte.
	EXPECT_EQ(pair.raw.connect.send->id(), 0) << "the CONNECT stream is the session id";

	auto bytes = runtime.block_on([](moq_lite::Session &client, QuicSession &raw) -> Task<std::string> {
		auto opening = client.open_bi();
		auto bi = co_await std::move(opening);
		auto sending = write_and_finish(std::move(bi.value().send), "setup");
		if (auto sent = co_await std::move(sending); !sent.empty())
			co_return sent;
		auto uni_opening = client.open_uni();
		auto uni = co_await std::move(uni_opening);
		auto uni_sending = write_and_finish(std::move(uni).value(), "group");
		if (auto sent = co_await std::move(uni_sending); !sent.empty())
			co_return sent;
		auto accepting = raw.accept_bi();
		auto accepted = co_await std::move(accepting);
		auto reading = read_all(*accepted.value().recv);
		auto read = co_await std::move(reading);
		auto uni_accepting = raw.accept_uni();
		auto uni_accepted = co_await std::move(uni_accepting);
		auto uni_reading = read_all(*uni_accepted.value());
		auto uni_read = co_await std::move(uni_reading);
		co_return read.bytes + read.error + "|" + uni_read.bytes + uni_read.error;
	}(*session, *pair.raw.session));
	// 0x41 and 0x54 are above 63, the most a one-byte QUIC integer holds, so they take two bytes:
	// 0x40 0x41 and 0x40 0x54. The session id follows. The explicit length of 3 keeps the zero
	// byte, at which a plain literal would end.
	EXPECT_EQ(bytes, std::string("\x40\x41\x00", 3) + "setup|" + std::string("\x40\x54\x00", 3) + "group");
}

TEST_F(WebTransportTest, SessionEndsOnTheConnectStreamsFin)
{
	auto pair = raw_pair();
	auto session = answered_session(pair);
	ASSERT_TRUE(session);
	// Gives the client time to end the session wrongly, so that the end seen later can be put down
	// to the FIN.
	std::this_thread::sleep_for(100ms);
	EXPECT_FALSE(session->poll_closed());
	// A FIN without a close capsule counts as a close with code 0 and no reason.
	ASSERT_TRUE(pair.raw.connect.send->finish());
	EXPECT_EQ(runtime.block_on(session_end(*session)), "closed by peer with code 0");
	// Every further operation fails with that end.
	auto opened = session->poll_open_bi();
	// The poll must be ready at once with an error; an empty optional would mean that the open is
	// still pending.
	ASSERT_TRUE(opened && !opened->ok());
	EXPECT_EQ(opened->error()->text(), "closed by peer with code 0");
}

TEST_F(WebTransportTest, SessionEndsOnTheConnectStreamsReset)
{
	auto pair = raw_pair();
	auto session = answered_session(pair);
	ASSERT_TRUE(session);
	pair.raw.connect.send->reset(0x10c);
	// Only the fact that the session ends is checked; the text it ends with is left open.
	EXPECT_NE(runtime.block_on(session_end(*session)), "still open");
}

TEST_F(WebTransportTest, CloseCarriesItsCodeAndReasonBothWays)
{
	// Each direction gets a fresh pair, since a closed session cannot be used again.
	for (bool client_closes : {true, false}) {
		auto pair = connect();
		ASSERT_EQ(pair.client_error(), "");
		ASSERT_TRUE(pair.server && pair.server->ok());
		auto &closer = client_closes ? pair.client_session() : pair.server_session();
		auto &other = client_closes ? pair.server_session() : pair.client_session();
		// 0xfeedbeef is 4276993775, which has the top bit set, so a trip through a signed 32-bit
		// type would show. The peer's text includes the reason, the closer's own text does not.
		closer.close(0xfeedbeef, "going away");
		EXPECT_EQ(runtime.block_on(session_end(other)), "closed by peer with code 4276993775: going away")
			<< client_closes;
		EXPECT_EQ(runtime.block_on(session_end(closer)), "closed locally with code 4276993775");
	}
}

TEST_F(WebTransportTest, CloseSendsTheCapsuleThenFin)
{
	auto pair = raw_pair();
	auto session = answered_session(pair);
	ASSERT_TRUE(session);
	session->close(7, "bye");
	// raw_pair has already read the CONNECT headers, so what is left on the stream is the close
	// alone. An empty error means that it ended with a FIN and not a reset.
	auto read = runtime.block_on(within(read_all(*pair.raw.connect.recv)));
	ASSERT_TRUE(read);
	EXPECT_EQ(read->error, "");
	EXPECT_EQ(read->bytes, text_of(close_session_bytes({7, "bye"})));
}

TEST_F(WebTransportTest, ClosedConnectionWaitsForThePeersEndOfTheConnectStream)
{
	for (bool peer_ends : {true, false}) {
		auto pair = raw_pair();
		auto session = answered_session(pair);
		ASSERT_TRUE(session);
		session->close(7, "bye");
		// Drops the test's only reference, so the connection's end below comes from a session that
		// nobody holds any more.
		session.reset();
		auto read = runtime.block_on(within(read_all(*pair.raw.connect.recv), 5000ms));
		ASSERT_TRUE(read);
		EXPECT_EQ(read->bytes, text_of(close_session_bytes({7, "bye"})));
		const auto read_at = std::chrono::steady_clock::now();
		if (peer_ends) {
			ASSERT_TRUE(pair.raw.connect.send->finish());
		}
		auto closed = closed_within(*pair.raw.session);
		ASSERT_TRUE(closed) << peer_ends;
		// The session's code 7 travels in the capsule; the QUIC connection itself closes with 256,
		// which is 0x100, in both cases.
		EXPECT_EQ(closed->text(), "closed by peer with code 256") << peer_ends;
		// A peer that keeps its side open gets the whole linger to read the close.
		if (!peer_ends) {
			EXPECT_GE(std::chrono::steady_clock::now() - read_at, 900ms);
		}
	}
}

TEST_F(WebTransportTest, AReleasedSessionNeverStopsThePeersControlAndQpackStreams)
{
	for (bool client_releases : {true, false}) {
		// Created before the connection so that the trace covers it from its first packet. Both
		// endpoints run in this process, so the frames received by either side are in it.
		moq_lite::log::Capture capture;
		auto pair = connect();
		ASSERT_EQ(pair.client_error(), "");
		ASSERT_TRUE(pair.server && pair.server->ok());
		// Takes a second reference and then clears the one in the pair, so that released.reset()
		// below drops the last one the test holds. The other side's session stays in the pair.
		auto released = client_releases ? pair.client->value() : pair.server->value().session;
		auto &other = client_releases ? pair.server_session() : pair.client_session();
		auto peer_quic = client_releases ? pair.quic.server : pair.quic.client;
		if (client_releases)
			pair.client.reset();
		else
			pair.server->value().session.reset();
		released->close(7, "bye");
		released.reset();
		EXPECT_EQ(runtime.block_on(session_end(other)), "closed by peer with code 7: bye") << client_releases;
		// Waiting for the peer's connection to end lets late frames reach the trace before it is
		// searched.
		auto closed = closed_within(*peer_quic);
		ASSERT_TRUE(closed) << client_releases;
		// The peer's own control, encoder and decoder streams: its first three unidirectional ones.
		const std::set<uint64_t> critical =
			client_releases ? std::set<uint64_t>{3, 7, 11} : std::set<uint64_t>{2, 6, 10};
		for (const auto &[stream, line] : streams_received(capture, "STOP_SENDING\\(0x05\\)"))
			EXPECT_FALSE(critical.count(stream)) << client_releases << ": " << line;
	}
}

TEST_F(WebTransportTest, ARefusalLeavesTheServersControlAndQpackStreamsOpen)
{
	moq_lite::log::Capture capture;
	WebTransportServerOptions options;
	// The callback's status is sent as the answer; anything outside 2xx refuses the session.
	options.answer = [](const WebTransportRequest &) { return uint16_t(500); };
	auto pair = connect("https://localhost/", options);
	EXPECT_EQ(pair.client_error(), "WebTransport session refused: status 500");
	// What the server sent before its close reaches the client before the close does.
	pair.quic.server->close(0, "");
	// The trace is complete only once the client has seen the connection end, so the search for
	// resets comes after this wait.
	auto closed = closed_within(*pair.quic.client);
	ASSERT_TRUE(closed);
	// The server's control, encoder and decoder streams: its first three unidirectional ones.
	const std::set<uint64_t> critical{3, 7, 11};
	for (const auto &[stream, line] : streams_received(capture, "RESET_STREAM\\(0x04\\)"))
		EXPECT_FALSE(critical.count(stream)) << line;
}

TEST_F(WebTransportTest, AnswersOutsideTwoHundredRefuseTheSession)
{
	// A redirect is refused like any other status and is not followed. For the server a refusal is
	// still a successful accept: the result is ok and holds no session.
	for (uint16_t status : {uint16_t(403), uint16_t(500), uint16_t(301)}) {
		WebTransportServerOptions options;
		options.answer = [status](const WebTransportRequest &) { return status; };
		auto pair = connect("https://localhost/", options);
		EXPECT_EQ(pair.client_error(), "WebTransport session refused: status " + std::to_string(status));
		ASSERT_TRUE(pair.server && pair.server->ok());
		EXPECT_EQ(pair.server->value().session, nullptr);
	}
	WebTransportServerOptions options;
	options.answer = [](const WebTransportRequest &) { return uint16_t(204); };
	EXPECT_EQ(connect("https://localhost/", options).client_error(), "") << "any 2xx is success";
}

TEST_F(WebTransportTest, InterimAnswersAreSkipped)
{
	auto pair = raw_pair();
	// The 103 goes out in one write with the 200 after it, so the client has to carry on past the
	// first HEADERS frame to find its answer.
	const std::string interim =
		frame_text(http3::headers_frame, encode_header_block(connect_response(103)).value());
	EXPECT_TRUE(answered_session(pair, interim));
}

TEST_F(WebTransportTest, OversizedAnswerIsRefusedBeforeItArrives)
{
	auto pair = raw_pair();
	// HEADERS claiming 2^62 - 1 bytes, followed by only a few.
	ASSERT_EQ(runtime.block_on(pair.raw.answer(std::string("\x01\xff\xff\xff\xff\xff\xff\xff\xff\x00\x00", 11))),
		  "");
	// The CONNECT stream stays open and the claimed body never comes. A client that waited for it
	// would run into its deadline and leave this empty instead of giving an error.
	auto outcome = client_outcome(pair);
	ASSERT_TRUE(outcome);
	ASSERT_FALSE(outcome->ok());
	EXPECT_EQ(outcome->error().text(), "WebTransport set-up failed: no answer to CONNECT: record of type 1 too "
					   "large: 4611686018427387903 bytes");
}

TEST_F(WebTransportTest, UnknownStreamTypesAreStoppedAndFramesSkipped)
{
	auto pair = raw_pair();
	// An unknown frame before the answer is skipped.
	auto session = answered_session(pair, frame_text(0x21, {1, 2, 3}));
	ASSERT_TRUE(session);
	auto stopped = runtime.block_on([](QuicSession &raw) -> Task<std::string> {
		auto opening = raw.open_uni();
		auto opened = co_await std::move(opening);
		auto stream = std::move(opened).value();
		// One byte of unknown stream type, 0x21, followed by the seven letters of "payload".
		auto writing = write_all(*stream, std::string("\x21payload", 8), false);
		co_await std::move(writing);
		auto closing = within(wait_closed(*stream));
		auto closed = co_await std::move(closing);
		co_return closed.value_or("not stopped");
	}(*pair.raw.session));
	// An empty text would mean that the stream ended without an error, and "not stopped" that the
	// deadline passed; both have to be ruled out.
	EXPECT_NE(stopped, "");
	EXPECT_NE(stopped, "not stopped");
	std::this_thread::sleep_for(100ms);
	EXPECT_FALSE(session->poll_closed()) << "the session goes on";
}

TEST_F(WebTransportTest, StreamsCarryBytesBothWaysWithMappedCodes)
{
	auto pair = connect();
	ASSERT_EQ(pair.client_error(), "");
	ASSERT_TRUE(pair.server && pair.server->ok());
	auto echoed = runtime.block_on([](moq_lite::Session &client, moq_lite::Session &server) -> Task<std::string> {
		auto opening = server.open_bi();
		auto opened = co_await std::move(opening);
		auto bi = std::move(opened).value();
		bi.send->set_priority(3);
		// Only the sending half is moved away. The receiving half stays in bi and is read further
		// down, where the client's reset arrives.
		auto sending = write_and_finish(std::move(bi.send), "from server");
		if (auto sent = co_await std::move(sending); !sent.empty())
			co_return sent;
		auto accepting = client.accept_bi();
		auto accepted = co_await std::move(accepting);
		auto incoming = std::move(accepted).value();
		auto reading = read_to_end(std::move(incoming.recv));
		auto read = co_await std::move(reading);
		// A reset with a 32-bit code arrives as that code.
		incoming.send->reset(7);
		auto peer_reading = read_to_end(std::move(bi.recv));
		auto peer_read = co_await std::move(peer_reading);
		co_return read + "|" + peer_read;
	}(pair.client_session(), pair.server_session()));
	// The first bar joins the two results and the second comes from read_to_end. Between them is
	// nothing, because the client reset its half without writing. The code is 7 on both sides,
	// although a mapped value travels on the wire.
	EXPECT_EQ(echoed, "from server||transport error: reset by peer with code 7");
}

TEST_F(WebTransportTest, ALiteSessionCarriesABroadcastOverTheSession)
{
	auto pair = connect();
	ASSERT_EQ(pair.client_error(), "");
	ASSERT_TRUE(pair.server && pair.server->ok());
	EXPECT_EQ(lite_session_check::frame_across(runtime, pair.client->value(), pair.server->value().session),
		  "hello");
	pair.client->value()->close(0, "");
}

TEST_F(WebTransportTest, TheConnectionsCloseEndsTheSession)
{
	auto pair = connect();
	ASSERT_EQ(pair.client_error(), "");
	// Closes the QUIC connection itself with no capsule on the CONNECT stream; the session takes
	// over the connection's code and reason unchanged.
	pair.quic.server->close(5, "shutting down");
	EXPECT_EQ(runtime.block_on(session_end(pair.client_session())), "closed by peer with code 5: shutting down");
	auto accepted = pair.client_session().poll_accept_uni();
	ASSERT_TRUE(accepted && !accepted->ok());
}

TEST_F(WebTransportTest, StreamsOfAnotherSessionAreRefused)
{
	auto pair = raw_pair();
	auto session = answered_session(pair);
	ASSERT_TRUE(session);
	auto refused = runtime.block_on([](QuicSession &raw, moq_lite::Session &client) -> Task<std::string> {
		auto opening = raw.open_bi();
		auto opened = co_await std::move(opening);
		auto stream = std::move(opened).value();
		// Session 4 does not exist; session 0 does.
		auto writing = write_all(*stream.send, std::string("\x40\x41\x04", 3) + "stray", false);
		co_await std::move(writing);
		auto accepting = within(
			[](moq_lite::Session &s) -> Task<bool> {
				auto next = s.accept_bi();
				auto accepted = co_await std::move(next);
				co_return accepted.ok();
			}(client),
			300ms);
		auto accepted = co_await std::move(accepting);
		// Within 300 ms the accept must not finish at all. Even a failed accept would land here,
		// because the optional only tells whether there was an answer.
		if (accepted)
			co_return "a stray stream was accepted";
		auto closing = within(wait_closed(*stream.send));
		auto closed = co_await std::move(closing);
		co_return closed.value_or("not stopped");
	}(*pair.raw.session, *session));
	EXPECT_EQ(refused, "stopped by peer with code " + std::to_string(http3::webtransport_buffered_stream_rejected));
}

TEST_F(WebTransportTest, ControlStreamFaultsFailTheSetUp)
{
	const std::string settings = text_of(control_stream_preface(webtransport_settings()));
	struct Case {
		const char *what;
		std::vector<std::string> control_streams;
		std::string error;
	};
	// Each image begins with stream type 0, the control stream. The DATA case puts a one-byte
	// frame before the real SETTINGS, where substr(1) drops the stream type already written. The
	// repeated case has a four-byte payload that gives setting 8 the value 1 twice.
	const Case cases[] = {
		{"SETTINGS of 2^62 - 1 bytes",
		 {std::string("\x00\x04\xff\xff\xff\xff\xff\xff\xff\xff", 10)},
		 "record of type 4 too large: 4611686018427387903 bytes"},
		{"a DATA frame first",
		 {std::string("\x00\x00\x01\x07", 4) + settings.substr(1)},
		 "the peer's control stream does not begin with SETTINGS"},
		{"a repeated setting", {std::string("\x00\x04\x04\x08\x01\x08\x01", 7)}, "repeated setting 8"},
		{"two control streams", {settings, settings}, "a second control stream"},
	};
	for (const auto &c : cases) {
		// A new connection for each case, since a fault fails the whole set-up. No request is
		// awaited here; the test goes straight to the client's error.
		auto quic = runtime.block_on(connect_pair(*endpoint, server, "h3"));
		ASSERT_TRUE(quic.client && quic.server) << quic.error;
		auto connecting = start_client(quic.client);
		auto outcome = runtime.block_on(
			[](QuicSession &raw, std::vector<std::string> streams,
			   moq_lite::ChildTask<std::optional<SessionResult>> &child) -> Task<std::string> {
				// Holds the streams until the client has answered, so that it reports the fault
				// under test and not a control stream that was closed.
				std::vector<std::unique_ptr<QuicSendStream>> open;
				for (auto &bytes : streams) {
					auto opening = raw.open_uni();
					auto opened = co_await std::move(opening);
					open.push_back(std::move(opened).value());
					auto writing = write_all(*open.back(), bytes, false);
					co_await std::move(writing);
				}
				auto joining = child.join();
				auto joined = co_await std::move(joining);
				if (!joined || !*joined)
					co_return "no answer";
				co_return (*joined)->ok() ? "" : (*joined)->error().text();
			}(*quic.server, c.control_streams, connecting));
		EXPECT_EQ(outcome, "WebTransport set-up failed: " + c.error) << c.what;
	}
}

TEST_F(WebTransportTest, ResetsCarryMappedCodesAndReleasesMapZero)
{
	auto pair = raw_pair();
	auto session = answered_session(pair);
	ASSERT_TRUE(session);
	auto codes = runtime.block_on(within([](moq_lite::Session &client, QuicSession &raw) -> Task<std::string> {
		std::string seen;
		// The first pass resets the stream with code 7. The second only drops the unfinished
		// stream, which must reach the peer as a reset with code 0.
		for (bool release : {false, true}) {
			auto opening = client.open_uni();
			auto opened = co_await std::move(opening);
			auto stream = std::move(opened).value();
			const uint8_t byte = 'x';
			ChangeWait<moq_lite::TransportResult<size_t>> writing(
				stream->changes(), [&] { return stream->poll_write(std::span(&byte, 1)); });
			co_await std::move(writing);
			auto accepting = raw.accept_uni();
			auto accepted = co_await std::move(accepting);
			auto incoming = std::move(accepted).value();
			// The bytes arrive before the stream is ended, so the reset cannot overtake them.
			size_t arrived = 0;
			// Four bytes are due: the two-byte signal 0x40 0x54, the session id 0 and the one byte
			// written above.
			while (arrived < 4) {
				auto reading = incoming->read(4 - arrived);
				auto read = co_await std::move(reading);
				if (!read || read.value().empty())
					co_return "ended early";
				arrived += read.value().size();
			}
			if (release)
				stream.reset();
			else
				stream->reset(7);
			auto reading = read_all(*incoming);
			auto read = co_await std::move(reading);
			seen += read.error + "|";
		}
		co_return seen;
	}(*session, *pair.raw.session)));
	// The raw QUIC side sees the codes as they travel: 7 becomes the base plus 7, with nothing
	// skipped below 0x1e, and 0 becomes the base itself.
	EXPECT_EQ(codes.value_or("no answer"), "reset by peer with code " + std::to_string(0x52e4a40fa8db + 7) +
						       "|reset by peer with code " + std::to_string(0x52e4a40fa8db) +
						       "|");
}
