// GPU timers: a pair of timestamp queries around the measured commands, read in nanoseconds.
#include "gl-internal.hpp"

using namespace vuk_gl;

gs_timer *device_timer_create(gs_device *device)
{
	gs_timer *timer = make_object<gs_timer>();
	timer->device = device;
	// Query 0 takes the start and query 1 the end.
	glGenQueries(2, timer->queries);
	return timer;
}

gs_timer_range *device_timer_range_create(gs_device *device)
{
	gs_timer_range *range = make_object<gs_timer_range>();
	range->device = device;
	return range;
}

void gs_timer_destroy(gs_timer *timer)
{
	if (!timer)
		return;
	glDeleteQueries(2, timer->queries);
	delete_object(timer);
}

// The GPU stamps the time when it has finished the commands issued before this point; the call
// itself does not wait.
void gs_timer_begin(gs_timer *timer)
{
	if (timer)
		glQueryCounter(timer->queries[0], GL_TIMESTAMP);
}

void gs_timer_end(gs_timer *timer)
{
	if (timer)
		glQueryCounter(timer->queries[1], GL_TIMESTAMP);
}

// Meant to be polled: it returns false, leaving ticks alone, until the end stamp has arrived. The
// start was issued earlier, so one check covers both.
bool gs_timer_get_data(gs_timer *timer, uint64_t *ticks)
{
	GLint available = 0;
	glGetQueryObjectiv(timer->queries[1], GL_QUERY_RESULT_AVAILABLE, &available);
	if (!available)
		return false;
	GLuint64 begin = 0, end = 0;
	glGetQueryObjectui64v(timer->queries[0], GL_QUERY_RESULT, &begin);
	glGetQueryObjectui64v(timer->queries[1], GL_QUERY_RESULT, &end);
	*ticks = end >= begin ? end - begin : 0;
	return true;
}

void gs_timer_range_destroy(gs_timer_range *range)
{
	delete_object(range);
}

// GL timestamps never jump between clocks, so a range only names the tick rate.
void gs_timer_range_begin(gs_timer_range *) {}

void gs_timer_range_end(gs_timer_range *) {}

// Ticks are nanoseconds, hence a billion per second: 16,600,000 ticks divided by this frequency is
// 0.0166 s.
bool gs_timer_range_get_data(gs_timer_range *, bool *disjoint, uint64_t *frequency)
{
	*disjoint = false;
	*frequency = 1000000000ULL;
	return true;
}
