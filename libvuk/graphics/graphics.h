/* The graphics API of the core: a context over a back-end module loaded at run time,
 * the GPU object handles, and every enumeration the core and the back-end share. */
#pragma once

#include "../util/c99defs.h"
#include "vec2.h"
#include "vec3.h"
#include "vec4.h"
#include "matrix3.h"
#include "matrix4.h"
#include "quat.h"
#include "axisang.h"

VUK_C_BEGIN

/* Values are fixed: the back-end module is built against this header. */

enum gs_draw_mode {
	GS_POINTS = 0,
	GS_LINES = 1,
	GS_LINESTRIP = 2,
	GS_TRIS = 3,
	GS_TRISTRIP = 4,
};

enum gs_color_format {
	GS_UNKNOWN = 0,
	GS_A8 = 1,
	GS_R8 = 2,
	GS_RGBA = 3,
	GS_BGRX = 4,
	GS_BGRA = 5,
	GS_R10G10B10A2 = 6,
	GS_RGBA16 = 7,
	GS_R16 = 8,
	GS_RGBA16F = 9,
	GS_RGBA32F = 10,
	GS_RG16F = 11,
	GS_RG32F = 12,
	GS_R16F = 13,
	GS_R32F = 14,
	GS_DXT1 = 15,
	GS_DXT3 = 16,
	GS_DXT5 = 17,
	GS_R8G8 = 18,
	GS_RGBA_UNORM = 19,
	GS_BGRX_UNORM = 20,
	GS_BGRA_UNORM = 21,
	GS_RG16 = 22,
};

enum gs_color_space {
	GS_CS_SRGB = 0,         /* plain sRGB */
	GS_CS_SRGB_16F = 1,     /* sRGB kept in 16-bit float precision */
	GS_CS_709_EXTENDED = 2, /* extended range used for HDR */
	GS_CS_709_SCRGB = 3,    /* linear, 1.0 at 80 nits */
};

enum gs_zstencil_format {
	GS_ZS_NONE = 0,
	GS_Z16 = 1,
	GS_Z24_S8 = 2,
	GS_Z32F = 3,
	GS_Z32F_S8X24 = 4,
};

enum gs_index_type {
	GS_UNSIGNED_SHORT = 0,
	GS_UNSIGNED_LONG = 1,
};

enum gs_cull_mode {
	GS_BACK = 0,
	GS_FRONT = 1,
	GS_NEITHER = 2,
};

enum gs_blend_type {
	GS_BLEND_ZERO = 0,
	GS_BLEND_ONE = 1,
	GS_BLEND_SRCCOLOR = 2,
	GS_BLEND_INVSRCCOLOR = 3,
	GS_BLEND_SRCALPHA = 4,
	GS_BLEND_INVSRCALPHA = 5,
	GS_BLEND_DSTCOLOR = 6,
	GS_BLEND_INVDSTCOLOR = 7,
	GS_BLEND_DSTALPHA = 8,
	GS_BLEND_INVDSTALPHA = 9,
	GS_BLEND_SRCALPHASAT = 10,
};

enum gs_blend_op_type {
	GS_BLEND_OP_ADD = 0,
	GS_BLEND_OP_SUBTRACT = 1,
	GS_BLEND_OP_REVERSE_SUBTRACT = 2,
	GS_BLEND_OP_MIN = 3,
	GS_BLEND_OP_MAX = 4,
};

enum gs_depth_test {
	GS_NEVER = 0,
	GS_LESS = 1,
	GS_LEQUAL = 2,
	GS_EQUAL = 3,
	GS_GEQUAL = 4,
	GS_GREATER = 5,
	GS_NOTEQUAL = 6,
	GS_ALWAYS = 7,
};

enum gs_stencil_side {
	GS_STENCIL_FRONT = 1,
	GS_STENCIL_BACK = 2,
	GS_STENCIL_BOTH = 3,
};

enum gs_stencil_op_type {
	GS_KEEP = 0,
	GS_ZERO = 1,
	GS_REPLACE = 2,
	GS_INCR = 3,
	GS_DECR = 4,
	GS_INVERT = 5,
};

enum gs_cube_sides {
	GS_POSITIVE_X = 0,
	GS_NEGATIVE_X = 1,
	GS_POSITIVE_Y = 2,
	GS_NEGATIVE_Y = 3,
	GS_POSITIVE_Z = 4,
	GS_NEGATIVE_Z = 5,
};

