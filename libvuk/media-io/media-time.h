/* Conversions between audio frame counts and nanoseconds, exact over any run length. */
#pragma once

#include "util/c99defs.h"

VUK_C_BEGIN

/* frames × 1,000,000,000 / rate with a 128-bit product and integer division; 0 for rate 0. */
EXPORT uint64_t audio_frames_to_ns(uint32_t sample_rate, uint64_t frames);
/* ns × rate / 1,000,000,000 with a 128-bit product and integer division. */
EXPORT uint64_t ns_to_audio_frames(uint32_t sample_rate, uint64_t ns);

VUK_C_END
