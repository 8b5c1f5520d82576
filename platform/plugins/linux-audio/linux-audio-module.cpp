// The linux-audio module: desktop and microphone capture under the type ids saved collections use.
#include "audio-capture.hpp"

#include "libvuk/vuk-module.h"

extern "C" {

VUK_DECLARE_MODULE()

EXPORT const char *vuk_module_description(void)
{
	return "Audio output and input capture";
}

EXPORT bool vuk_module_load(void)
{
	register_audio_capture("wasapi_output_capture", true, true);
	register_audio_capture("wasapi_input_capture", false, true);
	// The ids of collections saved on this platform before: they load, but are not offered twice.
	register_audio_capture("pulse_output_capture", true, false);
	register_audio_capture("pulse_input_capture", false, false);
	return true;
}
}
