// A block of 32-bit float planar stereo handed to a source's input road, as an audio plug-in
// hands it over; shared by the filter tests and benchmarks.
#pragma once

#include "libvuk/vuk.h"

#include <cstdint>

namespace plugin_test {

inline void output_stereo_block(vuk_source *source, const float *left, const float *right, uint32_t frames,
				uint32_t sample_rate, uint64_t timestamp)
{
	vuk_source_audio_input in = {};
	in.data[0] = reinterpret_cast<const uint8_t *>(left);
	in.data[1] = reinterpret_cast<const uint8_t *>(right);
	in.frames = frames;
	in.speakers = SPEAKERS_STEREO;
	in.format = AUDIO_FORMAT_FLOAT_PLANAR;
	in.samples_per_sec = sample_rate;
	in.timestamp = timestamp;
	vuk_source_output_audio(source, &in);
}

} // namespace plugin_test
