// The GIF decoder: header and frame scan, LZW decoding and composition of frames with their
// disposal methods onto the owner's canvas. It logs nothing; results are the GIF_* codes.
#include "gif-decoder.h"

#include <cstdlib>
#include <cstring>

namespace {

// Reads a GIF in two stages: gif_read_header scans the buffer and records where each frame starts,
// and gif_render_frame later decodes one frame onto a canvas made through the owner's callbacks.
// Both stages share the gif_decoder, whose buffer_position marks the next unscanned frame and
// whose decoded_frame names the frame now on the canvas, or -1. The scan can resume with a longer
// buffer when data runs out. Rendering first applies the previous frame's disposal, then pulls
// pixels from an LZW stack. The buffer stays the caller's and must outlive rendering.
constexpr uint8_t extension_introducer = 0x21;
constexpr uint8_t image_separator = 0x2C;
constexpr uint8_t trailer = 0x3B;
constexpr uint8_t graphic_control_label = 0xF9;
constexpr uint8_t application_label = 0xFF;
constexpr uint8_t comment_label = 0xFE;

// Compared with > against a zero-based index, so 4097 frames pass, 0 to 4096.
constexpr uint32_t max_frame_index = 4096;
// A hostile file can ask for a 131070 x 131070 screen; nothing that large is ever made.
constexpr uint64_t max_canvas_pixels = uint64_t(4096) * 4096;

// Low byte first: 0x2C, 0x01 gives 44 + 256 = 300.
uint32_t read_le16(const unsigned char *bytes)
{
	return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8);
}

// Lays the pixel out in memory as red, green, blue, alpha on machines of either byte order. Alpha
// is 255, so a table colour never equals the 0 used for cleared pixels.
uint32_t colour_entry(uint8_t red, uint8_t green, uint8_t blue)
{
	const uint8_t bytes[4] = {red, green, blue, 255};
	uint32_t pixel;
	memcpy(&pixel, bytes, sizeof(pixel));
	return pixel;
}

size_t bytes_left(const gif_decoder *gif, size_t position)
{
	// A position past the end yields 0 instead of wrapping to a huge unsigned number.
	return position < gif->buffer_size ? gif->buffer_size - position : 0;
}

bool is_ignored_screen_size(uint32_t width, uint32_t height)
{
	static const uint32_t common_sizes[][2] = {{640, 480},  {640, 512},   {800, 600},
						   {1024, 768}, {1280, 1024}, {1600, 1200}};
	for (const auto &size : common_sizes)
		if (width == size[0] && height == size[1])
			return true;
	// Beyond the listed sizes, an empty side or one above 2048 is ignored too; 2048 itself is
	// accepted.
	return width == 0 || height == 0 || width > 2048 || height > 2048;
}

void *create_canvas(gif_decoder *gif, uint64_t width, uint64_t height)
{
	// The product is taken in 64 bits. Anything that passes has sides small enough for the int
	// casts below.
	if (width * height > max_canvas_pixels)
		return nullptr;
	return gif->callbacks.bitmap_create(int(width), int(height));
}

