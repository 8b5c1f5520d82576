// Image files decoded with FFmpeg into packed 8-bit RGBA, BGRA or BGRX pixels: the first frame of
// the best video stream, with the alpha mode applied and turned upright by its EXIF orientation.
#include "image-file-internal.hpp"

#include "../util/base.h"
#include "../util/bmem.h"
#include "../util/dstr.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>
#include <cstring>

namespace {

// An image file becomes a pixel buffer in one pass: image_decoder_open sets up the FFmpeg
// contexts, decode_image_frame obtains a frame, and convert_decoded_frame turns it into packed
// pixels. The contexts are closed before ffmpeg_image_decode returns, but the pixels live on in a
// bmalloc buffer that the caller must release with bfree. The public calls differ in the alpha
// mode and colour space they deal with; gs_texture_create_from_file also uploads the pixels and
// frees them itself.
struct image_decoder {
	// Borrowed from the caller for log messages, so the string must outlive the decoder.
	const char *path = nullptr;
	AVFormatContext *format_context = nullptr;
	AVCodecContext *codec_context = nullptr;
	int stream_index = -1;
	uint32_t width = 0;
	uint32_t height = 0;
	// Starts as the stream header's format, becomes the frame's, and ends as the format of the
	// converted pixels.
	AVPixelFormat pixel_format = AV_PIX_FMT_NONE;
};

struct decoded_image {
	// Owned bmalloc memory; apply_exif_orientation may swap it for another buffer.
	uint8_t *pixels = nullptr;
	uint32_t width = 0;
	uint32_t height = 0;
	AVPixelFormat pixel_format = AV_PIX_FMT_NONE;
};

// Made as a temporary inside a blog call, it lives until that call is over, so its text can be
// passed directly.
struct av_error_text {
	char text[64];
	explicit av_error_text(int error) { av_strerror(error, text, sizeof(text)); }
};

// This also works on a half-opened decoder: a null codec context is accepted, and the format
// context is tested first.
void image_decoder_close(image_decoder &decoder)
{
	avcodec_free_context(&decoder.codec_context);
	if (decoder.format_context)
		avformat_close_input(&decoder.format_context);
}

bool image_decoder_open(image_decoder &decoder, const char *path)
{
	if (!path || !*path)
		return false;
	decoder.path = path;

	int result = avformat_open_input(&decoder.format_context, path, nullptr, nullptr);
	if (result < 0) {
		blog(LOG_WARNING, "Failed to open file '%s': %s", path, av_error_text(result).text);
		// Nothing needs closing: avformat_open_input leaves the pointer null on failure, and there
		// is no codec context yet.
		return false;
	}

	result = avformat_find_stream_info(decoder.format_context, nullptr);
	if (result < 0) {
		blog(LOG_WARNING, "Could not find stream info for file '%s': %s", path, av_error_text(result).text);
		image_decoder_close(decoder);
		return false;
	}

	result = av_find_best_stream(decoder.format_context, AVMEDIA_TYPE_VIDEO, -1, 1, nullptr, 0);
	if (result < 0) {
		blog(LOG_WARNING, "Couldn't find video stream in file '%s': %s", path, av_error_text(result).text);
		image_decoder_close(decoder);
		return false;
	}
	decoder.stream_index = result;

	const AVCodecParameters *parameters = decoder.format_context->streams[decoder.stream_index]->codecpar;
	const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
	if (!codec) {
		blog(LOG_WARNING, "Failed to find decoder for file '%s'", path);
		image_decoder_close(decoder);
		return false;
	}

	decoder.codec_context = avcodec_alloc_context3(codec);
	avcodec_parameters_to_context(decoder.codec_context, parameters);
	decoder.width = uint32_t(parameters->width);
	decoder.height = uint32_t(parameters->height);
	decoder.pixel_format = AVPixelFormat(parameters->format);

	result = avcodec_open2(decoder.codec_context, codec, nullptr);
	if (result < 0) {
		blog(LOG_WARNING, "Failed to open video codec for file '%s': %s", path, av_error_text(result).text);
		image_decoder_close(decoder);
		return false;
	}
	return true;
}

// Rows of row_bytes each from a buffer of source_linesize into a packed one.
void copy_image_rows(uint8_t *destination, const uint8_t *source, int source_linesize, size_t row_bytes,
		     uint32_t height)
{
	// Equal sizes mean no padding, so one copy does. Otherwise, with 12 bytes a row and a linesize
	// of 32, row 1 is read from offset 32 and written at 12.
	if (size_t(source_linesize) == row_bytes) {
		memcpy(destination, source, row_bytes * height);
		return;
	}
	for (uint32_t row = 0; row < height; row++)
		memcpy(destination + row_bytes * row, source + size_t(source_linesize) * row, row_bytes);
}

// Alpha is applied while the channels are still floats, so the 16-bit precision lasts until the
// final rounding to 8 bits.
uint8_t *convert_rgba64be(const AVFrame *frame, uint32_t width, uint32_t height, gs_image_alpha_mode alpha_mode,
			  uint64_t bytes)
{
	uint8_t *pixels = static_cast<uint8_t *>(bmalloc(bytes));
	uint8_t *out = pixels;
	for (uint32_t row = 0; row < height; row++) {
		const uint8_t *in = frame->data[0] + size_t(frame->linesize[0]) * row;
		for (uint32_t column = 0; column < width; column++, in += 8, out += 4) {
			float channels[4];
			// The high byte comes first: 0x80 then 0x00 gives 32768, or about 0.50001.
			for (int channel = 0; channel < 4; channel++)
				channels[channel] = float((in[channel * 2] << 8) | in[channel * 2 + 1]) / 65535.0f;
			for (int channel = 0; channel < 3; channel++)
				out[channel] =
					quantise_channel(apply_alpha_mode(channels[channel], channels[3], alpha_mode));
			out[3] = quantise_channel(channels[3]);
		}
	}
	return pixels;
}

// Input and output sizes are the same, so only the pixel format changes.
uint8_t *convert_through_scaler(const image_decoder &decoder, const AVFrame *frame, uint32_t width, uint32_t height,
				uint64_t bytes)
{
	SwsContext *scaler = sws_getContext(int(width), int(height), AVPixelFormat(frame->format), int(width),
					    int(height), AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
	if (!scaler) {
		blog(LOG_WARNING, "Failed to create scale context for '%s'", decoder.path);
		return nullptr;
	}

	uint8_t *image_data[4] = {};
	int image_linesize[4] = {};
	// Rows are aligned to 32 bytes and may carry padding: 5 pixels need 20 bytes but take 32. That
	// is why the result is copied out row by row.
	int result = av_image_alloc(image_data, image_linesize, int(width), int(height), AV_PIX_FMT_BGRA, 32);
	if (result < 0) {
		blog(LOG_WARNING, "av_image_alloc failed for '%s': %s", decoder.path, av_error_text(result).text);
		sws_freeContext(scaler);
		return nullptr;
	}

	uint8_t *pixels = nullptr;
	result = sws_scale(scaler, frame->data, frame->linesize, 0, int(height), image_data, image_linesize);
	if (result < 0) {
		blog(LOG_WARNING, "sws_scale failed for '%s': %s", decoder.path, av_error_text(result).text);
	} else {
		// The copy also moves the pixels into bmalloc memory, which callers release with bfree;
		// the av_image_alloc buffer has to go through av_freep.
		pixels = static_cast<uint8_t *>(bmalloc(bytes));
		copy_image_rows(pixels, image_data[0], image_linesize[0], size_t(width) * 4, height);
	}

	av_freep(&image_data[0]);
	sws_freeContext(scaler);
	return pixels;
}

// Output position of input pixel (x, y) for an orientation of 2 to 8.
void orient(int orientation, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t &out_x, uint32_t &out_y)
{
	switch (orientation) {
	case 2:
		out_x = w - 1 - x;
		out_y = y;
		break;
	case 3:
		out_x = w - 1 - x;
		out_y = h - 1 - y;
		break;
	case 4:
		out_x = x;
		out_y = h - 1 - y;
		break;
	case 5:
		out_x = y;
		out_y = x;
		break;
	case 6:
		// A quarter turn clockwise: in a 4x2 image, (0, 0) goes to (1, 0) and (3, 0) to (1, 3) of
		// a 2x4 one.
		out_x = h - 1 - y;
		out_y = x;
		break;
	case 7:
		out_x = h - 1 - y;
		out_y = w - 1 - x;
		break;
	// Only 8 gets here, as the caller filters the range. It is a quarter turn anticlockwise: in a
	// 4x2 image, (0, 0) goes to (0, 3).
	default:
		out_x = y;
		out_y = w - 1 - x;
		break;
	}
}

void apply_exif_orientation(decoded_image &image, int orientation)
{
	// 1 means upright already, and 0 is what a missing or unreadable tag gives; both leave the
	// buffer alone.
	if (orientation < 2 || orientation > 8)
		return;

	const uint32_t w = image.width;
	const uint32_t h = image.height;
	const bool swaps = orientation >= 5;
	// Orientations 5 to 8 exchange rows and columns, so output rows are h pixels long. Indexing
	// the output by w would scramble any image that is not square.
	const uint32_t out_width = swaps ? h : w;
	const uint32_t *in = reinterpret_cast<const uint32_t *>(image.pixels);
	uint32_t *out = static_cast<uint32_t *>(bmalloc(size_t(w) * h * 4));

	// Tiles keep both the reads and the scattered writes within a few cache lines.
	constexpr uint32_t tile = 16;
	for (uint32_t tile_y = 0; tile_y < h; tile_y += tile) {
		// The last tile is clipped to the image: a height of 20 gives rows 0 to 15, then 16 to 19.
		const uint32_t end_y = tile_y + tile < h ? tile_y + tile : h;
		for (uint32_t tile_x = 0; tile_x < w; tile_x += tile) {
			const uint32_t end_x = tile_x + tile < w ? tile_x + tile : w;
			for (uint32_t y = tile_y; y < end_y; y++) {
				for (uint32_t x = tile_x; x < end_x; x++) {
					uint32_t out_x, out_y;
					orient(orientation, x, y, w, h, out_x, out_y);
					out[size_t(out_y) * out_width + out_x] = in[size_t(y) * w + x];
				}
			}
		}
	}

	bfree(image.pixels);
	image.pixels = reinterpret_cast<uint8_t *>(out);
	if (swaps) {
		image.width = h;
		image.height = w;
	}
}

bool convert_decoded_frame(image_decoder &decoder, const AVFrame *frame, gs_image_alpha_mode alpha_mode,
			   decoded_image &image)
{
	// The frame's own geometry describes its buffers, whatever the stream header said.
	const uint32_t width = uint32_t(frame->width);
	const uint32_t height = uint32_t(frame->height);
	// Zero marks a size that is refused, and this is checked before anything is allocated.
	const uint64_t bytes = image_byte_size(width, height, 4);
	if (!bytes) {
		blog(LOG_WARNING, "Image '%s' has a size that cannot be loaded (%dx%d)", decoder.path, frame->width,
		     frame->height);
		return false;
	}
	decoder.width = width;
	decoder.height = height;
	decoder.pixel_format = AVPixelFormat(frame->format);

	int orientation = 0;
	if (const AVDictionaryEntry *entry = av_dict_get(frame->metadata, "Orientation", nullptr, AV_DICT_MATCH_CASE))
		orientation = int(strtol(entry->value, nullptr, 10));

	uint8_t *pixels = nullptr;
	const size_t row_bytes = size_t(width) * 4;
	switch (decoder.pixel_format) {
	// The fourth byte is padding here, not alpha, so no alpha mode is applied.
	case AV_PIX_FMT_BGR0:
		pixels = static_cast<uint8_t *>(bmalloc(bytes));
		copy_image_rows(pixels, frame->data[0], frame->linesize[0], row_bytes, height);
		break;
	case AV_PIX_FMT_RGBA:
	case AV_PIX_FMT_BGRA:
		pixels = static_cast<uint8_t *>(bmalloc(bytes));
		copy_image_rows(pixels, frame->data[0], frame->linesize[0], row_bytes, height);
		apply_alpha_to_pixels(pixels, size_t(width) * height, alpha_mode);
		break;
	case AV_PIX_FMT_RGBA64BE:
		pixels = convert_rgba64be(frame, width, height, alpha_mode, bytes);
		// The pixels are now 8-bit RGBA, with alpha already applied by the conversion, so the
		// label must change for format_of to choose GS_RGBA.
		decoder.pixel_format = AV_PIX_FMT_RGBA;
		break;
	default:
		pixels = convert_through_scaler(decoder, frame, width, height, bytes);
		// The scaler path has already logged the reason, and image is still untouched.
		if (!pixels)
			return false;
		apply_alpha_to_pixels(pixels, size_t(width) * height, alpha_mode);
		decoder.pixel_format = AV_PIX_FMT_BGRA;
		break;
	}

	image.pixels = pixels;
	image.width = width;
	image.height = height;
	image.pixel_format = decoder.pixel_format;
	// This comes last because it reads the pixels and size just stored, and may replace all three.
	apply_exif_orientation(image, orientation);
	return true;
}

bool decode_image_frame(image_decoder &decoder, gs_image_alpha_mode alpha_mode, decoded_image &image)
{
	AVFrame *frame = av_frame_alloc();
	if (!frame) {
		blog(LOG_WARNING, "Failed to create frame data for '%s'", decoder.path);
		return false;
	}
	AVPacket *packet = av_packet_alloc();

	bool decoded = false;
	int result = av_read_frame(decoder.format_context, packet);
	if (result < 0) {
		blog(LOG_WARNING, "Failed to read image frame from '%s': %s", decoder.path, av_error_text(result).text);
	} else {
		// A decoder that keeps asking for more is given the packet a few times, then
		// drained, so a broken file cannot keep this loop going.
		constexpr int max_attempts = 4;
		for (int attempt = 0;; attempt++) {
			// Attempts 0 to 3 send the packet; attempt 4 sends null, which tells the decoder to
			// hand over what it still holds.
			AVPacket *input = attempt < max_attempts ? packet : nullptr;
			result = avcodec_send_packet(decoder.codec_context, input);
			// EAGAIN from sending means that output must be taken first, and EOF that draining has
			// begun, so a frame may be waiting in either case.
			if (result == 0 || result == AVERROR(EAGAIN) || result == AVERROR_EOF)
				result = avcodec_receive_frame(decoder.codec_context, frame);
			if (result == 0) {
				// A failed conversion ends the loop too, since it has logged its own warning and
				// another attempt is not made.
				decoded = convert_decoded_frame(decoder, frame, alpha_mode, image);
				break;
			}
			// After attempt 4 this test fails, so there are at most five rounds before the
			// warning.
			if ((result == AVERROR(EAGAIN) || result == AVERROR_EOF) && attempt < max_attempts)
				continue;
			blog(LOG_WARNING, "Failed to decode frame for '%s': %s", decoder.path,
			     av_error_text(result).text);
			break;
		}
	}

	av_packet_free(&packet);
	av_frame_free(&frame);
	return decoded;
}

// Only RGBA, BGR0 and BGRA come out of convert_decoded_frame, so the default case stands for BGRA.
gs_color_format format_of(AVPixelFormat pixel_format)
{
	switch (pixel_format) {
	case AV_PIX_FMT_RGBA:
		return GS_RGBA;
	case AV_PIX_FMT_BGR0:
		return GS_BGRX;
	default:
		return GS_BGRA;
	}
}

uint8_t *ffmpeg_image_decode(const char *file, gs_image_alpha_mode alpha_mode, gs_color_format *format, uint32_t *cx,
			     uint32_t *cy)
{
	image_decoder decoder;
	if (!image_decoder_open(decoder, file))
		return nullptr;

	decoded_image image;
	const bool decoded = decode_image_frame(decoder, alpha_mode, image);
	// Closing before the result is checked covers both outcomes; the pixels are a separate copy
	// and survive it.
	image_decoder_close(decoder);
	if (!decoded)
		return nullptr;

	*format = format_of(image.pixel_format);
	*cx = image.width;
	*cy = image.height;
	return image.pixels;
}

// JPEG XR has no decoder here; other files reaching this point were not images FFmpeg reads.
uint8_t *jxr_load_image(const char *file)
{
	const size_t length = strlen(file);
	// The length test comes first, because a shorter name would put the pointer before the start
	// of the string.
	if (length < 4 || astrcmpi(file + length - 4, ".jxr") != 0) {
		blog(LOG_WARNING, "WIC: Only handle JXR for WIC images for now");
		return nullptr;
	}
	blog(LOG_WARNING, "JPEG XR: No decoder on this platform for file: %s", file);
	return nullptr;
}

} // namespace

uint8_t *gs_create_texture_file_data(const char *file, gs_color_format *format, uint32_t *cx, uint32_t *cy)
{
	return ffmpeg_image_decode(file, GS_IMAGE_ALPHA_STRAIGHT, format, cx, cy);
}

uint8_t *gs_create_texture_file_data2(const char *file, gs_image_alpha_mode alpha_mode, gs_color_format *format,
				      uint32_t *cx, uint32_t *cy)
{
	// The colour space is required by the call below but dropped here.
	gs_color_space space;
	return gs_create_texture_file_data3(file, alpha_mode, format, cx, cy, &space);
}

// The outputs, space included, are written only when pixels are returned; after a null result they
// must not be read.
uint8_t *gs_create_texture_file_data3(const char *file, gs_image_alpha_mode alpha_mode, gs_color_format *format,
				      uint32_t *cx, uint32_t *cy, gs_color_space *space)
{
	if (!file)
		return nullptr;
	if (uint8_t *pixels = ffmpeg_image_decode(file, alpha_mode, format, cx, cy)) {
		*space = GS_CS_SRGB;
		return pixels;
	}
	return jxr_load_image(file);
}

gs_texture *gs_texture_create_from_file(const char *file)
{
	gs_color_format format;
	uint32_t cx, cy;
	uint8_t *pixels = gs_create_texture_file_data(file, &format, &cx, &cy);
	if (!pixels)
		return nullptr;
	const uint8_t *levels[] = {pixels};
	gs_texture *texture = gs_texture_create(cx, cy, format, 1, levels, 0);
	// Freed whether or not the texture was created, so a failed creation does not leak the pixels.
	bfree(pixels);
	return texture;
}
