// The graphics and audio parts' shutdown steps. Until video mixes, the graphics thread and the
// audio mix exist, there is no thread to stop and no output to close.
#include "vuk-internal.hpp"

#include "util/bmem.h"

void vuk_stop_video(void)
{
	vuk->video.thread_running = false;
}

void vuk_close_audio(void)
{
	vuk->audio.output = nullptr;
}

void vuk_free_audio(void)
{
	vuk->audio.tasks.clear();
	pthread_mutex_destroy(&vuk->audio.tasks_mutex);
	pthread_mutex_destroy(&vuk->audio.monitoring_mutex);
	bfree(vuk->audio.monitoring_device_id);
	vuk->audio.monitoring_device_id = nullptr;
}

void vuk_free_video(void)
{
	vuk->video.tasks.clear();
	pthread_mutex_destroy(&vuk->video.tasks_mutex);
}

void vuk_free_graphics(void)
{
	graphics *context = vuk->video.context;
	if (!context)
		return;
	gs_enter_context(context);
	gs_leave_context();
	gs_destroy(context);
	vuk->video.context = nullptr;
}
