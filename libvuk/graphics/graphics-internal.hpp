// The graphics context record, its table of back-end entry points, and the checks every gs_* call
// makes.
#pragma once

#include "device-exports.h"
#include "graphics.h"
#include "../util/base.h"
#include "../util/darray.h"

#include <atomic>
#include <pthread.h>
#include <unordered_map>
#include <vector>

// Every back-end name in lookup order, and the one place that says which a back-end may leave
// out: a required one must be exported, an optional one may be absent (its entry stays null and
// each caller tests it).
#define GS_BACKEND_FUNCTIONS(X)                                                                                        \
	X(device_get_name, required)                                                                                   \
	X(gpu_get_driver_version, optional)                                                                            \
	X(gpu_get_renderer, optional)                                                                                  \
	X(gpu_get_dmem, optional)                                                                                      \
	X(gpu_get_smem, optional)                                                                                      \
	X(device_get_type, required)                                                                                   \
	X(device_enum_adapters, optional)                                                                              \
	X(device_preprocessor_name, required)                                                                          \
	X(device_create, required)                                                                                     \
	X(device_destroy, required)                                                                                    \
	X(device_enter_context, required)                                                                              \
	X(device_leave_context, required)                                                                              \
	X(device_get_device_obj, required)                                                                             \
	X(device_swapchain_create, required)                                                                           \
	X(device_resize, required)                                                                                     \
	X(device_get_color_space, required)                                                                            \
	X(device_update_color_space, required)                                                                         \
	X(device_get_size, required)                                                                                   \
	X(device_get_width, required)                                                                                  \
	X(device_get_height, required)                                                                                 \
	X(device_texture_create, required)                                                                             \
	X(device_cubetexture_create, required)                                                                         \
	X(device_voltexture_create, required)                                                                          \
	X(device_zstencil_create, required)                                                                            \
	X(device_stagesurface_create, required)                                                                        \
	X(device_samplerstate_create, required)                                                                        \
	X(device_vertexshader_create, required)                                                                        \
	X(device_pixelshader_create, required)                                                                         \
	X(device_vertexbuffer_create, required)                                                                        \
	X(device_indexbuffer_create, required)                                                                         \
	X(device_timer_create, required)                                                                               \
	X(device_timer_range_create, required)                                                                         \
	X(device_get_texture_type, required)                                                                           \
	X(device_load_vertexbuffer, required)                                                                          \
	X(device_load_indexbuffer, required)                                                                           \
	X(device_load_texture, required)                                                                               \
	X(device_load_samplerstate, required)                                                                          \
	X(device_load_vertexshader, required)                                                                          \
	X(device_load_pixelshader, required)                                                                           \
	X(device_load_default_samplerstate, required)                                                                  \
	X(device_get_vertex_shader, required)                                                                          \
	X(device_get_pixel_shader, required)                                                                           \
	X(device_get_render_target, required)                                                                          \
	X(device_get_zstencil_target, required)                                                                        \
	X(device_set_render_target, required)                                                                          \
	X(device_set_render_target_with_color_space, required)                                                         \
	X(device_set_cube_render_target, required)                                                                     \
	X(device_enable_framebuffer_srgb, required)                                                                    \
	X(device_framebuffer_srgb_enabled, required)                                                                   \
	X(device_copy_texture_region, required)                                                                        \
	X(device_copy_texture, required)                                                                               \
	X(device_stage_texture, required)                                                                              \
	X(device_begin_frame, required)                                                                                \
	X(device_begin_scene, required)                                                                                \
	X(device_draw, required)                                                                                       \
	X(device_load_swapchain, required)                                                                             \
	X(device_end_scene, required)                                                                                  \
	X(device_clear, required)                                                                                      \
	X(device_is_present_ready, required)                                                                           \
	X(device_present, required)                                                                                    \
	X(device_flush, required)                                                                                      \
	X(device_set_cull_mode, required)                                                                              \
	X(device_get_cull_mode, required)                                                                              \
	X(device_enable_blending, required)                                                                            \
	X(device_enable_depth_test, required)                                                                          \
	X(device_enable_stencil_test, required)                                                                        \
	X(device_enable_stencil_write, required)                                                                       \
	X(device_enable_color, required)                                                                               \
	X(device_blend_function, required)                                                                             \
	X(device_blend_function_separate, required)                                                                    \
	X(device_blend_op, required)                                                                                   \
	X(device_depth_function, required)                                                                             \
	X(device_stencil_function, required)                                                                           \
	X(device_stencil_op, required)                                                                                 \
	X(device_set_viewport, required)                                                                               \
	X(device_get_viewport, required)                                                                               \
	X(device_set_scissor_rect, required)                                                                           \
	X(device_ortho, required)                                                                                      \
	X(device_frustum, required)                                                                                    \
	X(device_projection_push, required)                                                                            \
	X(device_projection_pop, required)                                                                             \
	X(gs_swapchain_destroy, required)                                                                              \
	X(gs_texture_destroy, required)                                                                                \
	X(gs_texture_get_width, required)                                                                              \
	X(gs_texture_get_height, required)                                                                             \
	X(gs_texture_get_color_format, required)                                                                       \
	X(gs_texture_map, required)                                                                                    \
	X(gs_texture_unmap, required)                                                                                  \
	X(gs_texture_is_rect, optional)                                                                                \
	X(gs_texture_read_drawn, optional)                                                                             \
	X(gs_texture_get_obj, required)                                                                                \
	X(gs_cubetexture_destroy, required)                                                                            \
	X(gs_cubetexture_get_size, required)                                                                           \
	X(gs_cubetexture_get_color_format, required)                                                                   \
	X(gs_voltexture_destroy, required)                                                                             \
	X(gs_voltexture_get_width, required)                                                                           \
	X(gs_voltexture_get_height, required)                                                                          \
	X(gs_voltexture_get_depth, required)                                                                           \
	X(gs_voltexture_get_color_format, required)                                                                    \
	X(gs_stagesurface_destroy, required)                                                                           \
	X(gs_stagesurface_get_width, required)                                                                         \
	X(gs_stagesurface_get_height, required)                                                                        \
	X(gs_stagesurface_get_color_format, required)                                                                  \
	X(gs_stagesurface_map, required)                                                                               \
	X(gs_stagesurface_unmap, required)                                                                             \
	X(gs_zstencil_destroy, required)                                                                               \
	X(gs_samplerstate_destroy, required)                                                                           \
	X(gs_vertexbuffer_destroy, required)                                                                           \
	X(gs_vertexbuffer_flush, required)                                                                             \
	X(gs_vertexbuffer_flush_direct, required)                                                                      \
	X(gs_vertexbuffer_get_data, required)                                                                          \
	X(gs_indexbuffer_destroy, required)                                                                            \
	X(gs_indexbuffer_flush, required)                                                                              \
	X(gs_indexbuffer_flush_direct, required)                                                                       \
	X(gs_indexbuffer_get_data, required)                                                                           \
	X(gs_indexbuffer_get_num_indices, required)                                                                    \
	X(gs_indexbuffer_get_type, required)                                                                           \
	X(gs_timer_destroy, required)                                                                                  \
	X(gs_timer_begin, required)                                                                                    \
	X(gs_timer_end, required)                                                                                      \
	X(gs_timer_get_data, required)                                                                                 \
	X(gs_timer_range_destroy, required)                                                                            \
	X(gs_timer_range_begin, required)                                                                              \
	X(gs_timer_range_end, required)                                                                                \
	X(gs_timer_range_get_data, required)                                                                           \
	X(gs_shader_destroy, required)                                                                                 \
	X(gs_shader_get_num_params, required)                                                                          \
	X(gs_shader_get_param_by_idx, required)                                                                        \
	X(gs_shader_get_param_by_name, required)                                                                       \
	X(gs_shader_get_viewproj_matrix, required)                                                                     \
	X(gs_shader_get_world_matrix, required)                                                                        \
	X(gs_shader_get_param_info, required)                                                                          \
	X(gs_shader_set_bool, required)                                                                                \
	X(gs_shader_set_float, required)                                                                               \
	X(gs_shader_set_int, required)                                                                                 \
	X(gs_shader_set_matrix3, required)                                                                             \
	X(gs_shader_set_matrix4, required)                                                                             \
	X(gs_shader_set_vec2, required)                                                                                \
	X(gs_shader_set_vec3, required)                                                                                \
	X(gs_shader_set_vec4, required)                                                                                \
	X(gs_shader_set_texture, required)                                                                             \
	X(gs_shader_set_val, required)                                                                                 \
	X(gs_shader_set_default, required)                                                                             \
	X(gs_shader_set_next_sampler, required)                                                                        \
	X(device_nv12_available, optional)                                                                             \
	X(device_p010_available, optional)                                                                             \
	X(device_texture_create_nv12, optional)                                                                        \
	X(device_texture_create_p010, optional)                                                                        \
	X(device_is_monitor_hdr, required)                                                                             \
	X(device_debug_marker_begin, required)                                                                         \
	X(device_debug_marker_end, required)                                                                           \
	X(gs_get_adapter_count, optional)                                                                              \
	X(device_gdi_texture_available, required)                                                                      \
	X(device_shared_texture_available, required)                                                                   \
	X(device_get_duplicator_monitor_info, optional)                                                                \
	X(device_duplicator_get_monitor_index, optional)                                                               \
	X(device_duplicator_create, optional)                                                                          \
	X(gs_duplicator_destroy, optional)                                                                             \
	X(gs_duplicator_update_frame, optional)                                                                        \
	X(gs_duplicator_get_texture, optional)                                                                         \
	X(gs_duplicator_get_color_space, optional)                                                                     \
	X(gs_duplicator_get_sdr_white_level, optional)                                                                 \
	X(device_can_adapter_fast_clear, optional)                                                                     \
	X(device_texture_create_gdi, optional)                                                                         \
	X(gs_texture_get_dc, optional)                                                                                 \
	X(gs_texture_release_dc, optional)                                                                             \
	X(device_texture_open_shared, optional)                                                                        \
	X(device_texture_open_nt_shared, optional)                                                                     \
	X(device_texture_get_shared_handle, optional)                                                                  \
	X(device_texture_wrap_obj, optional)                                                                           \
	X(device_texture_acquire_sync, optional)                                                                       \
	X(device_texture_release_sync, optional)                                                                       \
	X(device_stagesurface_create_nv12, optional)                                                                   \
	X(device_stagesurface_create_p010, optional)                                                                   \
	X(device_copy_texture_to_viewport, optional)                                                                   \
	X(device_register_loss_callbacks, optional)                                                                    \
	X(device_unregister_loss_callbacks, optional)

