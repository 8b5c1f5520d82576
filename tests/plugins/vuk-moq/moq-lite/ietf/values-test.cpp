// The shared IETF values: their debug forms, in-memory numbers and the location's wire form.
#include <gtest/gtest.h>

#include "moq-lite/ietf/values.hpp"

using namespace moq_lite;

TEST(IetfValues, DebugForms)
{
	// Enumerators print as their bare name, while Location shows its fields and RequestId wraps
	// its number.
	EXPECT_EQ(debug_string(GroupOrder::Any), "Any");
	EXPECT_EQ(debug_string(GroupOrder::Descending), "Descending");
	EXPECT_EQ(debug_string(Location{3, 4}), "Location { group: 3, object: 4 }");
	EXPECT_EQ(debug_string(RequestId{12}), "RequestId(12)");
	EXPECT_EQ(debug_string(FilterType::LargestObject), "LargestObject");
	EXPECT_EQ(debug_string(FilterType::AbsoluteRange), "AbsoluteRange");
}

TEST(IetfValues, NumbersInMemory)
{
	// The numbers are pinned one by one, so reordering the enumerators fails here.
	EXPECT_EQ(static_cast<int>(GroupOrder::Any), 0);
	EXPECT_EQ(static_cast<int>(GroupOrder::Ascending), 1);
	EXPECT_EQ(static_cast<int>(GroupOrder::Descending), 2);
	EXPECT_EQ(static_cast<int>(FilterType::NextGroup), 1);
	EXPECT_EQ(static_cast<int>(FilterType::LargestObject), 2);
	EXPECT_EQ(static_cast<int>(FilterType::AbsoluteStart), 3);
	EXPECT_EQ(static_cast<int>(FilterType::AbsoluteRange), 4);
}

TEST(IetfValues, ALocationIsTheGroupThenTheObject)
{
	std::vector<uint8_t> bytes;
	// Both parts are varints. One byte holds at most 63, so group 64 becomes 0x40, 0x40 and object
	// 1 stays 0x01.
	encode_location(Location{64, 1}, bytes);
	EXPECT_EQ(bytes, (std::vector<uint8_t>{0x40, 0x40, 0x01}));
	Cursor cursor(bytes);
	EXPECT_EQ(decode_location(cursor).value(), (Location{64, 1}));
	// Two bytes hold the whole group and nothing of the object.
	Cursor cut(std::span<const uint8_t>(bytes).first(2));
	EXPECT_EQ(decode_location(cut).error(), DecodeError::Short);
	// The group is compared first; the object 9 does not outweigh it.
	EXPECT_LT((Location{1, 9}), (Location{2, 0}));
}
