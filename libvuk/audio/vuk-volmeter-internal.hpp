// The meter's measurement of one audio block, as its capture callback runs it.
#pragma once

#include "vuk-audio-controls.h"

namespace libvuk::volmeter {

// Peak of one channel's block from groups of four samples (a tail of one to three is left for
// the next block's carried samples); `previous` holds the last four samples before the block and
// receives this block's last four.
EXPORT float process_peak(const float *samples, size_t frames, float previous[4], vuk_peak_meter_type type);

// Measures a block and calls the meter's callbacks; `muted` is the block's mute flag and
// `source_muted` the user's own mute of the source.
EXPORT void data_received(vuk_volmeter_t *volmeter, const audio_data *data, bool muted, bool source_muted);

} // namespace libvuk::volmeter
