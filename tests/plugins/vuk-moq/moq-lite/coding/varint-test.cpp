// Varints: shortest encodings at every boundary, non-shortest forms accepted, Short on every
// truncation, and the contract stop at 2^62.
#include <gtest/gtest.h>

#include "moq-lite/coding/varint.hpp"

#include <vector>

using namespace moq_lite;

namespace {

struct VarintCase {
	uint64_t value;
	std::vector<uint8_t> bytes;
};

// The values sit on both sides of each change of length. The top two bits of the first byte, 00,
// 01, 10 or 11, stand for 1, 2, 4 or 8 bytes, and the rest is the value in big-endian order: 64 no
// longer fits in six bits and becomes 0x40 0x40, the first 0x40 being the length bits alone.
const VarintCase boundaries[] = {
	{0, {0x00}},
	{63, {0x3f}},
	{64, {0x40, 0x40}},
	{16383, {0x7f, 0xff}},
	{16384, {0x80, 0x00, 0x40, 0x00}},
	{(uint64_t(1) << 30) - 1, {0xbf, 0xff, 0xff, 0xff}},
	{uint64_t(1) << 30, {0xc0, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00}},
	{varint_max, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
};

Result<uint64_t, DecodeError> decode(const std::vector<uint8_t> &bytes)
{
	Cursor cursor(bytes);
	return varint_decode(cursor);
}

} // namespace

TEST(Varint, EncodesTheShortestForm)
{
	for (const auto &c : boundaries) {
		std::vector<uint8_t> plain;
		varint_encode_u64(c.value, plain);
		EXPECT_EQ(plain, c.bytes) << "value " << c.value;
		// The second encoder writes to the other buffer type, so both functions and both kinds of
		// output must give the same bytes.
		BytesMut shared;
		varint_encode_usize(c.value, shared);
		EXPECT_EQ(std::vector<uint8_t>(shared.span().begin(), shared.span().end()), c.bytes)
			<< "value " << c.value;
		EXPECT_EQ(varint_size(c.value), c.bytes.size()) << "value " << c.value;
	}
}

TEST(Varint, DecodesEveryBoundaryAndConsumesExactlyItsBytes)
{
	for (const auto &c : boundaries) {
		std::vector<uint8_t> bytes = c.bytes;
		// The extra byte must be left over, or the decoder has read past the value.
		bytes.push_back(0xAA);
		Cursor cursor(bytes);
		auto value = varint_decode(cursor);
		ASSERT_TRUE(value.ok()) << "value " << c.value;
		EXPECT_EQ(*value, c.value);
		EXPECT_EQ(cursor.remaining(), 1u);
	}
}

TEST(Varint, AcceptsLongerFormsThanNeeded)
{
	// The prefix 01 announces two bytes and the remaining bits hold 5, which one byte could have
	// carried. The decoder follows the prefix and does not insist on the shortest form.
	EXPECT_EQ(decode({0x40, 0x05}).value(), 5u);
	EXPECT_EQ(decode({0x80, 0x00, 0x00, 0x05}).value(), 5u);
	EXPECT_EQ(decode({0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}).value(), 1u);
}

TEST(Varint, ATruncatedValueIsShort)
{
	// Apart from the empty one, each row is one byte short of the length its first byte announces.
	const std::vector<uint8_t> truncated[] = {
		{},
		{0x40},
		{0x80, 0x00, 0x00},
		{0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
	};
	for (const auto &bytes : truncated) {
		auto value = decode(bytes);
		ASSERT_FALSE(value.ok()) << bytes.size() << " bytes";
		EXPECT_EQ(value.error(), DecodeError::Short);
	}
}

TEST(Varint, CheckedConversionRefusesValuesOfTwoToTheSixtySecondAndMore)
{
	EXPECT_EQ(varint_check(varint_max).value(), varint_max);
	// Two of the 64 bits go to the length, so varint_max is 2^62 - 1 and adding one gives the
	// first value that cannot be encoded.
	EXPECT_FALSE(varint_check(varint_max + 1).ok());
	EXPECT_EQ(debug_string(varint_check(~uint64_t(0)).error()), "BoundsExceeded");
}

TEST(VarintDeathTest, EncodingTwoToTheSixtySecondStopsTheProgram)
{
	std::vector<uint8_t> buffer;
	// A death test runs the statement in a separate process and matches the text against its
	// stderr. The wording "u64" or "usize" therefore also tells which of the checks stopped it.
	EXPECT_DEATH(varint_encode_u64(varint_max + 1, buffer), "u64 too large: BoundsExceeded");
	EXPECT_DEATH(varint_encode_usize(varint_max + 1, buffer), "usize too large: BoundsExceeded");
	EXPECT_DEATH(varint_size(varint_max + 1), "u64 too large");
	EXPECT_DEATH(varint_size_usize(~size_t(0)), "usize too large");
	EXPECT_TRUE(buffer.empty());
}
