// The WebSocket session over loopback TCP: stream ids and masks on the wire, the peer's faults,
// pings and fragments, and two sessions carrying data, resets, stops and the close.
#include "moq-native/websocket/session.hpp"

#include "lite-session-check.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "moq-native/quic/settings.hpp"
#include "moq-native/testing/websocket-server.hpp"
#include "websocket-test-peer.hpp"

#include <gtest/gtest.h>

#include <thread>

using moq_lite::Runtime;
using moq_lite::Session;
using moq_lite::Task;
using moq_native::WebSocketRole;
namespace framing_type = moq_native::framing_type;
using namespace websocket_test;

namespace {

// Runs WebSocket sessions over loopback TCP, facing either a raw peer that sends and reads single
// frames or a second session. The helpers accept in a child task while the client connects, since
// each side of the handshake waits for the other, and then hand both ends to the test. With a raw
// peer a test can see ids, masks and close codes and can send malformed messages; with two
// sessions it checks what the streams deliver. Tests run as coroutines under the fixture's
// runtime. session_options is shared by the helpers and is read when a session is made, so a test
// must change it before pairing.
const moq_native::Url loopback_url{"ws", "127.0.0.1", std::nullopt, "/moq", "", ""};
// Of both sides' sessions; the fixture resets them.
moq_native::WebSocketSessionOptions session_options;

// Connects, shakes hands and then gives the stream to a session in the client role. What the
// handshake returns must go along with the stream into the session. The listener's port is used
// for TCP only, as loopback_url has none.
Task<std::shared_ptr<Session>> connect_client(uint16_t port)
{
	auto connecting = moq_native::tcp_connect("127.0.0.1", port);
	auto connected = co_await std::move(connecting);
	// The ASSERT macros contain a plain return, which a coroutine may not have, so coroutines here
	// use EXPECT and leave with co_return where they need to.
	EXPECT_TRUE(connected) << connected.error();
	auto stream = std::move(connected).value();
	auto shaking = moq_native::websocket_client_handshake(*stream, loopback_url);
	auto rest = co_await std::move(shaking);
	EXPECT_TRUE(rest) << rest.error();
	co_return moq_native::websocket_session(std::move(stream), WebSocketRole::Client, std::move(rest).value(),
						session_options);
}

// The listener is held by reference across the awaits, so the caller must keep it alive until this
// task has finished.
Task<std::shared_ptr<Session>> accept_server(Listener &listener)
{
	auto accepting = listener.accept();
	auto stream = co_await std::move(accepting);
	auto upgrading = moq_native::websocket_upgrade(std::move(stream), session_options);
	auto session = co_await std::move(upgrading);
	EXPECT_TRUE(session) << session.error();
	co_return std::move(session).value();
}

// Has the same signature shape as accept_server, so pair_with can take either one by pointer.
Task<std::optional<RawPeer>> accept_raw_server(Listener &listener)
{
	auto accepting = listener.accept();
	auto stream = co_await std::move(accepting);
	auto shaking = raw_server_handshake(std::move(stream));
	co_return co_await std::move(shaking);
}

// A raw client: the handshake by hand, then frames.
Task<RawPeer> connect_raw_client(uint16_t port)
{
	auto connecting = moq_native::tcp_connect("127.0.0.1", port);
	auto connected = co_await std::move(connecting);
	auto stream = std::move(connected).value();
	auto shaking = moq_native::websocket_client_handshake(*stream, loopback_url);
	auto rest = co_await std::move(shaking);
	EXPECT_TRUE(rest) << rest.error();
	co_return RawPeer(std::move(stream), WebSocketRole::Client, std::move(rest).value());
}

// A session of ours as client against a server that the function accepts.
template <class Server> struct Pair {
	std::shared_ptr<Session> client;
	Server server;
};

// Builds both ends of one connection; the kind of server follows from the accept function passed
// in.
template <class Server> Task<Pair<Server>> pair_with(Task<Server> (*accept)(Listener &))
{
	// Lives in this coroutine's frame, which the accepting child cannot outlive, because the child
	// is joined before the return.
	auto listener = std::make_unique<Listener>(*Runtime::current());
	// Accepting has to run beside the client. Awaiting it first would wait for a connection that
	// nobody had started.
	auto accepting = moq_lite::spawn_child(accept(*listener));
	auto connecting = connect_client(listener->port());
	auto client = co_await std::move(connecting);
	auto joining = accepting.join();
	auto server = co_await std::move(joining);
	co_return Pair<Server>{std::move(client), std::move(server).value()};
}

Task<Pair<std::optional<RawPeer>>> raw_server_pair()
{
	return pair_with(&accept_raw_server);
}

Task<Pair<std::shared_ptr<Session>>> session_pair()
{
	return pair_with(&accept_server);
}

// A stream the client opens and writes on, and the server's side of it.
struct StreamPair {
	moq_lite::BiStream client;
	moq_lite::BiStream server;
};

// Writes before accepting, because the framing has no message for a mere opening: the server
// learns of a stream from its first frame. Awaiting accept_bi without a write would not end.
Task<StreamPair> open_and_write(Session &client, Session &server, std::string text)
{
	auto opening = client.open_bi();
	auto opened = std::move(co_await std::move(opening)).value();
	auto writing = write_all(*opened.send, std::move(text));
	co_await std::move(writing);
	auto accepting = server.accept_bi();
	auto accepted = std::move(co_await std::move(accepting)).value();
	co_return StreamPair{std::move(opened), std::move(accepted)};
}

// The masks of the frames in raw bytes that a client wrote; empty when a frame was unmasked.
std::vector<moq_native::WebSocketMask> masks_of(const std::vector<uint8_t> &raw)
{
	std::vector<moq_native::WebSocketMask> masks;
	// Points at the start of a frame header in each pass, so the bytes must begin with a header
	// and hold whole frames. For "first" on stream 0 the message is 7 bytes, and the next frame
	// starts at 2 + 4 + 7 = 13.
	size_t at = 0;
	while (at + 2 <= raw.size()) {
		uint64_t size = raw[at + 1] & 0x7f;
		size_t header = 2;
		// 126 and 127 are not sizes but say that the size follows in two or eight bytes, highest
		// byte first.
		if (size == 126) {
			size = (uint64_t(raw[at + 2]) << 8) | raw[at + 3];
			header = 4;
		} else if (size == 127) {
			// Clears the marker 127, which would otherwise be shifted into the size.
			size = 0;
			for (int i = 0; i < 8; ++i)
				size = (size << 8) | raw[at + 2 + i];
			header = 10;
		}
		// Gives up the masks found so far as well, so a caller that counts them notices a single
		// unmasked frame.
		if (!(raw[at + 1] & 0x80))
			return {};
		moq_native::WebSocketMask mask;
		// The four mask bytes stand between the length and the payload.
		std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(at + header), 4, mask.begin());
		masks.push_back(mask);
		at += header + 4 + size;
	}
	return masks;
}

