// The audio part's shutdown steps: the core output is closed, then its tasks are dropped.
#include "vuk-internal.hpp"

void vuk_close_audio(void)
{
	audio_output_close(static_cast<audio_t *>(vuk->audio.output));
	vuk->audio.output = nullptr;
	vuk_audio_mix_free();
}

void vuk_free_audio(void)
{
	vuk->audio.tasks.clear();
	pthread_mutex_destroy(&vuk->audio.tasks_mutex);
}
