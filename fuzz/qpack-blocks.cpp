// A peer's QPACK header block: what decodes is encoded again and must read back the same.
#include "moq-native/http3/qpack.hpp"

#include <cstdlib>

using namespace moq_native;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	auto headers = decode_header_block(std::span<const uint8_t>(data, size));
	if (!headers)
		return 0;
	(void)find_header(*headers, ":status");
	auto block = encode_header_block(*headers);
	if (!block)
		return 0;
	auto again = decode_header_block(*block);
	if (!again || *again != *headers)
		std::abort();
	return 0;
}
