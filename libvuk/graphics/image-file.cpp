// The image record that sources show: a still image decoded once, or an animated GIF whose frames
// are decoded the first time they are needed and kept in one cache block for later loops.
#include "image-file-internal.hpp"

#include "../util/base.h"
#include "../util/bmem.h"
#include "../util/dstr.h"
#include "../util/platform.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Loads an image path into a record and plays it back. A name ending in .gif is tried as an
// animation first, and a file with fewer than two frames falls through to the still decoder.
// Ticking turns elapsed time into a frame index and decodes that frame into its cache slot if it
// is missing; updating then uploads the current frame's slot. The numbered variants wrap the same
// internal functions. Init comes first, then texture creation, then ticks and updates.
uint32_t format_bits_per_pixel(gs_color_format format)
{
	switch (format) {
	case GS_A8:
	case GS_R8:
	case GS_DXT3:
	case GS_DXT5:
		return 8;
	case GS_DXT1:
		return 4;
	case GS_R16:
	case GS_R16F:
	case GS_R8G8:
		return 16;
	case GS_RGBA16:
	case GS_RGBA16F:
	case GS_RG32F:
		return 64;
	case GS_RGBA32F:
		return 128;
	case GS_UNKNOWN:
		return 0;
	default:
		return 32;
	}
}

/* The canvas bitmap handed to the GIF decoder is its own pixel buffer. */

void *bitmap_create(int width, int height)
{
	// Zeroed memory makes the canvas start fully transparent. Widening before the multiplication
	// keeps the product out of int arithmetic.
	return bzalloc(size_t(width) * size_t(height) * 4);
}

void bitmap_destroy(void *bitmap)
{
	bfree(bitmap);
}

unsigned char *bitmap_get_buffer(void *bitmap)
{
	return static_cast<unsigned char *>(bitmap);
}

void bitmap_set_opaque(void *, bool) {}

bool bitmap_test_opaque(void *)
{
	return false;
}

void bitmap_modified(void *) {}

size_t frame_bytes(const gs_image_file *image)
{
	return size_t(image->decoder.width) * image->decoder.height * 4;
}

uint8_t *canvas_pixels(gs_image_file *image)
{
	return static_cast<uint8_t *>(image->decoder.canvas);
}

// Reads the whole file; null (after the warning) when it cannot be read completely.
uint8_t *read_gif_file(const char *path, size_t &size)
{
	FILE *file = os_fopen(path, "rb");
	if (!file) {
		blog(LOG_WARNING, "%s: Failed to open file '%s'", "init_animated_gif", path);
		return nullptr;
	}

	uint8_t *bytes = nullptr;
	os_fseeki64(file, 0, SEEK_END);
	const int64_t length = os_ftelli64(file);
	os_fseeki64(file, 0, SEEK_SET);
	// An empty file gives 0 and a failed position query a negative length; both skip the
	// allocation and end in the warning below.
	if (length > 0) {
		size = size_t(length);
		bytes = static_cast<uint8_t *>(bmalloc(size));
		if (fread(bytes, 1, size, file) != size) {
			bfree(bytes);
			bytes = nullptr;
		}
	}
	fclose(file);
	if (!bytes)
		blog(LOG_WARNING, "%s: Failed to fully read gif file '%s'.", "init_animated_gif", path);
	return bytes;
}

// Fills the frame's cache slot the first time it is needed. GIF frames can build on earlier ones,
// so the frames in between are rendered first: with last_decoded_frame at 2, asking for 5 renders
// 3, 4 and 5, while asking for 1 starts over and renders 0 and 1. If an in-between frame fails,
// current_frame stays as it was.
void decode_animation_frame(gs_image_file *image, uint32_t frame, gs_image_alpha_mode alpha_mode)
{
	if (!image->frame_pixels[frame]) {
		const uint32_t first = frame < image->last_decoded_frame ? 0 : image->last_decoded_frame + 1;
		for (uint32_t i = first; i < frame; i++)
			if (gif_render_frame(&image->decoder, i) != GIF_OK)
				return;

		if (gif_render_frame(&image->decoder, frame) == GIF_OK) {
			const size_t bytes = frame_bytes(image);
			uint8_t *slot = image->frame_cache + bytes * frame;
			// Set only after a successful render, so a null entry keeps meaning "not decoded yet"
			// and the frame is tried again next time.
			image->frame_pixels[frame] = slot;
			apply_alpha_to_pixels(canvas_pixels(image), bytes / 4, alpha_mode);
			memcpy(slot, canvas_pixels(image), bytes);
			image->last_decoded_frame = frame;
		}
	}
	image->current_frame = frame;
}

