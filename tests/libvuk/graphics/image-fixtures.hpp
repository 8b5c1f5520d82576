// Small image files written by the tests themselves: PNG (stored deflate), 32-bit BMP, grayscale
// baseline JPEG of flat 8x8 blocks with an optional EXIF orientation, and GIF with real LZW.
#pragma once

#include "util/dstr.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace image_fixtures {

using Bytes = std::vector<uint8_t>;

// Most significant byte first, as PNG stores its lengths, sizes and checksums: 0x01020304 becomes
// 01 02 03 04.
inline void put_be32(Bytes &out, uint32_t value)
{
	for (int shift = 24; shift >= 0; shift -= 8)
		out.push_back(uint8_t(value >> shift));
}

// Writes just the low 16 bits, high byte first, for JPEG segment lengths and sizes.
inline void put_be16(Bytes &out, uint32_t value)
{
	out.push_back(uint8_t(value >> 8));
	out.push_back(uint8_t(value));
}

// Higher bits are dropped silently, so a GIF dimension must stay below 65536.
inline void put_le16(Bytes &out, uint32_t value)
{
	out.push_back(uint8_t(value));
	out.push_back(uint8_t(value >> 8));
}

inline void put_le32(Bytes &out, uint32_t value)
{
	put_le16(out, value & 0xFFFF);
	put_le16(out, value >> 16);
}

// Copies by the string's length, not up to a NUL, so text with embedded zero bytes arrives whole.
inline void append(Bytes &out, const std::string &text)
{
	out.insert(out.end(), text.begin(), text.end());
}

inline bool write_file(const std::string &path, const Bytes &bytes)
{
	FILE *file = fopen(path.c_str(), "wb");
	if (!file)
		return false;
	// An empty vector may have a null data pointer, so fwrite is skipped and an empty file counts
	// as written.
	const bool written = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
	// fclose stands first in the condition so that the file is closed even after a short write.
	// Its own result matters as well, since buffered data can fail at that point.
	return fclose(file) == 0 && written;
}

// A fresh folder for one test's files, removed with everything in it.
class TempFolder {
      public:
	TempFolder()
	{
		// mkdtemp replaces the six X characters in place, which is why this is a writable array.
		// If it fails, path stays empty and the destructor removes nothing.
		char pattern[] = "/tmp/vuk-image-test-XXXXXX";
		if (mkdtemp(pattern))
			path = pattern;
	}
	~TempFolder()
	{
		if (!path.empty())
			std::filesystem::remove_all(path);
	}
	// A copy would remove the same folder a second time, possibly while the other object still
	// uses it.
	TempFolder(const TempFolder &) = delete;
	TempFolder &operator=(const TempFolder &) = delete;

	// Writes the bytes under the name and answers the full path.
	std::string file(const std::string &name, const Bytes &bytes) const
	{
		const std::string full = path + "/" + name;
		// An existing file of the same name is overwritten, so a test can reuse one name for
		// several images.
		write_file(full, bytes);
		return full;
	}

	std::string path;
};

/* PNG */

enum PngColour : uint8_t { png_gray = 0, png_rgb = 2, png_palette = 3, png_rgba = 6 };

