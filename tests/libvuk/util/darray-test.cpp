// Growable arrays: growth, zero-filling, insert and erase order, find and move_item.
#include <gtest/gtest.h>

#include "util/darray.h"

#include <string>
#include <vector>

namespace {

using IntArray = DARRAY(int);

std::vector<int> contents(const IntArray &array)
{
	return std::vector<int>(array.array, array.array + array.num);
}

// Pushes the values one by one, so the capacity follows the doubling rule: three or four values
// both end with capacity 4. The returned struct carries the block, and the caller has to release
// it with da_free.
IntArray make_array(std::initializer_list<int> values)
{
	IntArray array;
	da_init(array);
	for (int value : values)
		da_push_back(array, &value);
	return array;
}

} // namespace

TEST(Darray, PushBackGrowsToExactlyOneThenDoubles)
{
	IntArray array;
	da_init(array);
	// An empty array grows to 1, and after that a full one doubles. The fifth push finds 4 of 4
	// slots used and gets 8, the ninth finds 8 of 8 and gets 16.
	const size_t expected_capacity[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
	for (size_t i = 0; i < std::size(expected_capacity); i++) {
		const int value = static_cast<int>(i * 10);
		EXPECT_EQ(da_push_back(array, &value), i);
		EXPECT_EQ(array.num, i + 1);
		EXPECT_EQ(array.capacity, expected_capacity[i]) << "after push " << i + 1;
	}
	EXPECT_EQ(contents(array), (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80}));
	da_free(array);
	EXPECT_EQ(array.array, nullptr);
	EXPECT_EQ(array.num, 0u);
	EXPECT_EQ(array.capacity, 0u);
}

TEST(Darray, EnsureCapacityTakesWhatIsNeededWhenDoublingIsTooLittle)
{
	struct Case {
		size_t capacity, needed, expected;
	};
	// The new capacity is the larger of the need and twice the old one. From 10, a need of 25
	// beats 20 and is taken exactly, while a need of 15 gives 20. A need that already fits changes
	// nothing.
	const Case cases[] = {{0, 5, 5}, {10, 25, 25}, {10, 15, 20}, {10, 10, 10}, {10, 3, 10}};
	for (const auto &c : cases) {
		IntArray array;
		da_init(array);
		// A case with capacity 0 skips this call and so starts from an array without storage.
		if (c.capacity)
			da_ensure_capacity(array, c.capacity);
		da_ensure_capacity(array, c.needed);
		EXPECT_EQ(array.capacity, c.expected) << c.capacity << " needing " << c.needed;
		EXPECT_EQ(array.num, 0u);
		da_free(array);
	}
}

TEST(Darray, GrowthKeepsElementsAndFreesTheOldBlock)
{
	const long before = bnum_allocs();
	IntArray array = make_array({1, 2, 3});
	// The three pushes went through several blocks, yet one is counted, because growing frees the
	// block it replaces. The larger growth below must keep the count the same.
	EXPECT_EQ(bnum_allocs(), before + 1);
	da_ensure_capacity(array, 100);
	EXPECT_EQ(bnum_allocs(), before + 1);
	EXPECT_EQ(contents(array), (std::vector<int>{1, 2, 3}));
	da_free(array);
	EXPECT_EQ(bnum_allocs(), before);
}

TEST(Darray, ResizeToZeroKeepsStorageAndGrowingBackZeroFills)
{
	IntArray array = make_array({7, 8, 9, 10});
	int *storage = array.array;

	da_resize(array, 0);
	EXPECT_EQ(array.num, 0u);
	EXPECT_EQ(array.capacity, 4u);
	EXPECT_EQ(array.array, storage);

	// The block still holds 7, 8 and 9 from before, so this fails if growing within the capacity
	// does not clear the slots it brings back.
	da_resize(array, 3);
	EXPECT_EQ(contents(array), (std::vector<int>{0, 0, 0}));

	da_resize(array, 2);
	EXPECT_EQ(array.num, 2u);
	// Six elements do not fit into 4 slots, so this resize also reallocates. Index 2, cut off just
	// before, must read as zero again.
	da_resize(array, 6);
	EXPECT_EQ(array.capacity, 8u);
	EXPECT_EQ(contents(array), (std::vector<int>{0, 0, 0, 0, 0, 0}));
	da_free(array);
}

TEST(Darray, PushBackArrayAppendsAndIgnoresNothing)
{
	IntArray array = make_array({1});
	const int more[] = {2, 3, 4};

	// A null source is ignored even with a count of 3, and so is a count of 0 with a valid source.
	da_push_back_array(array, (const int *)nullptr, 3);
	da_push_back_array(array, more, 0);
	EXPECT_EQ(contents(array), (std::vector<int>{1}));

	da_push_back_array(array, more, 3);
	EXPECT_EQ(contents(array), (std::vector<int>{1, 2, 3, 4}));
	da_free(array);
}

TEST(Darray, InsertMovesTheTailUp)
{
	struct Case {
		size_t index;
		std::vector<int> expected;
	};
	// Index 3 equals the element count, so inserting there appends.
	const Case cases[] = {
		{0, {99, 1, 2, 3}},
		{1, {1, 99, 2, 3}},
		{3, {1, 2, 3, 99}},
	};
	for (const auto &c : cases) {
		IntArray array = make_array({1, 2, 3});
		const int value = 99;
		da_insert(array, c.index, &value);
		EXPECT_EQ(contents(array), c.expected) << "index " << c.index;
		da_free(array);
	}
}