// False only when the file holds fewer than two frames, so the still decoder takes it.
bool init_animated_gif(gs_image_file *image, const char *path, uint64_t *mem_usage, gs_image_alpha_mode alpha_mode)
{
	image->bitmap_callbacks = {bitmap_create,     bitmap_destroy,     bitmap_get_buffer,
				   bitmap_set_opaque, bitmap_test_opaque, bitmap_modified};
	memset(&image->decoder, 0, sizeof(image->decoder));
	// Must follow the memset, which would otherwise wipe the callbacks.
	image->decoder.callbacks = image->bitmap_callbacks;

	size_t size = 0;
	image->file_bytes = read_gif_file(path, size);
	if (image->file_bytes) {
		int result;
		// The header is parsed in steps; GIF_WORKING asks for another call, and any other result
		// ends the loop.
		do {
			result = gif_read_header(&image->decoder, size, image->file_bytes);
		} while (result == GIF_WORKING);

		gif_decoder &gif = image->decoder;
		// Computed in 64 bits so that the INT_MAX test below sees the real size. 100 frames of 500
		// x 400 need 80,000,000 bytes.
		const uint64_t cache_bytes = uint64_t(gif.frame_count) * gif.width * gif.height * 4;
		if (result < 0) {
			blog(LOG_WARNING, "%s: Failed to initialize gif '%s', possible file corruption", __func__,
			     path);
		} else if (gif.width > 4096 || gif.height > 4096) {
			blog(LOG_WARNING, "%s: Bad texture dimensions (%dx%d) in '%s'", __func__, int(gif.width),
			     int(gif.height), path);
		} else if (cache_bytes > uint64_t(INT_MAX)) {
			blog(LOG_WARNING, "%s: Gif '%s' overflowed maximum pointer size", __func__, path);
		} else if (gif.frame_count < 2) {
			// The caller goes on to use this record for the still decoder, so the decoder and file
			// bytes are given up here and the pointer is cleared.
			gif_release(&image->decoder);
			bfree(image->file_bytes);
			image->file_bytes = nullptr;
			return false;
		} else {
			image->is_animated_gif = true;
			gif_render_frame(&gif, 0);

			const size_t pointer_bytes = size_t(gif.frame_count) * sizeof(uint8_t *);
			// Must be zeroed: decode_animation_frame takes a null entry as a frame still to be
			// decoded.
			image->frame_pixels = static_cast<uint8_t **>(bzalloc(pointer_bytes));
			image->frame_cache = static_cast<uint8_t *>(bzalloc(size_t(cache_bytes)));
			if (mem_usage)
				*mem_usage += pointer_bytes + cache_bytes;

			// A trial pass that logs frames which do not render. It neither rejects the file nor
			// stores anything in the cache.
			for (uint32_t i = 0; i < gif.frame_count; i++)
				if (gif_render_frame(&gif, i) != GIF_OK)
					blog(LOG_WARNING, "%s: Couldn't decode frame %u of '%s'", __func__, i, path);
			// Brings the canvas back to frame 0, the picture gs_image_file_init_texture uploads,
			// in line with current_frame and last_decoded_frame, which are both still 0.
			gif_render_frame(&gif, 0);

			image->cx = gif.width;
			image->cy = gif.height;
			image->format = GS_RGBA;
			if (mem_usage)
				*mem_usage += size + frame_bytes(image);
			apply_alpha_to_pixels(canvas_pixels(image), frame_bytes(image) / 4, alpha_mode);
			image->loaded = true;
		}
	}

	// Every failure above arrives here with the record partly filled. It leaves zeroed, yet the
	// result is true, so a GIF that failed is not passed to the still decoder.
	if (!image->loaded) {
		gif_release(&image->decoder);
		bfree(image->frame_pixels);
		bfree(image->frame_cache);
		bfree(image->file_bytes);
		memset(image, 0, sizeof(*image));
	}
	return true;
}

