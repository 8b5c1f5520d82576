// Pseudo-random payload bytes for the importer benchmarks: never 0, so that no start code can
// appear inside a unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velk_bench {

inline void fill_without_zeros(std::vector<uint8_t> &out, size_t size, uint32_t &seed)
{
	out.reserve(size);
	while (out.size() < size) {
		seed = seed * 1103515245 + 12345;
		out.push_back(uint8_t(1 + (seed >> 16) % 255));
	}
}

} // namespace velk_bench