enum gs_texture_type {
	GS_TEXTURE_2D = 0,
	GS_TEXTURE_3D = 1,
	GS_TEXTURE_CUBE = 2,
};

enum gs_shader_type {
	GS_SHADER_VERTEX = 0,
	GS_SHADER_PIXEL = 1,
};

enum gs_shader_param_type {
	GS_SHADER_PARAM_UNKNOWN = 0,
	GS_SHADER_PARAM_BOOL = 1,
	GS_SHADER_PARAM_FLOAT = 2,
	GS_SHADER_PARAM_INT = 3,
	GS_SHADER_PARAM_STRING = 4,
	GS_SHADER_PARAM_VEC2 = 5,
	GS_SHADER_PARAM_VEC3 = 6,
	GS_SHADER_PARAM_VEC4 = 7,
	GS_SHADER_PARAM_INT2 = 8,
	GS_SHADER_PARAM_INT3 = 9,
	GS_SHADER_PARAM_INT4 = 10,
	GS_SHADER_PARAM_MATRIX4X4 = 11,
	GS_SHADER_PARAM_TEXTURE = 12,
};

enum gs_sample_filter {
	GS_FILTER_POINT = 0,
	GS_FILTER_LINEAR = 1,
	GS_FILTER_ANISOTROPIC = 2,
	GS_FILTER_MIN_MAG_POINT_MIP_LINEAR = 3,
	GS_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT = 4,
	GS_FILTER_MIN_POINT_MAG_MIP_LINEAR = 5,
	GS_FILTER_MIN_LINEAR_MAG_MIP_POINT = 6,
	GS_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR = 7,
	GS_FILTER_MIN_MAG_LINEAR_MIP_POINT = 8,
};

enum gs_address_mode {
	GS_ADDRESS_CLAMP = 0,
	GS_ADDRESS_WRAP = 1,
	GS_ADDRESS_MIRROR = 2,
	GS_ADDRESS_BORDER = 3,
	GS_ADDRESS_MIRRORONCE = 4,
};

/* Clear flags of gs_clear. */
#define GS_CLEAR_COLOR (1 << 0)
#define GS_CLEAR_DEPTH (1 << 1)
#define GS_CLEAR_STENCIL (1 << 2)

/* Creation flags shared by textures, buffers and the back-end. */
#define GS_BUILD_MIPMAPS (1 << 0)
#define GS_DYNAMIC (1 << 1)
#define GS_RENDER_TARGET (1 << 2)
#define GS_CPU_READABLE (1 << 3)  /* a render target read by gs_texture_read_drawn where it can be */
#define GS_DUP_BUFFER (1 << 4)    /* the caller keeps what it passed */
#define GS_SHARED_KM_TEX (1 << 6) /* shared with a keyed lock; ignored where nothing is shared */

/* Sprite flip flags. */
#define GS_FLIP_U (1 << 0)
#define GS_FLIP_V (1 << 1)

/* Answers of gs_create. Any other non-zero answer is the back-end's own device_create code. */
#define GS_SUCCESS 0
#define GS_ERROR_FAIL -1             /* a required back-end function is missing, or no start */
#define GS_ERROR_MODULE_NOT_FOUND -2 /* the back-end module cannot be loaded */
#define GS_ERROR_NOT_SUPPORTED -3    /* device_create: the adapter lacks what the back-end needs */

/* Answer of the shared-texture calls when there is nothing to answer with. */
#define GS_INVALID_HANDLE ((uint32_t)-1)

#define GS_IMMEDIATE_VERTEX_LIMIT 512
#define GS_MAX_TEXTURE_UNITS 16

typedef enum gs_draw_mode gs_draw_mode;
typedef enum gs_color_format gs_color_format;
typedef enum gs_color_space gs_color_space;
typedef enum gs_zstencil_format gs_zstencil_format;
typedef enum gs_index_type gs_index_type;
typedef enum gs_cull_mode gs_cull_mode;
typedef enum gs_blend_type gs_blend_type;
typedef enum gs_blend_op_type gs_blend_op_type;
typedef enum gs_depth_test gs_depth_test;
typedef enum gs_stencil_side gs_stencil_side;
typedef enum gs_stencil_op_type gs_stencil_op_type;
typedef enum gs_texture_type gs_texture_type;
typedef enum gs_shader_param_type gs_shader_param_type;
typedef enum gs_sample_filter gs_sample_filter;
typedef enum gs_address_mode gs_address_mode;

