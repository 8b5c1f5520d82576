// The media-sources module: local media files and network streams played through FFmpeg.
#include "media-sources.hpp"

#include "libvuk/vuk-module.h"

extern "C" {

VUK_DECLARE_MODULE()

EXPORT const char *vuk_module_description(void)
{
	return "Media files and streams played through FFmpeg";
}

EXPORT bool vuk_module_load(void)
{
	register_media_source();
	return true;
}
}
