// A PNG reader over zlib: chunks checked for size, the image data inflated and unfiltered, the
// samples turned into rows of B, G, R with rows padded to four bytes as GDI+ lays them out.
#include "gdiplus-bitmap.h"

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "wide-text.h"

namespace Gdiplus {

namespace {

// Caps width times height at 67,108,864 pixels, so that a header alone cannot ask for a huge
// buffer. With at most 8 bytes a pixel (RGBA at 16 bits), the sizes worked out later also stay
// within their types: the stride of a picture one row high is at most about 201 million, which
// fits an int.
constexpr uint64_t largest_picture_pixels = 64ull * 1024 * 1024;

uint32_t big_endian_word(const BYTE *bytes)
{
	return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
	       static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// Picks whichever of the three neighbours lies closest to left + up - up_left. Ties go to left,
// then up, and the order matters because the encoder used the same one. For left 10, up 20,
// up_left 15 the estimate is 15, the distances are 5, 5 and 0, and the answer is 15.
int paeth(int left, int up, int up_left)
{
	const int estimate = left + up - up_left;
	const int to_left = std::abs(estimate - left);
	const int to_up = std::abs(estimate - up);
	const int to_up_left = std::abs(estimate - up_left);
	if (to_left <= to_up && to_left <= to_up_left)
		return left;
	return to_up <= to_up_left ? up : up_left;
}

// Undoes the per-row filters in place; false on an unknown filter.
bool unfilter(std::vector<BYTE> &data, size_t row_bytes, size_t rows, size_t pixel_bytes)
{
	// Stands in for the row above the first one, whose neighbours count as 0.
	const std::vector<BYTE> zero_row(row_bytes, 0);
	for (size_t y = 0; y < rows; y++) {
		// Each row takes row_bytes + 1 bytes, the first of them naming its filter.
		BYTE *row = &data[y * (row_bytes + 1)];
		const BYTE filter = row[0];
		BYTE *current = row + 1;
		const BYTE *previous = y == 0 ? zero_row.data() : &data[(y - 1) * (row_bytes + 1) + 1];
		for (size_t x = 0; x < row_bytes; x++) {
			// The neighbour is the same byte of the pixel before, so it lies pixel_bytes back and
			// not one. Working upwards in x and y means that the left, upper and upper-left bytes
			// have already been restored when they are read.
			const int left = x >= pixel_bytes ? current[x - pixel_bytes] : 0;
			const int up = previous[x];
			const int up_left = x >= pixel_bytes ? previous[x - pixel_bytes] : 0;
			int predicted;
			switch (filter) {
			case 0:
				predicted = 0;
				break;
			case 1:
				predicted = left;
				break;
			case 2:
				predicted = up;
				break;
			case 3:
				// The sum is taken as int, so it does not wrap: 255 and 254 give 254.
				predicted = (left + up) / 2;
				break;
			case 4:
				predicted = paeth(left, up, up_left);
				break;
			default:
				return false;
			}
			// The cast keeps the sum modulo 256, as the filters require: 200 + 100 gives 44.
			current[x] = static_cast<BYTE>(current[x] + predicted);
		}
	}
	return true;
}

// The zero defaults make a file without an IHDR chunk fail the size and depth checks after the
// chunk loop.
struct Header {
	uint32_t width = 0;
	uint32_t height = 0;
	int bit_depth = 0;
	int colour_type = 0;
};

// Samples per pixel for a PNG colour type; 0 marks a type that does not exist and makes the
// constructor give up.
int channels_of(int colour_type)
{
	switch (colour_type) {
	case 0:
		return 1; // grey
	case 2:
		return 3; // RGB
	case 3:
		return 1; // palette index
	case 4:
		return 2; // grey and alpha
	case 6:
		return 4; // RGBA
	default:
		return 0;
	}
}

} // namespace

// Decodes the whole file at once and leaves the outcome in status, which callers read through
// GetLastStatus. Chunks are gathered first, then inflated, unfiltered and converted.
Bitmap::Bitmap(LPCWSTR path)
{
	std::ifstream in(utf8_from_wide(path ? path : L""), std::ios::binary);
	if (!in) {
		status = FileNotFound;
		return;
	}
	const std::vector<BYTE> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
	static constexpr BYTE signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
	// Set before parsing starts, so that each early return below reports a bad format; only the
	// last line of the constructor changes it to Ok.
	status = UnknownImageFormat;
	if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0)
		return;