class WebSocketSessionTest : public ::testing::Test {
      protected:
	void SetUp() override
	{
		// The options are global and outlive a test, so the small buffers set by one test would
		// otherwise carry over into the next.
		session_options = {};
		runtime.start("ws-test");
	}
	// GoogleTest makes a new fixture object for each test, so no two tests share a runtime.
	Runtime runtime;
};

// Opens two bidirectional streams and one unidirectional one, then reads the raw frames. The
// client's ids are 4n and 4n + 2, each kind with its own count, hence 0, 4 and 2.
TEST_F(WebSocketSessionTest, ClientStreamsAreZeroFourAndTwoInFreshlyMaskedFrames)
{
	runtime.block_on([]() -> Task<void> {
		auto pairing = raw_server_pair();
		auto pair = co_await std::move(pairing);
		const std::string texts[] = {"first", "second", "third"};
		// Receive halves stay, lest their release send stops.
		std::vector<moq_lite::BiStream> bidirectional;
		std::vector<std::unique_ptr<moq_lite::SendStream>> streams;
		for (int i = 0; i < 3; ++i) {
			if (i < 2) {
				auto opening = pair.client->open_bi();
				auto opened = co_await std::move(opening);
				bidirectional.push_back(std::move(opened).value());
				// Takes the send half out, so that all three streams can be written alike, and
				// leaves the receive half alive in the other list.
				streams.push_back(std::move(bidirectional.back().send));
			} else {
				auto opening = pair.client->open_uni();
				auto opened = co_await std::move(opening);
				streams.push_back(std::move(opened).value());
			}
			auto writing = write_all(*streams.back(), texts[i]);
			EXPECT_TRUE(co_await std::move(writing));
		}
		const uint64_t expected_ids[] = {0, 4, 2};
		for (int i = 0; i < 3; ++i) {
			auto reading = pair.server->next_framing();
			auto frame = co_await std::move(reading);
			EXPECT_TRUE(frame) << pair.server->error();
			// EXPECT does not stop the coroutine, and the frame is dereferenced next.
			if (!frame)
				co_return;
			EXPECT_EQ(frame->type, framing_type::stream);
			EXPECT_EQ(frame->stream_id, expected_ids[i]);
			EXPECT_EQ(frame->data.text(), texts[i]);
		}
		const auto masks = masks_of(pair.server->raw());
		// An unmasked frame makes the list empty and fails here; the loop below then does nothing.
		EXPECT_EQ(masks.size(), 3u);
		for (size_t i = 1; i < masks.size(); ++i)
			EXPECT_NE(masks[i], masks[i - 1]) << "frame " << i;
	}());
}

