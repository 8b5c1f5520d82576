// The benchmarks' percentile of a set of samples: the nearest rank, without interpolation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vuk_bench {

// 0 for no samples.
inline double percentile(std::vector<double> values, double fraction)
{
	if (values.empty())
		return 0;
	std::sort(values.begin(), values.end());
	return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1))];
}

} // namespace vuk_bench
