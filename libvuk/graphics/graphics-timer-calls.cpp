// GPU timers and timer ranges: begin, end and the measured ticks.
#include "graphics-calls-internal.hpp"

// Guards each timer and timer range call before handing it to the loaded back-end. Destroy, begin
// and end do nothing when the context check fails or the object is null, while the two queries
// answer false when their check fails. Results come back through the caller's pointers, and the
// back-end's own answer is passed on unchanged.
void gs_timer_destroy(gs_timer *timer)
{
	if (gs_valid(__func__) && timer)
		backend().gs_timer_destroy(timer);
}

void gs_timer_begin(gs_timer *timer)
{
	if (gs_valid(__func__) && timer)
		backend().gs_timer_begin(timer);
}

void gs_timer_end(gs_timer *timer)
{
	if (gs_valid(__func__) && timer)
		backend().gs_timer_end(timer);
}

bool gs_timer_get_data(gs_timer *timer, uint64_t *ticks)
{
	// False here means either a failed check or a back-end that has no measurement yet, so callers
	// can simply ask again later.
	if (!gs_valid_p2(__func__, timer, "timer", ticks, "ticks"))
		return false;
	return backend().gs_timer_get_data(timer, ticks);
}

void gs_timer_range_destroy(gs_timer_range *range)
{
	if (gs_valid(__func__) && range)
		backend().gs_timer_range_destroy(range);
}

void gs_timer_range_begin(gs_timer_range *range)
{
	if (gs_valid(__func__) && range)
		backend().gs_timer_range_begin(range);
}

void gs_timer_range_end(gs_timer_range *range)
{
	if (gs_valid(__func__) && range)
		backend().gs_timer_range_end(range);
}

bool gs_timer_range_get_data(gs_timer_range *range, bool *disjoint, uint64_t *frequency)
{
	if (!gs_valid_p2(__func__, disjoint, "disjoint", frequency, "frequency"))
		return false;
	return backend().gs_timer_range_get_data(range, disjoint, frequency);
}