// The session is the server here and the client is raw, so pair_with, which always makes the
// session the client, does not fit.
TEST_F(WebSocketSessionTest, ServerStreamsAreOneAndThreeInUnmaskedFrames)
{
	runtime.block_on([]() -> Task<void> {
		auto listener = std::make_unique<Listener>(*Runtime::current());
		auto accepting = moq_lite::spawn_child(accept_server(*listener));
		auto connecting = connect_raw_client(listener->port());
		RawPeer client = co_await std::move(connecting);
		auto joining = accepting.join();
		auto server = std::move(co_await std::move(joining)).value();

		auto opening_bi = server->open_bi();
		auto bi = co_await std::move(opening_bi);
		auto writing_bi = write_all(*bi.value().send, "bi");
		co_await std::move(writing_bi);
		auto opening_uni = server->open_uni();
		auto uni = co_await std::move(opening_uni);
		auto writing_uni = write_all(*uni.value(), "uni");
		co_await std::move(writing_uni);
		EXPECT_TRUE(uni.value()->finish().ok());

		// The raw client's reader refuses masked frames from a server.
		auto first_reading = client.next_framing();
		auto first = co_await std::move(first_reading);
		EXPECT_TRUE(first) << client.error();
		auto second_reading = client.next_framing();
		auto second = co_await std::move(second_reading);
		EXPECT_TRUE(second) << client.error();
		if (!first || !second)
			co_return;
		// The server's ids are 4n + 1 and 4n + 3, and each kind starts at n = 0.
		EXPECT_EQ(first->stream_id, 1u);
		EXPECT_EQ(first->data.text(), "bi");
		EXPECT_EQ(second->stream_id, 3u);
		// The end travels with the last data still queued.
		EXPECT_EQ(second->type, framing_type::stream_fin);
		EXPECT_EQ(second->data.text(), "uni");
	}());
}

