// The public video reset: checks the settings, stops and frees the mixes, creates the graphics
// context the first time, logs the settings and starts video again; and the video levels.
#include "vuk-canvas-internal.hpp"
#include "sources/vuk-source-profiler-internal.hpp"

#include "media-io/media-formats.h"

namespace {

bool size_valid(uint32_t size)
{
	return size >= 2 && size <= 32768;
}

const char *scale_type_name(int32_t type)
{
	const char *const names[] = {"Disabled", "Point", "Bicubic", "Bilinear", "Lanczos", "Area"};
	return type >= 0 && type < 6 ? names[type] : "";
}

const char *colorspace_name(int32_t space)
{
	switch (space) {
	case VIDEO_CS_DEFAULT:
	case VIDEO_CS_709:
		return "Rec. 709";
	case VIDEO_CS_601:
		return "Rec. 601";
	case VIDEO_CS_SRGB:
		return "sRGB";
	case VIDEO_CS_2100_PQ:
		return "Rec. 2100 (PQ)";
	case VIDEO_CS_2100_HLG:
		return "Rec. 2100 (HLG)";
	default:
		return "Unknown";
	}
}

void log_video_settings(const vuk_video_info *ovi)
{
	const bool yuv = format_is_yuv(static_cast<video_format>(ovi->output_format));
	blog(LOG_INFO, "---------------------------------");
	blog(LOG_INFO,
	     "video settings reset:\n"
	     "\tbase resolution:   %dx%d\n"
	     "\toutput resolution: %dx%d\n"
	     "\tdownscale filter:  %s\n"
	     "\tfps:               %d/%d\n"
	     "\tformat:            %s\n"
	     "\tYUV mode:          %s%s%s",
	     ovi->base_width, ovi->base_height, ovi->output_width, ovi->output_height, scale_type_name(ovi->scale_type),
	     ovi->fps_num, ovi->fps_den, get_video_format_name(static_cast<video_format>(ovi->output_format)),
	     yuv ? colorspace_name(ovi->colorspace) : "None", yuv ? "/" : "",
	     yuv ? (ovi->range == VIDEO_RANGE_FULL ? "Full" : "Partial") : "");
}

// Frees every canvas's mix, remembering which canvases besides the main one had their own.
void clear_canvas_mixes(void)
{
	mutex_lock lock(&vuk->data.canvases_mutex);
	for (vuk_context_data *context = vuk->data.canvases; context;
	     context = static_cast<vuk_context_data *>(context->uuid_link.next)) {
		vuk_canvas *canvas = reinterpret_cast<vuk_canvas *>(context);
		canvas->had_mix = !(canvas->flags & VUK_CANVAS_MAIN) && canvas->mix;
		vuk_canvas_clear_mix(canvas);
	}
}

} // namespace

int vuk_reset_video(vuk_video_info *ovi)
{
	if (!vuk || !ovi)
		return VUK_VIDEO_FAIL;
	if (vuk_video_active())
		return VUK_VIDEO_CURRENTLY_ACTIVE;
	// Both rate terms divide: the frame interval by the numerator, the frame history by the
	// denominator.
	if (!ovi->fps_num || !ovi->fps_den)
		return VUK_VIDEO_INVALID_PARAM;
	if (!size_valid(ovi->output_width) || !size_valid(ovi->output_height) || !size_valid(ovi->base_width) ||
	    !size_valid(ovi->base_height))
		return VUK_VIDEO_INVALID_PARAM;

	vuk_stop_video();
	clear_canvas_mixes();
	vuk_free_video_mixes();

	ovi->output_width &= ~3u;
	ovi->output_height &= ~1u;

	// Module and adapter changes need a restart: an existing context stays.
	if (!vuk->video.context) {
		const int result = vuk_init_graphics(ovi);
		if (result != VUK_VIDEO_SUCCESS) {
			vuk_free_graphics();
			return result;
		}
	}

	log_video_settings(ovi);
	source_profiler_reset_video(ovi->fps_num, ovi->fps_den);
	return vuk_init_video(ovi);
}

float vuk_get_video_sdr_white_level(void)
{
	return vuk && vuk->video.context ? vuk->video.sdr_white_level : 300.0f;
}

float vuk_get_video_hdr_nominal_peak_level(void)
{
	return vuk && vuk->video.context ? vuk->video.hdr_nominal_peak_level : 1000.0f;
}

void vuk_set_video_levels(float sdr_white_level, float hdr_nominal_peak_level)
{
	if (!vuk)
		return;
	vuk->video.sdr_white_level = sdr_white_level;
	vuk->video.hdr_nominal_peak_level = hdr_nominal_peak_level;
}