// Skips the extension blocks at position; records what a scan learns when frame is given.
int skip_extensions(gif_decoder *gif, size_t &position, gif_frame_info *frame)
{
	const unsigned char *data = gif->buffer;
	while (bytes_left(gif, position) >= 1 && data[position] == extension_introducer) {
		const size_t left = bytes_left(gif, position);
		// Introducer, label and the first size byte must be there before any of them is used.
		if (left < 3)
			return GIF_INSUFFICIENT_FRAME_DATA;
		const uint8_t label = data[position + 1];

		if (label == graphic_control_label) {
			if (left < 7)
				return GIF_INSUFFICIENT_FRAME_DATA;
			// Rendering passes null here, so skipping the blocks again does not alter what the
			// scan recorded.
			if (frame) {
				const uint8_t packed = data[position + 3];
				frame->delay = read_le16(data + position + 4);
				if (packed & 1) {
					frame->transparency = true;
					frame->transparent_index = data[position + 6];
				}
				// Disposal is bits 2 to 4: packed 0x09 has bit 0 set for transparency and gives (9
				// >> 2) & 7 = 2.
				frame->disposal = (packed >> 2) & 7;
				// Folding 4 into 3 lets the later code test for 3 alone.
				if (frame->disposal == 4)
					frame->disposal = 3;
			}
		} else if (label == application_label) {
			// The checks below read up to offset 15; the loop count behind them needs its own
			// test.
			if (left <= 16)
				return GIF_INSUFFICIENT_FRAME_DATA;
			if (frame && data[position + 2] == 11 && memcmp(data + position + 3, "NETSCAPE2.0", 11) == 0 &&
			    data[position + 14] == 3 && data[position + 15] == 1) {
				if (left < 18)
					return GIF_INSUFFICIENT_FRAME_DATA;
				// Replaces the 1 that read_screen set.
				gif->loop_count = read_le16(data + position + 16);
			}
		}

		// A comment has no header block: its data sub-blocks start right after the label.
		if (label == comment_label)
			position += 2;
		else
			position += 3 + size_t(data[position + 2]);

		// Each sub-block is a length byte and that many bytes, ended by a length of 0. A length of
		// 3 at position 20 puts the next length at 24.
		while (position < gif->buffer_size && data[position] != 0) {
			position += size_t(data[position]) + 1;
			if (position >= gif->buffer_size)
				return GIF_INSUFFICIENT_FRAME_DATA;
		}
		if (position >= gif->buffer_size)
			return GIF_INSUFFICIENT_FRAME_DATA;
		// Steps over the closing 0, onto the next extension or whatever follows.
		position++;
	}
	return GIF_OK;
}

