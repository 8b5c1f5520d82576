// The main mix's video settings as the file-name templates read them; all zero until the core has video.
#pragma once

#include <cstdint>

namespace libvuk::os {

struct video_settings {
	uint32_t fps_num = 0;
	uint32_t fps_den = 0;
	uint32_t base_width = 0;
	uint32_t base_height = 0;
	uint32_t output_width = 0;
	uint32_t output_height = 0;
	int output_format = 0;
};

// False while no video is set up; the core's vuk_get_video_info takes this over once it exists.
bool current_video_settings(video_settings &settings);

} // namespace libvuk::os