// One function pointer for each name in GS_BACKEND_FUNCTIONS, all null until load_backend_funcs
// fills them. Adding a name to the list is enough to add its entry here and its lookup there, so
// the two cannot drift apart. An optional entry can stay null after a successful load, so a caller
// has to test it before the call.
struct gs_backend_funcs {
// The pointer type is taken from the function's own declaration, so a changed signature carries
// over to the entry and to the calls made through it. The leading :: picks the global function
// rather than the member of the same name being declared. The kind is ignored here and matters
// only for the lookup.
#define GS_DECLARE_BACKEND_ENTRY(name, kind) decltype(&::name) name = nullptr;
	// For gs_texture_get_width this expands to a member gs_texture_get_width of type pointer to
	// the global gs_texture_get_width, starting as null. Each name must therefore be declared
	// before this point, even one that a back-end may leave out.
	GS_BACKEND_FUNCTIONS(GS_DECLARE_BACKEND_ENTRY)
#undef GS_DECLARE_BACKEND_ENTRY
};

// A whole blend state by value, used both for the current state and for the entries of
// blend_stack. It has to stay plain data, because DARRAY moves its elements as raw bytes and runs
// no constructors or destructors.
struct gs_blend_snapshot {
	// Separate from the factors, so turning blending off does not lose them and a restored state
	// brings back both.
	bool enabled;
	// The source factor multiplies the incoming colour and the destination factor the one already
	// in the target. With source alpha and its inverse, a white pixel of alpha 0.25 over black
	// gives 0.25.
	enum gs_blend_type src_color;
	enum gs_blend_type dest_color;
	// Alpha has its own factors because it often needs different ones. Alpha 0.5 over 0.5 gives
	// 0.75 with factors one and inverse source alpha, but only 0.5 if the source is also
	// multiplied by its own alpha.
	enum gs_blend_type src_alpha;
	enum gs_blend_type dest_alpha;
	// One operation for colour and alpha alike, while the factors are given separately.
	enum gs_blend_op_type op;
};

