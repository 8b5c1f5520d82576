// The number of file descriptors this process holds, for tests that check nothing is left open.
#pragma once

#include <cstddef>
#include <filesystem>

namespace vuk_test {

inline size_t open_descriptors()
{
	size_t count = 0;
	for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
		++count;
	return count;
}

} // namespace vuk_test
