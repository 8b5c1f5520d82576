// Image decoding: formats per decoded pixel layout, alpha modes, EXIF orientations, the size cap,
// textures made from files and every failure message.
#include <gtest/gtest.h>

#include "graphics/image-file.h"
#include "libvuk/graphics/graphics-test-support.hpp"
#include "libvuk/graphics/image-fixtures.hpp"
#include "util/bmem.h"

#include <array>
#include <memory>

using namespace image_fixtures;

namespace {

// Writes small images built in memory to a temporary folder, decodes them through the
// gs_create_texture_file_data functions and compares pixels, sizes, formats and captured log
// lines. Most tests pass a path to decode3 and read the Decoded it returns, which owns the pixel
// buffer and releases it with bfree. The colour space starts as a value other than the GS_CS_SRGB
// that the format test expects, so an output left unwritten shows as a mismatch. The last test
// goes on from decoded files to textures, which need an entered graphics context.
struct Decoded {
	std::unique_ptr<uint8_t, decltype(&bfree)> pixels{nullptr, bfree};
	gs_color_format format = GS_UNKNOWN;
	uint32_t cx = 0, cy = 0;
	gs_color_space space = GS_CS_709_EXTENDED;

	// Counts on four bytes per pixel and rows without padding, and gives the bytes in memory
	// order, so a BGRA image yields blue first. The size_t cast keeps the offset from wrapping at
	// 32 bits. Neither the buffer nor the range is checked, so callers assert on pixels first.
	std::array<int, 4> pixel(uint32_t x, uint32_t y) const
	{
		const uint8_t *p = pixels.get() + (size_t(y) * cx + x) * 4;
		return {p[0], p[1], p[2], p[3]};
	}
};

// A null result from the decoder leaves pixels empty, which is how callers tell failure from
// success.
Decoded decode3(const std::string &path, gs_image_alpha_mode mode = GS_IMAGE_ALPHA_STRAIGHT)
{
	Decoded out;
	out.pixels.reset(gs_create_texture_file_data3(path.c_str(), mode, &out.format, &out.cx, &out.cy, &out.space));
	return out;
}

// gtest builds the fixture anew for each test, so the log holds only what the current test caused.
class ImageDecoding : public ::testing::Test {
      protected:
	TempFolder folder;
	graphics_test::LogCapture log;