// A projection as gs_ortho or gs_frustum set it.
struct gs_projection_shadow {
	// Tells which kind of projection the bounds below describe; the same six numbers give a
	// different mapping for each, so they mean nothing without it.
	bool ortho;
	// For an orthographic projection, the viewport's width divided by right minus left gives
	// pixels per unit: 0 to 1920 across 1920 pixels is one to one, across 960 it is half. For a
	// frustum the sides are measured at the near plane, so the scale also changes with depth. Top
	// comes before bottom, which matters wherever the record is filled by position.
	float left, right, top, bottom, znear, zfar;
};

// A clear's colour kept outside the viewport of a swap chain's image of the size given, made with
// the framebuffer's sRGB encode on or off.
struct kept_clear {
	// Held by value, so it stays good after the caller's own colour is gone.
	vec4 color;
	// The part the picture covers; the colour holds only outside it. In an image 1920 wide with a
	// viewport at x 240, 1440 wide, columns 0 to 239 and 1680 to 1919 hold the colour.
	gs_rectangle viewport;
	// The record is true only of an image of this size. After a resize the bars around the picture
	// lie elsewhere, so a record with another size says nothing about the new image.
	uint32_t cx, cy;
	// The same colour is stored differently with the encode on or off: 0.5 is written as about
	// 0.735 with it and as 0.5 without. Two clears leave the same pixels only if this matches as
	// well as the colour.
	bool srgb;
};

