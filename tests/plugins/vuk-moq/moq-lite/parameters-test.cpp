// Parameter blocks: integer and byte entries by key parity, the limit of 64 entries, duplicates,
// and the round trip.
#include <gtest/gtest.h>

#include "moq-lite/parameters.hpp"

using namespace moq_lite;

namespace {

// Each call reads from the start with its own cursor, so the cases cannot affect each other. What
// is left unread is not reported here.
Result<Parameters, DecodeError> decode(const std::vector<uint8_t> &bytes)
{
	Cursor cursor(bytes);
	return decode_parameters(cursor);
}

// A block of count entries with distinct even keys 0, 2, 4... each with value 1.
std::vector<uint8_t> block_of(size_t count)
{
	BytesMut buffer;
	varint_encode_usize(count, buffer);
	for (size_t i = 0; i < count; ++i) {
		varint_encode_u64(2 * i, buffer);
		varint_encode_u64(1, buffer);
	}
	return {buffer.span().begin(), buffer.span().end()};
}

} // namespace

TEST(Parameters, SixtyFourEntriesAreAcceptedSixtyFiveAreTooMany)
{
	auto accepted = decode(block_of(64));
	ASSERT_TRUE(accepted.ok());
	EXPECT_EQ(accepted->size(), 64u);
	// The last of 64 keys is 2 * 63 = 126. It is above 63 and so takes a two-byte varint, which
	// shows that longer keys are read too.
	EXPECT_EQ(accepted->get_int(126), 1u);

	// The top bits 01 of the first byte mean a two-byte varint, with value 0x0041 = 65. No entry
	// follows, so a decoder that went on reading would report Short instead.
	auto refused = decode({0x40, 0x41}); // 65, refused on the count before any entry
	ASSERT_FALSE(refused.ok());
	EXPECT_EQ(refused.error(), DecodeError::TooMany);
}

TEST(Parameters, DecodingErrors)
{
	struct Case {
		const char *what;
		std::vector<uint8_t> bytes;
		DecodeError error;
	};
	// Each block is a count, then entries of a key and either an integer or a length with its
	// bytes. In the case cut off right after the second key 2, both errors could apply; Duplicate
	// shows that the key is checked before its value is read. In the last case the length says 5
	// and two bytes remain.
	const Case cases[] = {
		{"no count", {}, DecodeError::Short},
		{"no key", {0x01}, DecodeError::Short},
		{"no value", {0x01, 0x02}, DecodeError::Short},
		{"key 2 twice", {0x02, 0x02, 0x01, 0x02, 0x01}, DecodeError::Duplicate},
		{"key 4 twice", {0x02, 0x04, 0x01, 0x04, 0x02}, DecodeError::Duplicate},
		{"odd key twice", {0x02, 0x03, 0x00, 0x03, 0x00}, DecodeError::Duplicate},
		{"duplicate before its value arrived", {0x02, 0x02, 0x01, 0x02}, DecodeError::Duplicate},
		{"byte string longer than what is left", {0x01, 0x03, 0x05, 0x61, 0x62}, DecodeError::Short},
	};
	for (const auto &c : cases) {
		auto decoded = decode(c.bytes);
		ASSERT_FALSE(decoded.ok()) << c.what;
		EXPECT_EQ(decoded.error(), c.error) << c.what;
	}
}

TEST(Parameters, IntegerAndByteKeysAreIndependentTables)
{
	// Two entries: key 2 is even and holds the integer 5; key 3 is odd and holds a length of 2,
	// then the bytes of "ab".
	auto decoded = decode({0x02, 0x02, 0x05, 0x03, 0x02, 0x61, 0x62});
	ASSERT_TRUE(decoded.ok());
	EXPECT_EQ(decoded->get_int(2), 5u);
	ASSERT_NE(decoded->get_bytes(3), nullptr);
	EXPECT_EQ(*decoded->get_bytes(3), (std::vector<uint8_t>{'a', 'b'}));
	// Asking a table for a key of the other parity finds nothing; it does not stop the program as
	// setting one does.
	EXPECT_EQ(decoded->get_int(3), std::nullopt);
	EXPECT_EQ(decoded->get_bytes(2), nullptr);
}

TEST(Parameters, BytesAfterTheLastEntryAreLeftUnread)
{
	const std::vector<uint8_t> bytes = {0x01, 0x02, 0x05, 0xAA, 0xBB};
	Cursor cursor(bytes);
	ASSERT_TRUE(decode_parameters(cursor).ok());
	// Count, key and value take one byte each. The cursor stops there, so a caller can go on with
	// whatever follows the block in the same message.
	EXPECT_EQ(cursor.position(), 3u);
}

TEST(Parameters, AnEncodedBlockPutsIntegersFirstAndReadsBack)
{
	Parameters parameters;
	parameters.set_bytes(1, {0x10});
	parameters.set_int(4, 300);
	parameters.set_int(2, 1);
	// An empty byte string is still an entry: it must come back as present with length 0, since
	// the whole set is compared below.
	parameters.set_bytes(7, {});
	const Bytes block = encode_parameters(parameters);
	Cursor cursor(block.span());
	auto decoded = decode_parameters(cursor);
	ASSERT_TRUE(decoded.ok());
	EXPECT_EQ(*decoded, parameters);
	EXPECT_EQ(cursor.remaining(), 0u);

	// Count, then two integer entries (keys 2 and 4 in either order) before any byte entry.
	EXPECT_EQ(block[0], 4);
	const uint8_t first_key = block[1];
	EXPECT_TRUE(first_key == 2 || first_key == 4);
	// The block starts with one count byte. The entry for key 2 takes two bytes, so the next
	// starts at 3; the entry for key 4 takes three, as 300 needs a two-byte varint, so the next
	// starts at 4. In either order the first byte entry is at index 6.
	const size_t second_entry = first_key == 2 ? 3 : 4;
	EXPECT_EQ(block[second_entry], first_key == 2 ? 4 : 2);
	EXPECT_EQ(block[second_entry + (first_key == 2 ? 3 : 2)] % 2, 1) << "then the odd keys";
}

TEST(Parameters, SettingAgainReplaces)
{
	Parameters parameters;
	parameters.set_int(2, 1);
	parameters.set_int(2, 9);
	parameters.set_bytes(7, {1, 2, 3});
	parameters.set_bytes(7, {4});
	// Size counts both tables together, one integer and one byte entry here; a replaced value adds
	// nothing.
	EXPECT_EQ(parameters.size(), 2u);
	EXPECT_EQ(parameters.get_int(2), 9u);
	EXPECT_EQ(*parameters.get_bytes(7), std::vector<uint8_t>{4});
}

TEST(ParametersDeathTest, AKeyOfTheWrongParityStopsTheProgram)
{
	EXPECT_DEATH(Parameters().set_int(7, 1), "an integer parameter needs an even key");
	EXPECT_DEATH(Parameters().set_bytes(2, {}), "a byte parameter needs an odd key");
}