bool ends_with_gif(const char *file)
{
	const size_t length = strlen(file);
	// The strict comparison means a name that is nothing but ".gif" does not count.
	return length > 4 && astrcmpi(file + length - 4, ".gif") == 0;
}

// Overwrites the record without freeing what it held, so a used record must go through
// gs_image_file_free first. A null file leaves it zeroed and not loaded. An animated GIF returns
// before space is written, so the caller's value stays.
void image_file_init_internal(gs_image_file *image, const char *file, uint64_t *mem_usage, gs_color_space *space,
			      gs_image_alpha_mode alpha_mode)
{
	if (!image)
		return;
	memset(image, 0, sizeof(*image));
	if (!file)
		return;

	if (ends_with_gif(file) && init_animated_gif(image, file, mem_usage, alpha_mode))
		return;

	gs_color_space decoded_space = GS_CS_SRGB;
	image->pixels =
		gs_create_texture_file_data3(file, alpha_mode, &image->format, &image->cx, &image->cy, &decoded_space);
	if (space)
		*space = decoded_space;
	// Counting in bits keeps 4-bit formats exact until the division: 256 x 256 in GS_DXT1 is
	// 262,144 bits, or 32,768 bytes.
	if (mem_usage && image->pixels)
		*mem_usage += uint64_t(format_bits_per_pixel(image->format)) * image->cx * image->cy / 8;

	image->loaded = image->pixels != nullptr;
	if (!image->loaded) {
		blog(LOG_WARNING, "%s: Failed to load file '%s'", "gs_image_file_init_internal", file);
		gs_image_file_free(image);
	}
}

// Takes whole frame delays off the accumulated time, so a long gap can skip frames and the rest
// carries over. With 100 ms delays, 250 ms from frame 0 ends on frame 2 with 50 ms left; exactly
// 100 ms stays on frame 0.
bool image_file_tick(gs_image_file *image, uint64_t elapsed, gs_image_alpha_mode alpha_mode)
{
	if (!image->is_animated_gif || !image->loaded)
		return false;

	const uint32_t loops = image->decoder.loop_count;
	const bool endless = loops == 0 || loops >= 65535;
	if (!endless && image->current_loop >= loops)
		return false;

	const auto frame_time = [image](uint32_t frame) -> uint64_t {
		const uint32_t delay = image->decoder.frames[frame].delay;
		// Delays are in hundredths of a second, so one unit is 10,000,000 ns. A delay of 0 becomes
		// 100 ms, which also guarantees that the loop below makes progress.
		return delay ? uint64_t(delay) * 10000000 : 100000000;
	};

	image->elapsed_ns += elapsed;
	uint32_t frame = image->current_frame;
	uint64_t time = frame_time(frame);
	while (time < image->elapsed_ns) {
		image->elapsed_ns -= time;
		if (++frame == image->decoder.frame_count) {
			image->current_loop++;
			if (endless || image->current_loop < loops) {
				frame = 0;
			} else {
				// The final loop is over: stepping back keeps the index in range and holds the
				// last frame, and later ticks stop at the loop check above.
				frame--;
				break;
			}
		}
		time = frame_time(frame);
	}

	if (frame == image->current_frame)
		return false;
	decode_animation_frame(image, frame, alpha_mode);
	return true;
}

void image_file_update_texture(gs_image_file *image, gs_image_alpha_mode alpha_mode)
{
	if (!image->is_animated_gif || !image->loaded)
		return;
	// Init caches no frame, so an update before the first frame change has to decode frame 0 here.
	if (!image->frame_pixels[image->current_frame])
		decode_animation_frame(image, image->current_frame, alpha_mode);
	gs_texture_set_image(image->texture, image->frame_pixels[image->current_frame], image->cx * 4, false);
}

} // namespace

