// Opaque BGRX rows written as BGRA or RGBA rows of alpha 255, in one pass, for a picture the
// renderer copies into a target of that format instead of drawing it.
#pragma once

#include <cstdint>

// `width` pixels of `height` rows; the X byte is dropped, whatever it holds. With `red_first` the
// rows are RGBA, else BGRA.
void copy_bgrx_as_opaque(const uint8_t *source, uint32_t source_linesize, uint8_t *destination,
			 uint32_t destination_linesize, uint32_t width, uint32_t height, bool red_first);
