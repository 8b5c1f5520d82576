// The UYVX row converters (1080p) against the plain per-pixel reading of the same conversion.
#include "bench/libvuk/baseline-ratio.hpp"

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

void scalar_uyvx_to_420(const uint8_t *input, uint32_t in_linesize, uint8_t *const output[],
			const uint32_t out_linesize[], bool interleaved)
{
	for (uint32_t y = 0; y < height; y += 2) {
		const auto *r0 = reinterpret_cast<const uint32_t *>(input + size_t(y) * in_linesize);
		const auto *r1 = reinterpret_cast<const uint32_t *>(input + size_t(y + 1) * in_linesize);
		uint8_t *l0 = output[0] + size_t(y) * out_linesize[0], *l1 = l0 + out_linesize[0];
		const size_t chroma = size_t(y / 2) * out_linesize[1];
		for (uint32_t x = 0; x < width; x += 2) {
			l0[x] = uint8_t(r0[x] >> 8);
			l0[x + 1] = uint8_t(r0[x + 1] >> 8);
			l1[x] = uint8_t(r1[x] >> 8);
			l1[x + 1] = uint8_t(r1[x + 1] >> 8);
			const uint8_t u = uint8_t(
				((r0[x] & 0xff) + (r0[x + 1] & 0xff) + (r1[x] & 0xff) + (r1[x + 1] & 0xff)) / 4);
			const uint8_t v = uint8_t((((r0[x] >> 16) & 0xff) + ((r0[x + 1] >> 16) & 0xff) +
						   ((r1[x] >> 16) & 0xff) + ((r1[x + 1] >> 16) & 0xff)) /
						  4);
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

void BM_compress_uyvx_to_i420(benchmark::State &state)
{
	Frames f;
	for (auto _ : state) {
		compress_uyvx_to_i420(f.packed.data[0], f.packed.linesize[0], 0, height, f.i420.data, f.i420.linesize);
		benchmark::ClobberMemory();
	}
}

void BM_scalar_uyvx_to_i420(benchmark::State &state)
{
	Frames f;
	for (auto _ : state) {
		scalar_uyvx_to_420(f.packed.data[0], f.packed.linesize[0], f.i420.data, f.i420.linesize, false);
		benchmark::ClobberMemory();
	}
}

void BM_compress_uyvx_to_nv12(benchmark::State &state)
{
	Frames f;
	for (auto _ : state) {
		compress_uyvx_to_nv12(f.packed.data[0], f.packed.linesize[0], 0, height, f.nv12.data, f.nv12.linesize);
		benchmark::ClobberMemory();
	}
}

void BM_scalar_uyvx_to_nv12(benchmark::State &state)
{
	Frames f;
	for (auto _ : state) {
		scalar_uyvx_to_420(f.packed.data[0], f.packed.linesize[0], f.nv12.data, f.nv12.linesize, true);
		benchmark::ClobberMemory();
	}
}

} // namespace

BENCHMARK(BM_compress_uyvx_to_i420);
BENCHMARK(BM_scalar_uyvx_to_i420);
BENCHMARK(BM_compress_uyvx_to_nv12);
BENCHMARK(BM_scalar_uyvx_to_nv12);

int main(int argc, char **argv)
{
	return run_with_baseline_ratios(argc, argv,
					{{"BM_compress_uyvx_to_i420", "BM_scalar_uyvx_to_i420", "below 1"},
					 {"BM_compress_uyvx_to_nv12", "BM_scalar_uyvx_to_nv12", "below 1"}});
}
