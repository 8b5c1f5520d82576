// The CPU scaler (1080p NV12 to 720p I420) against a bare sws_scale of the same conversion.
#include "bench/support/bench-runner.hpp"

#include "libvuk/media-io/video-frame.h"
#include "libvuk/media-io/video-scaler.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// Times turning one flat 1080p NV12 picture into 720p I420, through the library's scaler and
// through a plain sws_scale with the same sizes and a fast bilinear filter. Both benchmarks fill
// the luma plane with 100 and the chroma plane with 128 and set up their scaler before the timed
// loop, so an iteration is one conversion and nothing else. The ratio of the two shows what the
// library's scaler adds.
void BM_video_scaler_scale(benchmark::State &state)
{
	video_frame src, dst;
	video_frame_init(&src, VIDEO_FORMAT_NV12, 1920, 1080);
	video_frame_init(&dst, VIDEO_FORMAT_I420, 1280, 720);
	memset(src.data[0], 100, size_t(src.linesize[0]) * 1080);
	memset(src.data[1], 128, size_t(src.linesize[1]) * 540);
	const video_scale_request from = {VIDEO_FORMAT_NV12, 1920, 1080, VIDEO_RANGE_PARTIAL, VIDEO_CS_709};
	const video_scale_request to = {VIDEO_FORMAT_I420, 1280, 720, VIDEO_RANGE_PARTIAL, VIDEO_CS_709};
	video_scaler_t *scaler = nullptr;
	if (video_scaler_create(&scaler, &to, &from, VIDEO_SCALE_FAST_BILINEAR) != 0) {
		state.SkipWithError("video_scaler_create failed");
		return;
	}
	for (auto _ : state) {
		video_scaler_scale(scaler, dst.data, dst.linesize, src.data, src.linesize);
		benchmark::ClobberMemory();
	}
	video_scaler_destroy(scaler);
	video_frame_free(&src);
	video_frame_free(&dst);
}

// What the scaler wraps: one sws_scale straight into the caller's planes, no copy after it.
void BM_bare_sws_scale(benchmark::State &state)
{
	uint8_t *src[4], *dst[4];
	int src_linesize[4], dst_linesize[4];
	// Rows are aligned to 32 bytes, so the code below sizes its fills by the returned line sizes
	// and not by the width.
	av_image_alloc(src, src_linesize, 1920, 1080, AV_PIX_FMT_NV12, 32);
	av_image_alloc(dst, dst_linesize, 1280, 720, AV_PIX_FMT_YUV420P, 32);
	memset(src[0], 100, size_t(src_linesize[0]) * 1080);
	// The NV12 chroma plane has half the rows, 1080 / 2 = 540, with U and V interleaved in each.
	memset(src[1], 128, size_t(src_linesize[1]) * 540);
	SwsContext *context = sws_getContext(1920, 1080, AV_PIX_FMT_NV12, 1280, 720, AV_PIX_FMT_YUV420P,
					     SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
	for (auto _ : state) {
		sws_scale(context, src, src_linesize, 0, 1080, dst, dst_linesize);
		benchmark::ClobberMemory();
	}
	sws_freeContext(context);
	// av_image_alloc puts all planes of an image in one buffer that starts at plane 0, so freeing
	// that pointer frees them all.
	av_freep(&src[0]);
	av_freep(&dst[0]);
}

} // namespace

BENCHMARK(BM_video_scaler_scale);
BENCHMARK(BM_bare_sws_scale);

[[maybe_unused]] const bool video_scaler_ratios =
	vuk_bench::add_ratios({{"BM_video_scaler_scale", "BM_bare_sws_scale", "near 1: one plane copy more"}});