TEST_F(WebSocketSessionTest, UnknownTypesAndTruncatedIntegersEndTheSession)
{
	struct Case {
		std::vector<uint8_t> message;
		std::string error;
	};
	// 0x40 announces a two-byte stream id of which one byte is there, the 0x04 message has an id
	// but no code, and the last has no code either.
	const Case cases[] = {
		{{0x02, 0x00}, "unknown frame type 0x02"},
		{{0x08, 0x40}, "frame ends inside an integer: type 0x08"},
		{{0x04, 0x01}, "frame ends inside an integer: type 0x04"},
		{{0x1d}, "frame ends inside an integer: type 0x1d"},
	};
	for (const auto &c : cases) {
		// The message is a by-value parameter, which is copied into the coroutine's frame and so
		// does not depend on the caller's table.
		const std::string text = runtime.block_on([](std::vector<uint8_t> message) -> Task<std::string> {
			auto pairing = raw_server_pair();
			auto pair = co_await std::move(pairing);
			auto sending = pair.server->send_message(message);
			co_await std::move(sending);
			// First waits for the session's own account of its end. The close frame can still be
			// read afterwards, and as the client has sent nothing else it is the raw peer's first
			// event.
			auto closing = closed_text(*pair.client);
			auto text = co_await std::move(closing);
			// The session says why it closes the connection.
			auto reading = pair.server->next_event();
			auto close = co_await std::move(reading);
			EXPECT_TRUE(close && close->kind == moq_native::WebSocketEvent::Kind::Close);
			if (close) {
				// 1002 is the WebSocket code for a protocol error.
				EXPECT_EQ(close->close_code, 1002);
			}
			co_return text;
		}(c.message));
		EXPECT_EQ(text, c.error);
	}
}

TEST_F(WebSocketSessionTest, APeerOpensAHundredStreamsOfAKindThatWaitForAcceptingAndNoMore)
{
	// Each kind gets its own connection, so one kind's streams cannot count towards the other's
	// limit.
	for (const bool unidirectional : {false, true}) {
		const std::string text = runtime.block_on([](bool uni) -> Task<std::string> {
			auto pairing = raw_server_pair();
			auto pair = co_await std::move(pairing);
			auto &server = *pair.server;
			// The server's streams of one kind: 4n + 1 bidirectional, 4n + 3 unidirectional.
			auto open = [&](uint64_t sequence) {
				return server.send_message(moq_native::encode_framing_stream(
					4 * sequence + (uni ? 3 : 1), false, std::vector<uint8_t>{'x'}));
			};
			// Fills the limit exactly without accepting one stream on the client. With a limit of
			// 100 the last bidirectional id is 4 * 99 + 1 = 397.
			for (uint64_t sequence = 0; sequence < moq_native::quic_max_streams; ++sequence) {
				auto sending = open(sequence);
				co_await std::move(sending);
			}
			// The pong comes after the hundredth stream was taken in: the session still stands.
			auto ping = server.send_frame(moq_native::websocket_opcode::ping, true, {'h', 'i'});
			co_await std::move(ping);
			auto reading = server.next_event();
			auto pong = co_await std::move(reading);
			EXPECT_TRUE(pong && pong->kind == moq_native::WebSocketEvent::Kind::Pong);
			// An empty result means the session has not ended, so reaching the limit is still
			// allowed.
			EXPECT_FALSE(pair.client->poll_closed());
			// Sequences start at 0, so this one is the first beyond the limit.
			auto sending = open(moq_native::quic_max_streams);
			co_await std::move(sending);
			auto closing = closed_text(*pair.client);
			auto text = co_await std::move(closing);
			auto closed = server.next_event();
			auto close = co_await std::move(closed);
			EXPECT_TRUE(close && close->kind == moq_native::WebSocketEvent::Kind::Close);
			if (close) {
				EXPECT_EQ(close->close_code, 1002);
			}
			co_return text;
		}(unidirectional));
		EXPECT_EQ(text, "too many streams opened and not accepted") << unidirectional;
	}
}

