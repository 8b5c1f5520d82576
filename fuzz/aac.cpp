// An AAC track: its AudioSpecificConfig, then its frames.
#include "audio-track-input.hpp"
#include "velk/import/aac.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	vuk_fuzz::FuzzInput input(data, size);
	vuk_fuzz::import_audio_track<velk::Aac>(input, velk::aac_parse_config);
	return 0;
}
