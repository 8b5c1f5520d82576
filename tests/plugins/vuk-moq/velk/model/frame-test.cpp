// The media frame's wire form: the shortest varint timestamp header, read back across chunks.
#include <gtest/gtest.h>

#include "velk/model/frame.hpp"

using namespace velk;
using moq_lite::Bytes;

namespace {

// Encodes timestamps and decodes hand-cut chunk lists. decode_frame_header works in place on the
// list it is given: it takes the header off the front and leaves the payload there, so the tests
// look at the list after the call.
Bytes bytes(std::vector<uint8_t> values)
{
	return Bytes(std::move(values));
}

TEST(FrameHeader, UsesTheShortestVarint)
{
	struct Case {
		uint64_t timestamp;
		size_t size;
	};
	// The smallest and largest value of each length: the top two bits give the length, which
	// leaves 6, 14, 30 or 62 bits for the value.
	const Case cases[] = {
		{0, 1},
		{63, 1},
		{64, 2},
		{16383, 2},
		{16384, 4},
		{(uint64_t(1) << 30) - 1, 4},
		{uint64_t(1) << 30, 8},
		{(uint64_t(1) << 62) - 1, 8},
	};
	for (const auto &c : cases) {
		Bytes header = encode_frame_header(c.timestamp);
		EXPECT_EQ(header.size(), c.size) << c.timestamp;
		std::vector<Bytes> chunks{header};
		auto decoded = decode_frame_header(chunks);
		ASSERT_TRUE(decoded) << c.timestamp;
		EXPECT_EQ(*decoded, c.timestamp);
		EXPECT_TRUE(chunks.empty());
	}
}

TEST(FrameHeader, ReadsAcrossChunksAndKeepsTheRestUncopied)
{
	// 0x80 marks a four-byte varint, and the rest is 0x4000 = 16384. The cuts spread the header
	// over two chunks, with 'a' behind its last three bytes.
	Bytes payload = bytes({0x80, 0x00, 0x40, 0x00, 'a', 'b', 'c'});
	std::vector<Bytes> chunks{payload.slice(0, 1), payload.slice(1, 5), payload.slice(5, 7)};
	auto decoded = decode_frame_header(chunks);
	ASSERT_TRUE(decoded);
	EXPECT_EQ(*decoded, 16384u);
	ASSERT_EQ(chunks.size(), 2u);
	EXPECT_EQ(chunks[0].text(), "a");
	EXPECT_EQ(chunks[1].text(), "bc");
	EXPECT_TRUE(chunks[0].shares_storage_with(payload));
	EXPECT_TRUE(chunks[1].shares_storage_with(payload));
}

TEST(FrameHeader, FailsWithDecodeWhenTheHeaderIsCutShort)
{
	// No bytes, one of two, and five of eight.
	for (auto input : {std::vector<Bytes>{}, std::vector<Bytes>{bytes({0x40})},
			   std::vector<Bytes>{bytes({0xC0, 0, 0}), bytes({0, 0})}}) {
		auto decoded = decode_frame_header(input);
		ASSERT_FALSE(decoded);
		EXPECT_EQ(decoded.error().message(), "decode error: short buffer");
	}
}

TEST(Frame, ShowsOnlyThePayloadSize)
{
	Frame frame{1500, true, {bytes({1, 2}), bytes({3})}};
	EXPECT_EQ(to_string(frame), "Frame { timestamp: 1500, keyframe: true, payload: 3 bytes }");
}

} // namespace
