// Reclaiming on the runtime: a large collection dropped by a task goes a part at a time and all of
// it in the end; a small one, or one dropped off the runtime's thread, goes at once; a runtime
// going away frees what it still holds.
#include <gtest/gtest.h>

#include "moq-lite/runtime/gradual-release.hpp"
#include "moq-lite/runtime/runtime.hpp"
#include "support/wait-until.hpp"

#include <atomic>
#include <memory>
#include <vector>

namespace {

using moq_lite::Runtime;
using moq_lite::Task;

struct ReclaimTracked {
	explicit ReclaimTracked(std::atomic<int> &alive) : alive_(&alive) { ++*alive_; }
	~ReclaimTracked() { --*alive_; }
	ReclaimTracked(const ReclaimTracked &) = delete;
	ReclaimTracked &operator=(const ReclaimTracked &) = delete;

      private:
	std::atomic<int> *alive_;
};

std::vector<std::unique_ptr<ReclaimTracked>> tracked_items(std::atomic<int> &alive, int count)
{
	std::vector<std::unique_ptr<ReclaimTracked>> items;
	for (int i = 0; i < count; ++i)
		items.push_back(std::make_unique<ReclaimTracked>(alive));
	return items;
}

// Drops the items in a task; what is still alive right after the drop.
Task<int> drop_in_a_task(std::atomic<int> &alive, int count)
{
	moq_lite::release_gradually(tracked_items(alive, count));
	co_return alive.load();
}

TEST(Reclaim, ALargeCollectionDroppedByATaskGoesInPartsAndThenWhole)
{
	Runtime runtime;
	runtime.start("reclaim-test");
	std::atomic<int> alive{0};
	const int left = runtime.block_on(drop_in_a_task(alive, 2000));
	EXPECT_EQ(left, 2000) << "nothing is freed within the task's own turn";
	EXPECT_TRUE(vuk_test::wait_until([&] { return alive.load() == 0; }));
}

TEST(Reclaim, ASmallCollectionOrOneDroppedOffTheRuntimeGoesAtOnce)
{
	Runtime runtime;
	runtime.start("reclaim-test");
	std::atomic<int> alive{0};
	EXPECT_EQ(runtime.block_on(drop_in_a_task(alive, 32)), 0);
	moq_lite::release_gradually(tracked_items(alive, 2000));
	EXPECT_EQ(alive.load(), 0);
}

TEST(Reclaim, ARuntimeGoingAwayFreesWhatItStillHolds)
{
	std::atomic<int> alive{0};
	{
		Runtime runtime;
		runtime.start("reclaim-test");
		EXPECT_GT(runtime.block_on(drop_in_a_task(alive, 100000)), 0);
	}
	EXPECT_EQ(alive.load(), 0);
}

} // namespace