// Everything one graphics context keeps between calls: the back-end's table, the state stacks, the
// batch being gathered, the locks, and shadows of what the device was told. The atomic, vector and
// map members mean it has to be constructed and destroyed as a C++ object, not zeroed and freed as
// raw memory. The DARRAY members have no destructor, so their storage must be released by hand
// before the record goes.
struct graphics {
	// The handle load_backend_funcs searches, so it must be set before that call. The pointers in
	// funcs lead into this module and are good only while it stays loaded.
	void *backend_module = nullptr;
	gs_device *backend_device = nullptr;
	// A failed load still writes each entry it found, so a partly filled table is no sign of
	// success; only the result of load_backend_funcs is.
	gs_backend_funcs funcs;

	DARRAY(struct gs_rectangle) viewport_stack = {};
	DARRAY(struct matrix4) matrix_stack = {};
	// A position rather than a pointer, so it stays good when matrix_stack grows and its storage
	// moves. Zero is also the starting value while the stack is still empty, when it names no
	// element.
	size_t top_matrix = 0;

	gs_effect *active_effect = nullptr;

	// Corners from 0 to 1 with matching texture coordinates. Its contents stay as
	// create_unit_quad_buffers made them, and the matrix gives each sprite its size.
	gs_vertexbuffer *unit_quad_buffer = nullptr;
	// The same corners with v running from 1 to 0, so the picture comes out upside down without
	// touching the vertices.
	gs_vertexbuffer *unit_quad_flipped_buffer = nullptr;
	// The one dynamic quad, holding whatever the last sprite wrote. Whoever draws with it must set
	// both points and coordinates and flush first: gs_draw_quadf writes a 1 by 1 quad for
	// rectangle textures, gs_draw_sprite_subregion one of the region's size in pixels.
	gs_vertexbuffer *subregion_quad_buffer = nullptr;