void gs_image_file_init(gs_image_file *image, const char *file)
{
	image_file_init_internal(image, file, nullptr, nullptr, GS_IMAGE_ALPHA_STRAIGHT);
}

void gs_image_file2_init(gs_image_file2 *if2, const char *file)
{
	image_file_init_internal(&if2->image, file, &if2->mem_usage, nullptr, GS_IMAGE_ALPHA_STRAIGHT);
}

void gs_image_file3_init(gs_image_file3 *if3, const char *file, gs_image_alpha_mode alpha_mode)
{
	image_file_init_internal(&if3->image2.image, file, &if3->image2.mem_usage, nullptr, alpha_mode);
	// Kept because frames are decoded long after init, and later ticks and updates must use the
	// same mode.
	if3->alpha_mode = alpha_mode;
}

void gs_image_file4_init(gs_image_file4 *if4, const char *file, gs_image_alpha_mode alpha_mode)
{
	image_file_init_internal(&if4->image3.image2.image, file, &if4->image3.image2.mem_usage, &if4->space,
				 alpha_mode);
	if4->image3.alpha_mode = alpha_mode;
}

void gs_image_file_free(gs_image_file *image)
{
	if (!image)
		return;
	// A failed init has already released its decoder and cache, so only a loaded record has them
	// to give back.
	if (image->loaded) {
		if (image->is_animated_gif) {
			gif_release(&image->decoder);
			bfree(image->frame_pixels);
			bfree(image->frame_cache);
		}
		if (image->texture)
			gs_texture_destroy(image->texture);
	}
	bfree(image->pixels);
	bfree(image->file_bytes);
	memset(image, 0, sizeof(*image));
}

void gs_image_file_init_texture(gs_image_file *image)
{
	if (!image->loaded)
		return;
	if (image->is_animated_gif) {
		const uint8_t *levels[] = {canvas_pixels(image)};
		// Dynamic because image_file_update_texture later replaces the contents; the still texture
		// below is never updated.
		image->texture = gs_texture_create(image->cx, image->cy, image->format, 1, levels, GS_DYNAMIC);
	} else {
		const uint8_t *levels[] = {image->pixels};
		image->texture = gs_texture_create(image->cx, image->cy, image->format, 1, levels, 0);
		bfree(image->pixels);
		// Cleared so that gs_image_file_free does not free the pixels a second time.
		image->pixels = nullptr;
	}
}

// The plain record stores no alpha mode, so the straight mode used at init is repeated here.
bool gs_image_file_tick(gs_image_file *image, uint64_t elapsed_time_ns)
{
	return image_file_tick(image, elapsed_time_ns, GS_IMAGE_ALPHA_STRAIGHT);
}

bool gs_image_file2_tick(gs_image_file2 *if2, uint64_t elapsed_time_ns)
{
	return image_file_tick(&if2->image, elapsed_time_ns, GS_IMAGE_ALPHA_STRAIGHT);
}

bool gs_image_file3_tick(gs_image_file3 *if3, uint64_t elapsed_time_ns)
{
	return image_file_tick(&if3->image2.image, elapsed_time_ns, if3->alpha_mode);
}

bool gs_image_file4_tick(gs_image_file4 *if4, uint64_t elapsed_time_ns)
{
	return image_file_tick(&if4->image3.image2.image, elapsed_time_ns, if4->image3.alpha_mode);
}

void gs_image_file_update_texture(gs_image_file *image)
{
	image_file_update_texture(image, GS_IMAGE_ALPHA_STRAIGHT);
}

void gs_image_file2_update_texture(gs_image_file2 *if2)
{
	image_file_update_texture(&if2->image, GS_IMAGE_ALPHA_STRAIGHT);
}

void gs_image_file3_update_texture(gs_image_file3 *if3)
{
	image_file_update_texture(&if3->image2.image, if3->alpha_mode);
}

void gs_image_file4_update_texture(gs_image_file4 *if4)
{
	image_file_update_texture(&if4->image3.image2.image, if4->image3.alpha_mode);
}
