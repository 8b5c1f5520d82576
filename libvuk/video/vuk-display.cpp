// Displays: on-screen render targets with their sizes, background, draw callbacks and enable
// flag, listed in the core so that the graphics thread renders each when its picture changed; a
// change of these, or the owner's word, draws it again.
#include "vuk-canvas-internal.hpp"
#include "vuk-display-pictures.hpp"

namespace {

// The creation paths that fail pass false for `mutexes`, vuk_display_destroy passes true. Callers
// hold the graphics context here, as the surfaces and the swap chain are destroyed within it.
void free_display(vuk_display *display, bool mutexes)
{
	if (mutexes) {
		pthread_mutex_destroy(&display->draw_callbacks_mutex);
		pthread_mutex_destroy(&display->draw_info_mutex);
	}
	da_free(display->draw_callbacks);
	// Releases the weak source references noted by the last draw; deleting the record alone would
	// leak them.
	display_forget_shown(display);
	display->cpu_picture.reset();
	gs_swapchain_destroy(display->swap);
	delete display;
}

} // namespace

// Returns null without a core, a swap chain or its mutexes. Without `graphics_data` the display
// gets no swap chain.
vuk_display *vuk_display_create(const struct gs_init_data *graphics_data, uint32_t background_color)
{
	if (!vuk)
		return nullptr;
	vuk_display *display = new vuk_display();
	graphics *context = vuk->video.context;
	if (context)
		gs_enter_context(context);

	display->background_color = background_color;
	// Several adapters that cannot clear fast get the background drawn as a quad instead.
	display->use_clear_workaround = context && gs_get_adapter_count() >= 2 && !gs_can_adapter_fast_clear();

	if (graphics_data) {
		display->swap = gs_swapchain_create(graphics_data);
		if (!display->swap) {
			blog(LOG_ERROR, "vuk_display_init: Failed to create swap chain");
			free_display(display, false);
			if (context)
				gs_leave_context();
			return nullptr;
		}
		// The current and the wanted size start equal, so the first draw does not resize a swap
		// chain just made at that size.
		display->cx = display->next_cx = graphics_data->cx;
		display->cy = display->next_cy = graphics_data->cy;
	}

	if (pthread_mutex_init(&display->draw_callbacks_mutex, nullptr) != 0 ||
	    pthread_mutex_init(&display->draw_info_mutex, nullptr) != 0) {
		blog(LOG_ERROR, "vuk_display_init: Failed to create mutex");
		free_display(display, false);
		if (context)
			gs_leave_context();
		return nullptr;
	}

	display->enabled = true;
	{
		// Linked last, since the graphics thread may draw the display as soon as it is listed.
		// `prev_next` holds the address of whichever pointer leads here, the list head or a
		// neighbour's `next`, so unlinking needs no case for the head.
		mutex_lock lock(&vuk->data.displays_mutex);
		display->prev_next = &vuk->data.first_display;
		display->next = vuk->data.first_display;
		vuk->data.first_display = display;
		if (display->next)
			display->next->prev_next = &display->next;
	}
	if (context)
		gs_leave_context();
	return display;
}

void vuk_display_destroy(vuk_display *display)
{
	if (!display)
		return;
	{
		// vuk_render_displays holds this lock for its whole walk, so a frame drawing the display
		// ends before it is unlinked. The lock is let go before the graphics context is entered:
		// the render takes the context first, and the opposite order could deadlock.
		mutex_lock lock(&vuk->data.displays_mutex);
		*display->prev_next = display->next;
		if (display->next)
			display->next->prev_next = display->prev_next;
	}
	vuk_enter_graphics();
	free_display(display, true);
	vuk_leave_graphics();
}

// Only records the size; render_display applies the latest one on the graphics thread, and the
// difference from `cx` and `cy` is enough to make it draw.
void vuk_display_resize(vuk_display *display, uint32_t cx, uint32_t cy)
{
	if (!display)
		return;
	mutex_lock lock(&display->draw_info_mutex);
	display->next_cx = cx;
	display->next_cy = cy;
}

void vuk_display_update_color_space(vuk_display *display)
{
	if (!display)
		return;
	mutex_lock lock(&display->draw_info_mutex);
	display->update_color_space = true;
}

void vuk_display_add_draw_callback(vuk_display *display, void (*draw)(void *param, uint32_t cx, uint32_t cy),
				   void *param)
{
	if (!display)
		return;
	mutex_lock lock(&display->draw_callbacks_mutex);
	vuk_display::draw_callback entry = {draw, param};
	da_push_back(display->draw_callbacks, &entry);
	display->redraw = true;
}

// Takes out the first entry whose function and parameter both match; a pair added twice stays
// once.
void vuk_display_remove_draw_callback(vuk_display *display, void (*draw)(void *param, uint32_t cx, uint32_t cy),
				      void *param)
{
	if (!display)
		return;
	mutex_lock lock(&display->draw_callbacks_mutex);
	for (size_t i = 0; i < display->draw_callbacks.num; i++) {
		const vuk_display::draw_callback &entry = display->draw_callbacks.array[i];
		if (entry.draw == draw && entry.param == param) {
			da_erase(display->draw_callbacks, i);
			display->redraw = true;
			return;
		}
	}
}

void vuk_display_set_enabled(vuk_display *display, bool enable)
{
	if (!display)
		return;
	// What it presented before it was turned off may be long gone from its window.
	if (enable && !display->enabled)
		display->redraw = true;
	display->enabled = enable;
}

bool vuk_display_enabled(vuk_display *display)
{
	return display && display->enabled;
}

// Red is the lowest byte and alpha the highest, so 0xff0000ff is opaque red. The comparison of
// shown pictures does not cover the background, hence the redraw.
void vuk_display_set_background_color(vuk_display *display, uint32_t color)
{
	if (!display)
		return;
	display->background_color = color;
	display->redraw = true;
}

void vuk_display_redraw(vuk_display *display)
{
	if (display)
		display->redraw = true;
}

// Reports the size last applied, not the one asked for: after a resize the old size is given until
// the display is drawn. A null display gives 0 x 0.
void vuk_display_size(vuk_display *display, uint32_t *width, uint32_t *height)
{
	*width = 0;
	*height = 0;
	if (!display)
		return;
	mutex_lock lock(&display->draw_info_mutex);
	*width = display->cx;
	*height = display->cy;
}

// Runs the callbacks in the order they were added, with the lock held throughout. The mutex is not
// recursive, so a callback must not add or remove callbacks on its own display.
void vuk_display_draw_callbacks(vuk_display *display, uint32_t cx, uint32_t cy)
{
	mutex_lock lock(&display->draw_callbacks_mutex);
	for (size_t i = 0; i < display->draw_callbacks.num; i++) {
		const vuk_display::draw_callback &entry = display->draw_callbacks.array[i];
		entry.draw(entry.param, cx, cy);
	}
}
