/* The device functions a graphics back-end module exports, in the order the core looks them up.
 * A back-end includes this header so that its definitions match what the core calls; the
 * gs_<object>_* functions it also exports are declared once, in graphics.h. Which names a
 * back-end may leave out is said in the back-end function table (graphics-internal.hpp).
 * Creators answer a new object or null; a shader creator sets *error_string (when given) to
 * null, or on failure to a message made with bstrdup that the core hands to its caller. */
#pragma once

#include "graphics.h"

/* Fixes the name and signature of the entry points through which the core drives a graphics back
   end, with C linkage so that a lookup by plain name finds them. The device that device_create
   hands out is passed to most calls and stands for the current state: load and set calls change
   it, draws use it and get calls read it back. Objects come from the creators and are loaded
   before the draw that needs them. Functions without a device parameter ask about the module or
   its adapter, or work on a texture directly. */
VUK_C_BEGIN

EXPORT const char *device_get_name(void);
/* No device is passed here or to the other gpu_get functions, so the back end must itself know
   which adapter to answer for. */
EXPORT const char *gpu_get_driver_version(void);
EXPORT const char *gpu_get_renderer(void);
EXPORT uint64_t gpu_get_dmem(void);
EXPORT uint64_t gpu_get_smem(void);
EXPORT int device_get_type(void);
EXPORT bool device_enum_adapters(gs_device *device, gs_enum_adapters_callback callback, void *param);
EXPORT const char *device_preprocessor_name(void);
/* GS_SUCCESS with *device set, or a non-zero code such as GS_ERROR_NOT_SUPPORTED. */
EXPORT int device_create(gs_device **device, uint32_t adapter);
EXPORT void device_destroy(gs_device *device);
/* Enter and leave must balance, early returns included; mix_start_gpu_encode leaves the context
   before it gives up on a failed texture. */
EXPORT void device_enter_context(gs_device *device);
EXPORT void device_leave_context(gs_device *device);
EXPORT void *device_get_device_obj(gs_device *device);
EXPORT gs_swapchain *device_swapchain_create(gs_device *device, const struct gs_init_data *data);
EXPORT void device_resize(gs_device *device, uint32_t cx, uint32_t cy);
EXPORT enum gs_color_space device_get_color_space(gs_device *device);
EXPORT void device_update_color_space(gs_device *device);
EXPORT void device_get_size(const gs_device *device, uint32_t *cx, uint32_t *cy);
EXPORT uint32_t device_get_width(const gs_device *device);
EXPORT uint32_t device_get_height(const gs_device *device);
/* data is a list of pointers, not one block, so the pixels of several levels can lie in separate
   places. */
EXPORT gs_texture *device_texture_create(gs_device *device, uint32_t width, uint32_t height,
					 enum gs_color_format color_format, uint32_t levels, const uint8_t **data,
					 uint32_t flags);
EXPORT gs_cubetexture *device_cubetexture_create(gs_device *device, uint32_t size, enum gs_color_format color_format,
						 uint32_t levels, const uint8_t **data, uint32_t flags);
EXPORT gs_voltexture *device_voltexture_create(gs_device *device, uint32_t width, uint32_t height, uint32_t depth,
					       enum gs_color_format color_format, uint32_t levels, const uint8_t **data,
					       uint32_t flags);
EXPORT gs_zstencil *device_zstencil_create(gs_device *device, uint32_t width, uint32_t height,
					   enum gs_zstencil_format format);
EXPORT gs_stagesurface *device_stagesurface_create(gs_device *device, uint32_t width, uint32_t height,
						   enum gs_color_format color_format);
EXPORT gs_samplerstate *device_samplerstate_create(gs_device *device, const struct gs_sampler_info *info);
/* The text can be null: compile_pass_shader passes none when a pass has nothing to write. The file
   it gives is a label for messages, the effect's path followed by words like (Vertex shader,
   technique Draw, pass 0), and not a name that can be opened. */
EXPORT gs_shader *device_vertexshader_create(gs_device *device, const char *shader, const char *file,
					     char **error_string);
EXPORT gs_shader *device_pixelshader_create(gs_device *device, const char *shader, const char *file,
					    char **error_string);
EXPORT gs_vertexbuffer *device_vertexbuffer_create(gs_device *device, struct gs_vb_data *data, uint32_t flags);
/* indices is untyped, so type has to match the width of the elements really stored there. */
EXPORT gs_indexbuffer *device_indexbuffer_create(gs_device *device, enum gs_index_type type, void *indices, size_t num,
						 uint32_t flags);
