// Starting, stopping and freeing the video mixes and the graphics thread, and what callers read of
// them: the main mix's output and settings, activity and frame statistics.
#include "vuk-canvas-internal.hpp"

namespace {

bool graphics_thread_disabled = false;

uint64_t interval_ns(uint32_t fps_num, uint32_t fps_den, uint64_t per_second)
{
	return static_cast<uint64_t>(static_cast<unsigned __int128>(fps_den) * per_second / fps_num);
}

bool restore_canvas_mix(void *, vuk_canvas *canvas)
{
	if (canvas->flags & VUK_CANVAS_MAIN || !canvas->had_mix)
		return true;
	canvas->had_mix = false;
	if (!vuk_canvas_create_mix(canvas)) {
		blog(LOG_ERROR, "Failed restoring video mix for canvas '%s'",
		     canvas->context.name ? canvas->context.name : "");
		return false;
	}
	return true;
}

} // namespace

int vuk_init_video(const vuk_video_info *ovi)
{
	vuk_video_state &state = vuk->video.state;
	state.frame_interval = interval_ns(ovi->fps_num, ovi->fps_den, 1000000000ull);
	state.half_interval = interval_ns(ovi->fps_num, ovi->fps_den, 500000000ull);

	vuk_canvas *main = vuk->data.main_canvas;
	main->video = *ovi;
	if (!vuk_canvas_create_mix(main))
		return -1;

	bool restored = true;
	{
		mutex_lock lock(&vuk->data.canvases_mutex);
		for (vuk_context_data *context = vuk->data.canvases; context;
		     context = static_cast<vuk_context_data *>(context->uuid_link.next))
			restored = restore_canvas_mix(nullptr, reinterpret_cast<vuk_canvas *>(context)) && restored;
	}

	if (!graphics_thread_disabled) {
		if (pthread_create(&state.thread, nullptr, vuk_graphics_thread, vuk) != 0)
			return -1;
		state.thread_started = true;
		vuk->video.thread_running = true;
	}

	vuk_signal_pack pack(0);
	signal_handler_signal(vuk->signals, "video_reset", &pack.data);
	return restored ? 0 : -1;
}

void vuk_set_graphics_thread_disabled(bool disabled)
{
	graphics_thread_disabled = disabled;
}

void vuk_stop_video(void)
{
	vuk_video_state &state = vuk->video.state;
	{
		mutex_lock lock(&state.mixes_mutex);
		for (video_mix *mix : state.mixes)
			video_output_stop(mix->video);
	}
	// The thread ends by itself once every mix output is stopped.
	if (state.thread_started) {
		pthread_join(state.thread, nullptr);
		state.thread_started = false;
	}
	vuk->video.thread_running = false;
}

void vuk_free_video_mixes(void)
{
	vuk_video_state &state = vuk->video.state;
	long remaining_views = 0;
	{
		mutex_lock lock(&state.mixes_mutex);
		mutex_lock list_lock(&state.mixes_list_mutex);
		for (video_mix *mix : state.mixes) {
			remaining_views += mix->view != nullptr;
			video_mix_destroy(mix);
		}
		state.mixes.clear();
		state.mixes.shrink_to_fit();
	}
	if (remaining_views)
		blog(LOG_WARNING, "Number of remaining views: %ld", remaining_views);
}

void vuk_free_video(void)
{
	vuk_free_video_mixes();
	vuk_free_ready_encoder_groups();
	vuk->video.tasks.clear();
	pthread_mutex_destroy(&vuk->video.tasks_mutex);
}

video_mix *vuk_main_mix(void)
{
	vuk_canvas *main = vuk ? vuk->data.main_canvas : nullptr;
	return main ? main->mix : nullptr;
}

bool vuk_video_active_internal(void)
{
	vuk_video_state &state = vuk->video.state;
	mutex_lock lock(&state.mixes_mutex);
	for (const video_mix *mix : state.mixes)
		if (mix->raw_active > 0 || mix->gpu_encoder_active > 0)
			return true;
	return false;
}

bool vuk_video_active(void)
{
	return vuk && vuk_video_active_internal();
}

video_t *vuk_get_video(void)
{
	video_mix *mix = vuk_main_mix();
	return mix ? mix->video : nullptr;
}

bool vuk_get_video_info(vuk_video_info *ovi)
{
	video_mix *mix = vuk_main_mix();
	if (!vuk || !vuk->video.context || !mix || !ovi)
		return false;
	*ovi = mix->ovi;
	return true;
}

bool vuk_nv12_tex_active(void)
{
	video_mix *mix = vuk_main_mix();
	return mix && mix->using_nv12_tex;
}

bool vuk_p010_tex_active(void)
{
	video_mix *mix = vuk_main_mix();
	return mix && mix->using_p010_tex;
}

uint64_t vuk_get_video_frame_time(void)
{
	return vuk ? vuk->video.state.video_time.load() : 0;
}

double vuk_get_active_fps(void)
{
	return vuk ? vuk->video.state.active_fps.load() : 0.0;
}

uint64_t vuk_get_average_frame_time_ns(void)
{
	return vuk ? vuk->video.state.average_frame_time.load() : 0;
}

uint64_t vuk_get_frame_interval_ns(void)
{
	return vuk ? vuk->video.state.frame_interval : 0;
}

uint32_t vuk_get_total_frames(void)
{
	return vuk ? vuk->video.state.total_frames.load() : 0;
}

uint32_t vuk_get_lagged_frames(void)
{
	return vuk ? vuk->video.state.lagged_frames.load() : 0;
}