/* The graphics context and the back-end's objects, all opaque. */
typedef struct graphics graphics;
typedef struct gs_device gs_device;
typedef struct gs_texture gs_texture;
typedef struct gs_zstencil gs_zstencil;
typedef struct gs_stagesurface gs_stagesurface;
typedef struct gs_samplerstate gs_samplerstate;
typedef struct gs_shader gs_shader;
typedef struct gs_shader_param gs_shader_param;
typedef struct gs_vertexbuffer gs_vertexbuffer;
typedef struct gs_indexbuffer gs_indexbuffer;
typedef struct gs_timer gs_timer;
typedef struct gs_timer_range gs_timer_range;
typedef struct gs_swapchain gs_swapchain;
typedef struct gs_duplicator gs_duplicator;
typedef struct gs_texrender gs_texrender;
typedef struct gs_effect gs_effect;
/* Cube and volume textures are textures of another type (gs_get_texture_type). */
typedef struct gs_texture gs_cubetexture;
typedef struct gs_texture gs_voltexture;

struct gs_rectangle {
	int x;
	int y;
	int width;
	int height;
};
typedef struct gs_rectangle gs_rectangle;

/* One texture-coordinate array: `width` floats per vertex. */
struct gs_uv_array {
	size_t width;
	void *array;
};

/* Vertex data; any array may be null. A vertex buffer owns the data it was created with. */
struct gs_vb_data {
	size_t num;
	struct vec3 *points;
	struct vec3 *normals;
	struct vec3 *tangents;
	uint32_t *colors;
	size_t num_tex;
	struct gs_uv_array *tvarray;
};
typedef struct gs_vb_data gs_vb_data;

struct gs_sampler_info {
	enum gs_sample_filter filter;
	enum gs_address_mode address_u;
	enum gs_address_mode address_v;
	enum gs_address_mode address_w;
	int max_anisotropy;
	uint32_t border_color;
};

struct gs_shader_param_info {
	enum gs_shader_param_type type;
	const char *name;
};

/* A native window: the X11 window id and, when the caller has one, its display connection. */
struct gs_window {
	void *display;
	uint64_t id;
};

struct gs_init_data {
	struct gs_window window;
	uint32_t cx;
	uint32_t cy;
	uint32_t num_backbuffers;
	enum gs_color_format format;
	enum gs_zstencil_format zsformat;
	uint32_t adapter;
};

struct gs_monitor_info {
	int rotation_degrees;
	long x;
	long y;
	long cx;
	long cy;
};

struct gs_device_loss {
	void (*device_loss_release)(void *data);
	void (*device_loss_rebuild)(void *device, void *data);
	void *data;
};

typedef bool (*gs_enum_adapters_callback)(void *param, const char *name, uint32_t id);

/* Vertex data helpers: the caller allocates the arrays with bmalloc. gs_vbdata_create answers a
 * zeroed record; gs_vbdata_destroy frees it and every array in it. */
EXPORT struct gs_vb_data *gs_vbdata_create(void);
EXPORT void gs_vbdata_destroy(struct gs_vb_data *data);

/* Context. gs_create answers GS_SUCCESS with *out set to a new context (free it with gs_destroy);
 * otherwise *out is untouched and the answer is a GS_ERROR_* code or the back-end's own. A bare
 * module name is looked up as os_dlopen looks it up. */
EXPORT int gs_create(graphics **out, const char *module, uint32_t adapter);
EXPORT void gs_destroy(graphics *graphics);
EXPORT void gs_enter_context(graphics *graphics);
EXPORT void gs_leave_context(void);
/* The calling thread's current context, or null; not a new reference. */
EXPORT graphics *gs_get_context(void);

/* Device. Without a current context every query answers null, 0, false or -1. */
/* Calls back once per adapter until the callback answers false; once with "Default" and 0 when
 * the back-end cannot list them. */
