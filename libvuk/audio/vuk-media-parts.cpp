// The audio part's shutdown steps: the core output is closed, then its tasks are dropped.
#include "core/vuk-core-internal.hpp"

#include "util/bmem.h"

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
	pthread_mutex_destroy(&vuk->audio.monitoring_mutex);
	bfree(vuk->audio.monitoring_device_id);
	vuk->audio.monitoring_device_id = nullptr;
	bfree(vuk->audio.monitoring_device_name);
	vuk->audio.monitoring_device_name = nullptr;
}