	Header header;
	std::vector<BYTE> palette;
	std::vector<BYTE> compressed;
	bool ended = false;
	for (size_t at = 8; !ended;) {
		// A chunk takes 12 bytes besides its body: length, type and the CRC after the body. The
		// check on length below keeps at within the file, so this subtraction cannot wrap.
		if (file.size() - at < 12)
			return;
		const uint64_t length = big_endian_word(&file[at]);
		if (length > file.size() - at - 12)
			return;
		const BYTE *type = &file[at + 4];
		const BYTE *body = &file[at + 8];
		if (std::memcmp(type, "IHDR", 4) == 0) {
			if (length != 13 || body[10] != 0 || body[11] != 0 || body[12] != 0)
				return; // another compression, filter method or interlacing
			header = {big_endian_word(body), big_endian_word(body + 4), body[8], body[9]};
		} else if (std::memcmp(type, "PLTE", 4) == 0) {
			palette.assign(body, body + length);
		} else if (std::memcmp(type, "IDAT", 4) == 0) {
			// The image data is one zlib stream that may be split over several IDAT chunks, so the
			// bodies are joined before inflating.
			compressed.insert(compressed.end(), body, body + length);
		} else if (std::memcmp(type, "IEND", 4) == 0) {
			ended = true;
		}
		// Chunks of other types are passed over by their length.
		at += 12 + length;
	}

	const int channels = channels_of(header.colour_type);
	// Palette indexes come in 8 bits at most, so 16 bits are refused for colour type 3. Depths
	// below 8, with several samples to a byte, are refused for all types.
	const bool depth_fits = header.bit_depth == 8 || (header.bit_depth == 16 && header.colour_type != 3);
	const uint64_t pixel_count = static_cast<uint64_t>(header.width) * header.height;
	if (!channels || !depth_fits || header.width == 0 || header.height == 0 || pixel_count > largest_picture_pixels)
		return;
	const size_t pixel_bytes = static_cast<size_t>(channels * header.bit_depth / 8);
	const size_t row_bytes = pixel_bytes * header.width;
	// Room for each row and its filter byte: 100 by 50 pixels of 8-bit RGB have rows of 300 bytes
	// and need 301 * 50 = 15050.
	std::vector<BYTE> raw((row_bytes + 1) * header.height);
	uLongf raw_size = static_cast<uLongf>(raw.size());
	// The stream must fill the buffer exactly. Too much data makes uncompress fail, and too little
	// shows in raw_size, which it sets to the count written.
	if (uncompress(raw.data(), &raw_size, compressed.data(), static_cast<uLong>(compressed.size())) != Z_OK ||
	    raw_size != raw.size() || !unfilter(raw, row_bytes, header.height, pixel_bytes))
		return;

	width = header.width;
	height = header.height;
	// Three bytes a pixel, rounded up to a multiple of four: width 5 gives 15 and a stride of 16,
	// width 4 gives 12.
	stride = static_cast<int>((static_cast<size_t>(width) * 3 + 3) / 4 * 4);
	pixels.assign(static_cast<size_t>(stride) * height, 0);
	const size_t sample_step = static_cast<size_t>(header.bit_depth / 8); // the high byte of 16-bit samples
	for (size_t y = 0; y < height; y++) {
		const BYTE *source = &raw[y * (row_bytes + 1) + 1];
		BYTE *target = &pixels[y * static_cast<size_t>(stride)];
		for (size_t x = 0; x < width; x++, source += pixel_bytes, target += 3) {
			BYTE red, green, blue;
			if (header.colour_type == 3) {
				const size_t entry = static_cast<size_t>(source[0]) * 3;
				// An index beyond the palette, or a missing PLTE chunk, ends the decoding. The
				// half-filled picture is dropped and status stays UnknownImageFormat.
				if (entry + 2 >= palette.size()) {
					pixels.clear();
					width = height = 0;
					return;
				}
				red = palette[entry];
				green = palette[entry + 1];
				blue = palette[entry + 2];
			} else if (channels <= 2) {
				// Grey fills all three colours. The alpha sample of types 4 and 6 is skipped by
				// the step of pixel_bytes.
				red = green = blue = source[0];
			} else {
				red = source[0];
				green = source[sample_step];
				blue = source[2 * sample_step];
			}
			target[0] = blue;
			target[1] = green;
			target[2] = red;
		}
	}
	status = Ok;
}

// Hands out a pointer straight into pixels without copying, so it is good only while the Bitmap
// lives. A null area means the whole picture, and a rectangle is accepted only when it covers
// exactly that.
Status Bitmap::LockBits(const Rect *area, UINT flags, int format, BitmapData *data)
{
	if (status != Ok)
		return status;
	if (!data || flags != ImageLockModeRead || format != PixelFormat24bppRGB)
		return InvalidParameter;
	if (area && (area->X != 0 || area->Y != 0 || area->Width != static_cast<int>(width) ||
		     area->Height != static_cast<int>(height)))
		return InvalidParameter;
	*data = {width, height, stride, format, pixels.data()};
	return Ok;
}

// No lock is recorded; the call only checks that data carries the pointer LockBits gave out.
Status Bitmap::UnlockBits(BitmapData *data)
{
	return data && data->Scan0 == pixels.data() ? Ok : InvalidParameter;
}

} // namespace Gdiplus
