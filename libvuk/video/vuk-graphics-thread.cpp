// The graphics thread: once per frame interval it ticks the sources, renders every video mix and
// display, runs the queued graphics tasks and sleeps to the next frame time.
#include "core/vuk-core-internal.hpp"
#include "sources/vuk-source-profiler-internal.hpp"

#include "util/platform.h"
#include "util/profiler.h"

#include <cstdlib>
#include <ctime>
#include <dlfcn.h>

namespace {

// The optional platform helper: absent here as a rule, so its absence is not logged.
struct winrt_helper {
	void *module = nullptr;
	// True once all six functions are found; unloading calls into the module only then.
	bool initialized = false;
	void (*initialize)(void) = nullptr;
	void (*uninitialize)(void) = nullptr;
	void *(*dispatcher_init)(void) = nullptr;
	void (*dispatcher_free)(void *) = nullptr;
	void (*capture_thread_start)(void) = nullptr;
	void (*capture_thread_stop)(void) = nullptr;
	void *dispatcher = nullptr;
};

// The type of the field passed in decides the cast, so each field must match the signature of the
// symbol it is filled from.
template <typename Function> bool resolve(winrt_helper &helper, Function &function, const char *name)
{
	function = reinterpret_cast<Function>(os_dlsym(helper.module, name));
	if (!function)
		blog(LOG_ERROR, "Could not load function '%s' from module '%s'", name, "libvuk-winrt");
	return function != nullptr;
}

// Stops at the first missing function and leaves the module open; unload_winrt_helper closes it.
void load_winrt_helper(winrt_helper &helper)
{
	helper.module = dlopen("libvuk-winrt.so", RTLD_NOW | RTLD_LOCAL);
	if (!helper.module)
		return;
	if (!resolve(helper, helper.initialize, "winrt_initialize") ||
	    !resolve(helper, helper.uninitialize, "winrt_uninitialize") ||
	    !resolve(helper, helper.dispatcher_init, "winrt_dispatcher_init") ||
	    !resolve(helper, helper.dispatcher_free, "winrt_dispatcher_free") ||
	    !resolve(helper, helper.capture_thread_start, "winrt_capture_thread_start") ||
	    !resolve(helper, helper.capture_thread_stop, "winrt_capture_thread_stop"))
		return;
	helper.initialized = true;
	helper.initialize();
	helper.dispatcher = helper.dispatcher_init();
	gs_enter_context(vuk->video.context);
	helper.capture_thread_start();
	gs_leave_context();
}

void unload_winrt_helper(winrt_helper &helper)
{
	if (!helper.module)
		return;
	if (helper.initialized) {
		helper.capture_thread_stop();
		if (helper.dispatcher)
			helper.dispatcher_free(helper.dispatcher);
		helper.uninitialize();
	}
	// Last, because the helper's function pointers lead into this module.
	dlclose(helper.module);
}

// Returns `current` for the caller to hand back as `last` on the next frame. A zero `last` marks
// the first frame, which counts as one interval long.
uint64_t tick_sources(uint64_t current, uint64_t last)
{
	vuk_video_state &state = vuk->video.state;
	if (!last)
		last = current - state.frame_interval;
	// Subtracted as integers first: a float cannot hold a nanosecond clock exactly enough. A step
	// of 20000000 ns gives 0.02 seconds.
	const float seconds = static_cast<float>(static_cast<double>(current - last) / 1e9);
	vuk_call_tick_callbacks(seconds);

	std::vector<vuk_source *> &sources = vuk->data.sources_to_tick;
	sources.clear();
	{
		// The lock covers only the gathering; the references taken here keep the sources alive
		// while they are ticked without it.
		mutex_lock lock(&vuk->data.sources_mutex);
		for (vuk_context_data *context = vuk->data.sources; context;
		     context = static_cast<vuk_context_data *>(context->uuid_link.next)) {
			// The cast relies on the context data being the first thing in a source.
			vuk_source *source = reinterpret_cast<vuk_source *>(context);
			if (!vuk_source_removed(source) && vuk_source_get_ref(source))
				sources.push_back(source);
		}
	}
	for (vuk_source *source : sources) {
		// A callback or an earlier source's tick may have removed this one since it was gathered.
		// Its reference is still released below.
		if (vuk_source_removed(source))
			continue;
		const uint64_t tick_start = os_gettime_ns();
		vuk_source_video_tick(source, seconds);
		source_profiler_record_tick(source, tick_start);
	}
	for (vuk_source *source : sources)
		vuk_source_release(source);
	return current;
}

void output_frames(void)
{
	vuk_video_state &state = vuk->video.state;
	mutex_lock lock(&state.mixes_mutex);
	// The index moves on only past a mix that stays: erasing one shifts the next into its place.
	for (size_t i = 0; i < state.mixes.size();) {
		video_mix *mix = state.mixes[i];
		if (!mix->view) {
			// A removed view's mix is freed here, where nothing can be rendering it.
			mutex_lock list_lock(&state.mixes_list_mutex);
			state.mixes.erase(state.mixes.begin() + static_cast<std::ptrdiff_t>(i));
			video_mix_destroy(mix);
			continue;
		}
		// A picture nobody receives is not drawn: on a renderer that shades on the CPU it is most
		// of an idle frame's cost.
		if (vuk_mix_received(mix))
			vuk_mix_output_frame(mix);
		i++;
	}
}

// Sleeps to the next frame time and books the result. With an interval of 10, a frame of time 100
// that ends at 135 moves the clock to 130: three frames in total, two of them lagged.
void wait_next_frame(uint64_t interval)
{
	vuk_video_state &state = vuk->video.state;
	const uint64_t old_time = state.video_time;
	const bool slept = os_sleepto_ns(old_time + interval);
	const frame_pacing_step step = frame_pacing_next(old_time, os_gettime_ns(), interval, slept);
	state.video_time = step.video_time;
	state.total_frames += static_cast<uint32_t>(step.count);
	state.lagged_frames += static_cast<uint32_t>(step.count - 1);
	vuk_stamp_encoder_groups(step.video_time);
	// The infos carry the time of the frame just drawn, while the encoder groups above get the new
	// one.
	vuk_queue_frame_infos(old_time, step.count);
}

// Decides whether the thread goes on: it ends when no mix has a video output that is still
// running, which includes an empty list.
bool any_output_running(void)
{
	vuk_video_state &state = vuk->video.state;
	mutex_lock lock(&state.mixes_mutex);
	for (video_mix *mix : state.mixes)
		if (mix->video && !video_output_stopped(mix->video))
			return true;
	return false;
}

} // namespace

