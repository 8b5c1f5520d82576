// Random byte buffers for the bitstream parsers, each in an allocation of exactly its size so that
// the address sanitizer sees any read past its end; start codes and OBU headers are sown in.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace vuk_test {

inline std::vector<std::vector<uint8_t>> fuzz_buffers(uint32_t seed, size_t count)
{
	std::mt19937 random(seed);
	std::vector<std::vector<uint8_t>> buffers;
	for (size_t i = 0; i < count; i++) {
		std::vector<uint8_t> bytes(random() % 64);
		for (uint8_t &byte : bytes) {
			const uint32_t pick = random() % 8;
			byte = pick < 3 ? 0 : pick == 3 ? 1 : static_cast<uint8_t>(random());
		}
		buffers.push_back(std::move(bytes));
	}
	return buffers;
}

} // namespace vuk_test
