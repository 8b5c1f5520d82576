// The CPU's conversion of 4:2:0 frames to RGBA, in whichever build the processor loads, against a
// pixel-at-a-time model of the same sampling and arithmetic: byte for byte, at widths that fill
// whole vectors and widths that end in part of one, with standard matrices and others.
#include "libvuk/sources/vuk-source-frame-to-rgb.hpp"

#include "libvuk/media-io/media-formats.h"
#include "libvuk/media-io/video-frame.h"
#include "libvuk/util/bmem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// A frame of random codes (a fixed seed), its matrix and range those of BT.709.
class random_frame {
      public:
	random_frame(video_format format, uint32_t width, uint32_t height, bool full_range)
	{
		vuk_source_frame_init(&frame, format, width, height);
		std::mt19937 codes(width * 31 + height);
		for (size_t plane = 0; plane < MAX_AV_PLANES && frame.data[plane]; plane++)
			for (uint32_t row = 0; row < (plane == 0 ? height : height / 2); row++)
				for (uint32_t x = 0; x < frame.linesize[plane]; x++)
					frame.data[plane][size_t(frame.linesize[plane]) * row + x] = uint8_t(codes());
		frame.full_range = full_range;
		video_format_get_parameters_for_format(
			VIDEO_CS_709, full_range ? VIDEO_RANGE_FULL : VIDEO_RANGE_PARTIAL, format, frame.color_matrix,
			frame.color_range_min, frame.color_range_max);
	}
	~random_frame() { bfree(frame.data[0]); }
	random_frame(const random_frame &) = delete;
	random_frame &operator=(const random_frame &) = delete;

	vuk_source_frame frame = {};
};

// The chroma code at picture column `x` of chroma row `row`: on a sample, the sample; between two,
// their rounded mean; past the last sample, the last.
int spread_chroma(const vuk_source_frame &frame, int channel, uint32_t row, uint32_t x)
{
	const bool two_planes = frame.format == VIDEO_FORMAT_NV12;
	const uint8_t *plane = two_planes ? frame.data[1] + channel : frame.data[1 + channel];
	const uint32_t step = two_planes ? 2 : 1;
	const uint8_t *in = plane + size_t(row) * frame.linesize[two_planes ? 1 : 1 + channel];
	const uint32_t sample = x / 2;
	if (x % 2 == 0 || sample + 1 >= frame.width / 2)
		return in[sample * step];
	return (in[sample * step] + in[(sample + 1) * step] + 1) >> 1;
}

float clamped(float value, float low, float high)
{
	return std::min(std::max(value, low), high);
}

// One pixel as RGBA bytes: three quarters of the nearer chroma row and a quarter of the other,
// the codes clamped to the range, the matrix in code units, rounded to the nearest 8-bit code.
void model_pixel(const vuk_source_frame &frame, uint32_t x, uint32_t row, uint8_t *out)
{
	const uint32_t chroma_rows = frame.height / 2;
	const uint32_t nearer = row / 2;
	const uint32_t farther = row % 2 ? std::min(nearer + 1, chroma_rows - 1) : (nearer ? nearer - 1 : 0);
	float codes[3] = {float(frame.data[0][size_t(frame.linesize[0]) * row + x])};
	for (int channel = 0; channel < 2; channel++)
		codes[1 + channel] = float((spread_chroma(frame, channel, nearer, x) * 3 +
					    spread_chroma(frame, channel, farther, x) + 2) >>
					   2);
	for (int i = 0; i < 3; i++)
		codes[i] = frame.full_range ? clamped(codes[i], 0.0f, 255.0f)
					    : clamped(codes[i], frame.color_range_min[i] * 255.0f,
						      frame.color_range_max[i] * 255.0f);
	const float *m = frame.color_matrix;
	for (int channel = 0; channel < 3; channel++) {
		const float value = codes[0] * m[channel * 4] + codes[1] * m[channel * 4 + 1] +
				    codes[2] * m[channel * 4 + 2] + (m[channel * 4 + 3] * 255.0f + 0.5f);
		out[channel] = uint8_t(clamped(value, 0.5f, 255.5f));
	}
	out[3] = 255;
}

struct conversion_case {
	video_format format;
	uint32_t width;
	uint32_t height;
	bool full_range;
};