	// Decides who owns building_data and the pending arrays: the immediate buffer when true, the
	// batch itself when false. Change it only after free_immediate_batch has dealt with the
	// previous batch, which reads the old value. While it is false, a null building_data tells
	// gs_render_save that there is nothing to save.
	bool building_immediate = false;
	// In an immediate batch this points at the immediate buffer's own record and must not be
	// destroyed. In a saved batch it is a record of its own, destroyed if the batch is dropped or
	// passed to the new vertex buffer by gs_render_save.
	struct gs_vb_data *building_data = nullptr;
	// Must provide points, normals, colours and one set of two-component texture coordinates, each
	// with room for GS_IMMEDIATE_VERTEX_LIMIT entries: gs_render_start points the pending arrays
	// at them and fills the whole colour array. It may be null when free_immediate_batch runs,
	// which then treats every pending array as owned.
	gs_vertexbuffer *immediate_buffer = nullptr;
	// Its count is the batch's vertex count, against which the other arrays are checked or padded.
	// In immediate mode the storage is the buffer's, so release it through free_immediate_batch
	// and not with da_free directly.
	DARRAY(struct vec3) pending_points = {};
	// Optional: with no entries the batch is drawn or saved without new normals. A saved batch
	// with too few is filled up with zero vectors.
	DARRAY(struct vec3) pending_normals = {};
	// One packed 32-bit colour per vertex. Missing ones in a saved batch become 0xFFFFFFFF, opaque
	// white, the same value an immediate batch starts from.
	DARRAY(uint32_t) pending_colors = {};
	// Only unit 0 borrows the immediate buffer's storage. The other units own theirs and
	// free_immediate_batch merely sets their count to zero, so that memory stays allocated between
	// batches and has to be freed separately when the context goes.
	DARRAY(struct vec2) pending_uvs[GS_MAX_TEXTURE_UNITS] = {};

	// Effects made from a file, newest first, linked through the effect's own link.
	pthread_mutex_t effect_cache_lock = PTHREAD_MUTEX_INITIALIZER;
	// The head of the list, null when nothing is cached. As the links live in the effects
	// themselves, an effect must be taken out of the list before its memory is freed.
	gs_effect *cached_effects = nullptr;

	// The static initialiser gives an ordinary mutex, not a recursive one, so a thread that
	// already holds it must not lock it again.
	pthread_mutex_t context_lock = PTHREAD_MUTEX_INITIALIZER;
	// Atomic, so that it can be read or changed without holding context_lock and without a data
	// race.
	std::atomic<int32_t> enter_count{0};

	// Starts zeroed, with blending off and each factor and the operation at its enum's value 0.
	// That is only a starting value, so a real state should be set before this is relied on or
	// saved to the stack.
	struct gs_blend_snapshot blend = {};
	// Holds copies, so a later change to blend leaves the saved states as they were.
	DARRAY(struct gs_blend_snapshot) blend_stack = {};

	bool linear_srgb = false;

	// What the device was last told of the projection, scissor and colour writes, for
	// gs_maps_pixel_for_pixel(); the device keeps its own.
	gs_projection_shadow projection = {};
	// Has to be pushed and popped in step with the device's own projection stack. One step missed,
	// and projection would describe a different mapping from the one the device draws with. Being
	// a vector, it frees itself with the context, unlike the DARRAY stacks.
	std::vector<gs_projection_shadow> projection_stack;
	bool scissor_set = false;
	// A single flag is enough, because a picture replaces what lies under it only if all channels
	// are written; masking one of them already leaves something of the old pixel.
	bool every_channel_written = true;

	// A clear not yet made (graphics-held-clear.cpp): a colour clear of held_clear_target, or a
	// clear of the swap chain's image, whose depth and stencil parts it keeps too.
	bool clears_held_back = false;
	// Null does not by itself mean that no clear is held, since held_clear_of_swapchain covers the
	// image that has no texture. It is a bare pointer, so forget_held_clear_of has to run before
	// the texture is freed.
	gs_texture *held_clear_target = nullptr;
	// Set for a clear of the swap chain's image, which has no gs_texture to point at. With this
	// false and held_clear_target null, nothing is held.
	bool held_clear_of_swapchain = false;
	// Tells which of the three values below count. For a texture that is the colour alone; for the
	// swap chain's image it can also be depth and stencil.
	uint32_t held_clear_flags = 0;
	// A copy, because hold_back_clear gets only a pointer and the clear may be made long after the
	// caller's colour has gone.
	vec4 held_clear_color = {};
	// Starts at 1.0, the far end of the usual 0 to 1 depth range, where nothing drawn inside the
	// range lies behind it.
	float held_clear_depth = 1.0f;
	uint8_t held_clear_stencil = 0;
	// The swap chain loaded, and for each swap chain whose image a frame cleared whole and then
	// only copied a picture into, the colour left outside the picture.
	gs_swapchain *loaded_swapchain = nullptr;
	// The pointer serves only as a key. An entry has to go along with its swap chain, or a new one
	// created at the same address would inherit a colour its image does not hold. A swap chain
	// without an entry is one about whose image nothing is known.
	std::unordered_map<const gs_swapchain *, kept_clear> kept_clears;
};

