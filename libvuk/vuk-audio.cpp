// The core audio output's lifetime: closed at shutdown and before each audio reset.
#include "vuk-internal.hpp"

audio_t *vuk_get_audio(void)
{
	return vuk ? static_cast<audio_t *>(vuk->audio.output) : nullptr;
}

void vuk_close_audio(void)
{
	audio_output_close(static_cast<audio_t *>(vuk->audio.output));
	vuk->audio.output = nullptr;
}

void vuk_free_audio(void)
{
	vuk_close_audio();
	vuk->audio.tasks.clear();
	pthread_mutex_destroy(&vuk->audio.tasks_mutex);
}
