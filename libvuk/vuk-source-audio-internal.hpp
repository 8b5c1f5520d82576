// What the core audio mix asks of one source for one block: its buffers, made with the source,
// and the three ways a source renders a block into its per-bus output.
#pragma once

#include "vuk-defs.h"

#include <cstddef>
#include <cstdint>

// Per-bus output for sources with audio or composite audio, the callback block for types that mix
// on the audio thread, and the input lock; false when the lock cannot be made.
bool vuk_source_audio_buffers_init(vuk_source *source);
void vuk_source_audio_buffers_free(vuk_source *source);

// Renders one block of 1024 frames into the per-bus output for the buses in `mixers`; marks the
// source pending when it has nothing for the block.
EXPORT void render_source_audio(vuk_source *source, uint32_t mixers, size_t channels, size_t sample_rate);
void render_composite_audio(vuk_source *source, uint32_t mixers, size_t channels, size_t sample_rate);
void render_mixing_source_audio(vuk_source *source, size_t channels, size_t sample_rate);
void mix_buffered_source_audio(vuk_source *source, uint32_t mixers, size_t channels, size_t sample_rate);

// Queues planar float frames dated `timestamp` behind what the source holds; the first block of an
// empty input dates it. The source's own input road replaces this with its timing rules.
EXPORT void vuk_source_buffer_audio(vuk_source *source, const float *const *planes, size_t channels, size_t frames,
				    uint64_t timestamp);

// Empties the input and dates it `timestamp`; the caller holds the audio buffer mutex.
void source_reset_audio_data(vuk_source *source, uint64_t timestamp);