int scan_frame(gif_decoder *gif)
{
	unsigned char *data = gif->buffer;
	// Works on a local position. buffer_position moves only once the frame is accepted, so a scan
	// that ran short starts this frame again when more data comes.
	size_t position = gif->buffer_position;
	const uint32_t index = gif->frame_count;

	if (bytes_left(gif, position) >= 1 && data[position] == trailer)
		return GIF_OK;
	if (bytes_left(gif, position) < 6)
		return GIF_INSUFFICIENT_DATA;
	if (index > max_frame_index)
		return GIF_FRAME_DATA_ERROR;

	if (index >= gif->frame_holders) {
		void *grown = realloc(gif->frames, sizeof(gif_frame_info) * (size_t(index) + 1));
		if (!grown)
			return GIF_INSUFFICIENT_MEMORY;
		// realloc may move the array, so pointers to frames from before this line are no longer
		// valid.
		gif->frames = static_cast<gif_frame_info *>(grown);
		gif->frame_holders = index + 1;
	}
	gif_frame_info *frame = &gif->frames[index];
	*frame = {};
	// Points at the frame's extensions, not its image block; render_frame skips them again from
	// here.
	frame->offset = uint32_t(position);
	frame->virgin = true;
	// Stands unless a graphic control block gives a delay.
	frame->delay = 100;
	// The entry has just been reset, so a canvas that shows this index may no longer match it.
	if (gif->decoded_frame == int32_t(index))
		gif->decoded_frame = -1;

	int result = skip_extensions(gif, position, frame);
	if (result != GIF_OK)
		return result;

	if (bytes_left(gif, position) < 1)
		return GIF_INSUFFICIENT_FRAME_DATA;
	// Extensions with no image after them still count as a frame, but display stays false and
	// frames_reached does not move.
	if (data[position] == trailer) {
		gif->buffer_position = position;
		gif->frame_count = index + 1;
		return GIF_OK;
	}
	if (data[position] != image_separator)
		return GIF_FRAME_DATA_ERROR;
	if (bytes_left(gif, position) < 10)
		return GIF_INSUFFICIENT_FRAME_DATA;

	frame->x = read_le16(data + position + 1);
	frame->y = read_le16(data + position + 3);
	frame->width = read_le16(data + position + 5);
	frame->height = read_le16(data + position + 7);
	frame->redraw_required = frame->disposal == 2 || frame->disposal == 3;

	const uint64_t right = uint64_t(frame->x) + frame->width;
	const uint64_t bottom = uint64_t(frame->y) + frame->height;
	// The canvas grows to hold the frame and never shrinks. On a 1x1 screen, a 100x50 frame at
	// (10, 5) makes it 110x55.
	if (right > gif->width || bottom > gif->height) {
		const uint64_t width = right > gif->width ? right : gif->width;
		const uint64_t height = bottom > gif->height ? bottom : gif->height;
		// create_canvas tests the same limit, but its null would be reported as lack of memory
		// instead of bad data.
		if (width * height > max_canvas_pixels)
			return GIF_DATA_ERROR;
		void *canvas = create_canvas(gif, width, height);
		if (!canvas)
			return GIF_INSUFFICIENT_MEMORY;
		// The old canvas goes only after the new one exists, so a failed allocation leaves the
		// decoder usable. Its pixels are not copied, hence decoded_frame goes back to -1.
		gif->callbacks.bitmap_destroy(gif->canvas);
		gif->canvas = canvas;
		gif->width = uint32_t(width);
		gif->height = uint32_t(height);
		gif->decoded_frame = -1;
	}

	// Set before the pixel data is checked. Until display is set below, rendering this frame only
	// reports GIF_FRAME_NO_DISPLAY.
	gif->frames_reached = index + 1;

	const uint8_t packed = data[position + 9];
	position += 10;
	if (packed & 0x80) {
		// The low three bits give the size: 7 means 2 << 7 = 256 colours, 768 bytes.
		const size_t table_bytes = size_t(3) * (size_t(2) << (packed & 7));
		if (bytes_left(gif, position) < table_bytes)
			return GIF_INSUFFICIENT_FRAME_DATA;
		position += table_bytes;
	}

	if (bytes_left(gif, position) < 1)
		return GIF_INSUFFICIENT_FRAME_DATA;
	if (data[position] > 12)
		return GIF_DATA_ERROR;
	position++;

	while (position < gif->buffer_size && data[position] != 0) {
		const size_t block = size_t(data[position]) + 1;
		// The length byte counts as part of the block. A block that does not fit means the data
		// was cut off.
		if (block > bytes_left(gif, position)) {
			if (bytes_left(gif, position) < 2)
				return GIF_INSUFFICIENT_FRAME_DATA;
			// Close the cut-off data here, so rendering stops at the cut.
			data[position] = 0;
			// Writes into the caller's buffer, which must therefore be writable. The step after
			// the loop then lands on this trailer and the scan ends with GIF_OK.
			data[position + 1] = trailer;
			break;
		}
		position += block;
	}
	if (position < gif->buffer_size)
		position++;

	gif->buffer_position = position;
	gif->frame_count = index + 1;
	frame->display = true;

	// The frame is already counted and can be rendered; the result only says that the end of the
	// file has not been seen.
	if (position >= gif->buffer_size)
		return GIF_INSUFFICIENT_FRAME_DATA;
	return data[position] == trailer ? GIF_OK : GIF_WORKING;
}

/* LZW */

