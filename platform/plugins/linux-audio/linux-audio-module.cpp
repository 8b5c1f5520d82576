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
	register_audio_capture("wasapi_output_capture", true);
	register_audio_capture("wasapi_input_capture", false);
	register_audio_capture("pulse_output_capture", true);
	register_audio_capture("pulse_input_capture", false);
	return true;
}
}
