// The steps of the core audio mix, shared by its files: time in frames and nanoseconds, the
// buffering that keeps the mix behind real time, and the taking of mixed input out of sources.
#pragma once

#include "vuk-audio-internal.hpp"

#include <cstddef>
#include <cstdint>

constexpr uint64_t audio_block_frames = 1024;

inline uint64_t audio_frames_from_ns(uint32_t rate, uint64_t ns)
{
	return static_cast<uint64_t>(static_cast<unsigned __int128>(rate) * ns / 1000000000ull);
}

inline uint64_t audio_ns_from_frames(uint32_t rate, uint64_t frames)
{
	return static_cast<uint64_t>(static_cast<unsigned __int128>(frames) * 1000000000ull / rate);
}

inline int audio_blocks_to_ms(uint32_t rate, int blocks)
{
	return static_cast<int>(static_cast<int64_t>(blocks) * 1024000 / rate);
}

// Where a source's audio starts inside the block. Frame times round down, so a source one
// nanosecond before the block starts with it.
inline uint64_t audio_block_offset(uint32_t rate, uint64_t source_ts, const audio_block_range &ts)
{
	return source_ts <= ts.start ? 0 : audio_frames_from_ns(rate, source_ts - ts.start);
}

// With the audio-sources lock held: the earliest dated source that has audio for the block, or
// null with `min` unchanged.
const char *find_min_audio_ts(uint32_t rate, uint64_t &min);
void grow_audio_buffering(vuk_audio_state &state, uint32_t rate, audio_block_range &ts, uint64_t min, const char *name);
void apply_fixed_audio_buffering(vuk_audio_state &state, uint32_t rate, audio_block_range &ts);

// With the source's input lock held.
bool skip_lagging_audio(vuk_source *source, size_t channels, uint32_t rate, uint64_t block_start);
void discard_mixed_audio(vuk_source *source, size_t channels, uint32_t rate, const audio_block_range &ts);
