// A decoded 1080p I420 and NV12 frame converted to RGBA on the CPU, as a software renderer's
// sources do, against a bare sws_scale of the same conversion (accurate rounding).
#include "bench/support/bench-runner.hpp"

#include "libvuk/media-io/video-frame.h"
#include "libvuk/util/bmem.h"
#include "libvuk/sources/vuk-source-frame-to-rgb.hpp"

extern "C" {
#include <libswscale/swscale.h>
}

#include <vector>

namespace {

constexpr uint32_t frame_width = 1920, frame_height = 1080;

// A frame of the format whose codes change along rows and columns, with the BT.709 matrix.
struct decoded_frame {
	explicit decoded_frame(video_format format)
	{
		vuk_source_frame_init(&frame, format, frame_width, frame_height);
		// Stops at the first null plane, so I420 fills three planes and NV12 two. Planes after the
		// first have half the rows, 540, and every byte of a line is written. Values wrap at 256:
		// x = 100 in row 10 gives 310 - 256 = 54.
		for (size_t plane = 0; plane < MAX_AV_PLANES && frame.data[plane]; plane++)
			for (uint32_t row = 0; row < (plane == 0 ? frame_height : frame_height / 2); row++)
				for (uint32_t x = 0; x < frame.linesize[plane]; x++)
					frame.data[plane][size_t(frame.linesize[plane]) * row + x] =
						uint8_t(x * 3 + row);
		// Stores the matrix and the partial-range limits in the frame itself, where the converter
		// receives them along with the planes.
		video_format_get_parameters_for_format(VIDEO_CS_709, VIDEO_RANGE_PARTIAL, format, frame.color_matrix,
						       frame.color_range_min, frame.color_range_max);
	}
	// Frees through the first plane's pointer alone, which relies on all planes lying in one block
	// that starts there.
	~decoded_frame() { bfree(frame.data[0]); }
	// A copy would hold the same plane pointer and free it a second time.
	decoded_frame(const decoded_frame &) = delete;
	decoded_frame &operator=(const decoded_frame &) = delete;

	vuk_source_frame frame = {};
};

void BM_FrameToRgbaOnTheCpu(benchmark::State &state, video_format format)
{
	decoded_frame decoded(format);
	std::vector<uint8_t> picture(size_t(frame_width) * frame_height * 4);
	// Declared outside the loop so that whatever storage it gains in one iteration can be reused
	// in the next.
	std::vector<uint8_t> scratch;
	for (auto _ : state) {
		convert_frame_to_rgba(&decoded.frame, picture.data(), frame_width * 4, scratch);
		benchmark::ClobberMemory();
	}
}
BENCHMARK_CAPTURE(BM_FrameToRgbaOnTheCpu, I420, VIDEO_FORMAT_I420)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameToRgbaOnTheCpu, NV12, VIDEO_FORMAT_NV12)->Unit(benchmark::kMillisecond);

// The baseline: libswscale's conversion of the same planes, chroma interpolated at full width.
void BM_SwscaleFrameToRgba(benchmark::State &state, video_format format)
{
	decoded_frame decoded(format);
	std::vector<uint8_t> picture(size_t(frame_width) * frame_height * 4);
	// Every format other than NV12 is taken as planar 4:2:0, so this baseline suits only the two
	// formats registered below.
	const AVPixelFormat from = format == VIDEO_FORMAT_NV12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
	// Source and destination sizes are equal, so no scaling takes place, only the change of
	// format. The context is made once, ahead of the timed loop.
	SwsContext *context = sws_getContext(
		int(frame_width), int(frame_height), from, int(frame_width), int(frame_height), AV_PIX_FMT_RGB0,
		SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
	if (!context) {
		state.SkipWithError("sws_getContext failed");
		return;
	}
	// For NV12 the third plane is null with line size 0, as U and V share the second.
	const uint8_t *const planes[4] = {decoded.frame.data[0], decoded.frame.data[1], decoded.frame.data[2], nullptr};
	const int linesizes[4] = {int(decoded.frame.linesize[0]), int(decoded.frame.linesize[1]),
				  int(decoded.frame.linesize[2]), 0};
	uint8_t *const out[4] = {picture.data(), nullptr, nullptr, nullptr};
	// RGB0 is packed at four bytes a pixel, so only the first plane is used, with 1920 * 4 = 7680
	// bytes a row.
	const int out_linesizes[4] = {int(frame_width * 4), 0, 0, 0};
	for (auto _ : state) {
		sws_scale(context, planes, linesizes, 0, int(frame_height), out, out_linesizes);
		benchmark::ClobberMemory();
	}
	sws_freeContext(context);
}
BENCHMARK_CAPTURE(BM_SwscaleFrameToRgba, I420, VIDEO_FORMAT_I420)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SwscaleFrameToRgba, NV12, VIDEO_FORMAT_NV12)->Unit(benchmark::kMillisecond);

} // namespace

// A ratio of 0.2 means the CPU converter should need at most a fifth of libswscale's time.
[[maybe_unused]] const bool frame_to_rgb_ratios =
	vuk_bench::add_ratios({{"BM_FrameToRgbaOnTheCpu/I420", "BM_SwscaleFrameToRgba/I420", "<= 0.2"},
			       {"BM_FrameToRgbaOnTheCpu/NV12", "BM_SwscaleFrameToRgba/NV12", "<= 0.2"}});
