// The core audio output as callers see it.
#include "core/vuk-core-internal.hpp"

audio_t *vuk_get_audio(void)
{
	return vuk ? static_cast<audio_t *>(vuk->audio.output) : nullptr;
}
