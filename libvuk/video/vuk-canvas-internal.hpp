// The canvas, view and display records of the video part: a canvas names its sources and holds
// a view and a mix; a display draws to a swap chain and keeps what its last draw showed.
#pragma once

#include "core/vuk-core-internal.hpp"
#include "graphics/graphics.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <pthread.h>
#include <vector>

struct vuk_view {
	pthread_mutex_t channels_mutex;
	vuk_source *channels[64];
	int type;
};

struct vuk_canvas {
	vuk_context_data context;
	uint32_t flags;
	struct vuk_video_info video;
	vuk_context_table sources;
	pthread_mutex_t sources_mutex;
	struct vuk_view view;
	struct video_mix *mix;
	// Whether the canvas had a mix when a video reset freed them all.
	bool had_mix;
};

// A picture of the core that a display's last draw showed: a mix's render texture by its picture
// serial, or a source its draw callbacks drew directly by its picture key in the target's space.
struct display_shown_picture {
	struct video_mix *mix;
	uint64_t picture_serial;
	vuk_weak_source *source;
	gs_color_space space;
	std::vector<uint64_t> key;
};

class display_cpu_picture;
struct display_cpu_picture_deleter {
	EXPORT void operator()(display_cpu_picture *picture) const;
};

struct vuk_display {
	bool update_color_space;
	bool enabled;
	uint32_t cx, cy;
	uint32_t next_cx, next_cy;
	uint32_t background_color;
	gs_swapchain *swap;
	pthread_mutex_t draw_callbacks_mutex;
	pthread_mutex_t draw_info_mutex;
	struct draw_callback {
		void (*draw)(void *param, uint32_t cx, uint32_t cy);
		void *param;
	};
	DARRAY(struct draw_callback) draw_callbacks;
	bool use_clear_workaround;
	// What the last draw showed, and whether every part of it is vouched for (false until drawn):
	// a display whose pictures, size and overlays are unchanged is not drawn again.
	std::vector<display_shown_picture> shown;
	bool shown_known;
	// Set by the owner when what its callbacks draw changes, and by a change of the display's own
	// settings: the next frame draws it.
	std::atomic<bool> redraw;
	// The canvas picture its callbacks show, scaled by the CPU; made on the first such draw.
	std::unique_ptr<display_cpu_picture, display_cpu_picture_deleter> cpu_picture;
	struct vuk_display *next;
	struct vuk_display **prev_next;
};

void vuk_canvas_destroy(vuk_canvas *canvas);
vuk_canvas *vuk_canvas_create_internal(const char *name, const char *uuid, const struct vuk_video_info *ovi,
				       uint32_t flags, bool is_private);
void vuk_canvas_insert_source(vuk_canvas *canvas, vuk_source *source);
void vuk_canvas_remove_source(vuk_source *source);
void vuk_canvas_rename_source(vuk_source *source, const char *name);
void vuk_view_init(vuk_view *view, int type, bool *ok);
void view_free_channels(vuk_view *view);
void vuk_view_set_source_counted(vuk_view *view, int channel, vuk_source *source, vuk_canvas *canvas);

// Calls a display's draw callbacks in order; the graphics thread's display pass uses it.
EXPORT void vuk_display_draw_callbacks(vuk_display *display, uint32_t cx, uint32_t cy);
