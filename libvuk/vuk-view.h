/* Views (64 channels of sources that a mix renders) and displays (on-screen render targets). */
#pragma once

#include "vuk-defs.h"
#include "graphics/graphics.h"

VUK_C_BEGIN

EXPORT vuk_view *vuk_view_create(void);
EXPORT void vuk_view_destroy(vuk_view *view);
EXPORT void vuk_view_set_source(vuk_view *view, uint32_t channel, vuk_source *source);
EXPORT vuk_source *vuk_view_get_source(vuk_view *view, uint32_t channel);
EXPORT void vuk_view_render(vuk_view *view);

EXPORT vuk_display *vuk_display_create(const struct gs_init_data *graphics_data, uint32_t background_color);
EXPORT void vuk_display_destroy(vuk_display *display);
EXPORT void vuk_display_resize(vuk_display *display, uint32_t cx, uint32_t cy);
EXPORT void vuk_display_update_color_space(vuk_display *display);
EXPORT void vuk_display_add_draw_callback(vuk_display *display, void (*draw)(void *param, uint32_t cx, uint32_t cy),
					  void *param);
EXPORT void vuk_display_remove_draw_callback(vuk_display *display, void (*draw)(void *param, uint32_t cx, uint32_t cy),
					     void *param);
EXPORT void vuk_display_set_enabled(vuk_display *display, bool enable);
EXPORT bool vuk_display_enabled(vuk_display *display);
EXPORT void vuk_display_set_background_color(vuk_display *display, uint32_t color);
/* A display is drawn again only when the core's pictures it showed, its size, colour space,
 * background, draw callbacks or enabled state changed, or when asked here: its owner asks when
 * what its callbacks draw besides those pictures (overlays, their placement) changes, and when its
 * window is exposed. */
EXPORT void vuk_display_redraw(vuk_display *display);
EXPORT void vuk_display_size(vuk_display *display, uint32_t *width, uint32_t *height);

VUK_C_END
