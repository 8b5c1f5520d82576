// Sequence parameter sets of H.264 (escaped, as they come in a stream) and of H.265.
#include "velk/import/h264-sps.hpp"
#include "velk/import/h265-sps.hpp"

using namespace velk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::span<const uint8_t> bytes(data, size);
	(void)h264_parse_sps(h264_unescape_rbsp(bytes));
	(void)h265_parse_sps(bytes);
	return 0;
}