// Next code of the current width, refilling from the following sub-blocks as needed.
int lzw_read_code(gif_decoder *gif, int &code)
{
	while (gif->lzw_bit_count < gif->lzw_code_width) {
		if (gif->lzw_block_left == 0) {
			// Once the closing 0 is met, later calls keep giving this answer instead of reading
			// into the next block of the file.
			if (gif->lzw_terminator_reached)
				return GIF_END_OF_FRAME;
			const size_t position = gif->lzw_block_position;
			if (position >= gif->buffer_size)
				return GIF_INSUFFICIENT_FRAME_DATA;
			const size_t size = gif->buffer[position];
			if (size == 0) {
				gif->lzw_terminator_reached = true;
				return GIF_END_OF_FRAME;
			}
			// The whole sub-block must be present, so the byte reads below need no check of their
			// own.
			if (size > bytes_left(gif, position + 1))
				return GIF_INSUFFICIENT_FRAME_DATA;
			gif->lzw_block_position = position + 1;
			gif->lzw_block_left = size;
		}
		gif->lzw_bits |= uint32_t(gif->buffer[gif->lzw_block_position++]) << gif->lzw_bit_count;
		gif->lzw_block_left--;
		gif->lzw_bit_count += 8;
	}
	// Codes are packed from the low bits up. At width 3 the byte 0x8C, binary 10001100, gives 100
	// = 4, then 001 = 1, and the last two bits wait for the next byte.
	code = int(gif->lzw_bits & ((1u << gif->lzw_code_width) - 1));
	gif->lzw_bits >>= gif->lzw_code_width;
	gif->lzw_bit_count -= gif->lzw_code_width;
	return GIF_OK;
}

void lzw_start(gif_decoder *gif, int minimum_size, size_t data_position)
{
	gif->lzw_minimum_size = minimum_size;
	// This is the length byte of the first sub-block; with no bytes left in the current block, the
	// first read fetches it.
	gif->lzw_block_position = data_position;
	gif->lzw_block_left = 0;
	gif->lzw_bits = 0;
	gif->lzw_bit_count = 0;
	gif->lzw_terminator_reached = false;
	gif->lzw_stack_depth = 0;
}

int lzw_push(gif_decoder *gif, int value)
{
	// Also bounds the walk in lzw_next_run, should damaged data form an endless chain of codes.
	if (gif->lzw_stack_depth >= GIF_LZW_STACK_SIZE)
		return GIF_FRAME_DATA_ERROR;
	gif->lzw_stack[gif->lzw_stack_depth++] = uint8_t(value);
	return GIF_OK;
}

// Clears the tables and pushes the first pixel after the clear code(s).
int lzw_reset(gif_decoder *gif)
{
	// With a minimum size of 2, codes 0 to 3 are pixels, 4 clears, 5 ends, 6 is the first free
	// entry, and codes are 3 bits wide until entry 8 is reached.
	gif->lzw_clear_code = 1 << gif->lzw_minimum_size;
	if (gif->lzw_clear_code >= GIF_MAX_LZW_CODES)
		return GIF_FRAME_DATA_ERROR;
	gif->lzw_end_code = gif->lzw_clear_code + 1;
	memset(gif->lzw_prefix, 0, sizeof(gif->lzw_prefix));
	memset(gif->lzw_suffix, 0, sizeof(gif->lzw_suffix));
	for (int i = 0; i < gif->lzw_clear_code; i++)
		gif->lzw_suffix[i] = i;
	gif->lzw_code_width = gif->lzw_minimum_size + 1;
	gif->lzw_width_limit = gif->lzw_clear_code * 2;
	gif->lzw_next_code = gif->lzw_clear_code + 2;

	int code;
	// Repeated clear codes count as one. The code after them has no predecessor, so it is pushed
	// directly and adds no table entry.
	do {
		const int result = lzw_read_code(gif, code);
		if (result != GIF_OK)
			return result;
	} while (code == gif->lzw_clear_code);
	gif->lzw_first_byte = code;
	gif->lzw_old_code = code;
	return lzw_push(gif, code);
}

