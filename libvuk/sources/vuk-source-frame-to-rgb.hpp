// Decoded 8-bit 4:2:0 frames turned into RGBA on the CPU, sampled and rounded as the format
// conversion effect does, for renderers that would run that effect on the CPU anyway.
#pragma once

#include "vuk-source-frame.h"
#include "util/c99defs.h"

#include <cstdint>
#include <vector>

// True for the frames the conversion takes: I420 and NV12 of SDR transfer, of even width and height.
EXPORT bool frame_converts_on_the_cpu(const vuk_source_frame *frame);
// Writes the frame's picture as RGBA rows (alpha 255) of `linesize` bytes into `destination`; `scratch` holds
// the rows it works on, kept by the caller from frame to frame.
EXPORT void convert_frame_to_rgba(const vuk_source_frame *frame, uint8_t *destination, uint32_t linesize,
				  std::vector<uint8_t> &scratch);
