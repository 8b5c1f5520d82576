// PNG pictures decoded into 24-bit B, G, R rows: colour types, sample depths, row filters, the
// shipped placeholder, and files that are not pictures.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "gdiplus-bitmap.h"
#include "support/joined.hpp"
#include "support/test-paths.hpp"

namespace {

// Builds PNG files in memory and checks what Gdiplus::Bitmap makes of them. encode_png filters and
// compresses the samples and wraps them in chunks; BitmapFile puts the bytes on disk, as the
// bitmap is opened by path; locked_bgr reads the decoded pixels back for comparison. The refusal
// test changes bytes at fixed offsets, so it depends on the exact chunk layout written here.
// BitmapFile uses one fixed file name, so only one may exist at a time.
void put_word(std::vector<uint8_t> &out, uint32_t word)
{
	// PNG numbers are big-endian, so the top byte goes first: 5 becomes 0, 0, 0, 5.
	for (int shift = 24; shift >= 0; shift -= 8)
		out.push_back(static_cast<uint8_t>(word >> shift));
}

void put_chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &body)
{
	// The length counts the body alone, while the checksum below covers the four type letters and
	// the body.
	put_word(out, static_cast<uint32_t>(body.size()));
	std::vector<uint8_t> typed(type, type + 4);
	typed.insert(typed.end(), body.begin(), body.end());
	out.insert(out.end(), typed.begin(), typed.end());
	put_word(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

int paeth_of(int a, int b, int c)
{
	// Picks the neighbour nearest to a + b - c, with ties going to a, then b. For a = 10, b = 20,
	// c = 15 the estimate is 15, the distances are 5, 5 and 0, and c is chosen.
	const int p = a + b - c;
	const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
	return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// A PNG file of the given samples, each row filtered with filter (row index % 5 when -1).
std::vector<uint8_t> encode_png(uint32_t width, uint32_t height, int depth, int colour_type, int pixel_bytes,
				const std::vector<uint8_t> &samples, int filter,
				const std::vector<uint8_t> &palette = {})
{
	// Samples must already be in file byte order, height * row_bytes long. The depth goes into the
	// header only and converts nothing.
	const size_t row_bytes = width * static_cast<size_t>(pixel_bytes);
	std::vector<uint8_t> raw;
	for (uint32_t y = 0; y < height; y++) {
		const int row_filter = filter < 0 ? static_cast<int>(y % 5) : filter;
		raw.push_back(static_cast<uint8_t>(row_filter));
		for (size_t x = 0; x < row_bytes; x++) {
			// Neighbours are taken from the unfiltered samples, because a decoder has restored
			// those bytes by the time it needs them. "Left" is a whole pixel back, not one byte,
			// and neighbours outside the picture count as 0.
			const int value = samples[y * row_bytes + x];
			const int left =
				x >= static_cast<size_t>(pixel_bytes) ? samples[y * row_bytes + x - pixel_bytes] : 0;
			const int up = y > 0 ? samples[(y - 1) * row_bytes + x] : 0;
			const int up_left = y > 0 && x >= static_cast<size_t>(pixel_bytes)
						    ? samples[(y - 1) * row_bytes + x - pixel_bytes]
						    : 0;
			// Indexed by PNG's filter numbers: none, sub, up, average, Paeth. The average is
			// formed in int, so 255 + 255 does not wrap before halving.
			const int predictions[] = {0, left, up, (left + up) / 2, paeth_of(left, up, up_left)};
			// The cast wraps modulo 256: 3 - 10 is stored as 249, and 249 + 10 wraps back to 3.
			raw.push_back(static_cast<uint8_t>(value - predictions[row_filter]));
		}
	}
	// compressBound gives the worst case. compress then sets compressed_size to the length used,
	// and the resize cuts off the rest.
	std::vector<uint8_t> compressed(compressBound(static_cast<uLong>(raw.size())));
	uLongf compressed_size = static_cast<uLongf>(compressed.size());
	compress(compressed.data(), &compressed_size, raw.data(), static_cast<uLong>(raw.size()));
	compressed.resize(compressed_size);

	std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
	std::vector<uint8_t> header;
	put_word(header, width);
	put_word(header, height);
	header.insert(header.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(colour_type), 0, 0, 0});
	put_chunk(png, "IHDR", header);
	if (!palette.empty())
		put_chunk(png, "PLTE", palette);
	// Split the data in two chunks, as encoders do for large pictures.
	const size_t half = compressed.size() / 2;
	// A single zlib stream runs across both chunks, so the decoder has to join their bodies before
	// inflating.
	put_chunk(png, "IDAT", std::vector<uint8_t>(compressed.begin(), compressed.begin() + static_cast<long>(half)));
	put_chunk(png, "IDAT", std::vector<uint8_t>(compressed.begin() + static_cast<long>(half), compressed.end()));
	put_chunk(png, "IEND", {});
	return png;
}

class BitmapFile {
      public:
	explicit BitmapFile(const std::vector<uint8_t> &bytes)
	    : path(std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "bitmap-test.png")
	{
		// The temporary stream closes at the end of the statement, so the file is complete before
		// a bitmap opens it.
		std::ofstream(path, std::ios::binary)
			.write(reinterpret_cast<const char *>(bytes.data()),
			       static_cast<std::streamsize>(bytes.size()));
	}
	~BitmapFile() { std::filesystem::remove(path); }
	std::wstring wide() const { return std::wstring(path.native().begin(), path.native().end()); }

      private:
	std::filesystem::path path;
};

// The locked pixels, row by row without the padding.
std::vector<uint8_t> locked_bgr(Gdiplus::Bitmap &bitmap)
{
	Gdiplus::BitmapData data{};
	const Gdiplus::Rect whole{0, 0, static_cast<int>(bitmap.GetWidth()), static_cast<int>(bitmap.GetHeight())};
	EXPECT_EQ(bitmap.LockBits(&whole, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat24bppRGB, &data),
		  Gdiplus::Ok);
	EXPECT_EQ(data.Stride % 4, 0);
	std::vector<uint8_t> out;
	for (UINT y = 0; y < data.Height; y++) {
		// Rows are stepped by the stride, which may exceed the pixels: 5 pixels need 15 bytes but
		// a multiple of 4 gives at least 16.
		const auto *row = static_cast<const uint8_t *>(data.Scan0) + y * static_cast<size_t>(data.Stride);
		out.insert(out.end(), row, row + data.Width * 3);
	}
	bitmap.UnlockBits(&data);
	return out;
}

TEST(GdiplusBitmap, DecodesRgbThroughEveryRowFilter)
{
	const uint32_t width = 5, height = 10;
	std::vector<uint8_t> rgb(width * height * 3);
	// The values vary and wrap past 255 (i = 7 gives 270, stored as 14), so a wrong predictor or
	// swapped channels would show.
	for (size_t i = 0; i < rgb.size(); i++)
		rgb[i] = static_cast<uint8_t>(i * 37 + (i / 7) * 11);
	// Ten rows with filter -1 use each of the five filters twice.
	BitmapFile file(encode_png(width, height, 8, 2, 3, rgb, -1));
	Gdiplus::Bitmap bitmap(file.wide().c_str());
	ASSERT_EQ(bitmap.GetLastStatus(), Gdiplus::Ok);
	EXPECT_EQ(bitmap.GetWidth(), width);
	EXPECT_EQ(bitmap.GetHeight(), height);
	std::vector<uint8_t> expected(rgb.size());
	for (size_t i = 0; i < rgb.size(); i += 3) {
		expected[i] = rgb[i + 2];
		expected[i + 1] = rgb[i + 1];
		expected[i + 2] = rgb[i];
	}
	EXPECT_EQ(locked_bgr(bitmap), expected);
}

struct ColourTypeCase {
	const char *what;
	int depth;
	int colour_type;
	int pixel_bytes;
	std::vector<uint8_t> pixel;
	std::vector<uint8_t> palette;
	std::vector<uint8_t> bgr;
};

TEST(GdiplusBitmap, TurnsEachColourTypeIntoBgr)
{
	// Alpha is dropped, not blended: an alpha of 0 still gives the full colour. Of a 16-bit sample
	// the high byte is kept, so (10, 1) becomes 10. Palette index 1 picks the second entry, 10,
	// 20, 30.
	const ColourTypeCase cases[] = {
		{"grey", 8, 0, 1, {90}, {}, {90, 90, 90}},
		{"grey and alpha", 8, 4, 2, {90, 0}, {}, {90, 90, 90}},
		{"RGBA", 8, 6, 4, {10, 20, 30, 0}, {}, {30, 20, 10}},
		{"16-bit RGB", 16, 2, 6, {10, 1, 20, 2, 30, 3}, {}, {30, 20, 10}},
		{"palette", 8, 3, 1, {1}, {0, 0, 0, 10, 20, 30}, {30, 20, 10}},
	};
	for (const auto &c : cases) {
		std::vector<uint8_t> samples;
		for (int i = 0; i < 4; i++)
			samples.insert(samples.end(), c.pixel.begin(), c.pixel.end());
		// Paeth rows with 1 to 6 bytes a pixel also check that the decoder finds the left
		// neighbour at the right distance.
		BitmapFile file(encode_png(2, 2, c.depth, c.colour_type, c.pixel_bytes, samples, 4, c.palette));
		Gdiplus::Bitmap bitmap(file.wide().c_str());
		ASSERT_EQ(bitmap.GetLastStatus(), Gdiplus::Ok) << c.what;
		const std::vector<uint8_t> pixels = locked_bgr(bitmap);
		for (size_t i = 0; i < 4; i++)
			EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + static_cast<long>(3 * i),
						       pixels.begin() + static_cast<long>(3 * i + 3)),
				  c.bgr)
				<< c.what;
	}
}