// Pushes the pixels of the next code, in reverse, onto the stack.
int lzw_next_run(gif_decoder *gif)
{
	int code;
	int result = lzw_read_code(gif, code);
	if (result != GIF_OK)
		return result;

	// lzw_reset pushes a pixel itself, so the caller finds the stack filled here as well.
	if (code == gif->lzw_clear_code)
		return lzw_reset(gif);

	// Runs are requested only while pixels are still missing, so an end code here means the frame
	// is short. The remaining sub-blocks are stepped over before the error is returned.
	if (code == gif->lzw_end_code) {
		size_t position = gif->lzw_block_position + gif->lzw_block_left;
		while (position < gif->buffer_size && gif->buffer[position] != 0)
			position += size_t(gif->buffer[position]) + 1;
		gif->lzw_block_position = position;
		gif->lzw_block_left = 0;
		return GIF_FRAME_DATA_ERROR;
	}

	const int incoming = code;
	// The code is not in the table yet: its run is the previous run plus that run's first pixel,
	// pushed first because the stack reverses the order. With minimum size 2 and old code 1, code
	// 6 pushes 1 twice and entry 6 becomes prefix 1, suffix 1.
	if (code >= gif->lzw_next_code) {
		if ((result = lzw_push(gif, gif->lzw_first_byte)) != GIF_OK)
			return result;
		code = gif->lzw_old_code;
	}
	// Follows the prefixes from the last pixel of the run to its first, until a plain pixel value
	// remains.
	while (code >= gif->lzw_clear_code) {
		if ((result = lzw_push(gif, gif->lzw_suffix[code])) != GIF_OK)
			return result;
		if (code == gif->lzw_prefix[code])
			return GIF_FRAME_DATA_ERROR;
		code = gif->lzw_prefix[code];
	}
	gif->lzw_first_byte = gif->lzw_suffix[code];
	if ((result = lzw_push(gif, gif->lzw_first_byte)) != GIF_OK)
		return result;

	// A full table takes no more entries; decoding goes on with those it has until the next clear
	// code.
	if (gif->lzw_next_code < GIF_MAX_LZW_CODES) {
		gif->lzw_prefix[gif->lzw_next_code] = gif->lzw_old_code;
		gif->lzw_suffix[gif->lzw_next_code] = gif->lzw_first_byte;
		gif->lzw_next_code++;
		// The width grows as soon as the next free entry needs another bit: at entry 8 it goes
		// from 3 to 4 and the limit to 16.
		if (gif->lzw_next_code >= gif->lzw_width_limit && gif->lzw_width_limit < GIF_MAX_LZW_CODES) {
			gif->lzw_width_limit *= 2;
			gif->lzw_code_width++;
		}
	}
	// Keeps the code as it was read, since code itself has been walked down to a pixel.
	gif->lzw_old_code = incoming;
	return GIF_OK;
}

/* Rendering */

void fill_canvas(uint32_t *pixels, const gif_decoder *gif, uint32_t pixel)
{
	const size_t count = size_t(gif->width) * gif->height;
	for (size_t i = 0; i < count; i++)
		pixels[i] = pixel;
}

// Row of the frame written at step `index` of the interlaced order.
uint32_t interlaced_row(uint32_t index, uint32_t height)
{
	// Four passes: each 8th row from 0, each 8th from 4, each 4th from 2, then the odd rows. For
	// height 10 the order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
	const uint32_t first_pass = (height + 7) / 8;
	if (index < first_pass)
		return index * 8;
	index -= first_pass;
	const uint32_t second_pass = (height + 3) / 8;
	if (index < second_pass)
		return 4 + index * 8;
	index -= second_pass;
	const uint32_t third_pass = (height + 1) / 4;
	if (index < third_pass)
		return 2 + index * 4;
	index -= third_pass;
	return 1 + index * 2;
}

int render_frame(gif_decoder *gif, uint32_t index, bool clearing);

