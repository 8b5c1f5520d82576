// Codec strings of a catalog, read as a video codec and as an audio codec: what parses is written
// again and must parse back the same.
#include "fuzz-input.hpp"
#include "velk/catalog/codec.hpp"

#include <cstdlib>

using namespace velk;

namespace {

template <class Codec> void check(std::string_view text)
{
	auto codec = Codec::parse(text);
	if (!codec)
		return;
	(void)codec->debug();
	auto again = Codec::parse(codec->to_string());
	if (!again || !(*again == *codec))
		std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::string_view text = vuk_fuzz::as_text({data, size});
	check<VideoCodec>(text);
	check<AudioCodec>(text);
	(void)parse_av1(text);
	return 0;
}
