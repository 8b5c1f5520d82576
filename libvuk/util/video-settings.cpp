// Stands in for the core's video settings until the core's video mixes exist.
#include "video-settings-internal.hpp"

namespace libvuk::os {

bool current_video_settings(video_settings &settings)
{
	settings = video_settings{};
	return false;
}

} // namespace libvuk::os
