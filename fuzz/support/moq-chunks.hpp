// The bytes of a MoQ stream as two chunks received apart, split where the input says: the chunk
// chain must read them as the one buffer does.
#pragma once

#include "moq-lite/coding/bytes.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace vuk_fuzz {

inline std::vector<moq_lite::Bytes> two_chunks(std::span<const uint8_t> bytes, size_t split)
{
	const size_t first = std::min(split, bytes.size());
	return {moq_lite::Bytes::copy_from(bytes.first(first)), moq_lite::Bytes::copy_from(bytes.subspan(first))};
}

} // namespace vuk_fuzz
