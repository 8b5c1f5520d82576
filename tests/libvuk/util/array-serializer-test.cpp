// The array output serializer: appending, overwriting after a seek, and seek limits.
#include <gtest/gtest.h>

#include "libvuk/util/array-serializer.h"

#include <string>

namespace {

// The tests call the serializer through its function pointers, then look at the array and cursor
// in array_output_data, which init links to it. Writes land at the cursor and move it, seeks set
// it, and the next write starts from there. Each test begins with init and ends by freeing the
// array. bytes_of builds its string from the byte count, so the comparisons need no terminator.
std::string bytes_of(const array_output_data &data)
{
	return std::string(reinterpret_cast<const char *>(data.bytes.array), data.bytes.num);
}

} // namespace

TEST(ArraySerializer, SeekingBackOverwritesAndExtendsTheArray)
{
	serializer s;
	array_output_data data;
	array_output_serializer_init(&s, &data);
	EXPECT_EQ(s.read, nullptr);

	EXPECT_EQ(s.write(s.data, "abcd", 4), 4u);
	EXPECT_EQ(s.seek(s.data, 1, SEEK_FROM_START), 1);
	EXPECT_EQ(s.write(s.data, "XY", 2), 2u);
	EXPECT_EQ(bytes_of(data), "aXYd");
	EXPECT_EQ(s.get_pos(s.data), 3);

	// From position 3 the first byte replaces "d" and the other two go past the old end at 4, so
	// one write both overwrites and grows the array to 6.
	EXPECT_EQ(s.write(s.data, "ZZZ", 3), 3u);
	EXPECT_EQ(bytes_of(data), "aXYZZZ");
	EXPECT_EQ(data.cur_pos, 6u);

	EXPECT_EQ(s.write(s.data, "!", 1), 1u);
	EXPECT_EQ(bytes_of(data), "aXYZZZ!");
	array_output_serializer_free(&data);
	EXPECT_EQ(data.bytes.array, nullptr);
	EXPECT_EQ(data.bytes.num, 0u);
}

struct seek_case {
	// For SEEK_FROM_END this counts backwards: with 4 bytes, 1 gives position 3 and 5 is refused.
	int64_t offset;
	serialize_seek_origin origin;
	int64_t result;
	// A refused seek returns -1 and leaves the cursor at 2, where the loop puts it before each
	// case.
	size_t position_after;
};

TEST(ArraySerializer, SeeksStayWithinTheBytes)
{
	const seek_case cases[] = {
		{1, SEEK_FROM_END, 3, 3},       {5, SEEK_FROM_END, -1, 2},
		{0, SEEK_FROM_END, 4, 4},       {4, SEEK_FROM_START, 4, 4},
		{5, SEEK_FROM_START, -1, 2},    {-1, SEEK_FROM_START, -1, 2},
		{1, SEEK_FROM_CURRENT, 3, 3},   {-2, SEEK_FROM_CURRENT, 0, 0},
		{-3, SEEK_FROM_CURRENT, -1, 2}, {3, static_cast<serialize_seek_origin>(3), 0, 0},
	};

	for (const auto &c : cases) {
		serializer s;
		array_output_data data;
		array_output_serializer_init(&s, &data);
		s.write(s.data, "abcd", 4);
		s.seek(s.data, 2, SEEK_FROM_START);

		EXPECT_EQ(s.seek(s.data, c.offset, c.origin), c.result) << c.offset << " from " << c.origin;
		EXPECT_EQ(data.cur_pos, c.position_after) << c.offset << " from " << c.origin;
		array_output_serializer_free(&data);
	}
}

TEST(ArraySerializer, ResetKeepsTheStorage)
{
	serializer s;
	array_output_data data;
	array_output_serializer_init(&s, &data);
	s.write(s.data, "abcdef", 6);
	uint8_t *storage = data.bytes.array;

	array_output_serializer_reset(&data);
	EXPECT_EQ(data.bytes.num, 0u);
	EXPECT_EQ(data.cur_pos, 0u);
	s.write(s.data, "xy", 2);
	// Two bytes fit in the room that six needed, so an unchanged pointer shows that reset kept the
	// allocation.
	EXPECT_EQ(data.bytes.array, storage);
	EXPECT_EQ(bytes_of(data), "xy");
	array_output_serializer_free(&data);
}

TEST(ArraySerializer, WritingNothingLeavesThePosition)
{
	serializer s;
	array_output_data data;
	array_output_serializer_init(&s, &data);
	// A null source with a size and a valid source with size zero are both accepted as writes of 0
	// bytes.
	EXPECT_EQ(s.write(s.data, nullptr, 5), 0u);
	EXPECT_EQ(s.write(s.data, "x", 0), 0u);
	EXPECT_EQ(data.cur_pos, 0u);
	EXPECT_EQ(data.bytes.num, 0u);
	array_output_serializer_free(&data);
}