TEST(Darray, EraseKeepsOrderAndIgnoresIndexesPastTheEnd)
{
	IntArray array = make_array({1, 2, 3, 4});
	// Index 4 is the first one past the end and has to be ignored just like 100.
	da_erase(array, 4);
	da_erase(array, 100);
	EXPECT_EQ(contents(array), (std::vector<int>{1, 2, 3, 4}));

	da_erase(array, 1);
	EXPECT_EQ(contents(array), (std::vector<int>{1, 3, 4}));
	da_erase(array, 2);
	EXPECT_EQ(contents(array), (std::vector<int>{1, 3}));
	EXPECT_EQ(array.capacity, 4u);
	da_free(array);
}

TEST(Darray, FindAnswersTheFirstMatchOrAllOnes)
{
	IntArray array = make_array({5, 6, 5, 7});
	const int five = 5, seven = 7, missing = 8;
	EXPECT_EQ(da_find(array, &five), 0u);
	EXPECT_EQ(da_find(array, &seven), 3u);
	EXPECT_EQ(da_find(array, &missing), darray_invalid_index);
	EXPECT_EQ(darray_invalid_index, SIZE_MAX);

	// Erasing a value that is absent changes nothing. For one that occurs twice, only the first
	// match goes.
	da_erase_item(array, &missing);
	EXPECT_EQ(contents(array), (std::vector<int>{5, 6, 5, 7}));
	da_erase_item(array, &five);
	EXPECT_EQ(contents(array), (std::vector<int>{6, 5, 7}));
	da_free(array);
}

TEST(Darray, MoveItemShiftsTheElementsBetween)
{
	struct Case {
		size_t from, to;
		std::string expected;
	};
	// The second number is the element's final index. For 4 to 1, e is taken out, b, c and d move
	// up by one, and e lands at index 1.
	const Case cases[] = {
		{4, 1, "aebcd"}, {1, 4, "acdeb"}, {2, 2, "abcde"}, {0, 4, "bcdea"}, {4, 0, "eabcd"}, {3, 4, "abced"},
	};
	for (const auto &c : cases) {
		DARRAY(char) letters;
		da_init(letters);
		da_push_back_array(letters, "abcde", 5);

		const long before = bnum_allocs();
		da_move_item(letters, c.from, c.to);
		EXPECT_EQ(bnum_allocs(), before) << "the temporary is not a counted block";
		EXPECT_EQ(std::string(letters.array, letters.num), c.expected) << c.from << " -> " << c.to;
		da_free(letters);
	}
}

TEST(Darray, AnElementOfTheArrayItselfSurvivesGrowth)
{
	IntArray array = make_array({1, 2, 3, 4});
	// The array must be full here, so that the push has to reallocate while its source pointer
	// still refers to the old block.
	ASSERT_EQ(array.num, array.capacity);

	da_push_back(array, &array.array[1]);
	EXPECT_EQ(contents(array), (std::vector<int>{1, 2, 3, 4, 2}));

	// Growing to 8 and shrinking to 5 leaves five elements in 8 slots. Appending the array to
	// itself then needs 10 and forces another reallocation with the source inside the old block.
	da_resize(array, 8);
	da_resize(array, 5);
	ASSERT_EQ(array.capacity, 8u);
	da_push_back_array(array, array.array, 5);
	EXPECT_EQ(contents(array), (std::vector<int>{1, 2, 3, 4, 2, 1, 2, 3, 4, 2}));

	// Ten elements in more than ten slots need no new block. Here the hazard is the tail, which
	// moves up over the source element before it is stored, so its value must be saved first.
	da_insert(array, 0, &array.array[9]);
	EXPECT_EQ(array.array[0], 2);
	da_insert(array, 1, &array.array[5]);
	EXPECT_EQ(contents(array), (std::vector<int>{2, 2, 1, 2, 3, 4, 2, 1, 2, 3, 4, 2}));
	da_free(array);

	// Combines both hazards: the full array reallocates and its tail moves.
	IntArray full = make_array({1, 2, 3, 4});
	da_insert(full, 0, &full.array[3]);
	EXPECT_EQ(contents(full), (std::vector<int>{4, 1, 2, 3, 4}));
	da_free(full);
}

TEST(Darray, UntypedOperationsUseTheGivenElementSize)
{
	struct darray raw;
	darray_init(&raw);
	const uint16_t values[] = {0x1111, 0x2222, 0x3333};
	darray_push_back_array(sizeof(uint16_t), &raw, values, 3);
	// Element size comes first in these calls and must be the same for one array throughout.
	// Erasing index 0 moves two elements of two bytes down, so 0x3333 is then found at index 1.
	darray_erase(sizeof(uint16_t), &raw, 0);
	ASSERT_EQ(raw.num, 2u);
	EXPECT_EQ(static_cast<uint16_t *>(raw.array)[0], 0x2222);
	EXPECT_EQ(darray_find(sizeof(uint16_t), &raw, &values[2]), 1u);
	darray_free(&raw);
}
