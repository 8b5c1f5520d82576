// Pixel helpers shared by the image decoder and the image record: alpha modes on packed 8-bit
// pixels and the cap on decoded image sizes.
#pragma once

#include "image-file.h"

#include <cstddef>
#include <cstdint>

// Decoded images wider or higher than this are refused: no texture could hold them.
constexpr uint64_t max_image_side = 16384;
constexpr uint64_t max_image_bytes = max_image_side * max_image_side * 8;

// Byte size of width x height pixels of bytes_per_pixel, or 0 when it is empty or over the caps.
uint64_t image_byte_size(uint64_t width, uint64_t height, uint64_t bytes_per_pixel);

float srgb_to_linear(float value);
float linear_to_srgb(float value);

// Colour channel (0 to 1) combined with alpha (0 to 1) by the mode.
float apply_alpha_mode(float colour, float alpha, gs_image_alpha_mode mode);

// The integer part of value x 255 + 0.5.
uint8_t quantise_channel(float value);

// Applies the mode in place to pixels whose fourth byte is alpha; mode 0 leaves them alone.
void apply_alpha_to_pixels(uint8_t *pixels, size_t pixel_count, gs_image_alpha_mode mode);
