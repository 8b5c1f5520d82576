/* Canvases: named spaces of scenes with their own view of 64 channels and, optionally, video. */
#pragma once

#include "vuk-defs.h"
#include "vuk-data.h"
#include "util/signal.h"
#include "media-io/video-io.h"
#include "graphics/graphics.h"

/* Declares the C interface for creating, saving, loading, finding and drawing canvases, with the
   few scene calls that go with them. Canvas handles and weak handles have separate release calls,
   and a weak handle leads back to a canvas through vuk_weak_canvas_get_canvas. Video settings
   travel in struct vuk_video_info, and sources sit in numbered channels. Flags are single bits
   joined in one uint32_t, so VUK_CANVAS_PROGRAM is 2 + 4 + 8 = 14. */
VUK_C_BEGIN

#define VUK_CANVAS_MAIN (1u << 0)
#define VUK_CANVAS_ACTIVATE (1u << 1)
#define VUK_CANVAS_MIX_AUDIO (1u << 2)
#define VUK_CANVAS_SCENE_REF (1u << 3)
#define VUK_CANVAS_EPHEMERAL (1u << 4)
#define VUK_CANVAS_REMOVED (1u << 31)
#define VUK_CANVAS_PROGRAM (VUK_CANVAS_ACTIVATE | VUK_CANVAS_MIX_AUDIO | VUK_CANVAS_SCENE_REF)

#define MAX_CHANNELS 64

EXPORT vuk_canvas *vuk_canvas_create(const char *name, struct vuk_video_info *ovi, uint32_t flags);
EXPORT vuk_canvas *vuk_canvas_create_private(const char *name, struct vuk_video_info *ovi, uint32_t flags);
/* The result is a settings object, the same type that vuk_load_canvas takes; such objects are
   reference-counted and dropped with vuk_data_release. */
EXPORT vuk_data *vuk_save_canvas(vuk_canvas *canvas);
EXPORT vuk_canvas *vuk_load_canvas(vuk_data *data);
EXPORT void vuk_canvas_release(vuk_canvas *canvas);
EXPORT vuk_canvas *vuk_canvas_get_ref(vuk_canvas *canvas);
EXPORT vuk_weak_canvas *vuk_canvas_get_weak_canvas(vuk_canvas *canvas);
EXPORT void vuk_weak_canvas_addref(vuk_weak_canvas *weak);
EXPORT void vuk_weak_canvas_release(vuk_weak_canvas *weak);
EXPORT vuk_canvas *vuk_weak_canvas_get_canvas(vuk_weak_canvas *weak);
EXPORT void vuk_canvas_remove(vuk_canvas *canvas);
EXPORT bool vuk_canvas_removed(vuk_canvas *canvas);
EXPORT void vuk_canvas_set_name(vuk_canvas *canvas, const char *name);
EXPORT const char *vuk_canvas_get_name(const vuk_canvas *canvas);
EXPORT const char *vuk_canvas_get_uuid(const vuk_canvas *canvas);
/* Test single bits with & instead of comparing the whole value, since several can be set at once.
   Keep the result unsigned, because VUK_CANVAS_REMOVED is the top bit of the 32. */
EXPORT uint32_t vuk_canvas_get_flags(const vuk_canvas *canvas);
EXPORT signal_handler *vuk_canvas_get_signal_handler(vuk_canvas *canvas);
EXPORT bool vuk_canvas_reset_video(vuk_canvas *canvas, struct vuk_video_info *ovi);
/* Check the result before reading ovi, since a canvas can exist without video. */
EXPORT bool vuk_canvas_get_video_info(const vuk_canvas *canvas, struct vuk_video_info *ovi);
EXPORT bool vuk_canvas_has_video(vuk_canvas *canvas);
EXPORT video_t *vuk_canvas_get_video(const vuk_canvas *canvas);
/* Channels count from 0, so MAX_CHANNELS of 64 makes 63 the last one. The audio mix passes over a
   view's empty channels and over sources that are removed or not active. */
EXPORT void vuk_canvas_set_channel(vuk_canvas *canvas, uint32_t channel, vuk_source *source);
EXPORT vuk_source *vuk_canvas_get_channel(vuk_canvas *canvas, uint32_t channel);
EXPORT vuk_scene *vuk_canvas_scene_create(vuk_canvas *canvas, const char *name);
EXPORT void vuk_canvas_scene_remove(vuk_scene *scene);
/* The scene comes first and the canvas second, the reverse of the other calls here that take a
   canvas with something else. */
EXPORT void vuk_canvas_move_scene(vuk_scene *scene, vuk_canvas *canvas);
EXPORT vuk_source *vuk_canvas_get_source_by_name(vuk_canvas *canvas, const char *name);
EXPORT vuk_scene *vuk_canvas_get_scene_by_name(vuk_canvas *canvas, const char *name);
/* The callback is given a vuk_source, not a vuk_scene, and its own param comes first. */
EXPORT void vuk_canvas_enum_scenes(vuk_canvas *canvas, bool (*callback)(void *param, vuk_source *source), void *param);
EXPORT void vuk_canvas_render(vuk_canvas *canvas);
/* The canvas's last composed picture, drawn at its base size into the current target; nothing before
 * its first frame. The "_src_color_only" forms replace the target's colour instead of blending. */
EXPORT void vuk_render_canvas_texture(vuk_canvas *canvas);
EXPORT void vuk_render_canvas_texture_src_color_only(vuk_canvas *canvas);
EXPORT void vuk_render_main_texture(void);
EXPORT void vuk_render_main_texture_src_color_only(void);
EXPORT gs_texture *vuk_get_main_texture(void);

/* The scene part that canvases reach; the scenes subsystem completes it. */
EXPORT vuk_scene *vuk_scene_create(const char *name);
EXPORT vuk_source *vuk_scene_get_source(const vuk_scene *scene);
EXPORT void vuk_scene_release(vuk_scene *scene);
EXPORT void vuk_sceneitem_release(vuk_sceneitem *item);
EXPORT vuk_sceneitem *vuk_scene_add(vuk_scene *scene, vuk_source *source);
EXPORT vuk_source *vuk_sceneitem_get_source(const vuk_sceneitem *item);
EXPORT bool vuk_sceneitem_removed(const vuk_sceneitem *item);

VUK_C_END