TEST_F(WebSocketSessionTest, TheCloseReasonIsReadWithReplacement)
{
	const std::string text = runtime.block_on([]() -> Task<std::string> {
		auto pairing = raw_server_pair();
		auto pair = co_await std::move(pairing);
		// Type 0x1d, code 7, then the reason with 0xff in it. Only that byte is replaced; the
		// letters around it stay.
		auto sending = pair.server->send_message({0x1d, 0x07, 'b', 'a', 0xff, 'd'});
		co_await std::move(sending);
		auto closing = closed_text(*pair.client);
		co_return co_await std::move(closing);
	}());
	EXPECT_EQ(text, "closed by peer with code 7: ba\xef\xbf\xbd"
			"d");
}

TEST_F(WebSocketSessionTest, PingsAreAnsweredAndFragmentsAroundThemReassembled)
{
	runtime.block_on([]() -> Task<void> {
		auto pairing = raw_server_pair();
		auto pair = co_await std::move(pairing);
		auto &server = *pair.server;
		// The first fragment carries the type, stream id 1 and half of the data. The session can
		// act on the message only when the continuation completes it, yet must answer the ping
		// before that.
		auto first = server.send_frame(moq_native::websocket_opcode::binary, false,
					       {framing_type::stream_fin, 1, 'a', 'b'});
		co_await std::move(first);
		auto ping = server.send_frame(moq_native::websocket_opcode::ping, true, {'h', 'i'});
		co_await std::move(ping);
		auto last = server.send_frame(moq_native::websocket_opcode::continuation, true, {'c', 'd'});
		co_await std::move(last);

		auto reading = server.next_event();
		auto pong = co_await std::move(reading);
		EXPECT_TRUE(pong && pong->kind == moq_native::WebSocketEvent::Kind::Pong);
		if (pong) {
			EXPECT_EQ(pong->payload.text(), "hi");
		}

		auto accepting = pair.client->accept_bi();
		auto stream = co_await std::move(accepting);
		EXPECT_TRUE(stream.ok());
		if (!stream.ok())
			co_return;
		// The message was of the type that also ends the stream, so reading to the end returns
		// without a further frame.
		auto receiving = read_to_end(*stream.value().recv);
		auto text = co_await std::move(receiving);
		EXPECT_EQ(text.value(), "abcd");
	}());
}

// Lets four streams come to their end, sends frames with their ids again, and checks that only a
// new id gives a new stream.
TEST_F(WebSocketSessionTest, FramesForStreamsThatAreGoneOpenNoNewStream)
{
	runtime.block_on([]() -> Task<void> {
		auto pairing = raw_server_pair();
		auto pair = co_await std::move(pairing);
		auto &server = *pair.server;
		auto send = [&](uint64_t id, bool fin, std::string text) {
			return server.send_message(moq_native::encode_framing_stream(id, fin, bytes_of(text)));
		};
		// Bidirectional 1 and 5, unidirectional 3 and 7, each whole in one message.
		for (uint64_t id : {1, 3, 5, 7}) {
			auto sending = send(id, true, "first " + std::to_string(id));
			co_await std::move(sending);
		}
		for (int i = 0; i < 2; ++i) {
			auto accepting = pair.client->accept_bi();
			auto stream = std::move(co_await std::move(accepting)).value();
			auto reading = read_to_end(*stream.recv);
			EXPECT_TRUE((co_await std::move(reading)).value().starts_with("first"));
			// The peer's final frame ended only the receiving direction. A bidirectional stream is
			// gone once the sending half has ended too, hence the reset; the unidirectional ones
			// below need only be read.
			stream.send->reset(0);
		}
		for (int i = 0; i < 2; ++i) {
			auto accepting = pair.client->accept_uni();
			auto stream = std::move(co_await std::move(accepting)).value();
			auto reading = read_to_end(*stream);
			EXPECT_TRUE((co_await std::move(reading)).value().starts_with("first"));
		}
		// All four are gone here: their ids come back to nothing.
		for (uint64_t id : {5, 7, 1, 3}) {
			// Sent out of order and without an end, so a session that took an old id for a new one
			// would have a stream waiting to be accepted.
			auto sending = send(id, false, "late");
			co_await std::move(sending);
		}
		// Id 9 is 4 * 2 + 1, the next bidirectional one not yet used. It follows the late frames
		// on the same connection, so once it has been accepted they have been handled, and the
		// empty polls below prove something.
		auto sending_new = send(9, true, "nine");
		co_await std::move(sending_new);
		auto accepting = pair.client->accept_bi();
		auto fresh = std::move(co_await std::move(accepting)).value();
		auto reading = poll_on(fresh.recv->changes(), [&] { return fresh.recv->poll_read(100); });
		EXPECT_EQ((co_await std::move(reading)).value().text(), "nine");
		auto no_uni = pair.client->poll_accept_uni();
		EXPECT_FALSE(no_uni.has_value());
		auto no_bi = pair.client->poll_accept_bi();
		EXPECT_FALSE(no_bi.has_value());
	}());
}

