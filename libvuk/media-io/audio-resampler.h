/* The audio converter between rates, sample formats and speaker layouts. */
#pragma once

#include "media-formats.h"

VUK_C_BEGIN

struct resampler_format {
	uint32_t samples_per_sec;
	enum audio_format format;
	enum speaker_layout speakers;
};

typedef struct audio_resampler audio_resampler_t;

EXPORT audio_resampler_t *audio_resampler_create(const struct resampler_format *dst,
						 const struct resampler_format *src);
EXPORT void audio_resampler_destroy(audio_resampler_t *resampler);

/* Converts in_frames frames; the output planes stay valid until the next call. ts_offset receives
 * the converter's buffered delay in ns, by which the output lags its input. */
EXPORT bool audio_resampler_resample(audio_resampler_t *resampler, uint8_t *output[], uint32_t *out_frames,
				     uint64_t *ts_offset, const uint8_t *const input[], uint32_t in_frames);

VUK_C_END
