// The mapping of WebTransport error codes both ways.
#include "moq-native/webtransport/codes.hpp"

namespace moq_native {

// Leaves one value unused after each run of 30 codes: code 29 lands at offset 29, code 30 at
// offset 31, and offset 30 maps back to nothing.
uint64_t webtransport_code_to_http3(uint32_t code)
{
	return webtransport_code_first + code + code / 0x1e;
}

std::optional<uint32_t> webtransport_code_from_http3(uint64_t code)
{
	if (code < webtransport_code_first || code > webtransport_code_to_http3(UINT32_MAX))
		return std::nullopt;
	const uint64_t offset = code - webtransport_code_first;
	if (offset % 0x1f == 0x1e)
		return std::nullopt;
	return static_cast<uint32_t>(offset - offset / 0x1f);
}

} // namespace moq_native