EXPORT void gs_enum_adapters(gs_enum_adapters_callback callback, void *param);
EXPORT uint32_t gs_get_adapter_count(void); /* 0 when the back-end cannot count them */
/* The strings belong to the back-end and live as long as the context; null when unknown. */
EXPORT const char *gs_get_device_name(void);
EXPORT int gs_get_device_type(void); /* the back-end's type number */
EXPORT const char *gs_get_driver_version(void);
EXPORT const char *gs_get_renderer(void);
/* True for the software rasterisers, which pay for every pixel a pass shades as the CPU. */
EXPORT bool gs_renderer_draws_on_the_cpu(void);
/* Dedicated and shared GPU memory in bytes; 0 when unknown. */
EXPORT uint64_t gs_get_gpu_dmem(void);
EXPORT uint64_t gs_get_gpu_smem(void);
/* The back-end's native device object; it stays the back-end's. */
EXPORT void *gs_get_device_obj(void);
EXPORT void *gs_get_input(void); /* always null */
/* The effect whose technique is running, or null; not a new reference. */
EXPORT gs_effect *gs_get_effect(void);
EXPORT bool gs_get_linear_srgb(void);
/* Answers the previous value. */
EXPORT bool gs_set_linear_srgb(bool linear_srgb);

/* A new swap chain for the window (free it with gs_swapchain_destroy), or null. */
EXPORT gs_swapchain *gs_swapchain_create(const struct gs_init_data *data);
EXPORT void gs_resize(uint32_t cx, uint32_t cy);
EXPORT void gs_update_color_space(void);
EXPORT void gs_get_size(uint32_t *cx, uint32_t *cy);
EXPORT uint32_t gs_get_width(void);
EXPORT uint32_t gs_get_height(void);
EXPORT enum gs_color_space gs_get_color_space(void);

/* Object creation. Each creator answers a new object that the caller frees with the matching
 * destroy call, or null after the back-end has logged why. `data` of a texture is an array of
 * per-level pixel pointers, read during the call. */
EXPORT gs_texture *gs_texture_create(uint32_t width, uint32_t height, enum gs_color_format color_format,
				     uint32_t levels, const uint8_t **data, uint32_t flags);
EXPORT gs_cubetexture *gs_cubetexture_create(uint32_t size, enum gs_color_format color_format, uint32_t levels,
					     const uint8_t **data, uint32_t flags);
EXPORT gs_voltexture *gs_voltexture_create(uint32_t width, uint32_t height, uint32_t depth,
					   enum gs_color_format color_format, uint32_t levels, const uint8_t **data,
					   uint32_t flags);
EXPORT gs_zstencil *gs_zstencil_create(uint32_t width, uint32_t height, enum gs_zstencil_format format);
EXPORT gs_stagesurface *gs_stagesurface_create(uint32_t width, uint32_t height, enum gs_color_format color_format);
EXPORT gs_samplerstate *gs_samplerstate_create(const struct gs_sampler_info *info);
/* error_string (when given) is null after the call, unless the text could not be compiled and
 * the back-end has a message: then it holds a new string that the caller frees with bfree. */
EXPORT gs_shader *gs_vertexshader_create(const char *shader, const char *file, char **error_string);
EXPORT gs_shader *gs_pixelshader_create(const char *shader, const char *file, char **error_string);
EXPORT gs_shader *gs_vertexshader_create_from_file(const char *file, char **error_string);
EXPORT gs_shader *gs_pixelshader_create_from_file(const char *file, char **error_string);
/* The buffer owns `data` (or `indices`, freed with bfree) from the call on, unless the flags hold
 * GS_DUP_BUFFER: then it owns a copy and the caller keeps its own. */
EXPORT gs_vertexbuffer *gs_vertexbuffer_create(struct gs_vb_data *data, uint32_t flags);
EXPORT gs_indexbuffer *gs_indexbuffer_create(enum gs_index_type type, void *indices, size_t num, uint32_t flags);
EXPORT gs_timer *gs_timer_create(void);
EXPORT gs_timer_range *gs_timer_range_create(void);

/* Two-plane textures: true with a full-size luma plane and a half-size chroma plane (free each
 * with gs_texture_destroy); false for odd sizes (outputs untouched) or when either plane cannot
 * be made (both null). */
EXPORT bool gs_texture_create_nv12(gs_texture **tex_y, gs_texture **tex_uv, uint32_t width, uint32_t height,
				   uint32_t flags);
EXPORT bool gs_texture_create_p010(gs_texture **tex_y, gs_texture **tex_uv, uint32_t width, uint32_t height,
				   uint32_t flags);
/* A new staging surface for a two-plane texture (staged through its luma plane; the mapping holds
 * the luma rows, then the chroma rows at the same line size), or null for odd sizes or when the
 * back-end has none. */