// rows: the image bytes without filter bytes; palette: R, G, B triples for png_palette.
inline Bytes png(uint32_t width, uint32_t height, PngColour colour, uint8_t depth, const Bytes &rows,
		 const Bytes &palette = {})
{
	// The length counts the data alone, while the CRC covers the four type bytes and the data.
	// That is why the two are joined before the checksum is taken.
	auto chunk = [](Bytes &out, const char *type, const Bytes &data) {
		put_be32(out, uint32_t(data.size()));
		Bytes typed(type, type + 4);
		typed.insert(typed.end(), data.begin(), data.end());
		out.insert(out.end(), typed.begin(), typed.end());
		put_be32(out, calc_crc32(0, typed.data(), typed.size()));
	};

	Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
	Bytes header;
	put_be32(header, width);
	put_be32(header, height);
	// After depth and colour type come compression, filter method and interlacing, all 0: deflate,
	// the standard filters and no interlace.
	header.insert(header.end(), {depth, colour, 0, 0, 0});
	chunk(out, "IHDR", header);
	if (!palette.empty())
		chunk(out, "PLTE", palette);

	// The row length comes from the data, not from width and depth, so the caller packs pixels
	// below 8 bits itself. Height must not be zero and rows must divide evenly by it.
	const size_t row_bytes = rows.size() / height;
	Bytes filtered;
	for (uint32_t row = 0; row < height; row++) {
		// Every PNG row starts with a filter type, and 0 means the bytes are stored unchanged.
		filtered.push_back(0);
		filtered.insert(filtered.end(), rows.begin() + row * row_bytes, rows.begin() + (row + 1) * row_bytes);
	}

	// zlib stream of stored blocks.
	Bytes z = {0x78, 0x01};
	// A stored block holds at most 65535 bytes because its length field has 16 bits. A 1000x1000
	// gray image has 1001000 filtered bytes, so it needs 16 blocks, the last of 17975. The offset
	// == 0 test makes the loop run once for empty data, since the stream needs a final block.
	for (size_t offset = 0; offset < filtered.size() || offset == 0;) {
		const size_t length = std::min<size_t>(65535, filtered.size() - offset);
		const bool last = offset + length == filtered.size();
		// The lowest bit marks the final block and the two type bits above it are 0 for stored.
		// The rest of the byte is padding, as a stored length starts on a byte boundary.
		z.push_back(last ? 1 : 0);
		put_le16(z, uint32_t(length));
		// The length is repeated as its one's complement, which decoders compare with the first
		// copy.
		put_le16(z, uint32_t(~length & 0xFFFF));
		z.insert(z.end(), filtered.begin() + offset, filtered.begin() + offset + length);
		offset += length;
		if (last)
			break;
	}
	// Adler-32 over the uncompressed bytes, filter bytes included. The first sum starts at 1, and
	// both are kept modulo 65521.
	uint32_t a = 1, b = 0;
	for (uint8_t byte : filtered) {
		a = (a + byte) % 65521;
		b = (b + a) % 65521;
	}
	put_be32(z, (b << 16) | a);
	chunk(out, "IDAT", z);
	chunk(out, "IEND", {});
	return out;
}

/* BMP: 32-bit pixels given top-down as B, G, R, X; bitfields make FFmpeg read them as BGR0. */

inline Bytes bmp32(uint32_t width, uint32_t height, const Bytes &pixels, bool bitfields)
{
	// File header, info header and, with bitfields, three 4-byte masks: 54 or 66 bytes. The same
	// value is the offset of the pixels.
	const uint32_t header_bytes = 14 + 40 + (bitfields ? 12 : 0);
	const uint32_t image_bytes = width * height * 4;
	Bytes out = {'B', 'M'};
	put_le32(out, header_bytes + image_bytes);
	put_le32(out, 0);
	put_le32(out, header_bytes);
	put_le32(out, 40);
	put_le32(out, width);
	// A positive height means rows are stored bottom-up, so the pixel loop at the end has to
	// reverse the caller's order.
	put_le32(out, height);
	put_le16(out, 1);
	put_le16(out, 32);
	put_le32(out, bitfields ? 3 : 0);
	put_le32(out, image_bytes);
	put_le32(out, 2835);
	put_le32(out, 2835);
	put_le32(out, 0);
	put_le32(out, 0);
	if (bitfields) {
		// Masks for red, green and blue. Read as a little-endian word, the bytes B, G, R, X put
		// blue in the lowest byte.
		put_le32(out, 0x00FF0000);
		put_le32(out, 0x0000FF00);
		put_le32(out, 0x000000FF);
	}
	// The test comes before the decrement, so the unsigned counter visits row 0 and then stops.
	// Rows need no padding because four bytes per pixel already keep them aligned.
	for (uint32_t row = height; row-- > 0;)
		out.insert(out.end(), pixels.begin() + row * width * 4, pixels.begin() + (row + 1) * width * 4);
	return out;
}

/* JPEG: grayscale, one flat level per 8x8 block (blocks given row by row), DC-only coding. */

