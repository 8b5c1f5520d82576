/*
 * Checks the close capsule against fixed bytes and feeds ConnectStreamReader whole and split wire
 * images. The reader turns the CONNECT stream's bytes into header, drain and close events, passes
 * over types it does not know, and refuses a length that is too large before the body has arrived.
 */
#include "moq-native/webtransport/capsule.hpp"

#include "moq-native/http3/qpack.hpp"

#include <gtest/gtest.h>

using namespace moq_native;

namespace {

using ByteList = std::vector<uint8_t>;

ByteList join(std::initializer_list<ByteList> parts)
{
	ByteList all;
	for (const auto &part : parts)
		all.insert(all.end(), part.begin(), part.end());
	return all;
}

} // namespace

TEST(WebTransportCapsule, CloseCarriesCodeAndReasonBothWays)
{
	// Type 0x68 0x43, length 7 (four code bytes plus three of reason), the code in big-endian
	// order, then the reason. Decoding takes the payload alone, hence begin() + 3.
	const ByteList expected = {0x68, 0x43, 0x07, 0x01, 0x02, 0x03, 0x04, 'b', 'y', 'e'};
	EXPECT_EQ(encode_close_capsule({0x01020304, "bye"}), expected);
	auto decoded = decode_close_capsule(ByteList(expected.begin() + 3, expected.end()));
	ASSERT_TRUE(decoded);
	EXPECT_EQ(decoded.value(), (WebTransportClose{0x01020304, "bye"}));
	// On the CONNECT stream it travels in a DATA frame.
	EXPECT_EQ(close_session_bytes({0x01020304, "bye"}), join({{0x00, 0x0a}, expected}));

	// Three bytes cannot hold the 32-bit code; exactly four are a code with an empty reason.
	EXPECT_FALSE(decode_close_capsule(ByteList{0, 0, 1}));
	auto empty = decode_close_capsule(ByteList{0xff, 0xff, 0xff, 0xff});
	ASSERT_TRUE(empty);
	EXPECT_EQ(empty.value(), (WebTransportClose{UINT32_MAX, ""}));
}

TEST(WebTransportCapsule, LongReasonsAreCutAtACharacter)
{
	// 1023 ASCII bytes then a two-byte character that would end past 1024.
	std::string reason(1023, 'a');
	reason += "\xc3\xa9";
	const ByteList capsule = encode_close_capsule({7, reason});
	// The payload is 4 + 1023 = 1027 bytes, too long for a one-byte length, so the header takes
	// four bytes here instead of three.
	auto decoded = decode_close_capsule(ByteList(capsule.begin() + 4, capsule.end()));
	ASSERT_TRUE(decoded);
	EXPECT_EQ(decoded->reason, std::string(1023, 'a'));
	EXPECT_TRUE(decode_close_capsule(ByteList(4 + 1024, 'a')));
	EXPECT_FALSE(decode_close_capsule(ByteList(4 + 1025, 'a')));
}

TEST(WebTransportCapsule, ConnectStreamReaderYieldsHeadersAndCloses)
{
	auto block = encode_header_block({{":status", "200"}});
	ASSERT_TRUE(block);
	const ByteList wire = join({
		encode_http3_frame(0x21, ByteList{1, 2}),                                    // unknown frame: skipped
		encode_http3_frame(http3::headers_frame, block.value()),                     // the answer
		encode_http3_frame(http3::data_frame, encode_capsule(0x17, ByteList{5, 5})), // unknown capsule
		encode_http3_frame(http3::data_frame, encode_capsule(drain_session_capsule, ByteList{})),
		close_session_bytes({42, "done"}), encode_close_capsule({43, "bare"}), // sent without a DATA frame
	});
	// Steps of 1 and 5 bytes split types, lengths and payloads across pushes, so the reader has to
	// carry partial state from one push to the next and still give the same events.
	for (size_t step : {size_t(1), size_t(5), wire.size()}) {
		ConnectStreamReader reader;
		std::vector<ConnectStreamEvent> events;
		for (size_t at = 0; at < wire.size(); at += step) {
			const size_t n = std::min(step, wire.size() - at);
			ASSERT_TRUE(reader.push(std::span<const uint8_t>(wire).subspan(at, n), events));
		}
		EXPECT_TRUE(reader.at_boundary());
		const std::vector<ConnectStreamEvent> expected = {std::vector<Http3Header>{{":status", "200"}},
								  ConnectStreamDrain{}, WebTransportClose{42, "done"},
								  WebTransportClose{43, "bare"}};
		EXPECT_EQ(events, expected) << "step " << step;
	}
}

TEST(WebTransportCapsule, ConnectStreamReaderBoundsLengths)
{
	struct Case {
		const char *what;
		ByteList wire;
	};
	const Case cases[] = {
		// HEADERS of 2^62 - 1 bytes.
		{"headers", {0x01, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
		// A close capsule of 1029 bytes inside a DATA frame.
		{"close in data", join({{0x00, 0x44, 0x08, 0x68, 0x43, 0x44, 0x05}, ByteList(1029, 'a')})},
		// A bare close capsule of 2^30 bytes.
		{"bare close", {0x68, 0x43, 0xc0, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00}},
	};
	for (const auto &c : cases) {
		ConnectStreamReader reader;
		std::vector<ConnectStreamEvent> events;
		EXPECT_FALSE(reader.push(c.wire, events)) << c.what;
		EXPECT_TRUE(events.empty()) << c.what;
	}
	// A huge DATA frame of unknown capsules is read through without being kept.
	ConnectStreamReader reader;
	std::vector<ConnectStreamEvent> events;
	// The DATA length 0x10005 covers a five-byte capsule header and 0x10000 payload bytes. One
	// payload byte is held back, so the capsule is still unfinished when the push succeeds.
	EXPECT_TRUE(reader.push(
		join({{0x00, 0x80, 0x01, 0x00, 0x05, 0x17, 0x80, 0x01, 0x00, 0x00}, ByteList(0x10000 - 1, 0)}),
		events));
	EXPECT_TRUE(events.empty());
}
