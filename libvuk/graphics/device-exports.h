/* The functions a graphics back-end module exports, in the order the core looks them up.
 * A back-end includes this header so that its definitions match what the core calls. */
#pragma once

#include "graphics.h"

VUK_C_BEGIN

EXPORT const char *device_get_name(void);
EXPORT const char *gpu_get_driver_version(void); /* optional */
EXPORT const char *gpu_get_renderer(void);       /* optional */
EXPORT uint64_t gpu_get_dmem(void);              /* optional */
EXPORT uint64_t gpu_get_smem(void);              /* optional */
EXPORT int device_get_type(void);
EXPORT bool device_enum_adapters(gs_device *device, gs_enum_adapters_callback callback,
				 void *param); /* optional */
EXPORT const char *device_preprocessor_name(void);
EXPORT int device_create(gs_device **device, uint32_t adapter);
EXPORT void device_destroy(gs_device *device);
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
EXPORT gs_texture *device_texture_create(gs_device *device, uint32_t width, uint32_t height,
					 enum gs_color_format color_format, uint32_t levels,
					 const uint8_t **data, uint32_t flags);
EXPORT gs_cubetexture *device_cubetexture_create(gs_device *device, uint32_t size,
						 enum gs_color_format color_format, uint32_t levels,
						 const uint8_t **data, uint32_t flags);
EXPORT gs_voltexture *device_voltexture_create(gs_device *device, uint32_t width, uint32_t height,
					       uint32_t depth, enum gs_color_format color_format,
					       uint32_t levels, const uint8_t **data,
					       uint32_t flags);
EXPORT gs_zstencil *device_zstencil_create(gs_device *device, uint32_t width, uint32_t height,
					   enum gs_zstencil_format format);
EXPORT gs_stagesurface *device_stagesurface_create(gs_device *device, uint32_t width,
						   uint32_t height,
						   enum gs_color_format color_format);
EXPORT gs_samplerstate *device_samplerstate_create(gs_device *device,
						   const struct gs_sampler_info *info);
EXPORT gs_shader *device_vertexshader_create(gs_device *device, const char *shader,
					     const char *file, char **error_string);
EXPORT gs_shader *device_pixelshader_create(gs_device *device, const char *shader, const char *file,
					    char **error_string);
EXPORT gs_vertexbuffer *device_vertexbuffer_create(gs_device *device, struct gs_vb_data *data,
						   uint32_t flags);
EXPORT gs_indexbuffer *device_indexbuffer_create(gs_device *device, enum gs_index_type type,
						 void *indices, size_t num, uint32_t flags);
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
EXPORT void device_set_render_target_with_color_space(gs_device *device, gs_texture *tex,
						      gs_zstencil *zstencil,
						      enum gs_color_space space);
EXPORT void device_set_cube_render_target(gs_device *device, gs_texture *cubetex, int side,
					  gs_zstencil *zstencil);
EXPORT void device_enable_framebuffer_srgb(gs_device *device, bool enable);
EXPORT bool device_framebuffer_srgb_enabled(gs_device *device);
EXPORT void device_copy_texture_region(gs_device *device, gs_texture *dst, uint32_t dst_x,
				       uint32_t dst_y, gs_texture *src, uint32_t src_x,
				       uint32_t src_y, uint32_t src_w, uint32_t src_h);
EXPORT void device_copy_texture(gs_device *device, gs_texture *dst, gs_texture *src);
EXPORT void device_stage_texture(gs_device *device, gs_stagesurface *dst, gs_texture *src);
EXPORT void device_begin_frame(gs_device *device);
EXPORT void device_begin_scene(gs_device *device);
EXPORT void device_draw(gs_device *device, enum gs_draw_mode draw_mode, uint32_t start_vert,
			uint32_t num_verts);
EXPORT void device_load_swapchain(gs_device *device, gs_swapchain *swapchain);
EXPORT void device_end_scene(gs_device *device);
EXPORT void device_clear(gs_device *device, uint32_t clear_flags, const struct vec4 *color,
			 float depth, uint8_t stencil);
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
EXPORT void device_blend_function(gs_device *device, enum gs_blend_type src,
				  enum gs_blend_type dest);
EXPORT void device_blend_function_separate(gs_device *device, enum gs_blend_type src_c,
					   enum gs_blend_type dest_c, enum gs_blend_type src_a,
					   enum gs_blend_type dest_a);
EXPORT void device_blend_op(gs_device *device, enum gs_blend_op_type op);
EXPORT void device_depth_function(gs_device *device, enum gs_depth_test test);
EXPORT void device_stencil_function(gs_device *device, enum gs_stencil_side side,
				    enum gs_depth_test test);
EXPORT void device_stencil_op(gs_device *device, enum gs_stencil_side side,
			      enum gs_stencil_op_type fail, enum gs_stencil_op_type zfail,
			      enum gs_stencil_op_type zpass);
