// The monotonic clock, the sleeps and wall-clock conversion.
#include "libvuk/util/platform.h"
#include "support/ns-units.hpp"

#include <gtest/gtest.h>
#include <time.h>

namespace {

using vuk_test::ms;
// How late a busy, shared machine may run a thread: the checks of "at once" and "at the target"
// allow this much, since a sleep that goes on for long is still caught (its overshoot itself is
// measured by the benchmark).
constexpr uint64_t late_tolerance = 500 * ms;

} // namespace

TEST(Clock, IsMonotonicNanoseconds)
{
	uint64_t first = os_gettime_ns();
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	uint64_t reference = static_cast<uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<uint64_t>(now.tv_nsec);
	uint64_t second = os_gettime_ns();
	EXPECT_LE(first, reference);
	EXPECT_LE(reference, second);
}

TEST(SleepTo, APassedTargetAnswersFalseAtOnce)
{
	uint64_t start = os_gettime_ns();
	EXPECT_FALSE(os_sleepto_ns(start - 1));
	EXPECT_FALSE(os_sleepto_ns(0));
	EXPECT_FALSE(os_sleepto_ns_fast(start - 1));
	EXPECT_LT(os_gettime_ns() - start, late_tolerance);
}

TEST(SleepTo, WakesAtTheTarget)
{
	for (uint64_t delay : {uint64_t{500000}, 3 * ms, 17 * ms}) {
		uint64_t target = os_gettime_ns() + delay;
		EXPECT_TRUE(os_sleepto_ns(target));
		uint64_t woke = os_gettime_ns();
		EXPECT_GE(woke, target);
		EXPECT_LT(woke - target, late_tolerance) << "delay " << delay;
	}
}

TEST(SleepTo, FastSleepSleepsAtLeastAMillisecond)
{
	uint64_t now = os_gettime_ns();
	EXPECT_TRUE(os_sleepto_ns_fast(now + 100000));
	EXPECT_GE(os_gettime_ns() - now, 1 * ms);

	uint64_t target = os_gettime_ns() + 5 * ms;
	EXPECT_TRUE(os_sleepto_ns_fast(target));
	EXPECT_GE(os_gettime_ns(), target);
}

TEST(Sleep, ZeroSleepsNotAtAll)
{
	uint64_t start = os_gettime_ns();
	os_sleep_ms(0);
	EXPECT_LT(os_gettime_ns() - start, late_tolerance);
	os_sleep_ms(3);
	EXPECT_GE(os_gettime_ns() - start, 3 * ms);
}

TEST(WallClock, FollowsTheMonotonicDifference)
{
	struct timespec base;
	uint64_t now = os_gettime_ns();
	ASSERT_EQ(os_nstime_to_timespec(now, &base), &base);

	struct timespec wall;
	timespec_get(&wall, TIME_UTC);
	EXPECT_LE(std::llabs(static_cast<long long>(wall.tv_sec - base.tv_sec)), 1);

	const struct {
		int64_t offset;
	} cases[] = {{-1000000000LL}, {1000000000LL}, {1500000000LL}, {-1500000000LL}, {-1LL}, {999999999LL}};
	for (const auto &c : cases) {
		struct timespec shifted;
		ASSERT_NE(os_nstime_to_timespec(now + c.offset, &shifted), nullptr);
		EXPECT_GE(shifted.tv_nsec, 0);
		EXPECT_LT(shifted.tv_nsec, 1000000000L);
		int64_t difference = (shifted.tv_sec - base.tv_sec) * 1000000000LL + (shifted.tv_nsec - base.tv_nsec);
		EXPECT_EQ(difference, c.offset);
	}
	EXPECT_EQ(os_nstime_to_timespec(now, nullptr), nullptr);
}