TEST_F(WebSocketSessionTest, TheServerTakesFramesSentWithTheRequestAndRefusesPlainRequests)
{
	struct Outcome {
		std::string data;
		std::string refusal;
		std::string answer;
	};
	const Outcome outcome = runtime.block_on([]() -> Task<Outcome> {
		Outcome seen;
		// Declared before both child tasks, which hold it by reference, and used for both
		// connections.
		Listener listener(*Runtime::current());
		// The closure is a temporary that is gone while the task still runs, so the listener has
		// to be a parameter and not a capture.
		auto upgrading = moq_lite::spawn_child([](Listener &server) -> Task<std::shared_ptr<Session>> {
			auto accepting = server.accept();
			auto stream = co_await std::move(accepting);
			auto upgrade = moq_native::websocket_upgrade(std::move(stream));
			auto session = co_await std::move(upgrade);
			// A null session tells the test to leave early; the empty results then fail the
			// comparisons at the end.
			co_return session ? std::move(session).value() : nullptr;
		}(listener));
		// The request and the first frame in one write.
		auto connecting = moq_native::tcp_connect("127.0.0.1", listener.port());
		auto client = std::move(co_await std::move(connecting)).value();
		const std::string key = moq_native::websocket_key();
		std::vector<uint8_t> bytes;
		const std::string request = moq_native::websocket_request(loopback_url, key);
		bytes.insert(bytes.end(), request.begin(), request.end());
		// Masked, because it plays the client's part. The server has to keep the bytes it read
		// beyond the request's blank line and treat them as frames.
		const auto frame = moq_native::encode_websocket_frame(
			moq_native::websocket_opcode::binary, true,
			moq_native::encode_framing_stream(0, true, bytes_of("early")),
			moq_native::random_websocket_mask());
		bytes.insert(bytes.end(), frame.begin(), frame.end());
		auto writing = client->write_all(bytes);
		co_await std::move(writing);
		auto joining = upgrading.join();
		auto server = std::move(co_await std::move(joining)).value();
		if (!server)
			co_return seen;
		auto accepting = server->accept_bi();
		auto stream = std::move(co_await std::move(accepting)).value();
		auto reading = read_to_end(*stream.recv);
		seen.data = (co_await std::move(reading)).value();

		// The second connection asks for a plain page. The server's side gets an error while the
		// client still gets an HTTP answer, and both are recorded.
		auto refusing = moq_lite::spawn_child([](Listener &server) -> Task<std::string> {
			auto accepting_plain = server.accept();
			auto stream = co_await std::move(accepting_plain);
			auto upgrade = moq_native::websocket_upgrade(std::move(stream));
			auto session = co_await std::move(upgrade);
			co_return session ? std::string("accepted") : session.error();
		}(listener));
		auto connecting_plain = moq_native::tcp_connect("127.0.0.1", listener.port());
		auto plain = std::move(co_await std::move(connecting_plain)).value();
		auto asking = plain->write_all(bytes_of("GET /certificate.sha256 HTTP/1.1\r\nHost: x\r\n\r\n"));
		co_await std::move(asking);
		auto answering = moq_native::read_http_head(*plain);
		auto answer = co_await std::move(answering);
		// Falls back to the error text, so that a failed read shows up in the comparison.
		seen.answer = answer ? answer.value().head.start_line : answer.error();
		auto joining_refusal = refusing.join();
		seen.refusal = std::move(co_await std::move(joining_refusal)).value();
		co_return seen;
	}());
	EXPECT_EQ(outcome.data, "early");
	EXPECT_EQ(outcome.answer, "HTTP/1.1 400 Bad Request");
	EXPECT_EQ(outcome.refusal, "not a WebSocket upgrade");
}

