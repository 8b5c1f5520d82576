// The process's timing record.
#include "app/flow-timings.hpp"

FlowTimings &Timings()
{
	static FlowTimings timings;
	return timings;
}
