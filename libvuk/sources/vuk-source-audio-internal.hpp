// What the core audio mix asks of one source for one block: its buffers, made with the source,
// and the three ways a source renders a block into its per-bus output.
#pragma once

#include "vuk-defs.h"
#include "vuk-source.h"

#include <cstddef>
#include <cstdint>

// Whether the mixer bit of `mix` is set in a source's mixer mask.
inline bool audio_mix_routed(uint32_t mask, size_t mix)
{
	return (mask & (1u << mix)) != 0;
}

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

// Queues planar float frames dated `timestamp` behind what the source holds, without the input
// road's timing rules; the first block of an empty input dates it. Tests of the core mix feed
// sources with it.
EXPORT void vuk_source_buffer_audio(vuk_source *source, const float *const *planes, size_t channels, size_t frames,
				    uint64_t timestamp);

// Empties the input and dates it `timestamp`; the caller holds the audio buffer mutex.
EXPORT void source_reset_audio_data(vuk_source *source, uint64_t timestamp);

// The input road of one block, without the null checks: conversion, balance, mono, filters,
// timing, buffering and capture callbacks. The mixer-callback path enters here too.
void source_output_audio_block(vuk_source *source, const vuk_source_audio_input &audio_in);
// Dates one filtered block and buffers it; the caller holds the audio mutex.
void source_place_audio(vuk_source *source, const vuk_audio_planes &block, uint32_t rate, size_t channels,
			uint64_t now);
// The core output's rate and layout as float planar; false while there is no output.
bool core_audio_format(resampler_format &format);
// The converted planes and the resampler, at the source's final free.
void source_free_audio_input(vuk_source *source);

// Volume of one block: the applied state at a time, and the block's volume or envelope.
float source_volume_at(vuk_source *source, uint64_t t);
// Whether push-to-mute or push-to-talk, in the key states given, silence the source at t; a held
// key's stop time moves on to t plus its delay.
bool source_keys_silence(vuk_source *source, bool push_to_mute_pressed, bool push_to_talk_pressed, uint64_t t);
void apply_source_volume(vuk_source *source, uint32_t mixers, size_t channels, size_t sample_rate);