EXPORT gs_stagesurface *gs_stagesurface_create_nv12(uint32_t width, uint32_t height);
EXPORT gs_stagesurface *gs_stagesurface_create_p010(uint32_t width, uint32_t height);
EXPORT bool gs_nv12_available(void);
EXPORT bool gs_p010_available(void);
EXPORT bool gs_can_adapter_fast_clear(void);
EXPORT bool gs_gdi_texture_available(void);
EXPORT bool gs_shared_texture_available(void);
/* New textures (free with gs_texture_destroy), or null when the back-end has no such entry. */
EXPORT gs_texture *gs_texture_create_gdi(uint32_t width, uint32_t height);
EXPORT gs_texture *gs_texture_open_shared(uint32_t handle);
EXPORT gs_texture *gs_texture_open_nt_shared(uint32_t handle);
EXPORT gs_texture *gs_texture_wrap_obj(void *obj);
/* GS_INVALID_HANDLE when the texture is not shared or the back-end cannot share. */
EXPORT uint32_t gs_texture_get_shared_handle(gs_texture *tex);
/* Keyed locks: the back-end's answer, -1 without a context or when it has no keyed locks. */
EXPORT int gs_texture_acquire_sync(gs_texture *tex, uint64_t key, uint32_t ms);
EXPORT int gs_texture_release_sync(gs_texture *tex, uint64_t key);
EXPORT bool gs_is_monitor_hdr(void *monitor);

/* Pipeline state. The getters answer what is bound now (null when nothing); the objects stay
 * their creators'. */
EXPORT enum gs_texture_type gs_get_texture_type(const gs_texture *texture);
EXPORT void gs_load_vertexbuffer(gs_vertexbuffer *vertbuffer);
EXPORT void gs_load_indexbuffer(gs_indexbuffer *indexbuffer);
EXPORT void gs_load_texture(gs_texture *tex, int unit);
EXPORT void gs_load_samplerstate(gs_samplerstate *samplerstate, int unit);
EXPORT void gs_load_vertexshader(gs_shader *vertshader);
EXPORT void gs_load_pixelshader(gs_shader *pixelshader);
EXPORT void gs_load_default_samplerstate(bool b_3d, int unit);
EXPORT gs_shader *gs_get_vertex_shader(void);
EXPORT gs_shader *gs_get_pixel_shader(void);
EXPORT gs_texture *gs_get_render_target(void);
EXPORT gs_zstencil *gs_get_zstencil_target(void);
EXPORT void gs_set_render_target(gs_texture *tex, gs_zstencil *zstencil);
EXPORT void gs_set_render_target_with_color_space(gs_texture *tex, gs_zstencil *zstencil, enum gs_color_space space);
EXPORT void gs_set_cube_render_target(gs_texture *cubetex, int side, gs_zstencil *zstencil);
EXPORT void gs_enable_framebuffer_srgb(bool enable);
EXPORT bool gs_framebuffer_srgb_enabled(void);
/* A copy joins textures of one format, or of RGBA and BGRA: each channel keeps its value. */
EXPORT bool gs_formats_copy(enum gs_color_format dst, enum gs_color_format src);
EXPORT void gs_copy_texture(gs_texture *dst, gs_texture *src);
EXPORT void gs_copy_texture_region(gs_texture *dst, uint32_t dst_x, uint32_t dst_y, gs_texture *src, uint32_t src_x,
				   uint32_t src_y, uint32_t src_w, uint32_t src_h);
EXPORT void gs_stage_texture(gs_stagesurface *dst, gs_texture *src);
/* Copies `src`, the viewport's size, into the current target over the viewport, its bytes as
 * stored: no blend and no sRGB step. False, with nothing copied, where the back-end cannot (a
 * window it does not draw into itself, formats stored apart, a scissor or a channel left out). */
EXPORT bool gs_copy_texture_to_viewport(gs_texture *src);

EXPORT void gs_begin_frame(void);
EXPORT void gs_begin_scene(void);
EXPORT void gs_draw(enum gs_draw_mode draw_mode, uint32_t start_vert, uint32_t num_verts);
EXPORT void gs_end_scene(void);
EXPORT void gs_load_swapchain(gs_swapchain *swapchain);
EXPORT void gs_clear(uint32_t clear_flags, const struct vec4 *color, float depth, uint8_t stencil);
/* Whether the swap chain can take the next frame now; presenting never waits here. */
EXPORT bool gs_is_present_ready(void);
EXPORT void gs_present(void);
EXPORT void gs_flush(void);

