// Plane layouts of every pixel format, frame allocation and plane copies.
#include "video-frame.h"
#include "plane-copy-internal.hpp"
#include "util/bmem.h"

#include <algorithm>
#include <cstring>

namespace {

// Describes how each pixel format divides a picture into planes, and allocates, frees and copies
// frames on that basis. layout_of is the single source of plane counts, line sizes and heights;
// the public layout query widens its answer to MAX_AV_PLANES entries, and allocation and copying
// both go through that query. A frame's planes share one memory block that starts at data[0]. This
// helper rounds up, so an odd size such as 5 gives 3 chroma samples.
uint32_t half(uint32_t value)
{
	return (value + 1) / 2;
}

struct layout {
	size_t planes;
	uint32_t linesize[4];
	uint32_t heights[4];
};

layout layout_of(video_format format, uint32_t w, uint32_t h)
{
	switch (format) {
	case VIDEO_FORMAT_I420:
		return {3, {w, half(w), half(w)}, {h, half(h), half(h)}};
	case VIDEO_FORMAT_NV12:
		return {2, {w, w}, {h, half(h)}};
	case VIDEO_FORMAT_YVYU:
	case VIDEO_FORMAT_YUY2:
	case VIDEO_FORMAT_UYVY:
		return {1, {2 * w}, {h}};
	case VIDEO_FORMAT_RGBA:
	case VIDEO_FORMAT_BGRA:
	case VIDEO_FORMAT_BGRX:
	case VIDEO_FORMAT_AYUV:
	case VIDEO_FORMAT_R10L:
		return {1, {4 * w}, {h}};
	case VIDEO_FORMAT_Y800:
		return {1, {w}, {h}};
	case VIDEO_FORMAT_I444:
		return {3, {w, w, w}, {h, h, h}};
	case VIDEO_FORMAT_BGR3:
		return {1, {3 * w}, {h}};
	case VIDEO_FORMAT_I422:
		return {3, {w, half(w), half(w)}, {h, h, h}};
	case VIDEO_FORMAT_I40A:
		return {4, {w, half(w), half(w), w}, {h, half(h), half(h), h}};
	case VIDEO_FORMAT_I42A:
		return {4, {w, half(w), half(w), w}, {h, h, h, h}};
	case VIDEO_FORMAT_YUVA:
		return {4, {w, w, w, w}, {h, h, h, h}};
	// 10-bit chroma of I010 and I210 is w/2 samples of two bytes, without rounding up.
	case VIDEO_FORMAT_I010:
		return {3, {2 * w, w, w}, {h, half(h), half(h)}};
	case VIDEO_FORMAT_P010:
		return {2, {2 * w, 2 * w}, {h, half(h)}};
	case VIDEO_FORMAT_I210:
		return {3, {2 * w, w, w}, {h, h, h}};
	case VIDEO_FORMAT_I412:
		return {3, {2 * w, 2 * w, 2 * w}, {h, h, h}};
	case VIDEO_FORMAT_YA2L:
		return {4, {2 * w, 2 * w, 2 * w, 2 * w}, {h, h, h, h}};
	case VIDEO_FORMAT_P216:
		return {2, {2 * w, 2 * w}, {h, h}};
	case VIDEO_FORMAT_P416:
		return {2, {2 * w, 4 * w}, {h, h}};
	case VIDEO_FORMAT_V210:
		// Six pixels take 16 bytes and a row is padded to a multiple of 48 pixels: a width of 1280
		// becomes 1296, which gives 3456 bytes.
		return {1, {(w + 47) / 48 * 48 / 6 * 16}, {h}};
	case VIDEO_FORMAT_NONE:
		break;
	}
	return {0, {}, {}};
}

} // namespace

extern "C" {

size_t video_frame_get_plane_layout(video_format format, uint32_t width, uint32_t height,
				    uint32_t linesize[MAX_AV_PLANES], uint32_t heights[MAX_AV_PLANES])
{
	const layout l = layout_of(format, width, height);
	for (size_t i = 0; i < MAX_AV_PLANES; i++) {
		// The layout holds four entries, so the plane count also guards against reading past them;
		// the remaining outputs are zeroed.
		linesize[i] = i < l.planes ? l.linesize[i] : 0;
		heights[i] = i < l.planes ? l.heights[i] : 0;
	}
	return l.planes;
}

void video_frame_init(video_frame *frame, video_format format, uint32_t width, uint32_t height)
{
	std::memset(frame, 0, sizeof(*frame));
	uint32_t linesize[MAX_AV_PLANES], heights[MAX_AV_PLANES];
	const size_t planes = video_frame_get_plane_layout(format, width, height, linesize, heights);
	// An unknown format or an empty picture leaves the frame zeroed, with no memory attached.
	if (!planes || !width || !height)
		return;

	uint64_t sizes[MAX_AV_PLANES] = {};
	uint64_t total = 0;
	for (size_t i = 0; i < planes; i++) {
		// Rounding each plane up to 32 bytes keeps every plane's offset a multiple of 32, while
		// rows stay unpadded. I420 at 100x50 has planes of 5000, 1250 and 1250 bytes, which start
		// at 0, 5024 and 6304.
		sizes[i] = (uint64_t(linesize[i]) * heights[i] + 31) & ~uint64_t(31);
		total += sizes[i];
	}
	auto *start = static_cast<uint8_t *>(bmalloc(size_t(total)));
	uint64_t offset = 0;
	for (size_t i = 0; i < planes; i++) {
		frame->data[i] = start + offset;
		frame->linesize[i] = linesize[i];
		offset += sizes[i];
	}
}

void video_frame_free(video_frame *frame)
{
	if (!frame)
		return;
	// The other plane pointers lie inside this block and must not be freed themselves.
	bfree(frame->data[0]);
	std::memset(frame, 0, sizeof(*frame));
}

void video_frame_copy(video_frame *dst, const video_frame *src, video_format format, uint32_t height)
{
	uint32_t linesize[MAX_AV_PLANES], heights[MAX_AV_PLANES];
	// Only the plane count and heights are used, and these don't depend on the width, so 1 will
	// do. Both frames must already hold planes for this format and height.
	const size_t planes = video_frame_get_plane_layout(format, 1, height, linesize, heights);
	for (size_t i = 0; i < planes; i++)
		libvuk::media::copy_plane(dst->data[i], dst->linesize[i], src->data[i], src->linesize[i], heights[i]);
}

} // extern "C"
