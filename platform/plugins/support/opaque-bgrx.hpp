// Opaque BGRX rows written as RGBA rows of alpha 255, in one pass, for a picture the renderer
// copies into an RGBA or BGRA target instead of drawing it.
#pragma once

#include <cstdint>

// `width` pixels of `height` rows; the X byte is dropped, whatever it holds.
void copy_bgrx_as_rgba(const uint8_t *source, uint32_t source_linesize, uint8_t *destination,
		       uint32_t destination_linesize, uint32_t width, uint32_t height);
