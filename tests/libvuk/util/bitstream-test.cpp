// The bit reader: most significant bit first, zero bits past the end, positions past 255 bytes.
#include <gtest/gtest.h>

#include "libvuk/util/bitstream.h"

#include <vector>

// Reads small local buffers through bitstream_reader and checks the returned values, the bit order
// and the byte position left in pos.
TEST(Bitstream, ReadsBitsMostSignificantFirst)
{
	const uint8_t byte = 0xA5;
	bitstream_reader bits;
	bitstream_reader_init(&bits, &byte, 1);
	// 0xA5 is 1010 0101: the first three bits, 101, give 5, and the other five, 00101, give 5
	// again.
	EXPECT_EQ(bitstream_reader_read_bits(&bits, 3), 5);
	EXPECT_EQ(bitstream_reader_read_bits(&bits, 5), 5);
	EXPECT_EQ(bitstream_reader_read_bits(&bits, 4), 0);
	EXPECT_EQ(bitstream_reader_read_bits(&bits, 0), 0);
	EXPECT_EQ(bitstream_reader_read_bits(&bits, -3), 0);
}

TEST(Bitstream, SixteenBitsTakeTheFirstByteHigh)
{
	const uint8_t bytes[] = {0x12, 0x34};
	bitstream_reader bits;
	bitstream_reader_init(&bits, bytes, sizeof(bytes));
	EXPECT_EQ(bitstream_reader_r16(&bits), 0x1234);
	EXPECT_EQ(bitstream_reader_r16(&bits), 0);
	// The read past the end returned 0 and did not move pos.
	EXPECT_EQ(bits.pos, 2u);
}

TEST(Bitstream, MoreThanEightBitsKeepTheLastEight)
{
	const uint8_t bytes[] = {0xF0, 0x0F};
	bitstream_reader bits;
	bitstream_reader_init(&bits, bytes, sizeof(bytes));
	// The twelve bits are 0xF00, of which 0x00 is kept; the next four are the final 0xF.
	EXPECT_EQ(bitstream_reader_read_bits(&bits, 12), 0x00);
	EXPECT_EQ(bitstream_reader_read_bits(&bits, 4), 0x0F);
}

TEST(Bitstream, PositionGoesOnPastTwoHundredFiftyFiveBytes)
{
	std::vector<uint8_t> bytes(300);
	for (size_t i = 0; i < bytes.size(); i++)
		bytes[i] = static_cast<uint8_t>(i);

	bitstream_reader bits;
	bitstream_reader_init(&bits, bytes.data(), bytes.size());
	for (size_t i = 0; i < 300; i++)
		ASSERT_EQ(bitstream_reader_r8(&bits), static_cast<uint8_t>(i)) << "byte " << i;
	// The contents repeat after 256 bytes, so a wrapped position would still read matching values;
	// pos and the zero after the end tell the difference.
	EXPECT_EQ(bits.pos, 300u);
	EXPECT_EQ(bitstream_reader_r8(&bits), 0);
}
