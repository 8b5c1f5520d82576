// Decoded sound as the core's audio blocks: samples handed over as they are where the core reads
// the sample format and channel count, others converted to float planes first.
#pragma once

#include "libvuk/vuk-source.h"

extern "C" {
#include <libavutil/frame.h>
}

struct SwrContext;

class audio_converter {
      public:
	audio_converter() = default;
	~audio_converter();
	audio_converter(const audio_converter &) = delete;
	audio_converter &operator=(const audio_converter &) = delete;

	// The block points into `frame` or into the converter's own buffer, valid until the next
	// call; its timestamp is left for the caller. False when the sound cannot be played.
	bool convert(const AVFrame *frame, vuk_source_audio_input &out);

      private:
	bool convert_samples(const AVFrame *frame, speaker_layout speakers);

	SwrContext *resampler = nullptr;
	int resampler_format = -1;
	int resampler_rate = 0;
	int resampler_channels = 0;
	uint8_t **buffer = nullptr;
	int buffer_frames = 0;
	int buffer_channels = 0;
	int converted_frames = 0;
	bool warned = false;
};