EXPORT void device_set_viewport(gs_device *device, int x, int y, int width, int height);
EXPORT void device_get_viewport(const gs_device *device, struct gs_rectangle *rect);
EXPORT void device_set_scissor_rect(gs_device *device, const struct gs_rectangle *rect);
EXPORT void device_ortho(gs_device *device, float left, float right, float top, float bottom,
			 float znear, float zfar);
EXPORT void device_frustum(gs_device *device, float left, float right, float top, float bottom,
			   float znear, float zfar);
EXPORT void device_projection_push(gs_device *device);
EXPORT void device_projection_pop(gs_device *device);

EXPORT void gs_swapchain_destroy(gs_swapchain *swapchain);
EXPORT void gs_texture_destroy(gs_texture *tex);
EXPORT uint32_t gs_texture_get_width(const gs_texture *tex);
EXPORT uint32_t gs_texture_get_height(const gs_texture *tex);
EXPORT enum gs_color_format gs_texture_get_color_format(const gs_texture *tex);
EXPORT bool gs_texture_map(gs_texture *tex, uint8_t **ptr, uint32_t *linesize);
EXPORT void gs_texture_unmap(gs_texture *tex);
EXPORT bool gs_texture_is_rect(const gs_texture *tex); /* optional */
EXPORT void *gs_texture_get_obj(gs_texture *tex);
EXPORT void gs_cubetexture_destroy(gs_cubetexture *cubetex);
EXPORT uint32_t gs_cubetexture_get_size(const gs_cubetexture *cubetex);
EXPORT enum gs_color_format gs_cubetexture_get_color_format(const gs_cubetexture *cubetex);
EXPORT void gs_voltexture_destroy(gs_voltexture *voltex);
EXPORT uint32_t gs_voltexture_get_width(const gs_voltexture *voltex);
EXPORT uint32_t gs_voltexture_get_height(const gs_voltexture *voltex);
EXPORT uint32_t gs_voltexture_get_depth(const gs_voltexture *voltex);
EXPORT enum gs_color_format gs_voltexture_get_color_format(const gs_voltexture *voltex);
EXPORT void gs_stagesurface_destroy(gs_stagesurface *stagesurf);
EXPORT uint32_t gs_stagesurface_get_width(const gs_stagesurface *stagesurf);
EXPORT uint32_t gs_stagesurface_get_height(const gs_stagesurface *stagesurf);
EXPORT enum gs_color_format gs_stagesurface_get_color_format(const gs_stagesurface *stagesurf);
EXPORT bool gs_stagesurface_map(gs_stagesurface *stagesurf, uint8_t **data, uint32_t *linesize);
EXPORT void gs_stagesurface_unmap(gs_stagesurface *stagesurf);
EXPORT void gs_zstencil_destroy(gs_zstencil *zstencil);
EXPORT void gs_samplerstate_destroy(gs_samplerstate *samplerstate);
/* Frees the data the buffer owns with gs_vbdata_destroy. */
EXPORT void gs_vertexbuffer_destroy(gs_vertexbuffer *vertbuffer);
EXPORT void gs_vertexbuffer_flush(gs_vertexbuffer *vertbuffer);
EXPORT void gs_vertexbuffer_flush_direct(gs_vertexbuffer *vertbuffer,
					 const struct gs_vb_data *data);
EXPORT struct gs_vb_data *gs_vertexbuffer_get_data(const gs_vertexbuffer *vertbuffer);
EXPORT void gs_indexbuffer_destroy(gs_indexbuffer *indexbuffer);
EXPORT void gs_indexbuffer_flush(gs_indexbuffer *indexbuffer);
EXPORT void gs_indexbuffer_flush_direct(gs_indexbuffer *indexbuffer, const void *data);
EXPORT void *gs_indexbuffer_get_data(const gs_indexbuffer *indexbuffer);
EXPORT size_t gs_indexbuffer_get_num_indices(const gs_indexbuffer *indexbuffer);
EXPORT enum gs_index_type gs_indexbuffer_get_type(const gs_indexbuffer *indexbuffer);
EXPORT void gs_timer_destroy(gs_timer *timer);
EXPORT void gs_timer_begin(gs_timer *timer);
EXPORT void gs_timer_end(gs_timer *timer);
EXPORT bool gs_timer_get_data(gs_timer *timer, uint64_t *ticks);
EXPORT void gs_timer_range_destroy(gs_timer_range *range);
EXPORT void gs_timer_range_begin(gs_timer_range *range);
EXPORT void gs_timer_range_end(gs_timer_range *range);
EXPORT bool gs_timer_range_get_data(gs_timer_range *range, bool *disjoint, uint64_t *frequency);
EXPORT void gs_shader_destroy(gs_shader *shader);
EXPORT int gs_shader_get_num_params(const gs_shader *shader);
EXPORT gs_shader_param *gs_shader_get_param_by_idx(gs_shader *shader, uint32_t param);
EXPORT gs_shader_param *gs_shader_get_param_by_name(gs_shader *shader, const char *name);
EXPORT gs_shader_param *gs_shader_get_viewproj_matrix(const gs_shader *shader);
EXPORT gs_shader_param *gs_shader_get_world_matrix(const gs_shader *shader);
EXPORT void gs_shader_get_param_info(const gs_shader_param *param,
				     struct gs_shader_param_info *info);