// The calling thread's current context; null when it has entered none.
extern thread_local graphics *thread_graphics;

// Returns false if at least one required name is missing, after trying them all.
// context->backend_module must already be open; module is only the name put in the log.
bool load_backend_funcs(graphics *context, const char *module);

// The held clear: true when gs_clear's request was held rather than made; made before anything
// reads or writes its target; its colour left out when a copy covers the whole target, and all of
// it when the target goes.
bool hold_back_clear(graphics *context, uint32_t clear_flags, const vec4 *color, float depth, uint8_t stencil);
void make_held_clear(graphics *context);
// Takes the texture about to be used, so a clear held for some other target can go on waiting.
void make_held_clear_of(graphics *context, const gs_texture *texture);
// The colour can be left out only if the copy replaces every pixel of the target. A 640 by 360
// picture copied into a 1280 by 720 target covers a quarter of it, and the rest still needs the
// clear.
void copy_over_held_clear(graphics *context, gs_texture *dst, gs_texture *src);
bool copy_into_the_viewport_over_held_clear(graphics *context, gs_texture *src);
// Whatever else writes the loaded swap chain's image, or replaces it, ends what its kept clear says;
// a draw or clear does where no texture is the target.
void forget_kept_clear(graphics *context);
// Draws and clears go to the current target, so while a texture is the target the swap chain's
// image is untouched and its kept clear still holds.
void forget_kept_clear_under_draws(graphics *context);
// Drops the clear instead of making it: nobody can read a texture that is going away, and keeping
// the request would leave a pointer to freed memory.
void forget_held_clear_of(graphics *context, const gs_texture *texture);
// False means at least one of the three quads is missing. The ones that were made stay in the
// context, so the caller still has to destroy them after a failure.
bool create_unit_quad_buffers(graphics *context);
// Reads the immediate buffer's data through funcs, so on teardown call it before that buffer is
// destroyed and before the back-end module is closed. Otherwise borrowed arrays would not be
// recognised as such and would be freed as the batch's own.
void free_immediate_batch(graphics *context);

// Not exported: the effect parser asks which back-end is active.
const char *gs_preprocessor_name(void);

// Defined with the effect runtime; until that is linked in, no effect can be cached.
extern "C" void gs_free_cached_effects(graphics *context) __attribute__((weak, visibility("hidden")));

// Must be passed before thread_graphics is dereferenced. A call without a context is logged at
// debug level and otherwise ignored, each caller returning its own empty result.
static inline bool gs_valid(const char *function)
{
	// The variable is thread-local, so the test needs no lock, and a context entered on another
	// thread does not count here.
	if (!thread_graphics) {
		blog(LOG_DEBUG, "%s: called while not in a graphics context", function);
		return false;
	}
	return true;
}

// Checks the pointer alone and says nothing about the context; the gs_valid_p functions combine
// the two. name is the parameter's name as it should appear in the log.
static inline bool gs_not_null(const char *function, const void *pointer, const char *name)
{
	if (!pointer) {
		blog(LOG_DEBUG, "%s: Null '%s' parameter", function, name);
		return false;
	}
	return true;
}

// The context is checked first and && stops at the first failure, so a call with neither a context
// nor a pointer logs one message, about the context.
static inline bool gs_valid_p(const char *function, const void *pointer, const char *name)
{
	return gs_valid(function) && gs_not_null(function, pointer, name);
}

// Arguments are tested in order, so if both pointers are null only name1 is reported; name2 shows
// up once the first is put right.
static inline bool gs_valid_p2(const char *function, const void *pointer1, const char *name1, const void *pointer2,
			       const char *name2)
{
	return gs_valid(function) && gs_not_null(function, pointer1, name1) && gs_not_null(function, pointer2, name2);
}

// Builds on gs_valid_p2, so the context is checked once and before the pointers, and the third
// pointer is looked at only when the first two are good.
static inline bool gs_valid_p3(const char *function, const void *pointer1, const char *name1, const void *pointer2,
			       const char *name2, const void *pointer3, const char *name3)
{
	return gs_valid_p2(function, pointer1, name1, pointer2, name2) && gs_not_null(function, pointer3, name3);
}
