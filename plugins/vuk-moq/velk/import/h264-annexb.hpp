// Splitting an Annex B stream into NAL units at its 3- and 4-byte start codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "velk/error.hpp"

namespace velk {

struct StartCode {
	size_t offset;
	size_t length; // 3 or 4
};

// The start code length at the front, nothing when too few bytes tell, or the error.
ImportResult<std::optional<size_t>> annexb_start_code(std::span<const uint8_t> bytes);

// The first 00 00 01, reported as 4 bytes long when a 0 inside the bytes stands before it.
std::optional<StartCode> annexb_find_start_code(std::span<const uint8_t> bytes);

// The state of one split: a view into the caller's bytes.
struct AnnexbNalIterator {
	std::span<const uint8_t> rest;
	std::optional<size_t> front; // the start code length at the front of rest, once known
};

// The next unit followed by a further start code; nothing when no further start code follows.
ImportResult<std::optional<std::span<const uint8_t>>> annexb_next_nal(AnnexbNalIterator &iterator);

// Hands every unit to the visitor, the one after the last start code included (even when empty),
// and stops at the visitor's first error.
template <typename Visit> ImportResult<void> annexb_for_each_nal(std::span<const uint8_t> bytes, Visit &&visit)
{
	AnnexbNalIterator iterator{bytes, std::nullopt};
	for (;;) {
		auto unit = annexb_next_nal(iterator);
		if (!unit)
			return unit.error();
		if (!*unit)
			break;
		if (auto handled = visit(**unit); !handled)
			return handled.error();
	}
	size_t front = 0;
	if (iterator.front) {
		front = *iterator.front;
	} else {
		auto code = annexb_start_code(iterator.rest);
		if (!code)
			return code.error();
		if (!*code)
			return {};
		front = **code;
	}
	return visit(iterator.rest.subspan(front));
}

} // namespace velk
