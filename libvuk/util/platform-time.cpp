// The monotonic clock, the pacing sleeps of the render and audio loops, and monotonic to wall-clock time.
#include "platform.h"

#include <cerrno>
#include <mutex>
#include <time.h>

namespace {

constexpr uint64_t nanoseconds_per_second = 1000000000ULL;
constexpr uint64_t nanoseconds_per_millisecond = 1000000ULL;

inline void cpu_relax()
{
#if defined(__x86_64__) || defined(__i386__)
	__builtin_ia32_pause();
#elif defined(__aarch64__)
	asm volatile("yield");
#endif
}

// Keeps tv_nsec below one second, as clock_nanosleep requires: 1,500,000,000 becomes 1 s and
// 500,000,000 ns.
struct timespec to_timespec(uint64_t ns)
{
	struct timespec ts;
	ts.tv_sec = static_cast<time_t>(ns / nanoseconds_per_second);
	ts.tv_nsec = static_cast<long>(ns % nanoseconds_per_second);
	return ts;
}

void sleep_until(uint64_t target)
{
	struct timespec deadline = to_timespec(target);
	// The deadline is absolute, so restarting after a signal does not lengthen the sleep. The
	// error comes back as the result, not through errno.
	while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
	}
}

// One moment read on both clocks. Conversions measure from this pair, so later changes to the
// system's date do not shift them.
struct clock_anchor {
	struct timespec wall {};
	uint64_t monotonic = 0;
	bool wall_valid = false;
};

std::once_flag anchor_once;
clock_anchor anchor;

} // namespace

extern "C" {

uint64_t os_gettime_ns(void)
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<uint64_t>(now.tv_sec) * nanoseconds_per_second + static_cast<uint64_t>(now.tv_nsec);
}

bool os_sleepto_ns(uint64_t target)
{
	uint64_t now = os_gettime_ns();
	if (now >= target)
		return false;

	// The coarse sleep stops short by about the scheduler's wake-up latency (0.1 ms typically, rarely
	// over 0.3 ms), which the spin absorbs: a longer spin is a frame loop's CPU spent for nothing.
	constexpr uint64_t wake_up_margin_ns = 300000;
	// A target 5 ms away sleeps for 4.7 ms and spins for the rest; one within the margin only
	// spins.
	if (target - now > wake_up_margin_ns)
		sleep_until(target - wake_up_margin_ns);

	while (os_gettime_ns() < target)
		cpu_relax();
	return true;
}

bool os_sleepto_ns_fast(uint64_t target)
{
	uint64_t now = os_gettime_ns();
	if (target < now)
		return false;

	do {
		// Rounds down, then sleeps at least 1 ms instead of spinning: 2.6 ms left means 2 ms, then
		// 1 ms, ending about 0.4 ms late.
		uint64_t milliseconds = (target - now) / nanoseconds_per_millisecond;
		os_sleep_ms(milliseconds ? static_cast<uint32_t>(milliseconds) : 1);
		now = os_gettime_ns();
	} while (now < target);
	return true;
}

void os_sleep_ms(uint32_t duration)
{
	if (duration == 0)
		return;
	sleep_until(os_gettime_ns() + duration * nanoseconds_per_millisecond);
}

struct timespec *os_nstime_to_timespec(uint64_t timestamp, struct timespec *out)
{
	std::call_once(anchor_once, [] {
		anchor.wall_valid = timespec_get(&anchor.wall, TIME_UTC) == TIME_UTC;
		anchor.monotonic = os_gettime_ns();
	});
	if (!out || !anchor.wall_valid)
		return nullptr;

	int64_t seconds = anchor.wall.tv_sec;
	int64_t nanoseconds = anchor.wall.tv_nsec;
	if (timestamp >= anchor.monotonic) {
		uint64_t difference = timestamp - anchor.monotonic;
		seconds += static_cast<int64_t>(difference / nanoseconds_per_second);
		nanoseconds += static_cast<int64_t>(difference % nanoseconds_per_second);
	} else {
		uint64_t difference = anchor.monotonic - timestamp;
		seconds -= static_cast<int64_t>(difference / nanoseconds_per_second);
		int64_t remainder = static_cast<int64_t>(difference % nanoseconds_per_second);
		// Borrows a second so the nanoseconds stay non-negative: 1.5 s before an anchor of 100.2 s
		// goes to 99 s, then 98 s, with 1,200,000,000 - 500,000,000 ns left, which is 98.7 s.
		if (remainder > nanoseconds) {
			seconds--;
			nanoseconds += static_cast<int64_t>(nanoseconds_per_second);
		}
		nanoseconds -= remainder;
	}
	// Both parts were below one second, so a single carry is enough: 100.8 s plus 0.5 s becomes
	// 101.3 s.
	if (nanoseconds >= static_cast<int64_t>(nanoseconds_per_second)) {
		seconds++;
		nanoseconds -= static_cast<int64_t>(nanoseconds_per_second);
	}

	out->tv_sec = static_cast<time_t>(seconds);
	out->tv_nsec = static_cast<long>(nanoseconds);
	return out;
}

} // extern "C"
