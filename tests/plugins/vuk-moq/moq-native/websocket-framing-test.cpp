// The framing of MoQ streams in WebSocket messages: every frame type both ways, the errors of a
// message, the stream id layout and its limit, and close reasons with invalid UTF-8.
#include "moq-native/websocket/stream-messages.hpp"

#include <gtest/gtest.h>

using moq_lite::Bytes;
using moq_native::decode_framing;
using moq_native::FramingFrame;
using moq_native::WebSocketRole;
namespace type = moq_native::framing_type;

namespace {

// Checks how MoQ stream operations are laid out in single WebSocket messages: a type byte, then
// integers of variable length, then data or a reason. Encoders are compared with fixed wire bytes,
// and the same bytes are decoded back into a FramingFrame. Further cases cover messages that
// cannot be decoded, the arithmetic of stream ids in both directions, and the repair of close
// reasons that are not valid UTF-8. No connection is involved; bytes only wraps a vector for the
// decoder.
Bytes bytes(std::vector<uint8_t> values)
{
	return Bytes(std::move(values));
}

TEST(WebSocketFraming, EncodesAndDecodesEveryFrameType)
{
	struct Case {
		std::vector<uint8_t> wire;
		FramingFrame frame;
	};
	// Fields that a type does not carry are expected as zero or empty, such as the stream id of a
	// close.
	const std::vector<Case> cases = {
		{moq_native::encode_framing_stream(4, false, std::vector<uint8_t>{'h', 'i'}),
		 {type::stream, 4, 0, bytes({'h', 'i'}), ""}},
		{moq_native::encode_framing_stream(16383, true, {}), {type::stream_fin, 16383, 0, {}, ""}},
		{moq_native::encode_framing_stream(2, true, std::vector<uint8_t>{'x'}),
		 {type::stream_fin, 2, 0, bytes({'x'}), ""}},
		{moq_native::encode_framing_reset(1, 300), {type::reset, 1, 300, {}, ""}},
		{moq_native::encode_framing_stop(3, 0), {type::stop, 3, 0, {}, ""}},
		{moq_native::encode_framing_close(7, "done"), {type::close, 0, 7, {}, "done"}},
	};
	// Written by hand, so an encoder and a decoder that share a mistake cannot pass. The top two
	// bits of an integer's first byte give its length: 300 is 0x012c and becomes 0x41, 0x2c, and
	// 16383, the largest value in two bytes, becomes 0x7f, 0xff.
	const std::vector<std::vector<uint8_t>> wires = {
		{0x08, 0x04, 'h', 'i'},   {0x09, 0x7f, 0xff}, {0x09, 0x02, 'x'},
		{0x04, 0x01, 0x41, 0x2c}, {0x05, 0x03, 0x00}, {0x1d, 0x07, 'd', 'o', 'n', 'e'},
	};
	// The lists are paired by index below.
	ASSERT_EQ(cases.size(), wires.size());
	for (size_t i = 0; i < cases.size(); ++i) {
		EXPECT_EQ(cases[i].wire, wires[i]) << "case " << i;
		auto decoded = decode_framing(bytes(wires[i]));
		ASSERT_TRUE(decoded) << "case " << i << ": " << decoded.error();
		const FramingFrame &frame = decoded.value();
		EXPECT_EQ(frame.type, cases[i].frame.type) << "case " << i;
		EXPECT_EQ(frame.stream_id, cases[i].frame.stream_id) << "case " << i;
		EXPECT_EQ(frame.code, cases[i].frame.code) << "case " << i;
		EXPECT_EQ(frame.data.to_vector(), cases[i].frame.data.to_vector()) << "case " << i;
		EXPECT_EQ(frame.reason, cases[i].frame.reason) << "case " << i;
	}
}

TEST(WebSocketFraming, RefusesUnknownTypesAndMessagesEndingInsideAnInteger)
{
	struct Case {
		std::vector<uint8_t> wire;
		std::string error;
	};
	// First bytes 0x40, 0x80 and 0xc0 announce integers of two, four and eight bytes. So 0x80 with
	// two bytes after it falls one short, and type 0x04 with only a stream id lacks its code.
	const Case cases[] = {
		{{0x02, 0x00}, "unknown frame type 0x02"},
		{{0xff}, "unknown frame type 0xff"},
		{{}, "empty frame"},
		{{0x08}, "frame ends inside an integer: type 0x08"},
		{{0x09, 0x80, 0x00, 0x00}, "frame ends inside an integer: type 0x09"},
		{{0x04, 0x00}, "frame ends inside an integer: type 0x04"},
		{{0x05, 0x00, 0xc0}, "frame ends inside an integer: type 0x05"},
		{{0x1d, 0x40}, "frame ends inside an integer: type 0x1d"},
	};
	for (const auto &c : cases) {
		auto decoded = decode_framing(bytes(c.wire));
		ASSERT_FALSE(decoded);
		EXPECT_EQ(decoded.error(), c.error);
	}
}

TEST(WebSocketFraming, LaysOutStreamIdsAsQuicDoes)
{
	struct Case {
		WebSocketRole opener;
		bool unidirectional;
		uint64_t sequence;
		uint64_t id;
	};
	// An id is four times the sequence, plus 2 if unidirectional, plus 1 if the server opened it:
	// the server's bidirectional sequence 2 gives 8 + 1 = 9. The last row gives 4 * (2^60 - 1) + 3
	// = 2^62 - 1, the largest id.
	const Case cases[] = {
		{WebSocketRole::Client, false, 0, 0},
		{WebSocketRole::Client, false, 1, 4},
		{WebSocketRole::Client, true, 0, 2},
		{WebSocketRole::Client, true, 1, 6},
		{WebSocketRole::Server, false, 0, 1},
		{WebSocketRole::Server, true, 0, 3},
		{WebSocketRole::Server, false, 2, 9},
		{WebSocketRole::Server, true, (uint64_t(1) << 60) - 1, (uint64_t(1) << 62) - 1},
	};
	for (const auto &c : cases) {
		auto id = moq_native::framing_stream_id(c.opener, c.unidirectional, c.sequence);
		ASSERT_TRUE(id) << c.sequence;
		EXPECT_EQ(id.value(), c.id);
		// Opener and direction are read back from the id alone, from its two lowest bits.
		EXPECT_EQ(moq_native::framing_stream_opener(c.id), c.opener);
		EXPECT_EQ(moq_native::framing_stream_unidirectional(c.id), c.unidirectional);
	}
}

TEST(WebSocketFraming, RefusesStreamIdsFrom2To62)
{
	for (bool unidirectional : {false, true}) {
		// Sequence 2^60 times four is 2^62, one more than a variable-length integer can hold,
		// whichever kind the stream is.
		auto id = moq_native::framing_stream_id(WebSocketRole::Client, unidirectional, uint64_t(1) << 60);
		ASSERT_FALSE(id);
		EXPECT_EQ(id.error(), "stream ID too large");
	}
}

TEST(WebSocketFraming, ReplacesInvalidUtf8InTheCloseReason)
{
	struct Case {
		std::vector<uint8_t> reason;
		std::string text;
	};
	// The bytes ef bf bd are U+FFFD. Some literals are split because a hex escape takes in all hex
	// digits after it, and "b" would count as one.
	const Case cases[] = {
		{{'o', 'k'}, "ok"},
		{{0xc3, 0xa9}, "\xc3\xa9"},
		{{'a', 0xff, 'b'},
		 "a\xef\xbf\xbd"
		 "b"},
		// A truncated sequence is one replacement; the byte after it starts anew.
		{{0xe2, 0x82, 'x'},
		 "\xef\xbf\xbd"
		 "x"},
		{{0xe2, 0x82}, "\xef\xbf\xbd"},
		// Overlong forms and surrogates are replaced byte by byte.
		{{0xc0, 0xaf}, "\xef\xbf\xbd\xef\xbf\xbd"},
		{{0xed, 0xa0, 0x80}, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
		{{0xf0, 0x9f, 0x98, 0x80}, "\xf0\x9f\x98\x80"},
	};
	for (const auto &c : cases) {
		// Type 0x1d and code 0 take one byte each; the rest of the message is the reason, with no
		// length before it.
		std::vector<uint8_t> wire{0x1d, 0x00};
		wire.insert(wire.end(), c.reason.begin(), c.reason.end());
		auto decoded = decode_framing(bytes(wire));
		ASSERT_TRUE(decoded);
		EXPECT_EQ(decoded.value().reason, c.text);
	}
}

} // namespace
