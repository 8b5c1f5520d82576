// Circular buffer: wrap-around, reordering on growth, front pushes and placement.
#include <gtest/gtest.h>

#include "util/circbuf.h"

#include <deque>
#include <functional>
#include <random>
#include <string>

namespace {

// Reads by position in the storage and ignores the wrap, so tests can check where bytes lie and
// not just their order. The range must stay within the capacity.
std::string storage(const circbuf &cb, size_t from, size_t count)
{
	return std::string(static_cast<const char *>(cb.data) + from, count);
}

// Drains the buffer in logical order. The string is sized before the pop because the pop changes
// cb.size.
std::string pop_all(circbuf &cb)
{
	std::string out(cb.size, '\0');
	circbuf_pop_front(&cb, out.data(), out.size());
	return out;
}

void push(circbuf &cb, const std::string &bytes)
{
	circbuf_push_back(&cb, bytes.data(), bytes.size());
}

// A buffer of capacity 8 holding "ghAB": "gh" at 6..7 and "AB" wrapped to 0..1.
circbuf make_wrapped()
{
	// The push fills 0..7, and the pop moves the start to 6 but must leave something behind, as
	// emptying the buffer would reset the start to 0 and "AB" would not wrap. The caller has to
	// free the returned buffer.
	circbuf cb;
	circbuf_init(&cb);
	circbuf_reserve(&cb, 8);
	push(cb, "abcdefgh");
	circbuf_pop_front(&cb, nullptr, 6);
	push(cb, "AB");
	return cb;
}

} // namespace

TEST(Circbuf, FreshBufferIsAllZerosAndFreeReturnsToIt)
{
	// Only the difference from this count matters, as other allocations may be live when the test
	// starts.
	const long before = bnum_allocs();
	circbuf cb;
	circbuf_init(&cb);
	EXPECT_EQ(cb.data, nullptr);
	EXPECT_EQ(cb.size + cb.start_pos + cb.end_pos + cb.capacity, 0u);

	push(cb, "xyz");
	EXPECT_EQ(bnum_allocs(), before + 1);
	circbuf_free(&cb);
	EXPECT_EQ(bnum_allocs(), before);
	EXPECT_EQ(cb.data, nullptr);
	EXPECT_EQ(cb.size + cb.start_pos + cb.end_pos + cb.capacity, 0u);
}

TEST(Circbuf, PushBackGrowsByDoublingOrToTheNeededSize)
{
	struct Step {
		std::string bytes;
		size_t capacity;
	};
	// From 3, one more byte needs 4 and doubling gives 6. Twelve more need 16, which beats the
	// doubled 12, so the capacity is exactly 16. The 17th byte doubles it to 32.
	const Step steps[] = {{"abc", 3}, {"d", 6}, {"efghijklmnop", 16}, {"q", 32}};
	circbuf cb;
	circbuf_init(&cb);
	std::string expected;
	for (const auto &step : steps) {
		push(cb, step.bytes);
		expected += step.bytes;
		EXPECT_EQ(cb.capacity, step.capacity) << "after " << step.bytes;
		EXPECT_EQ(cb.size, expected.size());
	}
	EXPECT_EQ(pop_all(cb), expected);
	circbuf_free(&cb);
}

TEST(Circbuf, ReserveTakesExactlyTheCapacityAndNeverShrinks)
{
	circbuf cb;
	circbuf_init(&cb);
	circbuf_reserve(&cb, 100);
	EXPECT_EQ(cb.capacity, 100u);
	circbuf_reserve(&cb, 10);
	EXPECT_EQ(cb.capacity, 100u);
	circbuf_free(&cb);
}

TEST(Circbuf, PopThatEmptiesRestartsAtPositionZero)
{
	circbuf cb;
	circbuf_init(&cb);
	push(cb, "abcdef");
	char out[4] = {};
	circbuf_pop_front(&cb, out, 4);
	EXPECT_EQ(std::string(out, 4), "abcd");
	EXPECT_EQ(cb.start_pos, 4u);
	// A null destination discards the bytes. This pop empties the buffer, so both positions go
	// back to 0 while the storage of 6 bytes is kept.
	circbuf_pop_front(&cb, nullptr, 2);
	EXPECT_EQ(cb.size, 0u);
	EXPECT_EQ(cb.start_pos, 0u);
	EXPECT_EQ(cb.end_pos, 0u);
	EXPECT_EQ(cb.capacity, 6u);
	circbuf_free(&cb);
}

