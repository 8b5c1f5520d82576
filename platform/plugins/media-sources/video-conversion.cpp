// The pixel formats the core takes from libavcodec's, and the colour space and range a picture
// signals; pictures in other formats go through libswscale once.
#include "video-conversion.hpp"

#include "libvuk/util/base.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// Turns a decoded AVFrame into the frame layout the core draws. convert() looks the pixel format
// up in core_video_format(); a known format has its plane pointers passed on without copying, an
// unknown one goes through convert_pixels() into a picture the converter owns. Size, range and
// colour space are then read from the original picture, since the converted one carries none of
// the colour properties. The scaler and its target picture are kept between calls and rebuilt when
// the source's format or size changes.
video_format core_video_format(int format)
{
	switch (format) {
	case AV_PIX_FMT_YUV420P:
	case AV_PIX_FMT_YUVJ420P:
		return VIDEO_FORMAT_I420;
	case AV_PIX_FMT_NV12:
		return VIDEO_FORMAT_NV12;
	case AV_PIX_FMT_YUYV422:
		return VIDEO_FORMAT_YUY2;
	case AV_PIX_FMT_UYVY422:
		return VIDEO_FORMAT_UYVY;
	case AV_PIX_FMT_YVYU422:
		return VIDEO_FORMAT_YVYU;
	case AV_PIX_FMT_YUV422P:
	case AV_PIX_FMT_YUVJ422P:
		return VIDEO_FORMAT_I422;
	case AV_PIX_FMT_YUV444P:
	case AV_PIX_FMT_YUVJ444P:
		return VIDEO_FORMAT_I444;
	case AV_PIX_FMT_YUVA420P:
		return VIDEO_FORMAT_I40A;
	case AV_PIX_FMT_YUVA422P:
		return VIDEO_FORMAT_I42A;
	case AV_PIX_FMT_YUVA444P:
		return VIDEO_FORMAT_YUVA;
	case AV_PIX_FMT_YUV420P10LE:
		return VIDEO_FORMAT_I010;
	case AV_PIX_FMT_P010LE:
		return VIDEO_FORMAT_P010;
	case AV_PIX_FMT_YUV422P10LE:
		return VIDEO_FORMAT_I210;
	case AV_PIX_FMT_RGBA:
		return VIDEO_FORMAT_RGBA;
	case AV_PIX_FMT_BGRA:
		return VIDEO_FORMAT_BGRA;
	case AV_PIX_FMT_BGR0:
		return VIDEO_FORMAT_BGRX;
	case AV_PIX_FMT_BGR24:
		return VIDEO_FORMAT_BGR3;
	case AV_PIX_FMT_GRAY8:
		return VIDEO_FORMAT_Y800;
	default:
		return VIDEO_FORMAT_NONE;
	}
}

// The YUVJ formats hold the same planes as their YUV namesakes and differ in using the full range,
// so core_video_format() maps both alike and the difference is picked up here.
bool full_range_format(int format)
{
	return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
}

// A picture that leaves its matrix unsaid is taken as BT.709 from HD up and as BT.601 below.
video_colorspace picture_colorspace(const AVFrame *picture)
{
	switch (picture->colorspace) {
	case AVCOL_SPC_BT709:
		return VIDEO_CS_709;
	case AVCOL_SPC_BT470BG:
	case AVCOL_SPC_SMPTE170M:
		return VIDEO_CS_601;
	case AVCOL_SPC_BT2020_NCL:
	case AVCOL_SPC_BT2020_CL:
		if (picture->color_trc == AVCOL_TRC_SMPTE2084)
			return VIDEO_CS_2100_PQ;
		if (picture->color_trc == AVCOL_TRC_ARIB_STD_B67)
			return VIDEO_CS_2100_HLG;
		return VIDEO_CS_709;
	default:
		// Heights of 720 and more count as HD: an untagged 1280x720 picture gets BT.709, a 720x576
		// one BT.601.
		return picture->height >= 720 ? VIDEO_CS_709 : VIDEO_CS_601;
	}
}

} // namespace

video_converter::~video_converter()
{
	sws_freeContext(scaler);
	av_frame_free(&converted);
}

bool video_converter::convert_pixels(const AVFrame *picture, AVPixelFormat target)
{
	// The target is not part of the check because convert() derives it from the source format, so
	// an unchanged format means an unchanged target.
	if (!scaler || scaler_source_format != picture->format || scaler_width != picture->width ||
	    scaler_height != picture->height) {
		sws_freeContext(scaler);
		scaler = sws_getContext(picture->width, picture->height, AVPixelFormat(picture->format), picture->width,
					picture->height, target, SWS_POINT, nullptr, nullptr, nullptr);
		av_frame_free(&converted);
		converted = av_frame_alloc();
		if (!scaler || !converted)
			return false;
		converted->format = target;
		converted->width = picture->width;
		converted->height = picture->height;
		// Dropping the scaler makes the next call rebuild everything; if kept, it could match a
		// later picture while the target has no buffer.
		if (av_frame_get_buffer(converted, 0) < 0) {
			sws_freeContext(scaler);
			scaler = nullptr;
			return false;
		}
		scaler_source_format = picture->format;
		scaler_width = picture->width;
		scaler_height = picture->height;
	}
	return sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, converted->data,
			 converted->linesize) > 0;
}

bool video_converter::convert(const AVFrame *picture, vuk_source_frame2 &out)
{
	out = {};
	const AVPixFmtDescriptor *description = av_pix_fmt_desc_get(AVPixelFormat(picture->format));
	if (!description || picture->width <= 0 || picture->height <= 0)
		return false;
	const AVFrame *shown = picture;
	video_format format = core_video_format(picture->format);
	if (format == VIDEO_FORMAT_NONE) {
		// RGB sources go to BGRA and the rest to planar 4:4:4, which keeps the chroma at full
		// resolution whatever the source's subsampling.
		const bool rgb = description->flags & AV_PIX_FMT_FLAG_RGB;
		const bool ok = convert_pixels(picture, rgb ? AV_PIX_FMT_BGRA : AV_PIX_FMT_YUV444P);
		if (!ok) {
			// One warning per converter is enough, as a stream tends to fail the same way picture
			// after picture.
			if (!warned)
				blog(LOG_WARNING, "[media-sources] Cannot show pictures of pixel format '%s'",
				     description->name);
			warned = true;
			return false;
		}
		shown = converted;
		format = rgb ? VIDEO_FORMAT_BGRA : VIDEO_FORMAT_I444;
	}
	for (size_t plane = 0; plane < MAX_AV_PLANES && plane < AV_NUM_DATA_POINTERS; plane++) {
		out.data[plane] = shown->data[plane];
		out.linesize[plane] = static_cast<uint32_t>(shown->linesize[plane]);
	}
	out.width = static_cast<uint32_t>(picture->width);
	out.height = static_cast<uint32_t>(picture->height);
	out.format = format;
	// RGB counts as full range whatever the picture signals.
	const bool full = !format_is_yuv(format) || picture->color_range == AVCOL_RANGE_JPEG ||
			  full_range_format(picture->format);
	out.range = full ? VIDEO_RANGE_FULL : VIDEO_RANGE_PARTIAL;
	const video_colorspace colorspace = picture_colorspace(picture);
	video_format_get_parameters_for_format(colorspace, out.range, format, out.color_matrix, out.color_range_min,
					       out.color_range_max);
	if (colorspace == VIDEO_CS_2100_PQ)
		out.trc = VIDEO_TRC_PQ;
	else if (colorspace == VIDEO_CS_2100_HLG)
		out.trc = VIDEO_TRC_HLG;
	return true;
}
