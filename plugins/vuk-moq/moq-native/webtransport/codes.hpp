// WebTransport's application error codes inside the HTTP/3 code space: 32-bit codes spread over
// a range that skips every 31st value, which is kept for greasing.
#pragma once

#include <cstdint>
#include <optional>

namespace moq_native {

inline constexpr uint64_t webtransport_code_first = 0x52e4a40fa8db;

uint64_t webtransport_code_to_http3(uint32_t code);
// Nothing for a code outside the range or on one of its greasing values; stream errors then
// report code 0.
std::optional<uint32_t> webtransport_code_from_http3(uint64_t code);

} // namespace moq_native
