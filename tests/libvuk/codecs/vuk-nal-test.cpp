/*
 * Checks the start code search that splits a stream into units. A table covers the edge cases by
 * offset, and a second test compares the search with a simple byte loop on random buffers.
 */
#include "libvuk/vuk-nal.h"
#include "libvuk/bitstream-fuzz.hpp"

#include <gtest/gtest.h>

namespace {

struct StartCodeCase {
	std::vector<uint8_t> bytes;
	size_t from;
	// An offset from the start of the buffer, not from the search start; a four-byte code is
	// reported at its leading zero.
	ptrdiff_t expected; // -1 for none (the end)
};

TEST(NalStartCode, FindsTheFirstCodeThatAByteFollows)
{
	const StartCodeCase cases[] = {
		{{0, 0, 0, 1, 0x65, 0x88}, 0, 0},
		{{0, 0, 1, 0x65}, 0, 0},
		{{0x11, 0, 0, 1, 0x65}, 0, 1},
		{{0x11, 0, 0, 0, 1, 0x65}, 0, 1},
		{{0, 0, 0, 1, 0x65}, 1, 1},     // the search may not reach back before its start
		{{0x11, 0x22, 0, 0, 1}, 0, -1}, // the last three bytes: nothing follows
		{{0, 0}, 0, -1},
		{{}, 0, -1},
		{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 0, 1, 0x41}, 0, 14},
		{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0, 0, 0, 1, 0x41}, 0, 13},
		{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 0, 2, 0, 0, 3, 0x41}, 0, -1},
		{{9, 0, 0, 1, 0x41, 9, 9, 9, 9, 9, 9, 9, 9, 0, 0, 1, 0x41}, 5, 13},
	};
	for (const auto &c : cases) {
		std::vector<uint8_t> bytes = c.bytes;
		const uint8_t *begin = bytes.data();
		const uint8_t *end = begin + bytes.size();
		const uint8_t *found = vuk_nal_find_startcode(begin + c.from, end);
		EXPECT_EQ(found, c.expected < 0 ? end : begin + c.expected) << "case of " << bytes.size() << " bytes";
	}
}

// The word scan agrees with a plain byte-by-byte search at every alignment.
TEST(NalStartCode, WordScanMatchesAByteScan)
{
	for (const auto &bytes : vuk_test::fuzz_buffers(7, 3000)) {
		const uint8_t *begin = bytes.data();
		const uint8_t *end = begin + bytes.size();
		// A step of 3 shares no factor with a word size of 4 or 8, so the starts run through the
		// different alignments.
		for (size_t from = 0; from < bytes.size(); from += 3) {
			const uint8_t *expected = end;
			// The bound i + 3 leaves room for the byte that must follow the three of the code.
			for (size_t i = from; i + 3 < bytes.size(); i++)
				if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
					expected = begin + i;
					break;
				}
			// A zero before the code belongs to its four-byte form, unless it lies ahead of the
			// search start.
			if (expected != end && expected > begin + from && expected[-1] == 0)
				expected--;
			ASSERT_EQ(vuk_nal_find_startcode(begin + from, end), expected);
		}
	}
}

} // namespace