EXPORT void gs_shader_set_bool(gs_shader_param *param, bool val);
EXPORT void gs_shader_set_float(gs_shader_param *param, float val);
EXPORT void gs_shader_set_int(gs_shader_param *param, int val);
EXPORT void gs_shader_set_matrix3(gs_shader_param *param, const struct matrix3 *val);
EXPORT void gs_shader_set_matrix4(gs_shader_param *param, const struct matrix4 *val);
EXPORT void gs_shader_set_vec2(gs_shader_param *param, const struct vec2 *val);
EXPORT void gs_shader_set_vec3(gs_shader_param *param, const struct vec3 *val);
EXPORT void gs_shader_set_vec4(gs_shader_param *param, const struct vec4 *val);
EXPORT void gs_shader_set_texture(gs_shader_param *param, gs_texture *val);
EXPORT void gs_shader_set_val(gs_shader_param *param, const void *val, size_t size);
EXPORT void gs_shader_set_default(gs_shader_param *param);
EXPORT void gs_shader_set_next_sampler(gs_shader_param *param, gs_samplerstate *sampler);

EXPORT bool device_nv12_available(gs_device *device); /* optional */
EXPORT bool device_p010_available(gs_device *device); /* optional */
EXPORT bool device_texture_create_nv12(gs_device *device, gs_texture **tex_y, gs_texture **tex_uv,
				       uint32_t width, uint32_t height,
				       uint32_t flags); /* optional */
EXPORT bool device_texture_create_p010(gs_device *device, gs_texture **tex_y, gs_texture **tex_uv,
				       uint32_t width, uint32_t height,
				       uint32_t flags); /* optional */
EXPORT bool device_is_monitor_hdr(gs_device *device, void *monitor);
EXPORT void device_debug_marker_begin(gs_device *device, const char *markername,
				      const float color[4]);
EXPORT void device_debug_marker_end(gs_device *device);
EXPORT uint32_t gs_get_adapter_count(void); /* optional */
EXPORT bool device_gdi_texture_available(void);
EXPORT bool device_shared_texture_available(void);

/* Everything below is optional. */
EXPORT bool device_get_duplicator_monitor_info(gs_device *device, int monitor_idx,
					       struct gs_monitor_info *monitor_info);
EXPORT int device_duplicator_get_monitor_index(gs_device *device, void *monitor);
EXPORT gs_duplicator *device_duplicator_create(gs_device *device, int monitor_idx);
EXPORT void gs_duplicator_destroy(gs_duplicator *duplicator);
EXPORT bool gs_duplicator_update_frame(gs_duplicator *duplicator);
EXPORT gs_texture *gs_duplicator_get_texture(gs_duplicator *duplicator);
EXPORT enum gs_color_space gs_duplicator_get_color_space(gs_duplicator *duplicator);
EXPORT float gs_duplicator_get_sdr_white_level(gs_duplicator *duplicator);
EXPORT bool device_can_adapter_fast_clear(gs_device *device);
EXPORT gs_texture *device_texture_create_gdi(gs_device *device, uint32_t width, uint32_t height);
EXPORT void *gs_texture_get_dc(gs_texture *gdi_tex);
EXPORT void gs_texture_release_dc(gs_texture *gdi_tex);
EXPORT gs_texture *device_texture_open_shared(gs_device *device, uint32_t handle);
EXPORT gs_texture *device_texture_open_nt_shared(gs_device *device, uint32_t handle);
EXPORT uint32_t device_texture_get_shared_handle(gs_texture *tex);
EXPORT gs_texture *device_texture_wrap_obj(gs_device *device, void *obj);
EXPORT int device_texture_acquire_sync(gs_texture *tex, uint64_t key, uint32_t ms);
EXPORT int device_texture_release_sync(gs_texture *tex, uint64_t key);
EXPORT gs_stagesurface *device_stagesurface_create_nv12(gs_device *device, uint32_t width,
							uint32_t height);
EXPORT gs_stagesurface *device_stagesurface_create_p010(gs_device *device, uint32_t width,
							uint32_t height);
EXPORT void device_register_loss_callbacks(gs_device *device,
					   const struct gs_device_loss *callbacks);
EXPORT void device_unregister_loss_callbacks(gs_device *device, void *data);

VUK_C_END
