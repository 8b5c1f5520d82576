/*
 * Checks that header lists survive encoding to a QPACK block and decoding again, that broken
 * blocks are refused, and that a field is found by name.
 */
#include "moq-native/http3/qpack.hpp"

#include "moq-native/http3/connect.hpp"

#include <gtest/gtest.h>

using namespace moq_native;

TEST(Http3Qpack, HeaderBlocksRoundTripInOrder)
{
	// The value of 300 characters is too long for the length bits in a string's first byte, so the
	// longer integer form is covered as well.
	const std::vector<Http3Header> headers = {{":method", "CONNECT"},     {":protocol", "webtransport"},
						  {":scheme", "https"},       {":authority", "[::1]:4443"},
						  {":path", "/anon?jwt=abc"}, {"x-custom", std::string(300, 'v')}};
	auto block = encode_header_block(headers);
	ASSERT_TRUE(block);
	// No dynamic table: the block's prefix says 0 inserts and base 0.
	ASSERT_GE(block->size(), 2u);
	EXPECT_EQ((*block)[0], 0x00);
	EXPECT_EQ((*block)[1], 0x00);
	auto decoded = decode_header_block(block.value());
	ASSERT_TRUE(decoded) << decoded.error();
	EXPECT_EQ(decoded.value(), headers);
}

TEST(Http3Qpack, BadBlocksAreRefused)
{
	auto block = encode_header_block({{":status", "200"}, {"server", "test relay"}});
	ASSERT_TRUE(block);
	// The cut falls inside the last value, whose stated length then runs past the end of the
	// block.
	std::vector<uint8_t> cut(block->begin(), block->end() - 3);
	EXPECT_FALSE(decode_header_block(cut));
	// A required insert count of 1 needs a dynamic table we never allow.
	EXPECT_FALSE(decode_header_block(std::vector<uint8_t>{0x02, 0x00, 0x80}));
	// An empty block lacks even the two-byte prefix.
	EXPECT_FALSE(decode_header_block(std::vector<uint8_t>{}));
}

TEST(Http3Qpack, FindsTheFirstFieldOfAName)
{
	const std::vector<Http3Header> headers = {{"a", "1"}, {"b", "2"}, {"a", "3"}};
	ASSERT_NE(find_header(headers, "a"), nullptr);
	// The name "a" occurs twice, and the earlier value wins over "3".
	EXPECT_EQ(*find_header(headers, "a"), "1");
	EXPECT_EQ(find_header(headers, "c"), nullptr);
}
