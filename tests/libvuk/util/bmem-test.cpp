// Allocator: alignment, the live count, and the fatal paths.
#include <gtest/gtest.h>

#include "util/bmem.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Allocates, resizes, copies and frees blocks, checking their addresses, their contents and the
// live count from bnum_allocs(). Blocks made in the test process go back through bfree(), which
// keeps that count balanced. Zero sizes and exhaustion end the process, so they are tried in child
// processes.
TEST(Bmem, BlocksAreAlignedTo32Bytes)
{
	EXPECT_EQ(base_get_alignment(), 32u);
	for (size_t size : {1u, 3u, 31u, 33u, 4096u, 1000003u}) {
		void *block = bmalloc(size);
		EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u) << "size " << size;
		// Growing may move the block, so the new address is checked as well.
		block = brealloc(block, size * 3);
		EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u) << "grown from " << size;
		bfree(block);
	}
}

TEST(Bmem, LiveCountFollowsAllocationsAndFrees)
{
	// The count covers the whole process, so the test compares with its starting value and not
	// with zero.
	const long before = bnum_allocs();

	bfree(nullptr);
	EXPECT_EQ(bnum_allocs(), before);

	void *block = brealloc(nullptr, 16);
	// Resizing null counts as a new allocation, while resizing a live block below leaves the count
	// alone.
	EXPECT_EQ(bnum_allocs(), before + 1);
	block = brealloc(block, 1 << 20);
	EXPECT_EQ(bnum_allocs(), before + 1);

	void *copy = bmemdup(block, 16);
	EXPECT_EQ(bnum_allocs(), before + 2);

	bfree(copy);
	bfree(block);
	EXPECT_EQ(bnum_allocs(), before);
}

TEST(Bmem, ReallocationKeepsTheContents)
{
	auto *bytes = static_cast<unsigned char *>(bmalloc(100));
	for (int i = 0; i < 100; i++)
		bytes[i] = static_cast<unsigned char>(i);
	bytes = static_cast<unsigned char *>(brealloc(bytes, 100000));
	for (int i = 0; i < 100; i++)
		ASSERT_EQ(bytes[i], i);
	// Shrinking must keep the part that still fits.
	bytes = static_cast<unsigned char *>(brealloc(bytes, 10));
	for (int i = 0; i < 10; i++)
		ASSERT_EQ(bytes[i], i);
	bfree(bytes);
}

TEST(Bmem, ContentsSurviveManyMovingReallocations)
{
	// Interleaved blocks make the heap hand back addresses of both alignments.
	std::vector<unsigned char *> blocks(8, nullptr);
	// Zero marks a block not yet allocated, so its first round has nothing to compare.
	std::vector<size_t> sizes(8, 0);
	for (size_t round = 1; round < 400; round++) {
		size_t which = round % blocks.size();
		// Sizes jump up and down: block 1 gets 2920 bytes in round 1 and 1272 in round 9, where
		// the first 1272 must still match.
		size_t size = (round * 7919) % 5000 + 1;
		blocks[which] = static_cast<unsigned char *>(brealloc(blocks[which], size));
		ASSERT_EQ(reinterpret_cast<uintptr_t>(blocks[which]) % 32, 0u);
		for (size_t i = 0; i < std::min(size, sizes[which]); i++)
			ASSERT_EQ(blocks[which][i], static_cast<unsigned char>(i + which)) << "round " << round;
		// The pattern is shifted by the block's index, so contents mixed up between blocks would
		// show.
		for (size_t i = 0; i < size; i++)
			blocks[which][i] = static_cast<unsigned char>(i + which);
		sizes[which] = size;
	}
	for (auto *block : blocks)
		bfree(block);
}

TEST(Bmem, StringCopiesAreTerminatedAndNullStaysNull)
{
	EXPECT_EQ(bstrdup(nullptr), nullptr);
	char *copy = bstrdup_n("abcdef", 3);
	EXPECT_STREQ(copy, "abc");
	bfree(copy);
}

struct ZeroSizeCase {
	const char *name;
	void (*call)();
	const char *message;
};

TEST(BmemDeathTest, ZeroSizeRequestsEndTheProcessWithTheirMessage)
{
	// bmemdup is expected to fail with the message of bmalloc, not one of its own.
	const ZeroSizeCase cases[] = {
		{"bmalloc", [] { bmalloc(0); },
		 "bmalloc: Allocating 0 bytes is broken behavior, please fix your code!"},
		{"bmemdup", [] { bmemdup("x", 0); },
		 "bmalloc: Allocating 0 bytes is broken behavior, please fix your code!"},
		{"brealloc", [] { bfree(brealloc(bmalloc(4), 0)); },
		 "brealloc: Allocating 0 bytes is broken behavior, please fix your code!"},
	};
	for (const auto &c : cases)
		EXPECT_EXIT(c.call(), testing::ExitedWithCode(1), c.message) << c.name;
}

TEST(BmemDeathTest, ExhaustionEndsTheProcessNamingTheLow32BitsOfTheSize)
{
	// With a 64-bit size_t the size is 2^64 - 65, whose low 32 bits are 4294967296 - 65 =
	// 4294967231.
	EXPECT_EXIT(bmalloc(SIZE_MAX - 64), testing::ExitedWithCode(1),
		    "Out of memory while trying to allocate 4294967231 bytes");
}
