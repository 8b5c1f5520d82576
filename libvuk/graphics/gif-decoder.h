/* Decoder of GIF87a/GIF89a files held whole in memory: one scan finds the frames and their
 * timing, then any frame is composed on demand onto an RGBA canvas of the logical screen size. */
#pragma once

#include "../util/c99defs.h"

VUK_C_BEGIN

/* Result codes of the decoder. */
enum {
	GIF_WORKING = 1,
	GIF_OK = 0,
	GIF_INSUFFICIENT_FRAME_DATA = -1,
	GIF_FRAME_DATA_ERROR = -2,
	GIF_INSUFFICIENT_DATA = -3,
	GIF_DATA_ERROR = -4,
	GIF_INSUFFICIENT_MEMORY = -5,
	GIF_FRAME_NO_DISPLAY = -6,
	GIF_END_OF_FRAME = -7,
};

#define GIF_MAX_COLOURS 256
#define GIF_MAX_LZW_CODES 4096
#define GIF_LZW_STACK_SIZE 8192

/* How the owner's canvas bitmap is made and used; the last three may be null. */
struct gif_bitmap_callbacks {
	void *(*bitmap_create)(int width, int height);
	void (*bitmap_destroy)(void *bitmap);
	unsigned char *(*bitmap_get_buffer)(void *bitmap);
	void (*bitmap_set_opaque)(void *bitmap, bool opaque);
	bool (*bitmap_test_opaque)(void *bitmap);
	void (*bitmap_modified)(void *bitmap);
};

struct gif_frame_info {
	bool display;    /* the descriptor and the image data were found */
	uint32_t delay;  /* hundredths of a second */
	uint32_t offset; /* the frame's first byte in the file */
	bool virgin;     /* opacity not yet tested */
	bool opaque;
	bool redraw_required; /* disposal 2 or 3 */
	uint8_t disposal;
	bool transparency;
	uint8_t transparent_index;
	uint32_t x, y, width, height;
};

struct gif_decoder {
	struct gif_bitmap_callbacks callbacks;

	uint32_t width, height; /* logical screen */
	uint32_t frame_count;
	uint32_t frames_reached; /* frames whose descriptor the scan reached */
	int32_t decoded_frame;   /* frame the canvas holds, -1 for none */
	uint32_t loop_count;     /* 1 unless the file says otherwise */
	int frame_error;         /* last error of the renderer */

	unsigned char *buffer;
	size_t buffer_size;
	size_t buffer_position;

	uint32_t frame_holders; /* frame records allocated */

	uint8_t background_index;
	uint8_t aspect_ratio;
	bool global_colours;
	bool global_table_read;
	uint32_t colour_table_size;
	uint32_t *global_colour_table;
	uint32_t *local_colour_table;

	void *canvas;
	struct gif_frame_info *frames;

	/* LZW state, codes read least-significant bit first across data sub-blocks. */
	int lzw_minimum_size;
	int lzw_code_width;
	int lzw_clear_code;
	int lzw_end_code;
	int lzw_next_code;
	int lzw_width_limit; /* 2 ^ lzw_code_width */
	int lzw_old_code;
	int lzw_first_byte;
	size_t lzw_block_position; /* next unread byte of the current sub-block */
	size_t lzw_block_left;     /* bytes left in the current sub-block */
	uint32_t lzw_bits;         /* bits carried over, low bits first */
	int lzw_bit_count;
	bool lzw_terminator_reached;
	int lzw_prefix[GIF_MAX_LZW_CODES];
	int lzw_suffix[GIF_MAX_LZW_CODES];
	uint8_t lzw_stack[GIF_LZW_STACK_SIZE];
	uint32_t lzw_stack_depth;
};

/* Internal to the core: driven by the image-file code. */

/* The first call parses the header; every call then scans frames until a result other than
 * GIF_WORKING. The buffer stays the caller's and may be written to (a cut-off frame is closed). */
int gif_read_header(struct gif_decoder *decoder, size_t size, unsigned char *buffer);
/* Makes the canvas show the frame. */
int gif_render_frame(struct gif_decoder *decoder, uint32_t frame);
/* Destroys the canvas and frees the frame records and colour tables. */
void gif_release(struct gif_decoder *decoder);

VUK_C_END
