// The stream-outputs module: RTMP, MPEG-TS and HLS streams, the null output, and the FFmpeg output
// that encodes raw video and audio itself.
#include "stream-outputs.hpp"

#include "libvuk/vuk-module.h"

extern "C" {

VUK_DECLARE_MODULE()

EXPORT const char *vuk_module_description(void)
{
	return "RTMP, MPEG-TS and HLS stream outputs, the null output and the FFmpeg output";
}

EXPORT bool vuk_module_load(void)
{
	register_rtmp_output();
	register_stream_muxers();
	register_null_output();
	register_ffmpeg_output();
	return true;
}
}