// The frame converted into rows longer than the picture, so that a write past a row's end shows,
// against the model byte for byte. The first row starts on a 64-byte boundary and most others do
// not, as vectors are stored one way or the other by their alignment.
void expect_the_models_bytes(const vuk_source_frame &frame, const std::string &name)
{
	const uint32_t linesize = frame.width * 4 + 16;
	const size_t bytes = size_t(linesize) * frame.height;
	std::vector<uint8_t> storage(bytes + 64, 0x5a);
	uint8_t *const picture = storage.data() + (64 - reinterpret_cast<uintptr_t>(storage.data()) % 64) % 64;
	std::vector<uint8_t> scratch;
	convert_frame_to_rgba(&frame, picture, linesize, scratch);

	std::vector<uint8_t> expected(bytes, 0x5a);
	for (uint32_t row = 0; row < frame.height; row++)
		for (uint32_t x = 0; x < frame.width; x++)
			model_pixel(frame, x, row, expected.data() + size_t(row) * linesize + x * 4);
	for (size_t i = 0; i < bytes; i++)
		ASSERT_EQ(int(picture[i]), int(expected[i]))
			<< name << " row " << i / linesize << " byte " << i % linesize;
}

TEST(FrameToRgba, GivesTheModelsBytesInWholeAndPartVectors)
{
	const conversion_case cases[] = {
		{VIDEO_FORMAT_I420, 64, 6, false}, {VIDEO_FORMAT_I420, 38, 10, true},
		{VIDEO_FORMAT_NV12, 64, 6, true},  {VIDEO_FORMAT_NV12, 30, 4, false},
		{VIDEO_FORMAT_I420, 2, 2, false},  {VIDEO_FORMAT_NV12, 1922, 4, false},
	};
	for (const conversion_case &shape : cases) {
		const std::string name = std::string(get_video_format_name(shape.format)) + " " +
					 std::to_string(shape.width) + "x" + std::to_string(shape.height) +
					 (shape.full_range ? " full" : " partial");
		random_frame source(shape.format, shape.width, shape.height, shape.full_range);
		expect_the_models_bytes(source.frame, name);
	}
}

// Matrices and ranges a source may give besides BT.709's: other standard ones, and ones with a
// product the standard ones lack, a row's own luma coefficient, a range between codes or values
// past the 32-bit integers.
TEST(FrameToRgba, GivesTheModelsBytesForOtherMatricesAndRanges)
{
	struct matrix_case {
		const char *name;
		video_format format;
		void (*adjust)(vuk_source_frame &frame);
	};
	const matrix_case cases[] = {
		{"BT.601 full", VIDEO_FORMAT_I420,
		 [](vuk_source_frame &frame) {
			 frame.full_range = true;
			 video_format_get_parameters_for_format(VIDEO_CS_601, VIDEO_RANGE_FULL, frame.format,
								frame.color_matrix, frame.color_range_min,
								frame.color_range_max);
		 }},
		{"BT.2100 partial", VIDEO_FORMAT_NV12,
		 [](vuk_source_frame &frame) {
			 video_format_get_parameters_for_format(VIDEO_CS_2100_PQ, VIDEO_RANGE_PARTIAL, frame.format,
								frame.color_matrix, frame.color_range_min,
								frame.color_range_max);
		 }},
		{"red takes Cb", VIDEO_FORMAT_I420, [](vuk_source_frame &frame) { frame.color_matrix[1] = 0.3f; }},
		{"blue takes Cr", VIDEO_FORMAT_NV12, [](vuk_source_frame &frame) { frame.color_matrix[10] = -0.4f; }},
		{"blue's own luma", VIDEO_FORMAT_I420, [](vuk_source_frame &frame) { frame.color_matrix[8] = 1.3f; }},
		{"range between codes", VIDEO_FORMAT_NV12,
		 [](vuk_source_frame &frame) {
			 frame.color_range_min[1] = 20.5f / 255.0f;
			 frame.color_range_max[0] = 230.25f / 255.0f;
		 }},
		{"values past the integers", VIDEO_FORMAT_I420,
		 [](vuk_source_frame &frame) {
			 frame.color_matrix[0] = frame.color_matrix[4] = frame.color_matrix[8] = 1.0e7f;
			 frame.color_matrix[9] = -3.0e7f;
		 }},
	};
	for (const matrix_case &matrix : cases) {
		random_frame source(matrix.format, 1922, 4, false);
		matrix.adjust(source.frame);
		expect_the_models_bytes(source.frame, matrix.name);
	}
}

} // namespace
