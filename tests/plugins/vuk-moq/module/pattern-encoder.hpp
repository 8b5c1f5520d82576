// A video encoder type of the tests' own over libx264: each frame is a pattern that carries the
// frame's index in large blocks (bit b of the index lights column b % 10 of row b / 10, so a
// player that lags a thousand frames behind still reads distinct indices), encoded with its
// headers in every keyframe. What the player decodes can be read back to the index and compared.
#pragma once

#include "libvuk/vuk-encoder.h"

#include <cstdint>
#include <vector>

namespace moq_module_test {

inline constexpr uint32_t pattern_columns = 10;
inline constexpr uint32_t pattern_rows = 2;

// Registers "pattern_h264" (codec "h264"), a keyframe every `keyframe_interval` frames.
void register_pattern_encoder(int keyframe_interval);

// The pts each published index went out with, in the encoder's 1/30 time base.
int64_t pattern_pts(uint32_t index);
void clear_pattern_pts();

// The luma of frame `index` at (x, y) in a picture of that size.
uint8_t pattern_luma(uint32_t index, uint32_t x, uint32_t y, uint32_t width, uint32_t height);

// The index an RGBA picture shows, read at the middle of each block.
uint32_t pattern_index(const uint8_t *rgba, uint32_t width, uint32_t height, uint32_t stride);

// PSNR in dB of the picture's grey level against the pattern of that index.
double pattern_psnr(const uint8_t *rgba, uint32_t width, uint32_t height, uint32_t stride, uint32_t index);

} // namespace moq_module_test
