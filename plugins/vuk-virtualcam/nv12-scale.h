// The filter's pixel work: a 24-bit picture into NV12 once, and NV12 frames into the pin's format
// and size by nearest-neighbour sampling.
#pragma once

#include <cstdint>
#include <vector>

enum scale_conversion : int32_t { SCALE_TO_NV12 = 0, SCALE_TO_I420 = 1, SCALE_TO_YUY2 = 2 };

struct scale_params {
	int32_t conversion;
	int32_t src_width;
	int32_t src_height;
	int32_t dst_width;
	int32_t dst_height;
};

// BT.601 limited range. Rows are `stride` bytes apart, pixels B, G, R. An odd last row or column
// keeps its luma and has no chroma of its own.
std::vector<uint8_t> bgr_to_nv12(const uint8_t *bgr, int32_t stride, int32_t width, int32_t height);

// Fills one output frame: dst_width × dst_height × 3 / 2 bytes for NV12 and I420, × 2 for YUY2.
// The source is an NV12 frame of src_width × src_height. Odd sizes are sampled as the even sizes
// below them, so nothing outside either frame is touched.
void nv12_scale(const scale_params &params, uint8_t *output, const uint8_t *source);

// The bytes nv12_scale writes for these parameters at most.
int64_t nv12_scale_output_size(const scale_params &params);
