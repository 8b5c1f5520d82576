// The media-encoders module: H.264 through libx264, AAC and Opus, all over libavcodec.
#include "media-encoders.hpp"

#include "libvuk/vuk-module.h"

extern "C" {

VUK_DECLARE_MODULE()

EXPORT const char *vuk_module_description(void)
{
	return "H.264, AAC and Opus encoders over libavcodec";
}

EXPORT bool vuk_module_load(void)
{
	register_x264_encoder();
	register_audio_encoders();
	return true;
}
}