EXPORT void gs_set_cull_mode(enum gs_cull_mode mode);
EXPORT enum gs_cull_mode gs_get_cull_mode(void); /* GS_NEITHER without a context */
EXPORT void gs_enable_depth_test(bool enable);
EXPORT void gs_enable_stencil_test(bool enable);
EXPORT void gs_enable_stencil_write(bool enable);
EXPORT void gs_enable_color(bool red, bool green, bool blue, bool alpha);
EXPORT void gs_depth_function(enum gs_depth_test test);
EXPORT void gs_stencil_function(enum gs_stencil_side side, enum gs_depth_test test);
EXPORT void gs_stencil_op(enum gs_stencil_side side, enum gs_stencil_op_type fail, enum gs_stencil_op_type zfail,
			  enum gs_stencil_op_type zpass);

EXPORT void gs_set_viewport(int x, int y, int width, int height);
EXPORT void gs_get_viewport(struct gs_rectangle *rect);
EXPORT void gs_set_scissor_rect(const struct gs_rectangle *rect);
EXPORT void gs_ortho(float left, float right, float top, float bottom, float znear, float zfar);
EXPORT void gs_frustum(float left, float right, float top, float bottom, float znear, float zfar);
EXPORT void gs_projection_push(void);
EXPORT void gs_projection_pop(void);
/* True when a sprite of width x height drawn now at the origin covers the render target pixel for
 * pixel: the target is that size without a depth buffer, the projection a plain ortho of it, the
 * viewport all of it, no scissor, every channel written and the world transform the identity. */
EXPORT bool gs_maps_pixel_for_pixel(uint32_t width, uint32_t height);
/* True when a sprite of width x height drawn now at the origin fills the viewport, each of its
 * edges on the viewport's: the projection a plain ortho of that size and the world transform the
 * identity. */
EXPORT bool gs_sprite_fills_viewport(uint32_t width, uint32_t height);

/* With `hold` set, a colour clear of a texture target waits until something reads or writes that
 * target, and is left out when a copy of a texture of its size and format covers it first: a
 * renderer that draws on the CPU writes every pixel of a clear. */
EXPORT void gs_hold_back_clears(bool hold);

EXPORT void gs_debug_marker_begin(const float color[4], const char *markername);
/* The name is cut at 63 bytes. */
EXPORT void gs_debug_marker_begin_format(const float color[4], const char *format, ...) PRINTFATTR(2, 3);
EXPORT void gs_debug_marker_end(void);

EXPORT void gs_register_loss_callbacks(const struct gs_device_loss *callbacks);
EXPORT void gs_unregister_loss_callbacks(void *data);

/* Kept for callers of the fixed-function days; they do nothing. */
EXPORT void gs_cubetexture_set_image(gs_cubetexture *cubetex, uint32_t side, const void *data, uint32_t linesize,
				     bool invert);
EXPORT void gs_draw_cube_backdrop(gs_cubetexture *cubetex, const struct quat *rot, float left, float right, float top,
				  float bottom, float znear);
EXPORT void gs_set_3d_mode(double fovy, double znear, double zvar);

/* Objects. */
EXPORT void gs_swapchain_destroy(gs_swapchain *swapchain);

EXPORT void gs_texture_destroy(gs_texture *tex);
EXPORT uint32_t gs_texture_get_width(const gs_texture *tex);
EXPORT uint32_t gs_texture_get_height(const gs_texture *tex);
EXPORT enum gs_color_format gs_texture_get_color_format(const gs_texture *tex);
/* True with a write mapping of the pixels that lasts until gs_texture_unmap. */
EXPORT bool gs_texture_map(gs_texture *tex, uint8_t **ptr, uint32_t *linesize);
EXPORT void gs_texture_unmap(gs_texture *tex);
EXPORT bool gs_texture_is_rect(const gs_texture *tex);
/* Waits for the draws queued into a GS_CPU_READABLE render target and gives its pixels, valid until
 * the next draw into it or its destruction; false where the renderer keeps them out of the CPU's
 * reach, where the texture is staged instead. */
EXPORT bool gs_texture_read_drawn(gs_texture *tex, const uint8_t **data, uint32_t *linesize);
/* The back-end's native object of the texture; it stays the texture's. */
EXPORT void *gs_texture_get_obj(gs_texture *tex);
EXPORT void gs_texture_set_image(gs_texture *tex, const uint8_t *data, uint32_t linesize, bool flip);
/* The texture's device context until gs_texture_release_dc, or null. */
EXPORT void *gs_texture_get_dc(gs_texture *gdi_tex);
EXPORT void gs_texture_release_dc(gs_texture *gdi_tex);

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
/* True with a read mapping of the staged pixels that lasts until gs_stagesurface_unmap; false
 * when nothing has been staged. */