TEST_F(WebSocketSessionTest, TwoSessionsCarryStreamsBothWays)
{
	runtime.block_on([]() -> Task<void> {
		auto pairing = session_pair();
		auto pair = co_await std::move(pairing);

		auto opening = open_and_write(*pair.client, *pair.server, "hello");
		// The names follow the order of StreamPair: the client's side first, then the server's.
		auto [asked, answered] = co_await std::move(opening);
		EXPECT_TRUE(asked.send->finish().ok());
		auto hearing = read_to_end(*answered.recv);
		EXPECT_EQ((co_await std::move(hearing)).value(), "hello");
		// Larger than 65535 bytes, so the answer does not fit one frame with a two-byte length.
		auto answering = write_all(*answered.send, std::string(300000, 'w'));
		co_await std::move(answering);
		EXPECT_TRUE(answered.send->finish().ok());
		auto replying = read_to_end(*asked.recv);
		EXPECT_EQ((co_await std::move(replying)).value(), std::string(300000, 'w'));

		// Both ends saw the stream end normally.
		auto closing = poll_on(asked.send->changes(), [&] { return asked.send->poll_closed(); });
		// A good result here means the sending half ended by finishing, not by a stop or a reset.
		EXPECT_TRUE((co_await std::move(closing)).ok());

		auto opening_uni = pair.client->open_uni();
		auto uni = std::move(co_await std::move(opening_uni)).value();
		auto writing_uni = write_all(*uni, "one way");
		co_await std::move(writing_uni);
		EXPECT_TRUE(uni->finish().ok());
		auto accepting_uni = pair.server->accept_uni();
		auto incoming = std::move(co_await std::move(accepting_uni)).value();
		auto reading_uni = read_to_end(*incoming);
		EXPECT_EQ((co_await std::move(reading_uni)).value(), "one way");
	}());
}

// Uses a different code for the reset, the stop and the close, so that a mixed-up one would show
// in the texts.
TEST_F(WebSocketSessionTest, ResetsStopsAndTheCloseReachThePeer)
{
	runtime.block_on([]() -> Task<void> {
		auto pairing = session_pair();
		auto pair = co_await std::move(pairing);

		auto opening = open_and_write(*pair.client, *pair.server, "x");
		auto [reset, reset_peer] = co_await std::move(opening);
		reset.send->reset(7);
		auto reading = read_to_end(*reset_peer.recv);
		// The "x" written before may or may not be read first; the reset must turn the whole read
		// into an error either way.
		EXPECT_EQ((co_await std::move(reading)).error(), "reset by peer with code 7");

		auto opening_stopped = open_and_write(*pair.client, *pair.server, "y");
		auto [stopped, stopping] = co_await std::move(opening_stopped);
		// The server's receiving half asks for the stop, and it is the client's sending half that
		// ends with the error.
		stopping.recv->stop(9);
		auto closing = poll_on(stopped.send->changes(), [&] { return stopped.send->poll_closed(); });
		auto stopped_end = co_await std::move(closing);
		EXPECT_FALSE(stopped_end.ok());
		if (!stopped_end.ok()) {
			EXPECT_EQ(stopped_end.error()->text(), "stopped by peer with code 9");
		}

		pair.client->close(3, "bye");
		auto ending = closed_text(*pair.server);
		EXPECT_EQ(co_await std::move(ending), "closed by peer with code 3: bye");
		auto local = closed_text(*pair.client);
		// The side that closed reports its own code without the reason, while the peer above sees
		// both.
		EXPECT_EQ(co_await std::move(local), "closed locally with code 3");
		auto reopening = pair.client->open_bi();
		// Opening a stream on a closed session must give an error and not wait.
		EXPECT_FALSE((co_await std::move(reopening)).ok());
	}());
}