TEST(Circbuf, ExactFillLeavesEndAtCapacityAndTheNextPushWrapsToZero)
{
	circbuf cb;
	circbuf_init(&cb);
	circbuf_reserve(&cb, 8);
	push(cb, "abcdefgh");
	// The end rests at 8, the capacity, and not at 0. The wrap happens only when the next bytes
	// are pushed.
	EXPECT_EQ(cb.end_pos, 8u);

	circbuf_pop_front(&cb, nullptr, 3);
	push(cb, "XY");
	// Five bytes remain after the pop and two more make 7, which fits in 8, so the push reuses the
	// freed front at 0..1 without growing.
	EXPECT_EQ(cb.capacity, 8u);
	EXPECT_EQ(storage(cb, 0, 2), "XY");
	EXPECT_EQ(cb.end_pos, 2u);
	EXPECT_EQ(pop_all(cb), "defghXY");
	circbuf_free(&cb);
}

TEST(Circbuf, GrowingAWrappedBufferMovesTheTopPartToTheNewEnd)
{
	circbuf cb = make_wrapped();
	ASSERT_EQ(cb.start_pos, 6u);
	ASSERT_EQ(cb.end_pos, 2u);

	circbuf_reserve(&cb, 16);
	// The start moves by the added capacity, 6 + (16 - 8) = 14, and "gh" moves with it. Left at 6,
	// it would be followed by the new space at 8 instead of by "AB" at 0.
	EXPECT_EQ(cb.start_pos, 14u);
	EXPECT_EQ(cb.end_pos, 2u);
	EXPECT_EQ(storage(cb, 14, 2), "gh");
	EXPECT_EQ(storage(cb, 0, 2), "AB");
	EXPECT_EQ(pop_all(cb), "ghAB");
	circbuf_free(&cb);
}

TEST(Circbuf, GrowingAWrappedBufferKeepsTheOrder)
{
	struct Case {
		const char *name;
		std::function<void(circbuf *)> operation;
		std::string expected;
	};
	// The operations push the four stored bytes past the capacity of 8, to 12, 9, 14 and 10, and
	// doubling to 16 covers each of them. The zero-filled text needs its explicit length because
	// it contains NUL characters.
	const Case cases[] = {
		{"push_back", [](circbuf *cb) { push(*cb, "12345678"); }, "ghAB12345678"},
		{"push_back onto an exact fill from a non-zero start",
		 [](circbuf *cb) {
			 push(*cb, "CDEF");
			 // Start and end are both 6 with 8 bytes stored. Equal positions therefore do not mean
			 // empty; the size decides.
			 ASSERT_EQ(cb->start_pos, cb->end_pos);
			 push(*cb, "!");
		 },
		 "ghABCDEF!"},
		{"push_front", [](circbuf *cb) { circbuf_push_front(cb, "0123456789", 10); }, "0123456789ghAB"},
		{"upsize", [](circbuf *cb) { circbuf_upsize(cb, 10); }, std::string("ghAB\0\0\0\0\0\0", 10)},
	};
	for (const auto &c : cases) {
		circbuf cb = make_wrapped();
		c.operation(&cb);
		EXPECT_EQ(cb.capacity, 16u) << c.name;
		EXPECT_EQ(pop_all(cb), c.expected) << c.name;
		circbuf_free(&cb);
	}
}

TEST(Circbuf, PushFrontCases)
{
	circbuf cb;
	circbuf_init(&cb);

	// Empty: the item starts at index 0.
	circbuf_push_front(&cb, "abc", 3);
	EXPECT_EQ(cb.start_pos, 0u);
	EXPECT_EQ(cb.end_pos, 3u);

	// Room before the front: the item goes just before it.
	circbuf_reserve(&cb, 32);
	// Emptying the buffer resets it to position 0, so the ten digits land at 0..9 and the next pop
	// leaves "6789" at 6..9.
	circbuf_pop_front(&cb, nullptr, 3);
	push(cb, "0123456789");
	circbuf_pop_front(&cb, nullptr, 6);
	circbuf_push_front(&cb, "xy", 2);
	EXPECT_EQ(cb.start_pos, 4u);
	EXPECT_EQ(storage(cb, 4, 6), "xy6789");

	// Less room than the item: its last start_pos bytes go to 0..start_pos-1.
	circbuf_push_front(&cb, "ABCDEFGHIJKLMNOP", 16);
	EXPECT_EQ(storage(cb, 0, 4), "MNOP");
	// The other 12 of the 16 bytes go to the top of the storage, at 32 - 12 = 20. The total of 22
	// bytes fits in 32, so nothing grows.
	EXPECT_EQ(cb.start_pos, 20u);
	EXPECT_EQ(storage(cb, 20, 12), "ABCDEFGHIJKL");
	EXPECT_EQ(pop_all(cb), "ABCDEFGHIJKLMNOPxy6789");
	circbuf_free(&cb);
}

