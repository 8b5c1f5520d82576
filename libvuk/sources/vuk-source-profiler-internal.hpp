// The core's side of the source profiler: the graphics thread's frame steps, the hooks of source
// ticks, renders, asynchronous frames and destruction, and the window size set by a video reset.
#pragma once

#include "vuk-source-profiler.h"

#include "graphics/graphics.h"

#include <cstddef>
#include <cstdint>

EXPORT void source_profiler_frame_begin(void);
EXPORT void source_profiler_frame_collect(void);
// Creates the GPU timer range of the frame's parity when needed and begins it; ends it after the
// displays. Both do nothing while GPU timing is off.
EXPORT void source_profiler_gpu_frame_begin(void);
EXPORT void source_profiler_gpu_frame_end(void);

EXPORT void source_profiler_record_tick(const vuk_source *source, uint64_t start);
EXPORT uint64_t source_profiler_render_begin(gs_timer **timer);
EXPORT void source_profiler_render_end(const vuk_source *source, uint64_t start, gs_timer *timer);
// Times one render of a source, from construction to destruction.
class source_profiler_render_scope {
      public:
	explicit source_profiler_render_scope(const vuk_source *source)
	    : source(source), start(source_profiler_render_begin(&timer))
	{
	}
	~source_profiler_render_scope() { source_profiler_render_end(source, start, timer); }
	source_profiler_render_scope(const source_profiler_render_scope &) = delete;
	source_profiler_render_scope &operator=(const source_profiler_render_scope &) = delete;

      private:
	const vuk_source *source;
	gs_timer *timer = nullptr;
	uint64_t start;
};

EXPORT void source_profiler_record_async_frame(const vuk_source *source);
// The timestamp of the asynchronous frame the source drew in its last render.
EXPORT void source_profiler_record_async_rendered(const vuk_source *source, uint64_t timestamp);
EXPORT void source_profiler_remove_source(const vuk_source *source);
// Source destruction: removes the source on the graphics thread, queued there from elsewhere.
EXPORT void source_profiler_source_destroyed(const vuk_source *source);

// The monotonic clock of every sample; tests replace it, null puts the system's back.
EXPORT void source_profiler_set_clock(uint64_t (*clock)(void));

EXPORT void source_profiler_reset_video(uint32_t fps_num, uint32_t fps_den);
EXPORT void source_profiler_clear(void);
