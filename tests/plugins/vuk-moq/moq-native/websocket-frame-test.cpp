// WebSocket frames: the length forms, masking by role, fragments around control frames, the
// close, and the frame and message limits.
#include "moq-native/websocket/frame-codec.hpp"

#include <gtest/gtest.h>

using moq_native::encode_websocket_frame;
using moq_native::WebSocketEvent;
using moq_native::WebSocketReader;
using moq_native::WebSocketRole;
namespace opcode = moq_native::websocket_opcode;

namespace {

// Drives the frame codec in both directions: frames come from encode_websocket_frame or are
// spelled out as raw bytes, go into a WebSocketReader of a given role, and come back as events or
// an error text to compare. read_all is the usual path, pushing one chunk and then draining the
// reader. A reader keeps unfinished frames and messages between pushes, so the fragment and size
// cases feed one reader several times, while independent cases start with a new one. The role
// passed to the reader decides whether a frame must be masked, so it has to match how the frame
// was encoded.
std::vector<uint8_t> payload_of(size_t size)
{
	std::vector<uint8_t> payload(size);
	// Factor 7 is odd, so the truncated values repeat only after 256 bytes: index 36 gives 252 and
	// index 37 gives 259 - 256 = 3.
	for (size_t i = 0; i < size; ++i)
		payload[i] = static_cast<uint8_t>(i * 7);
	return payload;
}

// Every event the bytes hold, or the error's text as the last "event".
struct Outcome {
	std::vector<WebSocketEvent> events;
	// Stays empty when the reader merely ran out of bytes; events read before a failure are kept
	// beside it.
	std::string error;
};

// The reader is taken by reference because a partial frame left at the end of one call is
// completed by the next. Each pass of the loop has three outcomes: an error, an empty optional, or
// an event.
Outcome read_all(WebSocketReader &reader, std::span<const uint8_t> bytes)
{
	reader.push(bytes);
	Outcome outcome;
	for (;;) {
		auto next = reader.next();
		if (!next) {
			outcome.error = next.error();
			return outcome;
		}
		// An empty optional means that no further event is complete yet, which is not an error.
		if (!next.value())
			return outcome;
		outcome.events.push_back(std::move(*next.value()));
	}
}

TEST(WebSocketFrame, UsesTheShortestLengthForm)
{
	struct Case {
		size_t size;
		std::vector<uint8_t> header;
	};
	// The sizes sit on both sides of each switch: 125 is the last that fits the second byte, 126
	// the first with two length bytes, 65536 the first with eight. The first byte 0x82 is the
	// final bit 0x80 plus opcode 2, and 65536 is 0x10000, so its bytes end in 1, 0, 0.
	const Case cases[] = {
		{0, {0x82, 0x00}},
		{125, {0x82, 125}},
		{126, {0x82, 126, 0x00, 126}},
		{65535, {0x82, 126, 0xff, 0xff}},
		{65536, {0x82, 127, 0, 0, 0, 0, 0, 1, 0, 0}},
	};
	for (const auto &c : cases) {
		const auto payload = payload_of(c.size);
		const auto frame = encode_websocket_frame(opcode::binary, true, payload, std::nullopt);
		// Must stop the test on a mismatch, since the comparison below reads as many frame bytes
		// as the header has.
		ASSERT_EQ(frame.size(), c.header.size() + c.size) << "size " << c.size;
		EXPECT_TRUE(std::equal(c.header.begin(), c.header.end(), frame.begin())) << "size " << c.size;
		WebSocketReader reader(WebSocketRole::Client);
		auto outcome = read_all(reader, frame);
		ASSERT_EQ(outcome.events.size(), 1u) << outcome.error;
		EXPECT_EQ(outcome.events[0].payload.to_vector(), payload) << "size " << c.size;
	}
}

TEST(WebSocketFrame, MasksThePayloadWithTheGivenMask)
{
	const std::vector<uint8_t> payload{1, 2, 3, 4, 5};
	const moq_native::WebSocketMask mask{0x10, 0x20, 0x30, 0x40};
	const auto frame = encode_websocket_frame(opcode::binary, true, payload, mask);
	// 0x85 is the mask bit 0x80 plus length 5. Each byte is XORed with the mask in turn, and the
	// fifth wraps to the first mask byte: 5 ^ 0x10 = 0x15.
	const std::vector<uint8_t> expected{0x82, 0x85, 0x10, 0x20, 0x30, 0x40, 0x11, 0x22, 0x33, 0x44, 0x15};
	EXPECT_EQ(frame, expected);
	WebSocketReader server(WebSocketRole::Server);
	auto outcome = read_all(server, frame);
	ASSERT_EQ(outcome.events.size(), 1u) << outcome.error;
	EXPECT_EQ(outcome.events[0].payload.to_vector(), payload);
}

TEST(WebSocketFrame, RandomMasksDifferFromFrameToFrame)
{
	const auto first = moq_native::random_websocket_mask();
	const auto second = moq_native::random_websocket_mask();
	const auto third = moq_native::random_websocket_mask();
	// One chance repeat is tolerated; only three equal masks in a row fail.
	EXPECT_FALSE(first == second && second == third);
}

TEST(WebSocketFrame, EachRoleRefusesTheOtherMaskingRule)
{
	const std::vector<uint8_t> payload{1};
	WebSocketReader server(WebSocketRole::Server);
	EXPECT_EQ(read_all(server, encode_websocket_frame(opcode::binary, true, payload, std::nullopt)).error,
		  "unmasked frame from the client");
	WebSocketReader client(WebSocketRole::Client);
	EXPECT_EQ(read_all(client, encode_websocket_frame(opcode::binary, true, payload, moq_native::WebSocketMask{}))
			  .error,
		  "masked frame from the server");
}

// Control frames come out as soon as they are complete, while the binary message waits for its
// final fragment. Hence ping and pong precede a message that began before both.
TEST(WebSocketFrame, ReassemblesFragmentsAroundAPing)
{
	std::vector<uint8_t> bytes;
	auto add = [&](uint8_t code, bool fin, std::string_view text) {
		const auto frame = encode_websocket_frame(
			code, fin, std::span(reinterpret_cast<const uint8_t *>(text.data()), text.size()),
			std::nullopt);
		bytes.insert(bytes.end(), frame.begin(), frame.end());
	};
	add(opcode::binary, false, "ab");
	add(opcode::ping, true, "are you there");
	add(opcode::continuation, false, "cd");
	add(opcode::pong, true, "");
	add(opcode::continuation, true, "ef");
	WebSocketReader reader(WebSocketRole::Client);
	// Byte by byte, so that every partial state is met.
	Outcome outcome;
	for (uint8_t byte : bytes) {
		// The same reader takes all the bytes, so headers and payloads are cut at each possible
		// place.
		auto part = read_all(reader, std::span(&byte, 1));
		ASSERT_EQ(part.error, "");
		for (auto &event : part.events)
			outcome.events.push_back(std::move(event));
	}
	ASSERT_EQ(outcome.events.size(), 3u);
	EXPECT_EQ(outcome.events[0].kind, WebSocketEvent::Kind::Ping);
	EXPECT_EQ(outcome.events[0].payload.text(), "are you there");
	EXPECT_EQ(outcome.events[1].kind, WebSocketEvent::Kind::Pong);
	EXPECT_EQ(outcome.events[2].kind, WebSocketEvent::Kind::Binary);
	EXPECT_EQ(outcome.events[2].payload.text(), "abcdef");
}

TEST(WebSocketFrame, RefusesBrokenFragmentsAndControlFrames)
{
	struct Case {
		std::vector<uint8_t> bytes;
		std::string error;
	};
	// In order: a continuation with nothing open, a second message begun before the first ended, a
	// ping without the final bit, a ping with a length of 126 where 125 is the most, reserved bit
	// 0x40, opcode 3, and a close with one byte where a code needs two. The long ping has no
	// payload here, so its header alone must be refused.
	const Case cases[] = {
		{{0x00, 0x01, 'a'}, "WebSocket continuation without a message"},
		{{0x02, 0x01, 'a', 0x82, 0x01, 'b'}, "WebSocket message inside a fragmented message"},
		{{0x09, 0x00}, "invalid WebSocket control frame"},
		{{0x89, 126, 0x00, 126}, "invalid WebSocket control frame"},
		{{0xc2, 0x00}, "reserved bits set in a WebSocket frame"},
		{{0x83, 0x00}, "unknown WebSocket opcode 3"},
		{{0x88, 0x01, 0x03}, "invalid WebSocket close frame"},
	};
	for (const auto &c : cases) {
		// A new reader for each row, so that the message left open by the second row cannot affect
		// the next.
		WebSocketReader reader(WebSocketRole::Client);
		EXPECT_EQ(read_all(reader, c.bytes).error, c.error);
	}
}

TEST(WebSocketFrame, ReadsTheCloseCodeAndReason)
{
	const auto payload = moq_native::websocket_close_payload(1001, "going away");
	WebSocketReader reader(WebSocketRole::Client);
	auto outcome = read_all(reader, encode_websocket_frame(opcode::close, true, payload, std::nullopt));
	ASSERT_EQ(outcome.events.size(), 1u);
	EXPECT_EQ(outcome.events[0].kind, WebSocketEvent::Kind::Close);
	// The two code bytes are split off, so the payload holds the reason alone.
	EXPECT_EQ(outcome.events[0].close_code, 1001);
	EXPECT_EQ(outcome.events[0].payload.text(), "going away");
}

// Only the ten header bytes are pushed. A reader that waited for the payload before checking the
// length would report no error.
TEST(WebSocketFrame, RefusesAFrameAbove16MiBFromItsHeader)
{
	const uint64_t sizes[] = {(uint64_t(16) << 20) + 1, uint64_t(1) << 63};
	for (uint64_t size : sizes) {
		std::vector<uint8_t> header{0x82, 127};
		// Writes the length with its highest byte first; 16 MiB + 1 is 0x01000001 and becomes 0,
		// 0, 0, 0, 1, 0, 0, 1. The shift must be signed, as the loop ends when it reaches -8.
		for (int shift = 56; shift >= 0; shift -= 8)
			header.push_back(static_cast<uint8_t>(size >> shift));
		WebSocketReader reader(WebSocketRole::Client);
		EXPECT_EQ(read_all(reader, header).error, "WebSocket frame too large") << size;
	}
	// 16 MiB itself passes.
	WebSocketReader reader(WebSocketRole::Client);
	const auto frame = encode_websocket_frame(opcode::binary, true, payload_of(size_t(16) << 20), std::nullopt);
	EXPECT_EQ(read_all(reader, frame).events.size(), 1u);
}

TEST(WebSocketFrame, RefusesAMessageAbove64MiB)
{
	const auto fragment = payload_of(size_t(16) << 20);
	// Neither this frame nor the middle one has the final bit, so the reader has to hold their
	// payloads until an end frame arrives.
	std::vector<uint8_t> start = encode_websocket_frame(opcode::binary, false, fragment, std::nullopt);
	std::vector<uint8_t> middle = encode_websocket_frame(opcode::continuation, false, fragment, std::nullopt);
	const std::vector<uint8_t> full_end =
		encode_websocket_frame(opcode::continuation, true, fragment, std::nullopt);
	const std::vector<uint8_t> one_byte =
		encode_websocket_frame(opcode::continuation, true, {&fragment[0], 1}, std::nullopt);

	// Four fragments of 16 MiB make exactly 64 MiB.
	WebSocketReader fits(WebSocketRole::Client);
	EXPECT_EQ(read_all(fits, start).error, "");
	EXPECT_EQ(read_all(fits, middle).error, "");
	EXPECT_EQ(read_all(fits, middle).error, "");
	auto whole = read_all(fits, full_end);
	ASSERT_EQ(whole.events.size(), 1u) << whole.error;
	EXPECT_EQ(whole.events[0].payload.size(), size_t(64) << 20);

	WebSocketReader over(WebSocketRole::Client);
	read_all(over, start);
	// The start and three middles fill the 64 MiB exactly and are still accepted; the single byte
	// after them is what exceeds the limit.
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(read_all(over, middle).error, "");
	EXPECT_EQ(read_all(over, one_byte).error, "WebSocket message too large");
}

} // namespace
