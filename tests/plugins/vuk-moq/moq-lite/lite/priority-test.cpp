// The group stream priority queue: ranks by (priority, sequence), wake-ups only for moved items,
// the 255-item limit with overflow and promotion, removal, ids, and a check against a full sort.
#include "moq-lite/lite/priority.hpp"

#include "moq-lite/runtime/runtime.hpp"
#include "moq-lite/runtime/spawn.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

using namespace moq_lite;
using namespace moq_lite::lite;

namespace {

// The new rank when the handle was woken, nothing when it was not.
std::optional<uint8_t> woken(PriorityHandle &handle)
{
	// One poll without a runtime is enough. A moved item answers at once with its new rank, and
	// that poll uses the change up, so a second call gives nothing until the rank moves again.
	return handle.changed().poll();
}

// Fills a queue with 255 ranked items of priority 1: rank i has sequence 2000 - 2i.
std::vector<PriorityHandle> fill(PriorityQueue &queue)
{
	// The handle at index i holds rank i, which lets the tests pick an item by its rank. An item
	// leaves the queue with its handle, so the caller has to keep this vector.
	std::vector<PriorityHandle> handles;
	for (int i = 0; i < 255; ++i) {
		// Steps of two leave the odd sequences free for inserts between two ranks. The last item,
		// i = 254, has sequence 2000 - 508 = 1492.
		handles.push_back(queue.insert(1, 2000 - 2 * i));
		EXPECT_EQ(handles.back().current(), i);
	}
	for (auto &handle : handles)
		handle.current();
	return handles;
}

} // namespace

TEST(PriorityQueue, TheFirstItemGetsRankZero)
{
	PriorityQueue queue;
	auto handle = queue.insert(0, 0);
	EXPECT_EQ(handle.current(), 0);
	EXPECT_EQ(handle.id(), 0u);
}

TEST(PriorityQueue, AGreaterSequenceRanksFirstAndWakesTheMovedItem)
{
	PriorityQueue queue;
	auto older = queue.insert(1, 5);
	auto newer = queue.insert(1, 7);
	EXPECT_EQ(newer.current(), 0);
	EXPECT_EQ(woken(older), std::optional<uint8_t>(1));
	// The poll above already took the change to rank 1, and nothing has moved since.
	EXPECT_EQ(woken(older), std::nullopt) << "seen now";
}

TEST(PriorityQueue, ThePriorityDecidesBeforeTheSequence)
{
	PriorityQueue queue;
	auto high = queue.insert(2, 1);
	auto low = queue.insert(1, 100);
	EXPECT_EQ(high.current(), 0);
	EXPECT_EQ(low.current(), 1);
	// Sequence 0 is the smallest here, yet priority 3 puts it in front, so both earlier items move
	// back by one: 0 to 1 and 1 to 2.
	auto fresh = queue.insert(3, 0);
	EXPECT_EQ(fresh.current(), 0);
	EXPECT_EQ(woken(high), std::optional<uint8_t>(1));
	EXPECT_EQ(woken(low), std::optional<uint8_t>(2));
}

TEST(PriorityQueue, AnInsertBehindEveryItemWakesNobody)
{
	PriorityQueue queue;
	auto high = queue.insert(2, 1);
	auto low = queue.insert(1, 100);
	EXPECT_EQ(woken(high), std::nullopt);
	auto equal = queue.insert(1, 100);
	EXPECT_EQ(equal.current(), 2) << "an equal key goes after the items it equals";
	EXPECT_EQ(woken(low), std::nullopt);
}

TEST(PriorityQueue, AFullListSendsSmallerKeysToOverflow)
{
	PriorityQueue queue;
	auto handles = fill(queue);
	// The ranks 0 to 254 are taken and 10 is below the smallest ranked sequence, 1492. Items in
	// overflow share the rank 255.
	auto smaller = queue.insert(1, 10);
	EXPECT_EQ(smaller.current(), 255);
	for (auto &handle : handles)
		EXPECT_EQ(woken(handle), std::nullopt);
}

TEST(PriorityQueue, AGreaterKeyPushesTheSmallestRankedItemToOverflow)
{
	PriorityQueue queue;
	auto handles = fill(queue);
	// Rank 99 has sequence 1802 and rank 100 has 1800, so 1801 takes rank 100.
	auto greater = queue.insert(1, 1801); // between ranks 99 and 100
	EXPECT_EQ(greater.current(), 100);
	for (int i = 0; i < 100; ++i)
		EXPECT_EQ(woken(handles[i]), std::nullopt) << i;
	// The items at ranks 100 to 253 stay ranked and move to 101 to 254.
	for (int i = 100; i < 254; ++i)
		EXPECT_EQ(woken(handles[i]), std::optional<uint8_t>(i + 1)) << i;
	EXPECT_EQ(woken(handles[254]), std::optional<uint8_t>(255)) << "the former smallest ranked item";
}

TEST(PriorityQueue, AKeyEqualToTheSmallestRankedOneTakesItsPlace)
{
	PriorityQueue queue;
	auto handles = fill(queue);
	// With a full list a tie goes to the newcomer: the old item with 1492 leaves for overflow.
	// While there is still room, an equal key goes behind instead.
	auto equal = queue.insert(1, 1492);
	EXPECT_EQ(equal.current(), 254);
	EXPECT_EQ(woken(handles[254]), std::optional<uint8_t>(255));
}

