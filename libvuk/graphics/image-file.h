/* Image files: decoding a file into CPU pixels, textures made from files, and the image record
 * that sources show, which plays animated GIFs frame by frame with their own timing. */
#pragma once

#include "../util/c99defs.h"
#include "graphics.h"
#include "gif-decoder.h"

VUK_C_BEGIN

/* How colour values are combined with alpha while decoding. */
enum gs_image_alpha_mode {
	GS_IMAGE_ALPHA_STRAIGHT = 0,
	GS_IMAGE_ALPHA_PREMULTIPLY_SRGB = 1, /* in linear light */
	GS_IMAGE_ALPHA_PREMULTIPLY = 2,      /* on the stored values */
};

/* Pixels packed row after row (bmalloc; free with bfree), or null. The outputs are written only
 * on success. The first call never tries the JPEG XR fallback. */
EXPORT uint8_t *gs_create_texture_file_data(const char *file, enum gs_color_format *format, uint32_t *cx, uint32_t *cy);
EXPORT uint8_t *gs_create_texture_file_data2(const char *file, enum gs_image_alpha_mode alpha_mode,
					     enum gs_color_format *format, uint32_t *cx, uint32_t *cy);
EXPORT uint8_t *gs_create_texture_file_data3(const char *file, enum gs_image_alpha_mode alpha_mode,
					     enum gs_color_format *format, uint32_t *cx, uint32_t *cy,
					     enum gs_color_space *space);

/* A new texture of the file's size and format, with straight alpha (free it with
 * gs_texture_destroy); null on failure. */
EXPORT gs_texture *gs_texture_create_from_file(const char *file);

struct gs_image_file {
	gs_texture *texture;
	enum gs_color_format format;
	uint32_t cx;
	uint32_t cy;
	bool is_animated_gif;
	bool loaded;

	struct gif_decoder decoder;
	uint8_t *file_bytes;    /* the whole GIF, kept while the animation lives */
	uint8_t **frame_pixels; /* per frame: its slot in frame_cache once decoded */
	uint8_t *frame_cache;   /* frame count x cx x cy x 4 bytes */
	uint64_t elapsed_ns;    /* time accumulated towards the next frame */
	uint32_t current_frame;
	uint32_t current_loop;
	uint32_t last_decoded_frame;

	uint8_t *pixels; /* still-image pixels until the texture is made */
	struct gif_bitmap_callbacks bitmap_callbacks;
};

struct gs_image_file2 {
	struct gs_image_file image;
	uint64_t mem_usage;
};

struct gs_image_file3 {
	struct gs_image_file2 image2;
	enum gs_image_alpha_mode alpha_mode;
};

struct gs_image_file4 {
	struct gs_image_file3 image3;
	enum gs_color_space space;
};

/* Loading needs no graphics context; making, updating and freeing a texture do. */
EXPORT void gs_image_file_init(struct gs_image_file *image, const char *file);
EXPORT void gs_image_file_free(struct gs_image_file *image);
EXPORT void gs_image_file_init_texture(struct gs_image_file *image);
/* True when another frame became current. */
EXPORT bool gs_image_file_tick(struct gs_image_file *image, uint64_t elapsed_time_ns);
EXPORT void gs_image_file_update_texture(struct gs_image_file *image);

/* mem_usage is added to, not reset. */
EXPORT void gs_image_file2_init(struct gs_image_file2 *if2, const char *file);
EXPORT bool gs_image_file2_tick(struct gs_image_file2 *if2, uint64_t elapsed_time_ns);
EXPORT void gs_image_file2_update_texture(struct gs_image_file2 *if2);

EXPORT void gs_image_file3_init(struct gs_image_file3 *if3, const char *file, enum gs_image_alpha_mode alpha_mode);
EXPORT bool gs_image_file3_tick(struct gs_image_file3 *if3, uint64_t elapsed_time_ns);
EXPORT void gs_image_file3_update_texture(struct gs_image_file3 *if3);

EXPORT void gs_image_file4_init(struct gs_image_file4 *if4, const char *file, enum gs_image_alpha_mode alpha_mode);
EXPORT bool gs_image_file4_tick(struct gs_image_file4 *if4, uint64_t elapsed_time_ns);
EXPORT void gs_image_file4_update_texture(struct gs_image_file4 *if4);

VUK_C_END