int prepare_canvas(gif_decoder *gif, uint32_t index, uint32_t *&pixels)
{
	// With no valid picture to build on, drawing starts from transparent pixels. Otherwise the
	// canvas is taken to show the previous frame, so frames should be requested in order.
	if (index == 0 || gif->decoded_frame == -1) {
		fill_canvas(pixels, gif, 0);
		return GIF_OK;
	}
	const uint8_t previous_disposal = gif->frames[index - 1].disposal;
	// Disposal 2: the clearing run paints just the previous frame's rectangle.
	if (previous_disposal == 2)
		return render_frame(gif, index - 1, true);
	if (previous_disposal == 3) {
		int result = GIF_OK;
		// Disposal 3: looks for the last frame that was meant to stay. For index 5 with frames 4
		// and 3 of disposal 3, the search stops at 2 and that frame is rendered again.
		int64_t restore = int64_t(index) - 2;
		while (restore >= 0 && gif->frames[restore].disposal == 3)
			restore--;
		if (restore < 0)
			fill_canvas(pixels, gif, 0);
		else
			result = render_frame(gif, uint32_t(restore), false);
		// The nested render has run callbacks on the canvas, so the pointer is fetched anew; being
		// a reference, it updates the caller's too.
		pixels = reinterpret_cast<uint32_t *>(gif->callbacks.bitmap_get_buffer(gif->canvas));
		if (!pixels)
			return GIF_INSUFFICIENT_MEMORY;
		return result;
	}
	return GIF_OK;
}

int draw_frame_pixels(gif_decoder *gif, const gif_frame_info &frame, const uint32_t *table, bool interlaced,
		      uint32_t *pixels)
{
	for (uint32_t step = 0; step < frame.height; step++) {
		const uint32_t row = interlaced ? interlaced_row(step, frame.height) : step;
		// Rows are a canvas width apart, not a frame width.
		uint32_t *line = pixels + (size_t(frame.y) + row) * gif->width + frame.x;
		for (uint32_t column = 0; column < frame.width; column++) {
			// A run may cross the end of a row, so the stack is refilled only when empty.
			if (gif->lzw_stack_depth == 0) {
				const int result = lzw_next_run(gif);
				if (result != GIF_OK) {
					gif->frame_error = result;
					// Data that ends early still succeeds: the remaining pixels keep what the
					// canvas had, and frame_error records the reason.
					return result == GIF_END_OF_FRAME ? GIF_OK : result;
				}
			}
			const uint8_t colour = gif->lzw_stack[--gif->lzw_stack_depth];
			if (!frame.transparency || colour != frame.transparent_index)
				line[column] = table[colour];
		}
	}
	return GIF_OK;
}