	std::vector<std::string> warnings() const { return log.texts(LOG_WARNING); }
};

TEST_F(ImageDecoding, ReportsTheFormatOfEachDecodedLayout)
{
	const Bytes rgba_rows = {255, 0, 0, 128, 0, 255, 0, 255};
	const Bytes palette = {10, 20, 30, 200, 100, 50};
	struct Case {
		const char *name;
		Bytes file;
		gs_color_format format;
		std::array<int, 4> first_pixel;
	};
	// Sixteen-bit PNG samples are big-endian, so 0x80 0x00 comes out as 128. In the palette case
	// the first index is 1, which picks the second entry, 200, 100, 50, and is expected blue first
	// as 50, 100, 200 with full alpha. The BGRX case still expects its fourth byte, 4, to come
	// through unchanged.
	const Case cases[] = {
		{"rgba.png", png(2, 1, png_rgba, 8, rgba_rows), GS_RGBA, {255, 0, 0, 128}},
		{"rgba16.png",
		 png(1, 1, png_rgba, 16, {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x80, 0x00}),
		 GS_RGBA,
		 {255, 128, 0, 128}},
		{"palette.png", png(2, 1, png_palette, 8, {1, 0}, palette), GS_BGRA, {50, 100, 200, 255}},
		{"gray.png", png(2, 1, png_gray, 8, {77, 0}), GS_BGRA, {77, 77, 77, 255}},
		{"bgra.bmp", bmp32(1, 1, {1, 2, 3, 4}, false), GS_BGRA, {1, 2, 3, 4}},
		{"bgrx.bmp", bmp32(1, 1, {1, 2, 3, 4}, true), GS_BGRX, {1, 2, 3, 4}},
		{"gray.jpg", jpeg_gray_blocks(1, 1, {160}), GS_BGRA, {160, 160, 160, 255}},
	};
	for (const Case &c : cases) {
		const Decoded image = decode3(folder.file(c.name, c.file));
		// pixel() would read through a null pointer after a failed decode, so this has to stop the
		// test.
		ASSERT_TRUE(image.pixels) << c.name;
		EXPECT_EQ(image.format, c.format) << c.name;
		EXPECT_EQ(image.space, GS_CS_SRGB) << c.name;
		EXPECT_EQ(image.pixel(0, 0), c.first_pixel) << c.name;
	}
	EXPECT_TRUE(warnings().empty());
}

TEST_F(ImageDecoding, AppliesTheAlphaModes)
{
	const std::string rgba = folder.file("a.png", png(1, 1, png_rgba, 8, {255, 0, 0, 128}));
	const std::string rgba16 =
		folder.file("b.png", png(1, 1, png_rgba, 16, {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x80, 0x00}));
	const std::string bgra = folder.file("c.bmp", bmp32(1, 1, {0, 0, 255, 128}, false));
	const std::string bgrx = folder.file("d.bmp", bmp32(1, 1, {0, 0, 255, 128}, true));
	struct Case {
		std::string path;
		gs_image_alpha_mode mode;
		std::array<int, 4> pixel;
	};
	// Plain premultiplying scales the stored value: 255 at alpha 128 gives 128. The sRGB mode
	// scales in linear light and encodes again, so half of full red becomes 188. For the 16-bit
	// green, 0x8000 is 0.5, about 0.214 linear, 0.107 after alpha and 0.361 encoded, which is 92.
	// Starting from the rounded 128 / 255 gives about 92.5 and so 93, which makes this case
	// sensitive to losing precision early.
	const Case cases[] = {
		{rgba, GS_IMAGE_ALPHA_STRAIGHT, {255, 0, 0, 128}},
		{rgba, GS_IMAGE_ALPHA_PREMULTIPLY_SRGB, {188, 0, 0, 128}},
		{rgba, GS_IMAGE_ALPHA_PREMULTIPLY, {128, 0, 0, 128}},
		{rgba16, GS_IMAGE_ALPHA_STRAIGHT, {255, 128, 0, 128}},
		{rgba16, GS_IMAGE_ALPHA_PREMULTIPLY, {128, 64, 0, 128}},
		{rgba16, GS_IMAGE_ALPHA_PREMULTIPLY_SRGB, {188, 92, 0, 128}},
		{bgra, GS_IMAGE_ALPHA_PREMULTIPLY, {0, 0, 128, 128}},
		// Pixels without alpha are copied as they are.
		{bgrx, GS_IMAGE_ALPHA_PREMULTIPLY, {0, 0, 255, 128}},
	};
	for (const Case &c : cases) {
		Decoded image;
		image.pixels.reset(
			gs_create_texture_file_data2(c.path.c_str(), c.mode, &image.format, &image.cx, &image.cy));
		ASSERT_TRUE(image.pixels) << c.path;
		EXPECT_EQ(image.pixel(0, 0), c.pixel) << c.path << " mode " << c.mode;
	}
}

TEST_F(ImageDecoding, PremultipliesPalettedPixelsAfterScaling)
{
	const Bytes palette = {255, 255, 255};
	// Palette transparency: entry 0 at alpha 128.
	Bytes file = png(1, 1, png_palette, 8, {0}, palette);
	// The first 33 bytes are the 8-byte signature and the 25-byte IHDR chunk; the next 15 are PLTE
	// with one three-byte entry. The transparency chunk must follow PLTE and precede the image
	// data, hence the split here.
	Bytes with_trns(file.begin(), file.begin() + 33 + 15);
	const Bytes trns = {0, 0, 0, 1, 't', 'R', 'N', 'S', 128};
	Bytes chunk = trns;
	// A PNG chunk's checksum covers its type and data but not its length: four letters and one
	// alpha byte make the 5.
	put_be32(chunk, calc_crc32(0, trns.data() + 4, 5));
	with_trns.insert(with_trns.end(), chunk.begin(), chunk.end());
	with_trns.insert(with_trns.end(), file.begin() + 33 + 15, file.end());

	const Decoded image = decode3(folder.file("trns.png", with_trns), GS_IMAGE_ALPHA_PREMULTIPLY);
	ASSERT_TRUE(image.pixels);
	EXPECT_EQ(image.format, GS_BGRA);
	EXPECT_EQ(image.pixel(0, 0), (std::array<int, 4>{128, 128, 128, 128}));
}

// Blocks of a 3 x 2 grid, each its own grey level, read back after the orientation.
TEST_F(ImageDecoding, TurnsImagesUprightByTheirOrientation)
{
	// The levels lie 32 apart, far beyond the tolerance of 1 used below, so a misplaced block
	// cannot pass for its neighbour.
	const std::vector<uint8_t> levels = {16, 48, 80, 112, 144, 176};
	// Output grids (columns x rows) of input block indices.
	struct Case {
		int orientation;
		uint32_t columns, rows;
		std::vector<int> blocks;
	};
	// Orientations 5 to 8 swap columns and rows. Orientation 6 turns the image clockwise, so the
	// left column read upwards, blocks 3 and 0, becomes the first output row. The values 0 and 9
	// lie outside EXIF's 1 to 8 and are expected to change nothing.
	const Case cases[] = {
		{0, 3, 2, {0, 1, 2, 3, 4, 5}}, {1, 3, 2, {0, 1, 2, 3, 4, 5}}, {2, 3, 2, {2, 1, 0, 5, 4, 3}},
		{3, 3, 2, {5, 4, 3, 2, 1, 0}}, {4, 3, 2, {3, 4, 5, 0, 1, 2}}, {5, 2, 3, {0, 3, 1, 4, 2, 5}},
		{6, 2, 3, {3, 0, 4, 1, 5, 2}}, {7, 2, 3, {5, 2, 4, 1, 3, 0}}, {8, 2, 3, {2, 5, 1, 4, 0, 3}},
		{9, 3, 2, {0, 1, 2, 3, 4, 5}},
	};
	for (const Case &c : cases) {
		const std::string path = folder.file("o" + std::to_string(c.orientation) + ".jpg",
						     jpeg_gray_blocks(3, 2, levels, c.orientation));
		const Decoded image = decode3(path);
		ASSERT_TRUE(image.pixels) << c.orientation;
		// The size is asserted before the loops because they index pixels by the expected grid,
		// and a smaller image would be read out of bounds.
		ASSERT_EQ(image.cx, c.columns * 8) << c.orientation;
		ASSERT_EQ(image.cy, c.rows * 8) << c.orientation;
		for (uint32_t row = 0; row < c.rows; row++) {
			for (uint32_t column = 0; column < c.columns; column++) {
				// For orientation 6, row 1 and column 0 give index 2, which holds block 4 and so
				// level 144.
				const int expected = levels[c.blocks[row * c.columns + column]];
				// Corners of each block, so a pixel moved within its block shows
				// too.
				for (uint32_t dy : {0u, 7u})
					for (uint32_t dx : {0u, 7u})
						EXPECT_NEAR(image.pixel(column * 8 + dx, row * 8 + dy)[0], expected, 1)
							<< "orientation " << c.orientation << " block " << column << ","
							<< row;
			}
		}
	}
}

TEST_F(ImageDecoding, RotatesTheBottomLeftPixelToTheTopLeftForOrientationSix)
{
	// 400 x 300 of flat blocks; the bottom-left block is the only dark one.
	std::vector<uint8_t> levels(50 * 38, 200);
	// Row 37 is the last of 38 and column 0 the first, so this is the bottom-left block. The pixel
	// at (8, 0) checked below comes from the block above it, which shows that only one block is
	// dark there.
	levels[37 * 50] = 40;
	const Decoded image = decode3(folder.file("six.jpg", jpeg_gray_blocks(50, 38, levels, 6)));
	ASSERT_TRUE(image.pixels);
	EXPECT_EQ(image.cx, 38u * 8);
	EXPECT_EQ(image.cy, 50u * 8);
	EXPECT_NEAR(image.pixel(0, 0)[0], 40, 1);
	EXPECT_NEAR(image.pixel(8, 0)[0], 200, 1);
}

TEST_F(ImageDecoding, RefusesImagesWiderThanAnyTexture)
{
	// One pixel over the limit is refused, while the 16384 at the end of the test must still load.
	// The refusal is followed by the fallback's own warning, so two lines are expected, in this
	// order.
	const std::string path = folder.file("wide.png", png(16385, 1, png_gray, 8, Bytes(16385, 9)));
	EXPECT_FALSE(decode3(path).pixels);
	const std::vector<std::string> expected = {"Image '" + path + "' has a size that cannot be loaded (16385x1)",
						   "WIC: Only handle JXR for WIC images for now"};
	EXPECT_EQ(warnings(), expected);

	EXPECT_TRUE(decode3(folder.file("edge.png", png(16384, 1, png_gray, 8, Bytes(16384, 9)))).pixels);
}

TEST_F(ImageDecoding, WritesTheOutputsOnlyOnSuccess)
{
	// These starting values are deliberately distinct, so any write during the failed call is
	// noticed.
	gs_color_format format = GS_R8;
	uint32_t cx = 7, cy = 9;
	gs_color_space space = GS_CS_709_SCRGB;
	EXPECT_EQ(gs_create_texture_file_data3((folder.path + "/none.png").c_str(), GS_IMAGE_ALPHA_STRAIGHT, &format,
					       &cx, &cy, &space),
		  nullptr);
	EXPECT_EQ(format, GS_R8);
	EXPECT_EQ(cx, 7u);
	EXPECT_EQ(cy, 9u);
	EXPECT_EQ(space, GS_CS_709_SCRGB);
}

TEST_F(ImageDecoding, NamesTheFileInEveryFailure)
{
	const std::string missing = folder.path + "/missing.png";
	const std::string missing_jxr = folder.path + "/photo.JXR";
	const std::string junk = folder.file("junk.xyz", Bytes(64, 0x5A));
	const std::string wic_refusal = "WIC: Only handle JXR for WIC images for now";

	struct Case {
		std::string path;
		int call; // 1, 2 or 3
		std::vector<std::string> prefixes;
	};
	// The first function warns only about the file, while the other two add a line from the
	// fallback. For the uppercase .JXR extension that line names the path instead. An empty path
	// skips the opening message altogether.
	const Case cases[] = {
		{missing, 1, {"Failed to open file '" + missing + "': No such file or directory"}},
		{missing, 3, {"Failed to open file '" + missing + "': No such file or directory", wic_refusal}},
		{missing_jxr,
		 2,
		 {"Failed to open file '" + missing_jxr + "': ",
		  "JPEG XR: No decoder on this platform for file: " + missing_jxr}},
		{junk, 3, {"Failed to open file '" + junk + "': ", wic_refusal}},
		{"", 1, {}},
		{"", 2, {wic_refusal}},
		{"", 3, {wic_refusal}},
	};
	for (const Case &c : cases) {
		// Without this, the warnings of earlier cases would be counted again.
		log.clear();
		gs_color_format format;
		uint32_t cx, cy;
		gs_color_space space;
		uint8_t *pixels = c.call == 1   ? gs_create_texture_file_data(c.path.c_str(), &format, &cx, &cy)
				  : c.call == 2 ? gs_create_texture_file_data2(c.path.c_str(), GS_IMAGE_ALPHA_STRAIGHT,
									       &format, &cx, &cy)
						: gs_create_texture_file_data3(c.path.c_str(), GS_IMAGE_ALPHA_STRAIGHT,
									       &format, &cx, &cy, &space);
		EXPECT_EQ(pixels, nullptr);
		const std::vector<std::string> lines = warnings();
		// Equal counts keep the index into prefixes within range in the loop below.
		ASSERT_EQ(lines.size(), c.prefixes.size()) << c.path << " call " << c.call;
		// Only the start of each line is compared, since some entries leave out the reason that
		// follows the path.
		for (size_t i = 0; i < lines.size(); i++)
			EXPECT_EQ(lines[i].rfind(c.prefixes[i], 0), 0u) << lines[i] << " / expected " << c.prefixes[i];
	}

	log.clear();
	gs_color_format format;
	uint32_t cx, cy;
	gs_color_space space;
	EXPECT_EQ(gs_create_texture_file_data(nullptr, &format, &cx, &cy), nullptr);
	EXPECT_EQ(gs_create_texture_file_data2(nullptr, GS_IMAGE_ALPHA_STRAIGHT, &format, &cx, &cy), nullptr);
	EXPECT_EQ(gs_create_texture_file_data3(nullptr, GS_IMAGE_ALPHA_STRAIGHT, &format, &cx, &cy, &space), nullptr);
	// Looks at lines of every level, not just warnings: a null path must fail silently.
	EXPECT_TRUE(log.lines.empty());
}

class TextureFromFile : public graphics_test::GraphicsTest {};

TEST_F(TextureFromFile, MakesATextureOfTheDecodedSizeAndFormat)
{
	TempFolder folder;
	const std::string path = folder.file("t.png", png(3, 2, png_rgba, 8, Bytes(24, 7)));
	gs_texture *texture = gs_texture_create_from_file(path.c_str());
	ASSERT_NE(texture, nullptr);
	// The recorded arguments show a 3 x 2 texture with one level and no flags.
	EXPECT_EQ(rec().last("device_texture_create"), "device1, 3, 2, " + std::to_string(GS_RGBA) + ", 1, foreign, 0");
	gs_texture_destroy(texture);

	EXPECT_EQ(gs_texture_create_from_file((folder.path + "/none.png").c_str()), nullptr);

	// The file is still valid here, so the null result and the single message come from the
	// missing context alone.
	gs_leave_context();
	log.clear();
	EXPECT_EQ(gs_texture_create_from_file(path.c_str()), nullptr);
	EXPECT_EQ(log.count("gs_texture_create: called while not in a graphics context"), 1u);
}

} // namespace
