// Taking a source out of use and tearing it down: removal, the destroy steps on the thread that
// released last, and the final free on the destruction task thread.
#include "video/vuk-canvas-internal.hpp"
#include "vuk-source-internal.hpp"
#include "vuk-source-audio-internal.hpp"
#include "vuk-source-profiler-internal.hpp"
#include "vuk-source-video-internal.hpp"

#include "util/audio-monitor-internal.hpp"
#include "util/bmem.h"

namespace {

void unlink_audio_source(vuk_source *source)
{
	mutex_lock lock(&vuk->data.audio_sources_mutex);
	if (!source->prev_next_audio_source)
		return;
	*source->prev_next_audio_source = source->next_audio_source;
	if (source->next_audio_source)
		source->next_audio_source->prev_next_audio_source = source->prev_next_audio_source;
	source->prev_next_audio_source = nullptr;
	source->next_audio_source = nullptr;
}

void leave_tables(vuk_source *source)
{
	// A half-built source never entered a table.
	if (!source->context.list_mutex)
		return;
	vuk_core_data &data = vuk->data;
	vuk_context_data_remove_uuid(&source->context, &data.sources_mutex, &data.sources);
	if (source->context.is_private)
		return;
	if (source->info.output_flags & VUK_SOURCE_REQUIRES_CANVAS)
		vuk_canvas_remove_source(source);
	else
		vuk_context_data_remove_name(&source->context, &data.sources_mutex, &data.public_sources);
}

void free_source_record(void *param)
{
	vuk_source *source = static_cast<vuk_source *>(param);
	vuk_weak_ref *control = source->context.control;
	vuk_context_data_free(&source->context);
	if (source->owns_info_id) {
		bfree(const_cast<char *>(source->info.id));
		bfree(const_cast<char *>(source->info.unversioned_id));
	}
	vuk_delete(source);
	vuk_ref_release_weak(control);
}

void destroy_mutexes(vuk_source *source)
{
	pthread_mutex_t *const mutexes[] = {&source->audio_actions_mutex, &source->audio_cb_mutex,
					    &source->audio_mutex};
	for (int i = 0; i < source->mutexes_made; i++)
		pthread_mutex_destroy(mutexes[i]);
}

// Frames, the preload frame, the render targets and the upload's textures; the graphics objects
// inside the graphics context.
void free_video_state(vuk_source *source)
{
	vuk_source_video_state &video = source->video;
	{
		mutex_lock lock(&video.frame_mutex);
		source_cache_flush(source);
	}
	source_frame_destroy(video.preload_frame);
	video.preload_frame = nullptr;
	async_texture_state &texture = video.texture;
	if (video.filter_texrender || video.color_space_texrender || texture.current.textures[0] ||
	    texture.current.target || texture.previous.textures[0] || texture.previous.target) {
		vuk_enter_graphics();
		gs_texrender_destroy(video.filter_texrender);
		gs_texrender_destroy(video.color_space_texrender);
		source_async_destroy_texture_set(&texture.current);
		source_async_destroy_texture_set(&texture.previous);
		vuk_leave_graphics();
		video.filter_texrender = nullptr;
		video.color_space_texrender = nullptr;
	}
}

// Outermost first, each with its removal signals, dropping the chain's reference.
void remove_filters(vuk_source *source)
{
	while (true) {
		vuk_source *filter = nullptr;
		{
			mutex_lock lock(&source->video.filter_mutex);
			if (source->video.filters.empty())
				return;
			filter = source->video.filters.front();
		}
		if (source_filter_detach(source, filter))
			vuk_source_release(filter);
	}
}

void source_final_free(void *param)
{
	vuk_source *source = static_cast<vuk_source *>(param);
	vuk_context_data &context = source->context;

	// Any walk that collected this source from a table under the lock has finished.
	if (context.list_mutex) {
		pthread_mutex_lock(context.list_mutex);
		pthread_mutex_unlock(context.list_mutex);
	}
	emit_source_signal(source, "source_destroy", "destroy");

	if (context.data && source->info.destroy)
		source->info.destroy(context.data);
	context.data = nullptr;
	blog(LOG_DEBUG, "%ssource '%s' destroyed", context.is_private ? "private " : "",
	     context.name ? context.name : "");

	if (vuk) {
		// A device move rebuilds the monitor and swaps the source's pointer under this lock.
		mutex_lock lock(&vuk->audio.monitoring_mutex);
		audio_monitor_destroy(source->monitor);
	} else {
		audio_monitor_destroy(source->monitor);
	}
	source->monitor = nullptr;
	if (vuk)
		unregister_audio_hotkeys(source);

	da_free(source->audio_actions);
	da_free(source->audio_cb_list);
	destroy_mutexes(source);
	vuk_source_audio_buffers_free(source);
	transition_free(source);
	vuk_data_release(source->private_settings);
	free_video_state(source);

	vuk_free_record(free_source_record, source);
}

} // namespace

void vuk_source_destroy(vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_destroy"))
		return;
	if (source->destroying.exchange(true)) {
		blog(LOG_ERROR, "Double destroy just occurred. Something called addref on a source after it was "
				"already fully released, I guess.");
		return;
	}

	if ((source->info.output_flags & VUK_SOURCE_AUDIO) && source->mutexes_made) {
		mutex_lock lock(&source->audio_cb_mutex);
		da_free(source->audio_cb_list);
	}
	// A transition hands its sides back before anything else goes.
	if (source->info.type == VUK_SOURCE_TYPE_TRANSITION)
		vuk_transition_clear(source);
	unlink_audio_source(source);
	// Callers walking a table go on from an entry read before this call, so leave them now.
	leave_tables(source);
	remove_filters(source);
	source_profiler_source_destroyed(source);

	// Until the record is freed, its control record stays: the final free's signals (a scene's
	// items leaving, "destroy") reach listeners that may still ask the source for a reference.
	vuk_ref_add_weak(source->context.control);
	// Without a queue nothing else would ever free the source: free it here.
	if (vuk->destruction_task_queue)
		os_task_queue_queue_task(vuk->destruction_task_queue, source_final_free, source);
	else
		source_final_free(source);
}

void vuk_source_release(vuk_source *source)
{
	vuk_release_reference(source, "Tried to release a source when the VUK core is shut down!");
}

bool vuk_weak_source_expired(vuk_weak_source *weak)
{
	return !weak || weak->strong.load() < 0;
}

bool vuk_weak_object_expired(vuk_weak_object *weak)
{
	return vuk_weak_source_expired(weak);
}

void vuk_source_remove(vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_remove") || source->removed)
		return;
	if (!vuk_source_get_ref(source))
		return;
	source->removed = true;
	emit_source_signal(source, "source_remove", "remove");
	if (source->canvas)
		vuk_canvas_remove_source(source);
	vuk_source_release(source);
}

bool vuk_source_removed(const vuk_source *source)
{
	return !vuk_source_valid(source, "vuk_source_removed") || source->removed;
}
