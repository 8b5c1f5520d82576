// The CPU scaler over libswscale: its own destination buffers, one scale and one copy per plane.
#include "video-scaler.h"
#include "plane-copy-internal.hpp"
#include "util/base.h"
#include "util/bmem.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

// Converts pictures through libswscale between pixel formats, sizes, ranges and colour matrices.
// Creation checks both formats, allocates a destination image, then configures and initialises the
// context, and hands the object out only when all of that has worked. Each scale call writes the
// whole picture into that image and copies it plane by plane to the caller, whose line sizes may
// therefore differ. As the image is reused by every call, calls on one scaler must not overlap.
struct video_scaler {
	SwsContext *context;
	int src_height;
	int dst_heights[4];
	uint8_t *dst_pointers[4];
	int dst_linesizes[4];
};

namespace {

// Formats without a counterpart give AV_PIX_FMT_NONE, which video_scaler_create reports as a bad
// conversion.
AVPixelFormat ffmpeg_format(video_format format)
{
	switch (format) {
	case VIDEO_FORMAT_I420:
		return AV_PIX_FMT_YUV420P;
	case VIDEO_FORMAT_NV12:
		return AV_PIX_FMT_NV12;
	case VIDEO_FORMAT_YVYU:
		return AV_PIX_FMT_YVYU422;
	case VIDEO_FORMAT_YUY2:
		return AV_PIX_FMT_YUYV422;
	case VIDEO_FORMAT_UYVY:
		return AV_PIX_FMT_UYVY422;
	case VIDEO_FORMAT_RGBA:
		return AV_PIX_FMT_RGBA;
	case VIDEO_FORMAT_BGRA:
	// BGRX takes the BGRA path, so its fourth byte is handled as alpha.
	case VIDEO_FORMAT_BGRX:
		return AV_PIX_FMT_BGRA;
	case VIDEO_FORMAT_Y800:
		return AV_PIX_FMT_GRAY8;
	case VIDEO_FORMAT_I444:
		return AV_PIX_FMT_YUV444P;
	case VIDEO_FORMAT_BGR3:
		return AV_PIX_FMT_BGR24;
	case VIDEO_FORMAT_I422:
		return AV_PIX_FMT_YUV422P;
	case VIDEO_FORMAT_I40A:
		return AV_PIX_FMT_YUVA420P;
	case VIDEO_FORMAT_I42A:
		return AV_PIX_FMT_YUVA422P;
	case VIDEO_FORMAT_YUVA:
		return AV_PIX_FMT_YUVA444P;
	case VIDEO_FORMAT_I010:
		return AV_PIX_FMT_YUV420P10LE;
	case VIDEO_FORMAT_P010:
		return AV_PIX_FMT_P010LE;
	case VIDEO_FORMAT_I210:
		return AV_PIX_FMT_YUV422P10LE;
	case VIDEO_FORMAT_I412:
		return AV_PIX_FMT_YUV444P12LE;
	case VIDEO_FORMAT_YA2L:
		return AV_PIX_FMT_YUVA444P12LE;
	case VIDEO_FORMAT_P216:
		return AV_PIX_FMT_P216LE;
	case VIDEO_FORMAT_P416:
		return AV_PIX_FMT_P416LE;
	case VIDEO_FORMAT_NONE:
	case VIDEO_FORMAT_AYUV:
	case VIDEO_FORMAT_V210:
	case VIDEO_FORMAT_R10L:
		break;
	}
	return AV_PIX_FMT_NONE;
}

int scale_flags(video_scale_type type)
{
	switch (type) {
	case VIDEO_SCALE_DEFAULT:
	case VIDEO_SCALE_FAST_BILINEAR:
		return SWS_FAST_BILINEAR;
	case VIDEO_SCALE_POINT:
		return SWS_POINT;
	// libswscale refuses more than one filter flag, so bilinear stands alone.
	case VIDEO_SCALE_BILINEAR:
		return SWS_BILINEAR;
	case VIDEO_SCALE_BICUBIC:
		return SWS_BICUBIC;
	}
	// A value outside the enum falls back to point sampling.
	return SWS_POINT;
}

const int *coefficients(video_colorspace space)
{
	switch (space) {
	case VIDEO_CS_601:
		return sws_getCoefficients(SWS_CS_ITU601);
	case VIDEO_CS_2100_PQ:
	case VIDEO_CS_2100_HLG:
		return sws_getCoefficients(SWS_CS_BT2020);
	// Covers the default space, sRGB and 709, which share one matrix here.
	default:
		return sws_getCoefficients(SWS_CS_ITU709);
	}
}

// Only an explicit full range gives 1; default and partial both count as limited.
int range_flag(video_range_type range)
{
	return range == VIDEO_RANGE_FULL ? 1 : 0;
}

// Also frees a half-built scaler, since both FFmpeg calls accept null and the record starts
// zeroed. The planes share one allocation, so freeing the first frees them all.
void free_scaler(video_scaler *scaler)
{
	sws_freeContext(scaler->context);
	av_freep(&scaler->dst_pointers[0]);
	bfree(scaler);
}

} // namespace

