// An audio pipe for encoder tests: 48 kHz float planar stereo whose input never delivers, so that
// tests hand blocks to encoders themselves.
#pragma once

#include "libvuk/vuk.h"

namespace vuk_test {

inline audio_output_info silent_stereo_audio_info()
{
	return {"audio",
		48000,
		AUDIO_FORMAT_FLOAT_PLANAR,
		SPEAKERS_STEREO,
		[](void *, uint64_t, uint64_t, uint64_t *, uint32_t, audio_output_data *) { return false; },
		nullptr};
}

} // namespace vuk_test