TEST_F(WebSocketSessionTest, FullBuffersHoldWritesAndReadsBackWithoutLosingAByte)
{
	// Must be set before session_pair, as both sessions take the options when they are made. The 2
	// MiB sent below are 128 times one buffer.
	session_options.send_buffer = 16 * 1024;
	session_options.receive_buffer = 16 * 1024;
	std::string sent(2 << 20, '\0');
	// The product alone would repeat every 256 bytes; the shifted index changes the pattern every
	// 4096 bytes, so lost or swapped blocks are more likely to show.
	for (size_t i = 0; i < sent.size(); ++i)
		sent[i] = static_cast<char>((i * 31) ^ (i >> 12));
	const std::string received = runtime.block_on([](std::string text) -> Task<std::string> {
		auto pairing = session_pair();
		auto pair = co_await std::move(pairing);
		auto opening = pair.client->open_uni();
		auto sender = std::move(co_await std::move(opening)).value();
		// Writing runs in a child task, because it cannot finish until the reader makes room;
		// awaiting it here would hang. The stream is passed by reference and stays valid since
		// this coroutine joins the child.
		auto writing = moq_lite::spawn_child([](moq_lite::SendStream &stream, std::string all) -> Task<void> {
			auto writing_all = write_all(stream, std::move(all));
			co_await std::move(writing_all);
			EXPECT_TRUE(stream.finish().ok());
		}(*sender, std::move(text)));
		auto accepting = pair.server->accept_uni();
		auto receiver = std::move(co_await std::move(accepting)).value();
		std::string got;
		for (;;) {
			// Small reads, with pauses, so that both sides' buffers fill.
			auto waiting = poll_on(receiver->changes(), [&] { return receiver->poll_read(4096); });
			auto chunk = co_await std::move(waiting);
			// An empty chunk is the end of the stream. An error leaves the loop as well, and the
			// missing bytes then fail the size check.
			if (!chunk || chunk.value().empty())
				break;
			got += chunk.value().text();
			// A read adds at most 4096 bytes, so the remainder falls below 4096 whenever the total
			// passes a multiple of 256 KiB. That gives at least one pause for each such step.
			if (got.size() % (256 * 1024) < 4096) {
				auto pausing = moq_lite::sleep_for(std::chrono::milliseconds(2));
				co_await std::move(pausing);
			}
		}
		auto joining = writing.join();
		co_await std::move(joining);
		co_return got;
	}(sent));
	EXPECT_EQ(received.size(), sent.size());
	// Compared as a truth value, so that a failure does not print two strings of 2 MiB.
	EXPECT_TRUE(received == sent);
}

TEST_F(WebSocketSessionTest, ALiteSessionCarriesABroadcastAcrossTheConnection)
{
	// Only the pairing runs inside block_on here; the check is called from outside a coroutine and
	// is given the runtime itself.
	auto pair = runtime.block_on(session_pair());
	EXPECT_EQ(lite_session_check::frame_across(runtime, pair.client, pair.server), "hello");
	pair.client->close(0, "");
}

} // namespace
