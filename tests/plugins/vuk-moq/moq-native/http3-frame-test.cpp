/*
 * Checks the byte layout of HTTP/3 frames, settings and WebTransport stream prefixes, and a parser
 * that takes frames in arbitrary slices. Encoders are compared with bytes written out by hand, and
 * their output then feeds the decoder and the parser. The parser asks a rule function what to do
 * with each frame type and appends pieces to a vector the caller owns. A parser that has refused a
 * frame stays failed, so each independent case starts with a new one.
 */
#include "moq-native/http3/frame.hpp"

#include <gtest/gtest.h>

using namespace moq_native;

namespace {

using ByteList = std::vector<uint8_t>;

// SETTINGS are collected whole up to 16 bytes, DATA is handed on as it arrives, and other types
// get the default rule, under which the parser tests expect them to be skipped.
Http3FrameRule keep_settings_stream_data(uint64_t type)
{
	if (type == http3::settings_frame)
		return {Http3FrameRule::Kind::Keep, 16};
	if (type == http3::data_frame)
		return {Http3FrameRule::Kind::Stream, 0};
	return {};
}

} // namespace

TEST(Http3Frame, ControlStreamSendsExactlyTheWebTransportSettings)
{
	// Stream type 0x00, frame type 0x04 and length 0x1c, which is 28 = 2 + 2 + 5 + 9 + 5 + 5 bytes
	// of pairs. The top two bits of a number give its size: 0xffd277 is sent in four bytes as 80
	// ff d2 77, while 0xc671706a is above 2^30 - 1 and needs eight.
	const ByteList expected = {0x00, 0x04, 0x1c, 0x08, 0x01, 0x33, 0x01, 0x80, 0xff, 0xd2, 0x77,
				   0x01, 0xc0, 0x00, 0x00, 0x00, 0xc6, 0x71, 0x70, 0x6a, 0x01, 0xab,
				   0x60, 0x37, 0x43, 0x01, 0xab, 0x60, 0x37, 0x42, 0x01};
	EXPECT_EQ(control_stream_preface(webtransport_settings()), expected);
	const std::vector<Http3Setting> pairs = {{0x08, 1},       {0x33, 1},       {0xffd277, 1},
						 {0xc671706a, 1}, {0x2b603743, 1}, {0x2b603742, 1}};
	EXPECT_EQ(webtransport_settings(), pairs);
}

TEST(Http3Frame, WebTransportStreamsBeginWithTheirSignalAndSession)
{
	// One byte holds numbers up to 63, so 0x41, 0x54 and the session 64 each take two bytes, the
	// first with 0x40 set.
	EXPECT_EQ(webtransport_stream_prefix(true, 0), (ByteList{0x40, 0x41, 0x00}));
	EXPECT_EQ(webtransport_stream_prefix(false, 0), (ByteList{0x40, 0x54, 0x00}));
	EXPECT_EQ(webtransport_stream_prefix(true, 64), (ByteList{0x40, 0x41, 0x40, 0x40}));
}

TEST(Http3Frame, SettingsDecodeAndRefuseTruncationAndRepeats)
{
	auto decoded = decode_settings_payload(encode_settings_payload(webtransport_settings()));
	ASSERT_TRUE(decoded);
	EXPECT_EQ(decoded.value(), webtransport_settings());
	EXPECT_FALSE(decode_settings_payload(ByteList{0x08}));
	// 0x80 announces a four-byte value of which two bytes are there.
	EXPECT_FALSE(decode_settings_payload(ByteList{0x08, 0x80, 0x00}));
	auto repeated = decode_settings_payload(ByteList{0x08, 0x01, 0x08, 0x00});
	ASSERT_FALSE(repeated);
	EXPECT_EQ(repeated.error(), "repeated setting 8");
}

TEST(Http3Frame, ParserKeepsStreamsAndSkipsByteByByte)
{
	ByteList wire = encode_http3_frame(0x21, ByteList{1, 2, 3}); // reserved type: skipped
	auto append = [&](const ByteList &more) { wire.insert(wire.end(), more.begin(), more.end()); };
	append(encode_http3_frame(http3::settings_frame, ByteList{0x08, 0x01}));
	append(encode_http3_frame(http3::data_frame, ByteList{9, 8}));
	append(encode_http3_frame(http3::data_frame, ByteList{}));
	// The type takes eight bytes and the length 300 takes two, so byte by byte the parser has to
	// carry a header over ten pushes.
	append(encode_http3_frame(0x2b603742ULL * 31 + 0x21, ByteList(300, 7))); // a large unknown type

	Http3FrameParser parser(keep_settings_stream_data);
	std::vector<Http3FramePiece> pieces;
	for (uint8_t byte : wire) {
		ASSERT_TRUE(parser.push(ByteList{byte}, pieces));
	}
	EXPECT_TRUE(parser.at_boundary());
	// The flag marks a frame's last piece. The empty DATA frame still gives one piece, so its end
	// is visible, and the two skipped frames give none.
	const std::vector<Http3FramePiece> expected = {{http3::settings_frame, {0x08, 0x01}, true},
						       {http3::data_frame, {9}, false},
						       {http3::data_frame, {8}, true},
						       {http3::data_frame, {}, true}};
	EXPECT_EQ(pieces, expected);

	Http3FrameParser whole(keep_settings_stream_data);
	pieces.clear();
	ASSERT_TRUE(whole.push(wire, pieces));
	// Pushed at once, the payload 9, 8 is one piece, so how DATA is cut depends on the slices and
	// three pieces remain instead of four.
	ASSERT_EQ(pieces.size(), 3u);
	EXPECT_EQ(pieces[1], (Http3FramePiece{http3::data_frame, {9, 8}, true}));
}

TEST(Http3Frame, OversizedLengthIsRefusedBeforeItsPayload)
{
	Http3FrameParser parser(keep_settings_stream_data);
	std::vector<Http3FramePiece> pieces;
	// SETTINGS claiming 2^62 - 1 bytes: refused on its header alone.
	const ByteList header = {0x04, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
	auto pushed = parser.push(header, pieces);
	ASSERT_FALSE(pushed);
	EXPECT_EQ(pushed.error(), "record of type 4 too large: 4611686018427387903 bytes");
	EXPECT_TRUE(pieces.empty());
	EXPECT_FALSE(parser.push(ByteList{0x00}, pieces)) << "the parser stays failed";

	// The limit is inclusive: 16 bytes pass and 17 are refused.
	Http3FrameParser limit(keep_settings_stream_data);
	EXPECT_TRUE(limit.push(encode_http3_frame(http3::settings_frame, ByteList(16, 0)), pieces));
	EXPECT_FALSE(limit.push(encode_http3_frame(http3::settings_frame, ByteList(17, 0)), pieces));
}

TEST(Http3Frame, ParserStopsMidRecordWithoutBoundary)
{
	Http3FrameParser parser(keep_settings_stream_data);
	std::vector<Http3FramePiece> pieces;
	ASSERT_TRUE(parser.push(ByteList{0x04, 0x02, 0x08}, pieces));
	EXPECT_FALSE(parser.at_boundary());
	EXPECT_TRUE(pieces.empty());
	// 0x01 completes the two-byte payload begun above. 0x40 is then the first half of a two-byte
	// type, which yields no piece but leaves the boundary.
	ASSERT_TRUE(parser.push(ByteList{0x01, 0x40}, pieces));
	EXPECT_EQ(pieces.size(), 1u);
	EXPECT_FALSE(parser.at_boundary()) << "inside the next header";
}
