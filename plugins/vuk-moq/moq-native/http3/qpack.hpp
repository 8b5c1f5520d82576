// Header blocks through nghttp3's QPACK coder with no dynamic table: the encoder and decoder
// streams stay empty, so each block stands alone.
#pragma once

#include "moq-lite/result.hpp"
#include "moq-native/webtransport/set-up.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace moq_native {

// The block for a HEADERS frame's payload.
moq_lite::Result<std::vector<uint8_t>, std::string> encode_header_block(const std::vector<Http3Header> &headers);
// Every field in order; a block that needs a dynamic table, or is cut short, is refused.
moq_lite::Result<std::vector<Http3Header>, std::string> decode_header_block(std::span<const uint8_t> block);

// The value of the first field with this name.
const std::string *find_header(const std::vector<Http3Header> &headers, std::string_view name);

} // namespace moq_native
