// The virtual camera's per-frame pixel work on a 1080p frame: the same-size NV12 copy against
// memcpy, the same-size YUY2 interleave against a memcpy of as many bytes, and the nearest-
// neighbour scale to 720p I420 against a bare sws_scale with point sampling.
#include "bench/support/bench-runner.hpp"

#include <cstring>
#include <vector>

#include "plugins/vuk-virtualcam/nv12-scale.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// Two runners hold the timed loops, one around nv12_scale and one around std::memcpy, and most
// benchmarks only choose the format and size handed to them. The swscale baseline has its own loop
// because it needs plane pointers and a context. Buffers are made and filled before the loops, so
// only the pixel work is timed. The ratio table at the end pairs each path with its baseline by
// registered name, so a rename has to be made in both places.
constexpr int source_width = 1920;
constexpr int source_height = 1080;

std::vector<uint8_t> grey_nv12()
{
	// 1920 x 1080 luma bytes plus half as many for the interleaved chroma make 3,110,400.
	// Everything starts as 128, neutral chroma, and the luma part is then overwritten.
	std::vector<uint8_t> frame(source_width * source_height * 3 / 2, 128);
	std::memset(frame.data(), 100, source_width * source_height);
	return frame;
}

void run_scale(benchmark::State &state, const scale_params &params)
{
	const std::vector<uint8_t> source = grey_nv12();
	std::vector<uint8_t> output(static_cast<size_t>(nv12_scale_output_size(params)));
	for (auto _ : state) {
		nv12_scale(params, output.data(), source.data());
		benchmark::ClobberMemory();
	}
	// Counts the bytes written, not those read, so the rate compares with a memcpy of the output's
	// size.
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(output.size()));
}

void run_memcpy(benchmark::State &state, size_t bytes)
{
	const std::vector<uint8_t> source(bytes, 100);
	std::vector<uint8_t> output(bytes);
	for (auto _ : state) {
		std::memcpy(output.data(), source.data(), bytes);
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_vcam_nv12_same_size(benchmark::State &state)
{
	run_scale(state, {SCALE_TO_NV12, source_width, source_height, source_width, source_height});
}

void BM_vcam_memcpy_nv12_frame(benchmark::State &state)
{
	run_memcpy(state, source_width * source_height * 3 / 2);
}

void BM_vcam_yuy2_same_size(benchmark::State &state)
{
	run_scale(state, {SCALE_TO_YUY2, source_width, source_height, source_width, source_height});
}

void BM_vcam_memcpy_yuy2_frame(benchmark::State &state)
{
	run_memcpy(state, source_width * source_height * 2);
}

void BM_vcam_scale_to_720p_i420(benchmark::State &state)
{
	run_scale(state, {SCALE_TO_I420, source_width, source_height, 1280, 720});
}

void BM_vcam_bare_sws_point_to_720p_i420(benchmark::State &state)
{
	uint8_t *src[4], *dst[4];
	int src_linesize[4], dst_linesize[4];
	// Each call makes one block and points the planes into it, so freeing element 0 at the end
	// releases the whole image.
	av_image_alloc(src, src_linesize, source_width, source_height, AV_PIX_FMT_NV12, 32);
	av_image_alloc(dst, dst_linesize, 1280, 720, AV_PIX_FMT_YUV420P, 32);
	std::memset(src[0], 100, size_t(src_linesize[0]) * source_height);
	// NV12 chroma rows are as wide as luma rows but half as many: 1920 x 540 bytes here.
	std::memset(src[1], 128, size_t(src_linesize[1]) * source_height / 2);
	SwsContext *context = sws_getContext(source_width, source_height, AV_PIX_FMT_NV12, 1280, 720,
					     AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
	for (auto _ : state) {
		sws_scale(context, src, src_linesize, 0, source_height, dst, dst_linesize);
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1280 * 720 * 3 / 2);
	sws_freeContext(context);
	av_freep(&src[0]);
	av_freep(&dst[0]);
}

} // namespace

BENCHMARK(BM_vcam_nv12_same_size);
BENCHMARK(BM_vcam_memcpy_nv12_frame);
BENCHMARK(BM_vcam_yuy2_same_size);
BENCHMARK(BM_vcam_memcpy_yuy2_frame);
BENCHMARK(BM_vcam_scale_to_720p_i420);
BENCHMARK(BM_vcam_bare_sws_point_to_720p_i420);

// The constant exists for its initialiser, which hands over the pairs during static
// initialisation, before main runs.
[[maybe_unused]] const bool vcam_nv12_scale_ratios = vuk_bench::add_ratios({
	{"BM_vcam_nv12_same_size", "BM_vcam_memcpy_nv12_frame", "near 1: the same-size NV12 path is a copy"},
	{"BM_vcam_yuy2_same_size", "BM_vcam_memcpy_yuy2_frame", "one pass over the output, byte by byte"},
	{"BM_vcam_scale_to_720p_i420", "BM_vcam_bare_sws_point_to_720p_i420", "one pass over the output"},
});