int render_frame(gif_decoder *gif, uint32_t index, bool clearing)
{
	if (index >= gif->frames_reached)
		return GIF_INSUFFICIENT_DATA;
	gif_frame_info &frame = gif->frames[index];
	if (!frame.display) {
		gif->frame_error = GIF_FRAME_NO_DISPLAY;
		return GIF_OK;
	}
	// The frame is already on the canvas. A clearing run must go on, as it usually concerns that
	// very frame.
	if (!clearing && gif->decoded_frame == int32_t(index))
		return GIF_OK;

	const unsigned char *data = gif->buffer;
	size_t position = frame.offset;
	if (bytes_left(gif, position) < 12)
		return GIF_INSUFFICIENT_FRAME_DATA;
	int result = skip_extensions(gif, position, nullptr);
	if (result != GIF_OK)
		return result;
	if (bytes_left(gif, position) < 12)
		return GIF_INSUFFICIENT_FRAME_DATA;
	if (data[position] != image_separator)
		return GIF_DATA_ERROR;
	// Keeps the row and column writes below inside the canvas.
	if (uint64_t(frame.x) + frame.width > gif->width || uint64_t(frame.y) + frame.height > gif->height)
		return GIF_DATA_ERROR;

	const uint8_t packed = data[position + 9];
	const bool interlaced = packed & 0x40;
	position += 10;
	const uint32_t *table = gif->global_colour_table;
	if (packed & 0x80) {
		const size_t entries = size_t(2) << (packed & 7);
		if (bytes_left(gif, position) < 3 * entries)
			return GIF_INSUFFICIENT_FRAME_DATA;
		// A clearing run comes after the next frame has loaded its own colours into this shared
		// table, so it only steps over the bytes.
		if (!clearing) {
			for (size_t i = 0; i < entries; i++, position += 3)
				gif->local_colour_table[i] =
					colour_entry(data[position], data[position + 1], data[position + 2]);
		} else {
			position += 3 * entries;
		}
		table = gif->local_colour_table;
	}
	if (bytes_left(gif, position) < 1)
		return GIF_INSUFFICIENT_FRAME_DATA;
	if (data[position] == trailer)
		return GIF_OK;

	uint32_t *pixels = reinterpret_cast<uint32_t *>(gif->callbacks.bitmap_get_buffer(gif->canvas));
	if (!pixels)
		return GIF_INSUFFICIENT_MEMORY;

	if (clearing) {
		if (frame.disposal == 2) {
			const uint32_t background =
				frame.transparency ? 0 : gif->global_colour_table[gif->background_index];
			for (uint32_t row = 0; row < frame.height; row++) {
				uint32_t *line = pixels + (size_t(frame.y) + row) * gif->width + frame.x;
				for (uint32_t column = 0; column < frame.width; column++)
					line[column] = background;
			}
		}
		return GIF_OK;
	}

	if (bytes_left(gif, position) < 2)
		return GIF_INSUFFICIENT_FRAME_DATA;
	if (bytes_left(gif, position) == 2 && data[position + 1] == trailer)
		return GIF_OK;

	const size_t saved_position = gif->buffer_position;
	result = prepare_canvas(gif, index, pixels);
	if (result == GIF_OK) {
		// Set after prepare_canvas, whose nested render may have stored another index here.
		gif->decoded_frame = int32_t(index);
		lzw_start(gif, data[position], position + 1);
		result = lzw_reset(gif);
		if (result == GIF_OK)
			result = draw_frame_pixels(gif, frame, table, interlaced, pixels);
		else if (result == GIF_END_OF_FRAME)
			result = GIF_OK;
		// A half-drawn frame must not pass for the frame on the next request.
		if (result != GIF_OK)
			gif->decoded_frame = -1;
	}

	// Opacity is tested only on the first render since the scan and then reused; without the
	// callback it is false.
	if (frame.virgin) {
		frame.opaque =
			gif->callbacks.bitmap_test_opaque ? gif->callbacks.bitmap_test_opaque(gif->canvas) : false;
		frame.virgin = false;
	}
	if (gif->callbacks.bitmap_set_opaque)
		gif->callbacks.bitmap_set_opaque(gif->canvas, frame.opaque);
	if (gif->callbacks.bitmap_modified)
		gif->callbacks.bitmap_modified(gif->canvas);
	gif->buffer_position = saved_position;
	return result;
}