EXPORT gs_timer *device_timer_create(gs_device *device);
EXPORT gs_timer_range *device_timer_range_create(gs_device *device);
EXPORT enum gs_texture_type device_get_texture_type(const gs_texture *texture);
EXPORT void device_load_vertexbuffer(gs_device *device, gs_vertexbuffer *vertbuffer);
EXPORT void device_load_indexbuffer(gs_device *device, gs_indexbuffer *indexbuffer);
EXPORT void device_load_texture(gs_device *device, gs_texture *tex, int unit);
EXPORT void device_load_samplerstate(gs_device *device, gs_samplerstate *samplerstate, int unit);
EXPORT void device_load_vertexshader(gs_device *device, gs_shader *vertshader);
EXPORT void device_load_pixelshader(gs_device *device, gs_shader *pixelshader);
EXPORT void device_load_default_samplerstate(gs_device *device, bool b_3d, int unit);
EXPORT gs_shader *device_get_vertex_shader(const gs_device *device);
EXPORT gs_shader *device_get_pixel_shader(const gs_device *device);
EXPORT gs_texture *device_get_render_target(const gs_device *device);
EXPORT gs_zstencil *device_get_zstencil_target(const gs_device *device);
EXPORT void device_set_render_target(gs_device *device, gs_texture *tex, gs_zstencil *zstencil);
/* Adds the color space of the target to what device_set_render_target is given; a call without it
   leaves that choice to the back end. */
EXPORT void device_set_render_target_with_color_space(gs_device *device, gs_texture *tex, gs_zstencil *zstencil,
						      enum gs_color_space space);
/* side picks one face of the cube, so drawing all six takes six calls. */
EXPORT void device_set_cube_render_target(gs_device *device, gs_texture *cubetex, int side, gs_zstencil *zstencil);
EXPORT void device_enable_framebuffer_srgb(gs_device *device, bool enable);
EXPORT bool device_framebuffer_srgb_enabled(gs_device *device);
/* Only the source carries a size, so the copy cannot scale: a 64 by 32 region lands as 64 by 32 at
   dst_x, dst_y. */
EXPORT void device_copy_texture_region(gs_device *device, gs_texture *dst, uint32_t dst_x, uint32_t dst_y,
				       gs_texture *src, uint32_t src_x, uint32_t src_y, uint32_t src_w, uint32_t src_h);
EXPORT void device_copy_texture(gs_device *device, gs_texture *dst, gs_texture *src);
EXPORT bool device_copy_texture_to_viewport(gs_device *device, gs_texture *src);
EXPORT void device_stage_texture(gs_device *device, gs_stagesurface *dst, gs_texture *src);
EXPORT void device_begin_frame(gs_device *device);
EXPORT void device_begin_scene(gs_device *device);
EXPORT void device_draw(gs_device *device, enum gs_draw_mode draw_mode, uint32_t start_vert, uint32_t num_verts);
EXPORT void device_load_swapchain(gs_device *device, gs_swapchain *swapchain);
EXPORT void device_end_scene(gs_device *device);
/* clear_flags says which of color, depth and stencil are wiped; a value whose flag is not set has
   no effect. */
EXPORT void device_clear(gs_device *device, uint32_t clear_flags, const struct vec4 *color, float depth,
			 uint8_t stencil);
EXPORT bool device_is_present_ready(gs_device *device);
EXPORT void device_present(gs_device *device);
EXPORT void device_flush(gs_device *device);
EXPORT void device_set_cull_mode(gs_device *device, enum gs_cull_mode mode);
EXPORT enum gs_cull_mode device_get_cull_mode(const gs_device *device);
EXPORT void device_enable_blending(gs_device *device, bool enable);
EXPORT void device_enable_depth_test(gs_device *device, bool enable);
EXPORT void device_enable_stencil_test(gs_device *device, bool enable);
EXPORT void device_enable_stencil_write(gs_device *device, bool enable);
EXPORT void device_enable_color(gs_device *device, bool red, bool green, bool blue, bool alpha);
EXPORT void device_blend_function(gs_device *device, enum gs_blend_type src, enum gs_blend_type dest);
/* Separate factors let alpha be combined by another rule than color; device_blend_function has one
   pair for both. */
EXPORT void device_blend_function_separate(gs_device *device, enum gs_blend_type src_c, enum gs_blend_type dest_c,
					   enum gs_blend_type src_a, enum gs_blend_type dest_a);