class BitWriter {
      public:
	// Keeps a reference, so the byte vector must outlive the writer. Bits go out most significant
	// first, and finish() has to be called or the last partial byte is lost.
	explicit BitWriter(Bytes &out) : out(out) {}
	void put(uint32_t bits, int count)
	{
		for (int i = count - 1; i >= 0; i--) {
			current = uint8_t((current << 1) | ((bits >> i) & 1));
			if (++filled == 8)
				flush_byte();
		}
	}
	void finish()
	{
		// Fills the last byte with 1 bits, the padding JPEG prescribes. Nothing is added when the
		// data already ends on a byte boundary.
		while (filled != 0)
			put(1, 1);
	}

      private:
	void flush_byte()
	{
		out.push_back(current);
		// Within scan data 0xFF would start a marker, so a zero byte follows it to mark it as
		// data.
		if (current == 0xFF)
			out.push_back(0);
		current = 0;
		filled = 0;
	}
	Bytes &out;
	uint8_t current = 0;
	int filled = 0;
};

// levels should hold blocks_wide * blocks_high entries, because the header announces that many
// blocks. Orientation 0 leaves out the EXIF segment entirely.
inline Bytes jpeg_gray_blocks(uint32_t blocks_wide, uint32_t blocks_high, const std::vector<uint8_t> &levels,
			      int orientation = 0)
{
	Bytes out = {0xFF, 0xD8};
	if (orientation) {
		Bytes exif;
		// The explicit length keeps the two NUL bytes, which would otherwise end the literal.
		append(exif, std::string("Exif\0\0", 6));
		// "II" declares little-endian TIFF data, hence the switch to the le writers up to the end
		// of this segment. One directory entry follows: tag 0x0112, type short, count 1, with the
		// value padded to four bytes.
		append(exif, "II");
		put_le16(exif, 42);
		put_le32(exif, 8);
		put_le16(exif, 1);
		put_le16(exif, 0x0112);
		put_le16(exif, 3);
		put_le32(exif, 1);
		put_le16(exif, uint32_t(orientation));
		put_le16(exif, 0);
		put_le32(exif, 0);
		out.insert(out.end(), {0xFF, 0xE1});
		// A segment length includes its own two bytes but not the marker.
		put_be16(out, uint32_t(exif.size() + 2));
		out.insert(out.end(), exif.begin(), exif.end());
	}

	out.insert(out.end(), {0xFF, 0xDB, 0x00, 67, 0x00});
	// A quantisation table of ones means the coefficients are coded without scaling.
	out.insert(out.end(), 64, 1);

	out.insert(out.end(), {0xFF, 0xC0, 0x00, 11, 8});
	// JPEG puts height before width.
	put_be16(out, blocks_high * 8);
	put_be16(out, blocks_wide * 8);
	out.insert(out.end(), {1, 1, 0x11, 0});

	// Entry i is the number of codes of length i + 1: one of 2 bits, five of 3 bits, then one each
	// of 4 to 9 bits. The total of 12 matches the categories listed after it.
	const uint8_t dc_bits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
	out.insert(out.end(), {0xFF, 0xC4, 0x00, uint8_t(2 + 1 + 16 + 12), 0x00});
	out.insert(out.end(), dc_bits, dc_bits + 16);
	for (uint8_t category = 0; category < 12; category++)
		out.push_back(category);
	// One AC code, end of block, as the single bit 0.
	out.insert(out.end(), {0xFF, 0xC4, 0x00, uint8_t(2 + 1 + 16 + 1), 0x10, 1});
	out.insert(out.end(), 15, 0);
	out.push_back(0x00);

	out.insert(out.end(), {0xFF, 0xDA, 0x00, 8, 1, 1, 0x00, 0, 63, 0});

	// Canonical codes of the DC table above, per category.
	const uint32_t dc_codes[12] = {0x0, 0x2, 0x3, 0x4, 0x5, 0x6, 0xE, 0x1E, 0x3E, 0x7E, 0xFE, 0x1FE};
	const int dc_lengths[12] = {2, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9};
	BitWriter bits(out);
	int previous = 0;
	for (uint8_t level : levels) {
		// With a quantiser of 1, the DC coefficient of a flat 8x8 block is eight times its level
		// after subtracting 128, so level 130 gives 16.
		const int dc = (int(level) - 128) * 8;
		// DC values are coded as the change from the previous block, starting from 0. The largest
		// change, from 255 to 0, is 2040, which fits category 11, the last in the table.
		const int difference = dc - previous;
		previous = dc;
		int magnitude = difference < 0 ? -difference : difference;
		// The category is the bit length of the magnitude: 16 needs 5 bits, 0 needs none.
		int category = 0;
		while (magnitude >> category)
			category++;
		bits.put(dc_codes[category], dc_lengths[category]);
		// A negative difference is stored as the low bits of difference - 1. Going from level 130
		// to 126 gives -32, category 6, and -33 & 63 = 31, written 011111.
		if (category)
			bits.put(uint32_t(difference > 0 ? difference : difference - 1) & ((1u << category) - 1),
				 category);
		bits.put(0, 1);
	}
	bits.finish();
	out.insert(out.end(), {0xFF, 0xD9});
	return out;
}

