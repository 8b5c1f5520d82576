// The video settings the core's video tests reset with: 1920x1080 drawn, 1280x720 out at 30 fps,
// converted on the GPU into Rec. 709 partial range.
#pragma once

#include "libvuk/vuk.h"

namespace vuk_test {

inline vuk_video_info hd_to_720p_video_info(const char *graphics_module, video_format format)
{
	vuk_video_info ovi = {};
	ovi.graphics_module = graphics_module;
	ovi.fps_num = 30;
	ovi.fps_den = 1;
	ovi.base_width = 1920;
	ovi.base_height = 1080;
	ovi.output_width = 1280;
	ovi.output_height = 720;
	ovi.output_format = format;
	ovi.gpu_conversion = true;
	ovi.colorspace = VIDEO_CS_709;
	ovi.range = VIDEO_RANGE_PARTIAL;
	ovi.scale_type = VUK_SCALE_BICUBIC;
	return ovi;
}

} // namespace vuk_test
