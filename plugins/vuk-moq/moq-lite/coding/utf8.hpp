// UTF-8 validation of text read from the wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace moq_lite {

// Why bytes were refused as text; owns the rejected bytes.
struct Utf8Error {
	std::vector<uint8_t> bytes;
	size_t valid_up_to = 0;

	friend bool operator==(const Utf8Error &, const Utf8Error &) = default;
};

// The length of the longest valid prefix when the bytes are not well-formed UTF-8, otherwise nothing.
std::optional<size_t> utf8_invalid_at(std::span<const uint8_t> bytes);

} // namespace moq_lite