/* GIF */

struct GifFrame {
	// The rectangle's position on the canvas and its size; indices must hold width * height
	// entries.
	uint32_t x = 0, y = 0, width = 0, height = 0;
	std::vector<uint8_t> indices; // row by row, top to bottom
	int delay = -1;               // hundredths; -1 writes no graphic control block
	int disposal = 0;
	int transparent = -1;
	bool interlaced = false;
	Bytes local_palette;       // R, G, B triples; a power of two of at least 2 entries
	int minimum_code_size = 0; // 0: from the palette size
};

// The palette is padded with black when written, so it does not have to hold a power of two of
// entries.
struct Gif {
	uint32_t width = 0, height = 0;
	Bytes palette = {0, 0, 0, 255, 255, 255};
	uint8_t background = 0;
	int loops = -1; // -1 writes no looping block
	std::vector<GifFrame> frames;
};

// Finds the smallest bit count, at least 1, whose table holds the palette. Two entries give 1,
// three or four give 2.
inline int palette_bits(const Bytes &palette)
{
	int bits = 1;
	while ((size_t(3) << bits) < palette.size())
		bits++;
	return bits;
}

// LZW codes of the indices, in data sub-blocks with their terminator.
inline Bytes gif_lzw(const std::vector<uint8_t> &indices, int minimum_size)
{
	const int clear = 1 << minimum_size;
	const int end = clear + 1;
	Bytes codes;
	uint32_t accumulator = 0;
	int accumulated = 0;
	int width = minimum_size + 1;
	int next_code = clear + 2;
	std::map<uint32_t, int> table;

	// The table grows after a code is emitted, so the encoder runs one entry ahead of the decoder.
	// At minimum size 2 the codes start at 3 bits and 6 is the first free entry, so the width
	// becomes 4 when next_code is 9. It stops at 12 bits, the GIF limit.
	auto emit = [&](int code) {
		// The decoder grows its width one code after the table reached the power of two.
		if (next_code - 1 == (1 << width) && width < 12)
			width++;
		// GIF packs codes from the lowest bit up, so a new code goes above the bits still waiting.
		accumulator |= uint32_t(code) << accumulated;
		accumulated += width;
		while (accumulated >= 8) {
			codes.push_back(uint8_t(accumulator));
			accumulator >>= 8;
			accumulated -= 8;
		}
	};
	auto reset = [&] {
		table.clear();
		next_code = clear + 2;
		width = minimum_size + 1;
	};

	emit(clear);
	if (!indices.empty()) {
		int prefix = indices[0];
		for (size_t i = 1; i < indices.size(); i++) {
			// Joins the code of the string so far with the next index, giving each pair its own
			// key.
			const uint32_t key = (uint32_t(prefix) << 8) | indices[i];
			auto found = table.find(key);
			if (found != table.end()) {
				prefix = found->second;
				continue;
			}
			emit(prefix);
			if (next_code < 4096) {
				table[key] = next_code++;
			} else {
				// The clear code must go out at the old width, so the reset comes after it.
				emit(clear);
				reset();
			}
			// The index that broke the match starts the next string, also after a reset.
			prefix = indices[i];
		}
		// The string still being matched has no code out yet. Without this the last pixels would
		// be missing.
		emit(prefix);
	}
	emit(end);
	if (accumulated > 0)
		codes.push_back(uint8_t(accumulator));

	Bytes out;
	// A sub-block has a one-byte length, so it carries at most 255 bytes. A length of 0 ends the
	// list.
	for (size_t offset = 0; offset < codes.size(); offset += 255) {
		const size_t length = std::min<size_t>(255, codes.size() - offset);
		out.push_back(uint8_t(length));
		out.insert(out.end(), codes.begin() + offset, codes.begin() + offset + length);
	}
	out.push_back(0);
	return out;
}

