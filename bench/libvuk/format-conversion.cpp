// The UYVX row converters (1080p) against the plain per-pixel reading of the same conversion.
#include "bench/support/bench-runner.hpp"

#include "libvuk/media-io/format-conversion.h"
#include "libvuk/media-io/video-frame.h"

namespace {

constexpr uint32_t width = 1920, height = 1080;

struct Frames {
	video_frame packed, i420, nv12;
	Frames()
	{
		video_frame_init(&packed, VIDEO_FORMAT_BGRA, width, height);
		video_frame_init(&i420, VIDEO_FORMAT_I420, width, height);
		video_frame_init(&nv12, VIDEO_FORMAT_NV12, width, height);
		// The product wraps at 256, giving a repeating pattern: byte 36 is 252 and byte 37 is 259
		// - 256 = 3.
		for (size_t i = 0; i < size_t(width) * height * 4; i++)
			packed.data[0][i] = uint8_t(i * 7);
	}
	~Frames()
	{
		video_frame_free(&packed);
		video_frame_free(&i420);
		video_frame_free(&nv12);
	}
};

// Works on blocks of two by two pixels, each giving four luma bytes and one U and V pair. Both
// steps are 2 and the second row and column are read unchecked, so width and height must be even.
// Read as a little-endian word, a pixel has U in bits 0 to 7, Y in bits 8 to 15 and V in bits 16
// to 23.
void scalar_uyvx_to_420(const uint8_t *input, uint32_t in_linesize, uint8_t *const output[],
			const uint32_t out_linesize[], bool interleaved)
{
	for (uint32_t y = 0; y < height; y += 2) {
		const auto *r0 = reinterpret_cast<const uint32_t *>(input + size_t(y) * in_linesize);
		const auto *r1 = reinterpret_cast<const uint32_t *>(input + size_t(y + 1) * in_linesize);
		uint8_t *l0 = output[0] + size_t(y) * out_linesize[0], *l1 = l0 + out_linesize[0];
		// One offset serves both chroma planes, so planar output needs the same line size for U
		// and V.
		const size_t chroma = size_t(y / 2) * out_linesize[1];
		for (uint32_t x = 0; x < width; x += 2) {
			l0[x] = uint8_t(r0[x] >> 8);
			l0[x + 1] = uint8_t(r0[x + 1] >> 8);
			l1[x] = uint8_t(r1[x] >> 8);
			l1[x + 1] = uint8_t(r1[x + 1] >> 8);
			// The average is cut, not rounded: 10, 11, 11 and 11 sum to 43 and give 10.
			const uint8_t u = uint8_t(
				((r0[x] & 0xff) + (r0[x + 1] & 0xff) + (r1[x] & 0xff) + (r1[x + 1] & 0xff)) / 4);
			const uint8_t v = uint8_t((((r0[x] >> 16) & 0xff) + ((r0[x + 1] >> 16) & 0xff) +
						   ((r1[x] >> 16) & 0xff) + ((r1[x + 1] >> 16) & 0xff)) /
						  4);
			// As x is even, pixel column 6 writes U and V to bytes 6 and 7 of the shared plane, or
			// to byte 3 of each separate plane.
			if (interleaved) {
				output[1][chroma + x] = u;
				output[1][chroma + x + 1] = v;
			} else {
				output[1][chroma + x / 2] = u;
				output[2][chroma + x / 2] = v;
			}
		}
	}
}

using row_converter = void (*)(const uint8_t *input, uint32_t in_linesize, uint32_t start_y, uint32_t end_y,
			       uint8_t *output[], const uint32_t out_linesize[]);

// The chroma planes apart (I420) or interleaved (NV12).
video_frame &output_of(Frames &f, bool interleaved)
{
	return interleaved ? f.nv12 : f.i420;
}

// The frames are allocated and filled before the loop, so only the conversion is timed. The row
// range 0 to height covers the whole picture in one call.
void BM_converter(benchmark::State &state, row_converter convert, bool interleaved)
{
	Frames f;
	video_frame &output = output_of(f, interleaved);
	for (auto _ : state) {
		convert(f.packed.data[0], f.packed.linesize[0], 0, height, output.data, output.linesize);
		// Makes the compiler treat the output as read, so the stores cannot be dropped.
		benchmark::ClobberMemory();
	}
}

void BM_scalar(benchmark::State &state, bool interleaved)
{
	Frames f;
	video_frame &output = output_of(f, interleaved);
	for (auto _ : state) {
		scalar_uyvx_to_420(f.packed.data[0], f.packed.linesize[0], output.data, output.linesize, interleaved);
		benchmark::ClobberMemory();
	}
}

} // namespace

// The flag picks the output frame and has to agree with the converter: false for I420, true for
// NV12. The second argument completes the name, such as BM_converter/uyvx_to_i420, by which the
// ratios below refer to it.
BENCHMARK_CAPTURE(BM_converter, uyvx_to_i420, compress_uyvx_to_i420, false);
BENCHMARK_CAPTURE(BM_scalar, uyvx_to_i420, false);
BENCHMARK_CAPTURE(BM_converter, uyvx_to_nv12, compress_uyvx_to_nv12, true);
BENCHMARK_CAPTURE(BM_scalar, uyvx_to_nv12, true);

[[maybe_unused]] const bool format_conversion_ratios =
	vuk_bench::add_ratios({{"BM_converter/uyvx_to_i420", "BM_scalar/uyvx_to_i420", "below 1"},
			       {"BM_converter/uyvx_to_nv12", "BM_scalar/uyvx_to_nv12", "below 1"}});