EXPORT bool gs_stagesurface_map(gs_stagesurface *stagesurf, uint8_t **data, uint32_t *linesize);
EXPORT void gs_stagesurface_unmap(gs_stagesurface *stagesurf);

EXPORT void gs_zstencil_destroy(gs_zstencil *zstencil);
EXPORT void gs_samplerstate_destroy(gs_samplerstate *samplerstate);

/* Frees the data the buffer owns with gs_vbdata_destroy. */
EXPORT void gs_vertexbuffer_destroy(gs_vertexbuffer *vertbuffer);
EXPORT void gs_vertexbuffer_flush(gs_vertexbuffer *vertbuffer);
EXPORT void gs_vertexbuffer_flush_direct(gs_vertexbuffer *vertbuffer, const struct gs_vb_data *data);
/* The buffer's own data, not a copy: fill it, then flush. */
EXPORT struct gs_vb_data *gs_vertexbuffer_get_data(const gs_vertexbuffer *vertbuffer);

EXPORT void gs_indexbuffer_destroy(gs_indexbuffer *indexbuffer);
EXPORT void gs_indexbuffer_flush(gs_indexbuffer *indexbuffer);
EXPORT void gs_indexbuffer_flush_direct(gs_indexbuffer *indexbuffer, const void *data);
/* The buffer's own indices, not a copy. */
EXPORT void *gs_indexbuffer_get_data(const gs_indexbuffer *indexbuffer);
EXPORT size_t gs_indexbuffer_get_num_indices(const gs_indexbuffer *indexbuffer);
EXPORT enum gs_index_type gs_indexbuffer_get_type(const gs_indexbuffer *indexbuffer);

EXPORT void gs_timer_destroy(gs_timer *timer);
EXPORT void gs_timer_begin(gs_timer *timer);
EXPORT void gs_timer_end(gs_timer *timer);
/* False until the GPU has measured the timer. */
EXPORT bool gs_timer_get_data(gs_timer *timer, uint64_t *ticks);
EXPORT void gs_timer_range_destroy(gs_timer_range *range);
EXPORT void gs_timer_range_begin(gs_timer_range *range);
EXPORT void gs_timer_range_end(gs_timer_range *range);
EXPORT bool gs_timer_range_get_data(gs_timer_range *range, bool *disjoint, uint64_t *frequency);

EXPORT void gs_shader_destroy(gs_shader *shader);
/* Parameters belong to their shader: null when it has no such one. */
EXPORT int gs_shader_get_num_params(const gs_shader *shader);
EXPORT gs_shader_param *gs_shader_get_param_by_idx(gs_shader *shader, uint32_t param);
EXPORT gs_shader_param *gs_shader_get_param_by_name(gs_shader *shader, const char *name);
EXPORT gs_shader_param *gs_shader_get_viewproj_matrix(const gs_shader *shader);
EXPORT gs_shader_param *gs_shader_get_world_matrix(const gs_shader *shader);
EXPORT void gs_shader_get_param_info(const gs_shader_param *param, struct gs_shader_param_info *info);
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

/* Duplicators are optional: the calls answer false, 0 or null without them, and the white level
 * 80 nits. A duplicator's texture stays the duplicator's. */
EXPORT bool gs_get_duplicator_monitor_info(int monitor_idx, struct gs_monitor_info *monitor_info);
EXPORT int gs_duplicator_get_monitor_index(void *monitor);
EXPORT gs_duplicator *gs_duplicator_create(int monitor_idx);
EXPORT void gs_duplicator_destroy(gs_duplicator *duplicator);
EXPORT bool gs_duplicator_update_frame(gs_duplicator *duplicator);
EXPORT gs_texture *gs_duplicator_get_texture(gs_duplicator *duplicator);
EXPORT enum gs_color_space gs_duplicator_get_color_space(gs_duplicator *duplicator);
EXPORT float gs_duplicator_get_sdr_white_level(gs_duplicator *duplicator);

/* Immediate mode: at most GS_IMMEDIATE_VERTEX_LIMIT vertices per batch unless saved. */
EXPORT void gs_render_start(bool b_new);
EXPORT void gs_render_stop(enum gs_draw_mode mode);
/* Ends the batch into a new vertex buffer (free with gs_vertexbuffer_destroy); null when the
 * batch is still open or empty. */
