// A peer's SETTINGS payload: what decodes is encoded again and must read back the same.
#include "moq-native/http3/frame.hpp"

#include <cstdlib>

using namespace moq_native;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	auto settings = decode_settings_payload(std::span<const uint8_t>(data, size));
	if (!settings)
		return 0;
	auto again = decode_settings_payload(encode_settings_payload(*settings));
	if (!again || *again != *settings)
		std::abort();
	return 0;
}