int read_screen(gif_decoder *gif)
{
	const unsigned char *data = gif->buffer;
	// Six bytes of signature and version, then the seven-byte screen description.
	if (gif->buffer_size < 13)
		return GIF_INSUFFICIENT_DATA;
	if (memcmp(data, "GIF", 3) != 0)
		return GIF_DATA_ERROR;

	gif->width = read_le16(data + 6);
	gif->height = read_le16(data + 8);
	gif->global_colours = data[10] & 0x80;
	gif->colour_table_size = 2u << (data[10] & 7);
	gif->background_index = data[11];
	gif->aspect_ratio = data[12];
	gif->loop_count = 1;
	gif->buffer_position = 13;

	// Screens of these sizes are too often wrong; the frames grow a 1x1 screen as needed.
	if (is_ignored_screen_size(gif->width, gif->height)) {
		gif->width = 1;
		gif->height = 1;
	}

	// Zeroed, so indexes that the file gives no colour for read as transparent.
	gif->global_colour_table = static_cast<uint32_t *>(calloc(GIF_MAX_COLOURS, sizeof(uint32_t)));
	gif->local_colour_table = static_cast<uint32_t *>(calloc(GIF_MAX_COLOURS, sizeof(uint32_t)));
	if (!gif->global_colour_table || !gif->local_colour_table) {
		gif_release(gif);
		return GIF_INSUFFICIENT_MEMORY;
	}
	gif->global_table_read = false;

	// A header with only a trailer behind it is complete, and has no frames and no canvas.
	if (gif->buffer_size == 14)
		return data[13] == trailer ? GIF_OK : GIF_INSUFFICIENT_DATA;

	// A null canvas covers failure of either allocation, so one test below handles both.
	gif->frames = static_cast<gif_frame_info *>(calloc(1, sizeof(gif_frame_info)));
	gif->frame_holders = gif->frames ? 1 : 0;
	gif->canvas = gif->frames ? create_canvas(gif, gif->width, gif->height) : nullptr;
	if (!gif->canvas) {
		gif_release(gif);
		return GIF_INSUFFICIENT_MEMORY;
	}
	return GIF_WORKING;
}

int read_global_table(gif_decoder *gif)
{
	const unsigned char *data = gif->buffer;
	if (gif->global_colours) {
		// With 256 colours the table ends at 13 + 768 = 781. If it has not fully arrived,
		// global_table_read stays false and the next call tries again.
		const size_t end = 13 + size_t(3) * gif->colour_table_size;
		if (gif->buffer_size < end)
			return GIF_INSUFFICIENT_DATA;
		for (uint32_t i = 0; i < gif->colour_table_size; i++) {
			const unsigned char *entry = data + 13 + size_t(3) * i;
			gif->global_colour_table[i] = colour_entry(entry[0], entry[1], entry[2]);
		}
		gif->buffer_position = end;
	} else {
		// Without a table of its own, the file gets black and white as its first two colours.
		gif->global_colour_table[0] = colour_entry(0, 0, 0);
		gif->global_colour_table[1] = colour_entry(255, 255, 255);
	}
	gif->global_table_read = true;
	return GIF_OK;
}

} // namespace

int gif_read_header(gif_decoder *gif, size_t size, unsigned char *buffer)
{
	// A null buffer marks a new decoder. Later calls must pass the same file from its start, with
	// at least the bytes seen before, because stored positions are offsets into it.
	const bool first_call = !gif->buffer;
	gif->buffer = buffer;
	gif->buffer_size = size;
	// Frame offsets are 32-bit.
	if (size > UINT32_MAX)
		return GIF_DATA_ERROR;

	if (first_call) {
		gif->decoded_frame = -1;
		const int result = read_screen(gif);
		if (result != GIF_WORKING)
			return result;
	}

	if (!gif->global_table_read) {
		const int result = read_global_table(gif);
		if (result != GIF_OK)
			return result;
	}

	int result;
	do {
		result = scan_frame(gif);
	} while (result == GIF_WORKING);

	// Tells the caller that some frames were already reached before the data ran out.
	if (result == GIF_INSUFFICIENT_DATA && gif->frames_reached > 0)
		result = GIF_INSUFFICIENT_FRAME_DATA;
	return result;
}

int gif_render_frame(gif_decoder *gif, uint32_t frame)
{
	return render_frame(gif, frame, false);
}

void gif_release(gif_decoder *gif)
{
	// Pointers are cleared as they are freed, so a second call finds nothing to free. The input
	// buffer is left to the caller.
	if (gif->canvas && gif->callbacks.bitmap_destroy)
		gif->callbacks.bitmap_destroy(gif->canvas);
	gif->canvas = nullptr;
	free(gif->frames);
	gif->frames = nullptr;
	gif->frame_holders = 0;
	free(gif->global_colour_table);
	gif->global_colour_table = nullptr;
	free(gif->local_colour_table);
	gif->local_colour_table = nullptr;
}
