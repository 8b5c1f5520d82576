// The id tables: ids are slot + 1, the most recently vacated slot comes back first, and a full
// table is a fault.
#include <gtest/gtest.h>

#include "libmoq/id-table.hpp"

#include <string>

using moq::IdTable;

TEST(IdTable, GivesSlotPlusOneAndReusesTheLastVacatedSlotFirst)
{
	IdTable<std::string> table;
	EXPECT_EQ(table.insert("a"), 1u);
	EXPECT_EQ(table.insert("b"), 2u);
	EXPECT_EQ(table.insert("c"), 3u);
	EXPECT_EQ(table.remove(1), "a");
	EXPECT_EQ(table.remove(3), "c");
	EXPECT_EQ(table.size(), 1u);
	// LIFO: 3 was vacated last.
	EXPECT_EQ(table.insert("d"), 3u);
	EXPECT_EQ(table.insert("e"), 1u);
	EXPECT_EQ(table.insert("f"), 4u);
	EXPECT_EQ(*table.get(1), "e");
	EXPECT_EQ(*table.get(3), "d");
	EXPECT_EQ(table.size(), 4u);
}

TEST(IdTable, FindsNothingForZeroPastTheEndOrAVacantSlot)
{
	IdTable<int> table;
	table.insert(10);
	table.insert(20);
	ASSERT_TRUE(table.remove(1));
	EXPECT_EQ(table.get(0), nullptr);
	EXPECT_EQ(table.get(1), nullptr);
	EXPECT_EQ(table.get(3), nullptr);
	EXPECT_EQ(table.get(0xFFFFFFFF), nullptr);
	EXPECT_FALSE(table.remove(1));
	EXPECT_FALSE(table.remove(0));
	EXPECT_EQ(*table.get(2), 20);
	EXPECT_EQ(table.size(), 1u);
}

TEST(IdTable, RefusesASlotPastTheLimitWithU32Overflow)
{
	IdTable<int> table(2);
	table.insert(1);
	table.insert(2);
	try {
		table.insert(3);
		FAIL() << "no fault";
	} catch (const moq::Fault &fault) {
		EXPECT_STREQ(fault.what(), "u32 overflow");
	}
	EXPECT_EQ(table.size(), 2u);
	// A vacated slot is still there to take.
	table.remove(2);
	EXPECT_EQ(table.insert(4), 2u);
}

TEST(IdTable, EmptiedTableStartsOverAtItsLastSlot)
{
	IdTable<int> table;
	for (int i = 0; i < 4; ++i)
		table.insert(i);
	for (uint32_t id = 1; id <= 4; ++id)
		table.remove(id);
	EXPECT_EQ(table.size(), 0u);
	const uint32_t expected[] = {4, 3, 2, 1, 5};
	for (uint32_t id : expected)
		EXPECT_EQ(table.insert(0), id);
}
