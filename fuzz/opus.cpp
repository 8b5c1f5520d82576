// An Opus track: its OpusHead, then its packets.
#include "audio-track-input.hpp"
#include "velk/import/opus.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	vuk_fuzz::FuzzInput input(data, size);
	vuk_fuzz::import_audio_track<velk::OpusImporter>(input, velk::opus_parse_head);
	return 0;
}
