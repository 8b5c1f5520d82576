// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
#include "moq-lite/coding/utf8.hpp"

namespace moq_lite {

// Walks the bytes one sequence at a time and returns the start of the first bad one, so everything
// before that offset is valid.
std::optional<size_t> utf8_invalid_at(std::span<const uint8_t> bytes)
{
	size_t i = 0;
	const size_t n = bytes.size();
	while (i < n) {
		const uint8_t lead = bytes[i];
		if (lead < 0x80) {
			++i;
			continue;
		}
		size_t length;
		uint8_t low = 0x80, high = 0xBF; // allowed range of the second byte
		if (lead >= 0xC2 && lead <= 0xDF) {
			length = 2;
		} else if (lead >= 0xE0 && lead <= 0xEF) {
			length = 3;
			// E0 80 would begin an overlong form and ED A0 a surrogate, so these leads narrow the
			// second byte's range.
			if (lead == 0xE0)
				low = 0xA0;
			else if (lead == 0xED)
				high = 0x9F;
		} else if (lead >= 0xF0 && lead <= 0xF4) {
			length = 4;
			if (lead == 0xF0)
				low = 0x90;
			else if (lead == 0xF4)
				high = 0x8F;
		} else {
			return i;
		}
		// A sequence cut off by the end of input is also invalid, and this check keeps the reads
		// below in bounds.
		if (n - i < length)
			return i;
		if (bytes[i + 1] < low || bytes[i + 1] > high)
			return i;
		for (size_t k = 2; k < length; ++k)
			if ((bytes[i + k] & 0xC0) != 0x80)
				return i;
		i += length;
	}
	return std::nullopt;
}

} // namespace moq_lite
