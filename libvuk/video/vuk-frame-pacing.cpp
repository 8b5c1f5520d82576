// The frame clock's step: absolute frame times, so rounding never accumulates, and whole
// intervals skipped when a frame ran late.
#include "vuk-video-internal.hpp"

frame_pacing_step frame_pacing_next(uint64_t old_time, uint64_t now, uint64_t interval, bool slept)
{
	if (slept)
		return {old_time + interval, 1};
	const int64_t late = static_cast<int64_t>(now - old_time);
	const uint64_t spent = late > static_cast<int64_t>(interval) ? static_cast<uint64_t>(late) : interval;
	const uint64_t count = spent / interval;
	return {old_time + count * interval, static_cast<int>(count)};
}