TEST(PriorityQueue, ReleasingARankedItemPromotesTheGreatestOverflowItem)
{
	PriorityQueue queue;
	auto handles = fill(queue);
	auto small = queue.insert(1, 10);
	auto smallest = queue.insert(0, 500);
	// The greatest overflow key is inserted last, and sequence 500 comes with priority 0.
	// Promotion by arrival or by sequence alone would therefore pick the wrong item.
	auto middle = queue.insert(1, 300);
	// Erasing shifts the later handles down by one index, so handles[i] from 10 on is the item
	// that had rank i + 1.
	handles.erase(handles.begin() + 10); // rank 10 released
	for (int i = 0; i < 10; ++i)
		EXPECT_EQ(woken(handles[i]), std::nullopt) << i;
	for (int i = 10; i < 254; ++i)
		EXPECT_EQ(woken(handles[i]), std::optional<uint8_t>(i)) << "moved up one rank: " << i;
	EXPECT_EQ(woken(middle), std::optional<uint8_t>(254)) << "the greatest overflow key";
	EXPECT_EQ(woken(small), std::nullopt);
	EXPECT_EQ(woken(smallest), std::nullopt);
}

TEST(PriorityQueue, ReleasingAnOverflowItemChangesNoRank)
{
	PriorityQueue queue;
	auto handles = fill(queue);
	auto first = queue.insert(1, 10);
	auto second = queue.insert(1, 20);
	// The new item is inserted before the assignment drops the old handle, so overflow briefly
	// holds 10, 20 and 30, then 10 and 30.
	second = queue.insert(1, 30); // releases the old second
	for (auto &handle : handles)
		EXPECT_EQ(woken(handle), std::nullopt);
	EXPECT_EQ(woken(first), std::nullopt);
	handles.pop_back();
	EXPECT_EQ(woken(second), std::optional<uint8_t>(254)) << "30 beats 10 for the free place";
	EXPECT_EQ(woken(first), std::nullopt);
}

TEST(PriorityQueue, AnEmptiedQueueStartsAtRankZeroWithFreshIds)
{
	PriorityQueue queue;
	{
		// The two items take ids 0 and 1 and are released at the end of the block.
		auto a = queue.insert(1, 1);
		auto b = queue.insert(1, 2);
		EXPECT_EQ(b.id(), 1u);
	}
	auto c = queue.insert(0, 0);
	EXPECT_EQ(c.current(), 0);
	EXPECT_EQ(c.id(), 2u) << "ids are not reused";
}

TEST(PriorityQueue, ChangedWakesAWaitingTask)
{
	Runtime runtime;
	PriorityQueue queue;
	auto waiting = queue.insert(1, 1);
	// Declared outside the thread so that the inserted item outlives it. Released in the thread,
	// it would give rank 0 back to the waiting item.
	std::optional<PriorityHandle> ahead;
	std::thread inserter([&] {
		// The pause lets the task start waiting before the insert. If the insert comes first all
		// the same, the change is still there for the first poll.
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
		ahead.emplace(queue.insert(1, 2));
	});
	const uint8_t rank = runtime.block_on([](PriorityHandle &handle) -> Task<uint8_t> {
		auto changing = handle.changed();
		co_return co_await std::move(changing);
	}(waiting));
	inserter.join();
	EXPECT_EQ(rank, 1);
}

// Random inserts and releases with distinct keys: every rank equals the item's place in a full
// sort (255 beyond the first 255), and exactly the items whose rank changed are woken.
TEST(PriorityQueue, RanksMatchAFullSortThroughRandomChanges)
{
	// A fixed seed makes every run go through the same changes.
	std::mt19937_64 random(7);
	PriorityQueue queue;
	struct Live {
		std::tuple<uint8_t, uint64_t> key;
		PriorityHandle handle;
		// The rank at the previous check, which decides whether a wake-up is due.
		uint8_t last;
	};
	std::vector<std::unique_ptr<Live>> live;
	uint64_t next_sequence = 0;
	for (int step = 0; step < 3000; ++step) {
		// Below 200 items it only inserts and from 400 on it only releases. In between either may
		// happen, so the size can cross the limit of 255 both ways.
		const bool insert = live.size() < 200 || (live.size() < 400 && random() % 2 == 0);
		if (insert) {
			const uint8_t priority = static_cast<uint8_t>(random() % 4);
			// At most 3000 inserts give products up to 2999 * 7 = 20993, so the remainder never
			// wraps and no sequence repeats. Equal keys would leave their place in the sort
			// undefined.
			const uint64_t sequence = next_sequence++ * 7 % 100003;
			auto handle = queue.insert(priority, sequence);
			const uint8_t rank = handle.current();
			live.push_back(std::make_unique<Live>(Live{{priority, sequence}, std::move(handle), rank}));
		} else {
			live.erase(live.begin() + static_cast<std::ptrdiff_t>(random() % live.size()));
		}
		std::vector<Live *> order;
		for (auto &item : live)
			order.push_back(item.get());
		std::sort(order.begin(), order.end(), [](Live *a, Live *b) { return a->key > b->key; });
		for (size_t position = 0; position < order.size(); ++position) {
			Live &item = *order[position];
			// Positions from 255 on all expect 255, so an item going from position 300 to 299 must
			// not be woken.
			const uint8_t expected = static_cast<uint8_t>(std::min<size_t>(position, 255));
			const auto wake = woken(item.handle);
			if (expected != item.last) {
				ASSERT_EQ(wake, std::optional<uint8_t>(expected)) << "step " << step;
			} else {
				ASSERT_EQ(wake, std::nullopt) << "step " << step << ": woken without a change";
				ASSERT_EQ(item.handle.current(), expected) << "step " << step;
			}
			item.last = expected;
		}
	}
}