EXPORT void device_blend_op(gs_device *device, enum gs_blend_op_type op);
EXPORT void device_depth_function(gs_device *device, enum gs_depth_test test);
EXPORT void device_stencil_function(gs_device *device, enum gs_stencil_side side, enum gs_depth_test test);
/* The operations follow the usual stencil order: stencil test failed, stencil passed but depth
   failed, both passed. They share a type, so swapped arguments still compile. */
EXPORT void device_stencil_op(gs_device *device, enum gs_stencil_side side, enum gs_stencil_op_type fail,
			      enum gs_stencil_op_type zfail, enum gs_stencil_op_type zpass);
EXPORT void device_set_viewport(gs_device *device, int x, int y, int width, int height);
EXPORT void device_get_viewport(const gs_device *device, struct gs_rectangle *rect);
EXPORT void device_set_scissor_rect(gs_device *device, const struct gs_rectangle *rect);
/* top comes before bottom, the other way round from OpenGL's glOrtho. All the arguments are
   floats, so a swap compiles and turns the picture upside down. */
EXPORT void device_ortho(gs_device *device, float left, float right, float top, float bottom, float znear, float zfar);
EXPORT void device_frustum(gs_device *device, float left, float right, float top, float bottom, float znear,
			   float zfar);
/* Push and pop must balance; the projection pushed last comes back first. */
EXPORT void device_projection_push(gs_device *device);
EXPORT void device_projection_pop(gs_device *device);
EXPORT bool device_nv12_available(gs_device *device);
EXPORT bool device_p010_available(gs_device *device);
/* Makes one picture as two textures, full-size luma and interleaved chroma at half the width and
   height, so 1920 by 1080 comes with 960 by 540. mix_start_gpu_encode tests both the answer and
   the luma texture before it goes on. */
EXPORT bool device_texture_create_nv12(gs_device *device, gs_texture **tex_y, gs_texture **tex_uv, uint32_t width,
				       uint32_t height, uint32_t flags);
/* The planes are laid out as in NV12, with 10-bit samples held in 16 bits each. */
EXPORT bool device_texture_create_p010(gs_device *device, gs_texture **tex_y, gs_texture **tex_uv, uint32_t width,
				       uint32_t height, uint32_t flags);
EXPORT bool device_is_monitor_hdr(gs_device *device, void *monitor);
EXPORT void device_debug_marker_begin(gs_device *device, const char *markername, const float color[4]);
EXPORT void device_debug_marker_end(gs_device *device);
EXPORT bool device_gdi_texture_available(void);
EXPORT bool device_shared_texture_available(void);
EXPORT bool device_get_duplicator_monitor_info(gs_device *device, int monitor_idx,
					       struct gs_monitor_info *monitor_info);
/* Turns a monitor handle into the kind of index that device_duplicator_create asks for. */
EXPORT int device_duplicator_get_monitor_index(gs_device *device, void *monitor);
EXPORT gs_duplicator *device_duplicator_create(gs_device *device, int monitor_idx);
EXPORT bool device_can_adapter_fast_clear(gs_device *device);
EXPORT gs_texture *device_texture_create_gdi(gs_device *device, uint32_t width, uint32_t height);
EXPORT gs_texture *device_texture_open_shared(gs_device *device, uint32_t handle);
EXPORT gs_texture *device_texture_open_nt_shared(gs_device *device, uint32_t handle);
EXPORT uint32_t device_texture_get_shared_handle(gs_texture *tex);
EXPORT gs_texture *device_texture_wrap_obj(gs_device *device, void *obj);
/* key has to equal the one given at the last release, else the call waits up to ms milliseconds;
   output_gpu_encoders passes UINT32_MAX to wait without a limit. */
EXPORT int device_texture_acquire_sync(gs_texture *tex, uint64_t key, uint32_t ms);
/* key decides who can open the texture next: output_gpu_encoders releases with lock_key plus one,
   and the first encoder to take the frame opens it with that value. */
EXPORT int device_texture_release_sync(gs_texture *tex, uint64_t key);
EXPORT gs_stagesurface *device_stagesurface_create_nv12(gs_device *device, uint32_t width, uint32_t height);
EXPORT gs_stagesurface *device_stagesurface_create_p010(gs_device *device, uint32_t width, uint32_t height);
EXPORT void device_register_loss_callbacks(gs_device *device, const struct gs_device_loss *callbacks);
/* Only data is given, so it alone must identify the registration to remove. */
EXPORT void device_unregister_loss_callbacks(gs_device *device, void *data);

VUK_C_END