EXPORT gs_vertexbuffer *gs_render_save(void);
EXPORT void gs_vertex2f(float x, float y);
EXPORT void gs_vertex3f(float x, float y, float z);
EXPORT void gs_normal3f(float x, float y, float z);
EXPORT void gs_color(uint32_t color);
EXPORT void gs_texcoord(float x, float y, int unit);
EXPORT void gs_vertex2v(const struct vec2 *v);
EXPORT void gs_vertex3v(const struct vec3 *v);
EXPORT void gs_normal3v(const struct vec3 *v);
EXPORT void gs_color4v(const struct vec4 *v);
EXPORT void gs_texcoord2v(const struct vec2 *v, int unit);

/* Sprites: a size of 0 means the texture's own. */
EXPORT void gs_draw_sprite(gs_texture *tex, uint32_t flip, uint32_t width, uint32_t height);
EXPORT void gs_draw_quadf(gs_texture *tex, uint32_t flip, float width, float height);
EXPORT void gs_draw_sprite_subregion(gs_texture *tex, uint32_t flip, uint32_t region_x, uint32_t region_y,
				     uint32_t region_width, uint32_t region_height);

/* World transform stack. */
EXPORT void gs_matrix_push(void);
EXPORT void gs_matrix_pop(void);
EXPORT void gs_matrix_identity(void);
EXPORT void gs_matrix_transpose(void);
EXPORT void gs_matrix_set(const struct matrix4 *matrix);
EXPORT void gs_matrix_get(struct matrix4 *dst);
EXPORT void gs_matrix_mul(const struct matrix4 *matrix);
EXPORT void gs_matrix_rotquat(const struct quat *rot);
EXPORT void gs_matrix_rotaa(const struct axisang *rot);
EXPORT void gs_matrix_translate(const struct vec3 *pos);
EXPORT void gs_matrix_scale(const struct vec3 *scale);
EXPORT void gs_matrix_rotaa4f(float x, float y, float z, float angle);
EXPORT void gs_matrix_translate3f(float x, float y, float z);
EXPORT void gs_matrix_scale3f(float x, float y, float z);

/* Viewport stack and common projections. */
EXPORT void gs_viewport_push(void);
EXPORT void gs_viewport_pop(void);
EXPORT void gs_reset_viewport(void);
EXPORT void gs_set_2d_mode(void);
EXPORT void gs_perspective(float angle, float aspect, float znear, float zfar);

/* Blend state and its stack. */
EXPORT void gs_enable_blending(bool enable);
EXPORT void gs_blend_function(enum gs_blend_type src, enum gs_blend_type dest);
EXPORT void gs_blend_function_separate(enum gs_blend_type src_c, enum gs_blend_type dest_c, enum gs_blend_type src_a,
				       enum gs_blend_type dest_a);
EXPORT void gs_blend_op(enum gs_blend_op_type op);
EXPORT void gs_blend_state_push(void);
EXPORT void gs_blend_state_pop(void);
EXPORT void gs_reset_blend_state(void);
/* Pushes the blend state and, when the blending in force draws fragments of alpha 1 as they are
 * (source over the target), turns it off: the same pixels without reading the target. For draws
 * whose every fragment has alpha 1; pop with gs_blend_state_pop. */
EXPORT void gs_blend_state_push_opaque(void);

/* Render-to-texture. gs_texrender_create answers a new object (free with gs_texrender_destroy);
 * begin answers false when it is drawn already since the last reset or the size is 0. */
EXPORT gs_texrender *gs_texrender_create(enum gs_color_format format, enum gs_zstencil_format zsformat);
EXPORT void gs_texrender_destroy(gs_texrender *texrender);
EXPORT bool gs_texrender_begin(gs_texrender *texrender, uint32_t cx, uint32_t cy);
EXPORT bool gs_texrender_begin_with_color_space(gs_texrender *texrender, uint32_t cx, uint32_t cy,
						enum gs_color_space space);
EXPORT void gs_texrender_end(gs_texrender *texrender);
EXPORT void gs_texrender_reset(gs_texrender *texrender);
/* The texrender's own texture, replaced when a begin changes the size; null before the first. */
EXPORT gs_texture *gs_texrender_get_texture(const gs_texrender *texrender);
EXPORT enum gs_color_format gs_texrender_get_format(const gs_texrender *texrender);

VUK_C_END