TEST(GdiplusBitmap, RefusesFilesThatAreNoPictureItReads)
{
	const std::vector<uint8_t> picture = encode_png(2, 2, 8, 2, 3, std::vector<uint8_t>(12, 1), 0);
	// The signature and IHDR take 33 bytes, so 40 bytes end inside the type letters of the first
	// IDAT chunk.
	std::vector<uint8_t> truncated(picture.begin(), picture.begin() + 40);
	std::vector<uint8_t> interlaced = picture;
	interlaced[28] = 1; // the interlace byte of IHDR
	std::vector<uint8_t> huge_chunk = picture;
	// This is the length's top byte, so the chunk claims at least 0x7F000000 bytes, far past the
	// end of the file.
	huge_chunk[33] = 0x7F; // the IDAT length
	// The palette has one entry, so index 5 in the last pixel points past it.
	const std::vector<uint8_t> bad_index = encode_png(2, 2, 8, 3, 1, {0, 0, 0, 5}, 0, {1, 2, 3});
	const std::vector<uint8_t> cases[] = {{'n', 'o', 't'}, truncated, interlaced, huge_chunk, bad_index};
	for (const auto &bytes : cases) {
		BitmapFile file(bytes);
		Gdiplus::Bitmap bitmap(file.wide().c_str());
		EXPECT_EQ(bitmap.GetLastStatus(), Gdiplus::UnknownImageFormat);
		Gdiplus::BitmapData data{};
		EXPECT_NE(bitmap.LockBits(nullptr, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat24bppRGB, &data),
			  Gdiplus::Ok);
	}
	Gdiplus::Bitmap missing(L"/nonexistent/placeholder.png");
	EXPECT_EQ(missing.GetLastStatus(), Gdiplus::FileNotFound);
}

TEST(GdiplusBitmap, DecodesTheShippedPlaceholder)
{
	const std::string path = vuk_test::joined({test_paths::source_dir, "/data/vuk-virtualcam/placeholder.png"});
	// The temporary wide string lives until the constructor returns, which is as long as its
	// pointer is needed here.
	Gdiplus::Bitmap bitmap(std::wstring(path.begin(), path.end()).c_str());
	ASSERT_EQ(bitmap.GetLastStatus(), Gdiplus::Ok);
	EXPECT_EQ(bitmap.GetWidth(), 640u);
	EXPECT_EQ(bitmap.GetHeight(), 360u);
	const std::vector<uint8_t> pixels = locked_bgr(bitmap);
	// The dark background in a corner, B G R.
	EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 3), std::vector<uint8_t>({44, 36, 32}));
}

} // namespace