extern "C" {

// dst and src must not be null. out is written only on success, so after an error the caller has
// nothing to destroy.
int video_scaler_create(video_scaler_t **out, const video_scale_request *dst, const video_scale_request *src,
			video_scale_type type)
{
	const AVPixelFormat src_format = ffmpeg_format(src->format);
	const AVPixelFormat dst_format = ffmpeg_format(dst->format);
	if (!out)
		return VIDEO_SCALER_FAILED;
	if (src_format == AV_PIX_FMT_NONE || dst_format == AV_PIX_FMT_NONE)
		return VIDEO_SCALER_BAD_CONVERSION;

	auto *scaler = static_cast<video_scaler *>(bzalloc(sizeof(video_scaler)));
	scaler->src_height = int(src->height);

	// Chroma heights round up, as the frames' own planes do, so an odd last row is kept.
	const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(dst_format);
	const int planes = av_pix_fmt_count_planes(dst_format);
	const int height = int(dst->height);
	scaler->dst_heights[0] = height;
	// Chroma planes follow the format's vertical subsampling: a height of 1081 gives 541 rows in
	// 4:2:0 and 1081 in 4:2:2. NV12 has just one such plane.
	for (int i = 1; i < planes && i < 3; i++)
		scaler->dst_heights[i] = AV_CEIL_RSHIFT(height, desc->log2_chroma_h);
	// The fourth plane is alpha, which is not subsampled.
	if (planes > 3)
		scaler->dst_heights[3] = height;

	// Line sizes are padded to multiples of 32, so they can be larger than the rows they hold.
	const int ret =
		av_image_alloc(scaler->dst_pointers, scaler->dst_linesizes, int(dst->width), height, dst_format, 32);
	if (ret < 0) {
		blog(LOG_WARNING, "video_scaler_create: av_image_alloc failed: %d", ret);
		free_scaler(scaler);
		return VIDEO_SCALER_FAILED;
	}

	scaler->context = sws_alloc_context();
	if (!scaler->context) {
		blog(LOG_ERROR, "video_scaler_create: Could not create swscale");
		free_scaler(scaler);
		return VIDEO_SCALER_FAILED;
	}
	// The options must be set before sws_init_context, which builds the conversion from them.
	av_opt_set_int(scaler->context, "sws_flags", scale_flags(type), 0);
	av_opt_set_int(scaler->context, "srcw", src->width, 0);
	av_opt_set_int(scaler->context, "srch", src->height, 0);
	av_opt_set_int(scaler->context, "dstw", dst->width, 0);
	av_opt_set_int(scaler->context, "dsth", dst->height, 0);
	av_opt_set_int(scaler->context, "src_format", src_format, 0);
	av_opt_set_int(scaler->context, "dst_format", dst_format, 0);
	av_opt_set_int(scaler->context, "src_range", range_flag(src->range), 0);
	av_opt_set_int(scaler->context, "dst_range", range_flag(dst->range), 0);
	if (sws_init_context(scaler->context, nullptr, nullptr) < 0) {
		blog(LOG_ERROR, "video_scaler_create: sws_init_context failed");
		free_scaler(scaler);
		return VIDEO_SCALER_FAILED;
	}

	// The last three arguments are brightness, contrast and saturation in 16.16 fixed point: 0 and
	// twice 1.0 leave the picture unchanged. A refusal is not fatal, and the context keeps the
	// settings it had.
	if (sws_setColorspaceDetails(scaler->context, coefficients(src->colorspace), range_flag(src->range),
				     coefficients(dst->colorspace), range_flag(dst->range), 0, 1 << 16, 1 << 16) < 0)
		blog(LOG_DEBUG, "video_scaler_create: sws_setColorspaceDetails failed, ignoring");

	*out = scaler;
	return VIDEO_SCALER_SUCCESS;
}

void video_scaler_destroy(video_scaler_t *scaler)
{
	if (scaler)
		free_scaler(scaler);
}

// Both input arrays and both output arrays need four entries, and the output planes must have room
// for the destination heights worked out at creation.
bool video_scaler_scale(video_scaler_t *scaler, uint8_t *output[], const uint32_t out_linesize[],
			const uint8_t *const input[], const uint32_t in_linesize[])
{
	if (!scaler)
		return false;
	int src_linesizes[4];
	for (int i = 0; i < 4; i++)
		src_linesizes[i] = int(in_linesize[i]);
	// The picture goes in as one slice from row 0. The result is the number of rows written, so 0
	// is a failure as well as a negative code.
	const int ret = sws_scale(scaler->context, input, src_linesizes, 0, scaler->src_height, scaler->dst_pointers,
				  scaler->dst_linesizes);
	if (ret <= 0) {
		blog(LOG_ERROR, "video_scaler_scale: sws_scale failed: %d", ret);
		return false;
	}
	for (int i = 0; i < 4; i++) {
		// Planes the format lacks have null pointers: a grey picture copies only plane 0.
		if (!scaler->dst_pointers[i])
			continue;
		libvuk::media::copy_plane(output[i], out_linesize[i], scaler->dst_pointers[i],
					  uint32_t(scaler->dst_linesizes[i]), uint32_t(scaler->dst_heights[i]));
	}
	return true;
}

} // extern "C"