// Reorders rows into the four GIF passes. For eight rows the order is 0, 4, 2, 6, 1, 3, 5, 7.
inline std::vector<uint8_t> interlace_rows(const std::vector<uint8_t> &indices, uint32_t width, uint32_t height)
{
	std::vector<uint8_t> out;
	const uint32_t starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
	for (int pass = 0; pass < 4; pass++)
		for (uint32_t row = starts[pass]; row < height; row += steps[pass])
			out.insert(out.end(), indices.begin() + row * width, indices.begin() + (row + 1) * width);
	return out;
}

inline Bytes gif(const Gif &image)
{
	Bytes out;
	append(out, "GIF89a");
	put_le16(out, image.width);
	put_le16(out, image.height);
	const int global_bits = palette_bits(image.palette);
	// Bit 7 announces a global palette and the low three bits hold its bit count minus 1, so four
	// colours give 0x81.
	out.push_back(uint8_t(0x80 | (global_bits - 1)));
	out.push_back(image.background);
	out.push_back(0);
	out.insert(out.end(), image.palette.begin(), image.palette.end());
	out.insert(out.end(), (size_t(3) << global_bits) - image.palette.size(), 0);

	// Zero is written too, as it means endless looping; just a negative value leaves the block
	// out.
	if (image.loops >= 0) {
		out.insert(out.end(), {0x21, 0xFF, 11});
		append(out, "NETSCAPE2.0");
		out.insert(out.end(), {3, 1});
		put_le16(out, uint32_t(image.loops));
		out.push_back(0);
	}

	for (const GifFrame &frame : image.frames) {
		// Any one of the three settings needs the whole block, so a frame with a disposal but no
		// delay gets a delay of 0.
		if (frame.delay >= 0 || frame.disposal || frame.transparent >= 0) {
			out.insert(out.end(), {0x21, 0xF9, 4});
			out.push_back(uint8_t((frame.disposal << 2) | (frame.transparent >= 0 ? 1 : 0)));
			put_le16(out, uint32_t(frame.delay < 0 ? 0 : frame.delay));
			out.push_back(uint8_t(frame.transparent < 0 ? 0 : frame.transparent));
			out.push_back(0);
		}
		out.push_back(0x2C);
		put_le16(out, frame.x);
		put_le16(out, frame.y);
		put_le16(out, frame.width);
		put_le16(out, frame.height);
		uint8_t packed = frame.interlaced ? 0x40 : 0;
		int bits = global_bits;
		if (!frame.local_palette.empty()) {
			bits = palette_bits(frame.local_palette);
			packed |= uint8_t(0x80 | (bits - 1));
		}
		out.push_back(packed);
		if (!frame.local_palette.empty()) {
			out.insert(out.end(), frame.local_palette.begin(), frame.local_palette.end());
			out.insert(out.end(), (size_t(3) << bits) - frame.local_palette.size(), 0);
		}
		// GIF does not allow a minimum code size below 2, even for two colours. A non-zero value
		// in the frame is used unchecked, which lets a test write an undecodable frame.
		const int minimum = frame.minimum_code_size ? frame.minimum_code_size : (bits < 2 ? 2 : bits);
		out.push_back(uint8_t(minimum));
		const Bytes data = gif_lzw(frame.interlaced ? interlace_rows(frame.indices, frame.width, frame.height)
							    : frame.indices,
					   minimum);
		out.insert(out.end(), data.begin(), data.end());
	}
	out.push_back(0x3B);
	return out;
}

// A frame of one colour index over the given rectangle.
inline GifFrame flat_frame(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint8_t index)
{
	GifFrame frame;
	frame.x = x;
	frame.y = y;
	frame.width = width;
	frame.height = height;
	// The cast makes the multiplication use size_t instead of 32 bits.
	frame.indices.assign(size_t(width) * height, index);
	return frame;
}

} // namespace image_fixtures
