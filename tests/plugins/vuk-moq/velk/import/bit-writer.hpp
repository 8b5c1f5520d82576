// Builds bitstreams for the parameter-set tests: fixed-width fields and exp-Golomb codes.
#pragma once

#include <cstdint>
#include <vector>

namespace velk_test {

class BitWriter {
      public:
	BitWriter &u(unsigned bits, uint64_t value)
	{
		for (unsigned i = bits; i-- > 0;)
			bit((value >> i) & 1);
		return *this;
	}
	BitWriter &ue(uint64_t value)
	{
		uint64_t coded = value + 1;
		unsigned length = 0;
		while ((coded >> length) > 1)
			length++;
		u(length, 0);
		return u(length + 1, coded);
	}
	BitWriter &se(int64_t value) { return ue(value > 0 ? uint64_t(value) * 2 - 1 : uint64_t(-value) * 2); }
	BitWriter &bit(bool set)
	{
		if (used_ % 8 == 0)
			bytes_.push_back(0);
		if (set)
			bytes_.back() |= uint8_t(0x80 >> (used_ % 8));
		used_++;
		return *this;
	}
	// The stop bit and zero padding to the byte boundary.
	std::vector<uint8_t> finish()
	{
		bit(true);
		return bytes_;
	}
	std::vector<uint8_t> bytes() const { return bytes_; }

      private:
	std::vector<uint8_t> bytes_;
	size_t used_ = 0;
};

} // namespace velk_test
