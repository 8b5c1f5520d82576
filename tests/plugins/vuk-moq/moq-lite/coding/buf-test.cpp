// The readable buffers: one decoder reads the same values from each source, across chunk borders
// and within a limit.
#include <gtest/gtest.h>

#include "moq-lite/coding/buf.hpp"
#include "moq-lite/coding/field.hpp"

#include <string>
#include <vector>

using namespace moq_lite;

namespace {

// Eight bytes with three fields: 0x41 0x2c is a two-byte varint (top bits 01 give the size, the
// other fourteen hold 0x012c = 300), 4 counts the bytes of "room", and 7 is a plain byte.
const std::vector<uint8_t> message = {0x41, 0x2c, 0x04, 'r', 'o', 'o', 'm', 0x07};

template <class B> std::string read_all(B &buffer)
{
	auto number = varint_decode(buffer);
	auto text = decode_string(buffer);
	auto last = decode_u8(buffer);
	if (!number || !text || !last)
		return "failed";
	return std::to_string(*number) + " " + *text + " " + std::to_string(*last) + " left " +
	       std::to_string(buffer.remaining());
}

} // namespace

TEST(ReadBuffer, EverySourceDecodesAlike)
{
	const std::string expected = "300 room 7 left 0";

	Cursor cursor(message);
	EXPECT_EQ(read_all(cursor), expected);

	Bytes bytes = Bytes::copy_from(message);
	EXPECT_EQ(read_all(bytes), expected);

	// Borders inside the varint, inside the string and before the last byte.
	const Bytes whole = Bytes::copy_from(message);
	// The slices hold 0x41, then 0x2c 4 'r' 'o', then 'o' 'm', then 7. The empty chunk in second
	// place makes the varint continue across a chunk that has nothing to give.
	const std::vector<Bytes> chunks = {whole.slice(0, 1), Bytes(), whole.slice(1, 5), whole.slice(5, 7),
					   whole.slice(7, 8)};
	ChunkChain chain(chunks);
	EXPECT_EQ(chain.remaining(), message.size());
	EXPECT_EQ(read_all(chain), expected);

	std::vector<uint8_t> longer = message;
	longer.insert(longer.end(), {9, 9, 9});
	Cursor outer(longer);
	// Reading through the limit moves the outer cursor too, so once the message is used up just
	// the three nines are left in it.
	Limited limited(outer, message.size());
	EXPECT_EQ(read_all(limited), expected);
	EXPECT_EQ(outer.remaining(), 3u);
}

TEST(ReadBuffer, ALimitEndsBeforeTheUnderlyingBuffer)
{
	Cursor outer(message);
	Limited limited(outer, 3);
	EXPECT_EQ(limited.remaining(), 3u);
	EXPECT_EQ(varint_decode(limited).value(), 300u);
	// The varint took two of the three permitted bytes and the count 4 is the third, so no byte of
	// "room" is within reach although the outer cursor still holds it.
	EXPECT_EQ(decode_string(limited).error(), DecodeError::Short) << "the string's bytes lie past the limit";
}