bool graphics_loop_frame(graphics_loop_context &loop)
{
	vuk_video_state &state = vuk->video.state;
	const uint64_t frame_start = os_gettime_ns();
	state.frame_serial++;
	// Settled before anything is drawn, so that one answer about who receives a mix holds until
	// the frame's infos are queued at its end.
	vuk_update_mix_activity();
	profile_start(loop.profile_name);
	source_profiler_frame_begin();

	gs_enter_context(vuk->video.context);
	gs_begin_frame();
	gs_leave_context();

	profile_start("tick_sources");
	loop.last_tick_time = tick_sources(state.video_time, loop.last_tick_time);
	profile_end("tick_sources");

	source_profiler_gpu_frame_begin();
	profile_start("output_frame");
	output_frames();
	profile_end("output_frame");

	profile_start("render_displays");
	vuk_render_displays();
	profile_end("render_displays");
	source_profiler_gpu_frame_end();

	vuk_run_queued_tasks(&vuk->video.tasks_mutex, vuk->video.tasks);

	// Taken before the wait, so the average frame time counts work and not sleep.
	const uint64_t frame_time = os_gettime_ns() - frame_start;
	source_profiler_frame_collect();
	profile_end(loop.profile_name);
	profile_reenable_thread();

	wait_next_frame(loop.interval);

	loop.frame_time_total += frame_time;
	// The wait has already advanced `video_time`, so this adds the whole step, skipped intervals
	// included. Steps of 20 ms reach the threshold after 50 frames and give 50 fps; steps of 40 ms
	// give 25.
	loop.elapsed_total += state.video_time - loop.last_tick_time;
	loop.frame_count++;
	if (loop.elapsed_total > 999999999ull) {
		state.average_frame_time = loop.frame_time_total / loop.frame_count;
		state.active_fps =
			static_cast<double>(loop.frame_count) / (static_cast<double>(loop.elapsed_total) / 1e9);
		loop.frame_time_total = 0;
		loop.elapsed_total = 0;
		loop.frame_count = 0;
	}
	return any_output_running();
}