TEST(Circbuf, PlaceBeyondTheSizeZeroFillsTheGap)
{
	circbuf cb;
	circbuf_init(&cb);
	push(cb, "ab");
	// Position 5 is counted from the front. Bytes 2..4 become zeros and the size becomes 5 + 2 =
	// 7.
	circbuf_place(&cb, 5, "XY", 2);
	EXPECT_EQ(cb.size, 7u);
	EXPECT_EQ(pop_all(cb), std::string("ab\0\0\0XY", 7));

	push(cb, "abcd");
	// A placement that lies inside the contents overwrites them and leaves the size at 4.
	circbuf_place(&cb, 1, "Z", 1);
	EXPECT_EQ(cb.size, 4u);
	EXPECT_EQ(pop_all(cb), "aZcd");
	circbuf_free(&cb);
}

TEST(Circbuf, PlaceAndUpsizeSplitAtTheEndOfStorage)
{
	circbuf cb = make_wrapped();
	// Position 1 lies at 6 + 1 = 7 in the storage, so "H" takes the last place and "IJ" continues
	// at 0.
	circbuf_place(&cb, 1, "HIJ", 3);
	EXPECT_EQ(storage(cb, 6, 2), "gH");
	EXPECT_EQ(storage(cb, 0, 2), "IJ");

	// Two zeros follow the wrapped part at 2..3. The later request for 3 is smaller than the size
	// and changes nothing.
	circbuf_upsize(&cb, 6);
	EXPECT_EQ(cb.size, 6u);
	EXPECT_EQ(cb.end_pos, 4u);
	circbuf_upsize(&cb, 3);
	EXPECT_EQ(cb.size, 6u);
	EXPECT_EQ(pop_all(cb), std::string("gHIJ\0\0", 6));
	circbuf_free(&cb);
}

TEST(Circbuf, PeekCopiesAcrossTheWrapWithoutRemoving)
{
	circbuf cb = make_wrapped();
	char out[4] = {};
	circbuf_peek_front(&cb, out, 4);
	EXPECT_EQ(std::string(out, 4), "ghAB");
	EXPECT_EQ(cb.size, 4u);
	EXPECT_EQ(cb.start_pos, 6u);

	// Two bytes take the start from 6 to 8, the capacity, and it must become 0 for the next read
	// to find "AB".
	circbuf_pop_front(&cb, out, 2);
	EXPECT_EQ(cb.start_pos, 0u) << "start folds back when it reaches the capacity";
	circbuf_free(&cb);
}

// Random pushes, pops and placements against a plain deque catch any reordering slip.
TEST(Circbuf, MatchesADequeUnderRandomUse)
{
	// The fixed seed gives the same sequence in each run, so a failing step number can be
	// reproduced.
	std::mt19937 random(1234);
	circbuf cb;
	circbuf_init(&cb);
	std::deque<char> model;
	char next = 'a';

	for (int step = 0; step < 20000; step++) {
		// Values 3 and 4 both mean a pop, which makes two steps in five remove bytes and lets the
		// contents shrink as well as grow.
		const int action = static_cast<int>(random() % 5);
		const size_t count = 1 + random() % 13;
		std::string bytes;
		for (size_t i = 0; i < count; i++) {
			bytes += next;
			next = next == 'z' ? 'a' : static_cast<char>(next + 1);
		}

		if (action == 0) {
			push(cb, bytes);
			model.insert(model.end(), bytes.begin(), bytes.end());
		} else if (action == 1) {
			circbuf_push_front(&cb, bytes.data(), bytes.size());
			model.insert(model.begin(), bytes.begin(), bytes.end());
		} else if (action == 2) {
			// The position reaches at most 3 past the end, so some placements leave a gap to be
			// zero-filled. Adding 4 also keeps the divisor above zero when the model is empty.
			const size_t position = random() % (model.size() + 4);
			circbuf_place(&cb, position, bytes.data(), bytes.size());
			if (model.size() < position + count)
				model.resize(position + count, '\0');
			std::copy(bytes.begin(), bytes.end(), model.begin() + static_cast<long>(position));
		} else {
			// Limits the pop to what is stored. On an empty model this is a pop of zero bytes.
			const size_t take = std::min(count, model.size());
			std::string out(take, '\0');
			circbuf_pop_front(&cb, out.data(), take);
			ASSERT_EQ(out, std::string(model.begin(), model.begin() + static_cast<long>(take)))
				<< "step " << step;
			model.erase(model.begin(), model.begin() + static_cast<long>(take));
		}
		// Checked after each step, so a mismatch stops the test at the operation that caused it
		// and not at the final drain.
		ASSERT_EQ(cb.size, model.size()) << "step " << step;
		ASSERT_LE(cb.size, cb.capacity);
	}
	EXPECT_EQ(pop_all(cb), std::string(model.begin(), model.end()));
	circbuf_free(&cb);
}
