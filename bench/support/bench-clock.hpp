// The seconds a timed stretch took, for the figures a file prints after the run.
#pragma once

#include <chrono>

namespace vuk_bench {

inline double seconds_since(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace vuk_bench