// Queues one entry a frame however many intervals it covers; `count` carries that number. Raw and
// GPU receivers have separate queues.
void vuk_queue_frame_infos(uint64_t timestamp, int count)
{
	vuk_video_state &state = vuk->video.state;
	const frame_info info = {timestamp, count};
	mutex_lock lock(&state.mixes_mutex);
	for (video_mix *mix : state.mixes) {
		if (mix->raw_was_active)
			circbuf_push_back(&mix->vframe_info_buffer, &info, sizeof(info));
		if (mix->gpu_was_active)
			circbuf_push_back(&mix->vframe_info_buffer_gpu, &info, sizeof(info));
	}
}

// Compares each mix's receivers with those of the last frame and resets state left from an earlier
// run when a kind of receiver starts.
void vuk_update_mix_activity(void)
{
	vuk_video_state &state = vuk->video.state;
	mutex_lock lock(&state.mixes_mutex);
	for (video_mix *mix : state.mixes) {
		const bool raw = mix->raw_active > 0;
		const bool gpu = mix->gpu_encoder_active > 0;
		const bool any = raw || gpu;
		if (!mix->was_active && any) {
			mix->texture_rendered = false;
			mix->drawn_picture_known = false;
			mix->texture_converted = false;
			circbuf_free(&mix->vframe_info_buffer);
			mix->cur_texture = 0;
		}
		// Raw output can start while a GPU encoder is already running, so only the staging state
		// is reset here and the rendered picture stays valid.
		if (!mix->raw_was_active && raw) {
			mix->textures_copied[0] = mix->textures_copied[1] = false;
			mix->stage_pending = false;
			circbuf_free(&mix->vframe_info_buffer);
		}
		if (!mix->gpu_was_active && gpu)
			circbuf_free(&mix->vframe_info_buffer_gpu);
		// Stored after the checks above, which need the last frame's values to see a start.
		mix->gpu_was_active = gpu;
		mix->raw_was_active = raw;
		mix->was_active = any;
	}
}

void *vuk_graphics_thread(void *)
{
	winrt_helper helper;
	load_winrt_helper(helper);
	vuk_mark_graphics_thread();

	vuk_video_state &state = vuk->video.state;
	// The clock starts at the present, and later frame times are whole intervals from it.
	state.video_time = os_gettime_ns();
	graphics_loop_context loop;
	loop.interval = state.frame_interval;
	os_set_thread_name("libvuk: graphics thread");
	loop.profile_name = profile_store_name(vuk->name_store, "vuk_graphics_thread(%g\u00a0ms)",
					       static_cast<double>(loop.interval) / 1000000.0);
	profile_register_root(loop.profile_name, loop.interval);
	srand(static_cast<unsigned>(time(nullptr)));

	// The body is empty because the condition does the work; at least one frame runs before the
	// outputs are checked.
	while (graphics_loop_frame(loop)) {
	}

	unload_winrt_helper(helper);
	return nullptr;
}
