// The GIF decoder as the image record drives it: screen sizes and growth, the hostile-size
// refusal, frame limits, disposal methods, interlacing, truncated data and LZW edge cases.
#include <gtest/gtest.h>

#include "graphics/image-file.h"
#include "libvuk/graphics/graphics-test-support.hpp"
#include "libvuk/graphics/image-fixtures.hpp"
#include "util/bmem.h"

#include <array>
#include <cstring>
#include <random>

using namespace image_fixtures;

namespace {

using Pixel = std::array<int, 4>;

// Index 0 is black, 1 white, 2 red and 3 blue, at three bytes each; the constants below are the
// same colours with alpha added.
const Bytes palette = {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255};
constexpr Pixel black = {0, 0, 0, 255}, white = {255, 255, 255, 255}, red = {255, 0, 0, 255}, blue = {0, 0, 255, 255},
		clear = {0, 0, 0, 0};

// Loads one GIF at a time from a temporary folder and plays it with invented clock steps. image
// starts zeroed because load() frees the previous image even when there was none.
class GifDecoding : public ::testing::Test {
      protected:
	void TearDown() override { gs_image_file_free(&image); }

	void load(const Bytes &bytes, const std::string &name = "image.gif")
	{
		gs_image_file_free(&image);
		// The expected warnings quote this path, so tests build them after load().
		path = folder.file(name, bytes);
		gs_image_file_init(&image, path.c_str());
	}

	void load(const Gif &gif, const std::string &name = "image.gif") { load(image_fixtures::gif(gif), name); }

	// Plays up to the frame (all frames of these files last 100 ms) and answers its pixels.
	const uint8_t *frame(uint32_t index)
	{
		if (!image.loaded || !image.is_animated_gif)
			return nullptr;
		// Frame 0 is read from the decoder's canvas, which later frames draw over. Read it before
		// any later frame, and ask for frames in rising order.
		if (index == 0 && image.current_frame == 0)
			return static_cast<const uint8_t *>(image.decoder.canvas);
		// A delay of 10 hundredths of a second is 100,000,000 ns, and one nanosecond more steps to
		// the next frame.
		while (image.current_frame != index)
			if (!gs_image_file_tick(&image, 100000001))
				break;
		return image.frame_pixels[index];
	}

	Pixel pixel(uint32_t index, uint32_t x, uint32_t y)
	{
		const uint8_t *pixels = frame(index);
		// No real channel is -1, so a missing frame fails its comparison instead of reading
		// through null.
		if (!pixels)
			return {-1, -1, -1, -1};
		const uint8_t *p = pixels + (size_t(y) * image.cx + x) * 4;
		return {p[0], p[1], p[2], p[3]};
	}

	std::string corruption() const
	{
		return "init_animated_gif: Failed to initialize gif '" + path + "', possible file corruption";
	}

	TempFolder folder;
	graphics_test::LogCapture log;
	gs_image_file image = {};
	std::string path;
};

// Overwrites delay, disposal and transparent index and keeps the other fields. two_frames() passes
// both frames through here with the defaults, so a test that wants other values sets them on
// gif.frames afterwards.
GifFrame timed(GifFrame frame, int disposal = 0, int transparent = -1)
{
	frame.delay = 10;
	frame.disposal = disposal;
	frame.transparent = transparent;
	return frame;
}

Gif two_frames(uint32_t width, uint32_t height, GifFrame first, GifFrame second)
{
	Gif gif;
	gif.width = width;
	gif.height = height;
	gif.palette = palette;
	gif.frames = {timed(first), timed(second)};
	return gif;
}

// Frames of one pixel each on a screen of the given size.
Gif pixel_frames(uint32_t width, uint32_t height, size_t count)
{
	Gif gif;
	gif.width = width;
	gif.height = height;
	gif.frames.assign(count, flat_frame(0, 0, 1, 1, 1));
	return gif;
}

TEST_F(GifDecoding, TakesTheScreenSizeFromFramesWhenTheHeaderOneIsUntrusted)
{
	struct Case {
		uint32_t width, height;
		GifFrame frame;
		uint32_t cx, cy;
	};
	// In the first four cases the header size is dropped and the frame alone decides. 120 x 120 is
	// believed but too small: a frame at 100 that is 50 wide reaches 150, so the screen grows. 640
	// x 400 is believed and large enough, so it stays.
	const Case cases[] = {
		{640, 480, flat_frame(0, 0, 320, 240, 1), 320, 240},
		{1024, 768, flat_frame(0, 0, 16, 8, 1), 16, 8},
		{0, 10, flat_frame(0, 0, 4, 4, 1), 4, 4},
		{3000, 10, flat_frame(0, 0, 4, 4, 1), 4, 4},
		{120, 120, flat_frame(100, 100, 50, 50, 1), 150, 150},
		{640, 400, flat_frame(0, 0, 8, 8, 1), 640, 400},
	};
	for (const Case &c : cases) {
		load(two_frames(c.width, c.height, c.frame, c.frame));
		ASSERT_TRUE(image.loaded) << c.width << "x" << c.height;
		EXPECT_EQ(image.cx, c.cx) << c.width << "x" << c.height;
		EXPECT_EQ(image.cy, c.cy) << c.width << "x" << c.height;
	}
}

TEST_F(GifDecoding, RefusesScreensWiderOrHigherThanATexture)
{
	// The 1 x 1 screen grows to 5000 x 100. That is only 500,000 pixels, far below the cap on
	// growth, so the refusal comes from the later check of the sides, with its own message.
	load(two_frames(1, 1, flat_frame(0, 0, 5000, 100, 1), flat_frame(0, 0, 1, 1, 2)));
	EXPECT_FALSE(image.loaded);
	EXPECT_FALSE(image.is_animated_gif);
	const std::vector<std::string> expected = {"init_animated_gif: Bad texture dimensions (5000x100) in '" + path +
						   "'"};
	EXPECT_EQ(log.texts(LOG_WARNING), expected);
}

// A descriptor may ask for a screen of up to 131070 x 131070 pixels: refused as corrupt before
// any canvas of that size exists.
TEST_F(GifDecoding, RefusesHostileScreenGrowthBeforeMakingACanvas)
{
	struct Case {
		uint32_t x, y, width, height;
	};
	// The cap is on the area, 4096 x 4096 or 16,777,216 pixels. The first case reaches 65535 +
	// 65535 = 131070 on each side. The last is only 257 high, but 65535 x 257 is 16,842,495 and
	// still over.
	const Case cases[] = {
		{65535, 65535, 65535, 65535},
		{0, 0, 65535, 65535},
		{4096, 4096, 1, 1}, // 4097 x 4097, one pixel over
		{0, 0, 65535, 257},
	};
	for (const Case &c : cases) {
		log.clear();
		gs_image_file_free(&image);
		// Counted after the previous image is freed, so an equal count at the end shows that the
		// refused load kept nothing.
		const long allocations = bnum_allocs();
		GifFrame hostile;
		hostile.x = c.x;
		hostile.y = c.y;
		hostile.width = c.width;
		hostile.height = c.height;
		hostile.indices = {1}; // far fewer pixels than the rectangle; never decoded
		load(two_frames(1, 1, flat_frame(0, 0, 1, 1, 1), hostile));
		EXPECT_FALSE(image.loaded);
		const std::vector<std::string> expected = {corruption()};
		EXPECT_EQ(log.texts(LOG_WARNING), expected) << c.width << "x" << c.height;
		EXPECT_EQ(bnum_allocs(), allocations);
	}
}

TEST_F(GifDecoding, AcceptsAScreenOfExactlyTheCapInPixels)
{
	// 8192 x 2048 is 4096 x 4096 pixels: allowed to grow, then too wide for a texture.
	load(two_frames(1, 1, flat_frame(0, 0, 1, 1, 1), flat_frame(8191, 2047, 1, 1, 2)));
	// This message instead of the corruption one shows that the growth itself was accepted.
	const std::vector<std::string> expected = {"init_animated_gif: Bad texture dimensions (8192x2048) in '" + path +
						   "'"};
	EXPECT_EQ(log.texts(LOG_WARNING), expected);
}

TEST_F(GifDecoding, RefusesAFrameCacheBeyondTwoGigabytes)
{
	// 4097 frames of 512 x 256 need 2,148,007,936 bytes of cache.
	load(pixel_frames(512, 256, 4097));
	// Each frame takes 512 x 256 x 4 = 524,288 bytes, so 4096 frames would fill exactly 2 GiB and
	// one more goes over. 4097 is also the most frames a file may have, so the refusal is due to
	// the size and not the count.
	EXPECT_FALSE(image.loaded);
	const std::vector<std::string> expected = {"init_animated_gif: Gif '" + path +
						   "' overflowed maximum pointer size"};
	EXPECT_EQ(log.texts(LOG_WARNING), expected);
}

TEST_F(GifDecoding, ReadsAtMost4097Frames)
{
	Gif gif = pixel_frames(1, 1, 4097);
	load(gif);
	EXPECT_TRUE(image.loaded);
	EXPECT_EQ(image.decoder.frame_count, 4097u);

	// One frame more makes the whole file corrupt; the frames up to the limit are not kept.
	gif.frames.push_back(flat_frame(0, 0, 1, 1, 1));
	load(gif);
	EXPECT_FALSE(image.loaded);
	EXPECT_EQ(log.count(corruption()), 1u);
}

TEST_F(GifDecoding, RefusesAnLzwCodeSizeAbove12)
{
	Gif gif = two_frames(4, 4, flat_frame(0, 0, 4, 4, 1), flat_frame(0, 0, 4, 4, 2));
	gif.frames[1].minimum_code_size = 13;
	load(gif);
	EXPECT_FALSE(image.loaded);
	EXPECT_EQ(log.count(corruption()), 1u);

	// 12 passes the check at load, but codes have at most 12 bits and end at 4095. The failure
	// shows only when the frame is due, and the tick still reports a change.
	gif.frames[1].minimum_code_size = 12;
	load(gif);
	ASSERT_TRUE(image.loaded);
	// A clear code of 4096 cannot be decoded; the frame stays uncached.
	EXPECT_TRUE(gs_image_file_tick(&image, 100000001));
	EXPECT_EQ(image.frame_pixels[1], nullptr);
	EXPECT_EQ(log.count("init_animated_gif: Couldn't decode frame 1 of '" + path + "'"), 1u);
}

TEST_F(GifDecoding, RefusesAGlobalTableThatEndsPastTheFile)
{
	// Screen, then a four-entry table cut one byte short.
	Bytes cut = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x81, 0, 0};
	// Four entries take 12 bytes, and only 11 follow.
	cut.insert(cut.end(), 11, 0x40);
	load(cut);
	EXPECT_FALSE(image.loaded);
	EXPECT_EQ(log.count(corruption()), 1u);
}

TEST_F(GifDecoding, ReadsLoopCountsAndDelays)
{
	Gif gif = two_frames(2, 2, flat_frame(0, 0, 2, 2, 1), flat_frame(0, 0, 2, 2, 2));
	gif.frames[0].delay = 0;
	gif.frames[1].delay = 5;
	gif.frames[1].disposal = 4;
	load(gif);
	ASSERT_TRUE(image.loaded);
	// Without a loop count in the file the decoder answers 1, which differs from an explicit 0
	// below.
	EXPECT_EQ(image.decoder.loop_count, 1u);
	EXPECT_EQ(image.decoder.frames[0].delay, 0u);
	EXPECT_EQ(image.decoder.frames[1].delay, 5u);
	EXPECT_EQ(image.decoder.frames[1].disposal, 3) << "disposal 4 behaves as 3";
	EXPECT_TRUE(image.decoder.frames[1].redraw_required);

	for (int loops : {0, 3, 65535}) {
		gif.loops = loops;
		load(gif);
		EXPECT_EQ(image.decoder.loop_count, uint32_t(loops));
	}
}

TEST_F(GifDecoding, ClearsDisposedFramesToTransparentOrTheBackground)
{
	for (bool transparency : {true, false}) {
		Gif gif;
		gif.width = 4;
		gif.height = 1;
		gif.palette = palette;
		gif.background = 3;
		// Frame 0 paints all four pixels white, and frame 1 paints pixels 1 and 2 red and asks to
		// be cleared. Frame 2 covers only pixel 3 with its transparent index and so draws nothing,
		// which leaves the clearing visible: transparent if frame 1 had a transparent index,
		// otherwise background entry 3, blue.
		gif.frames = {timed(flat_frame(0, 0, 4, 1, 1)),
			      timed(flat_frame(1, 0, 2, 1, 2), 2, transparency ? 0 : -1),
			      timed(flat_frame(3, 0, 1, 1, 0), 0, 0)};
		load(gif);
		ASSERT_TRUE(image.loaded);
		EXPECT_EQ(pixel(1, 1, 0), red);
		const Pixel cleared = transparency ? clear : blue;
		EXPECT_EQ(pixel(2, 0, 0), white);
		EXPECT_EQ(pixel(2, 1, 0), cleared) << transparency;
		EXPECT_EQ(pixel(2, 2, 0), cleared) << transparency;
		EXPECT_EQ(pixel(2, 3, 0), white) << "the transparent index keeps the canvas";
	}
}

TEST_F(GifDecoding, RestoresThePreviousFrameForDisposalThree)
{
	Gif gif;
	gif.width = 2;
	gif.height = 1;
	gif.palette = palette;
	// Frame 2 covers only pixel 1, so pixel 0 shows what the disposal of frame 1 brought back.
	gif.frames = {timed(flat_frame(0, 0, 2, 1, 1), 1), timed(flat_frame(0, 0, 2, 1, 2), 3),
		      timed(flat_frame(1, 0, 1, 1, 3))};
	load(gif);
	ASSERT_TRUE(image.loaded);
	EXPECT_EQ(pixel(0, 0, 0), white);
	EXPECT_EQ(pixel(1, 0, 0), red);
	EXPECT_EQ(pixel(2, 0, 0), white) << "frame 2 starts from the canvas of frame 0";
	EXPECT_EQ(pixel(2, 1, 0), blue);
}

TEST_F(GifDecoding, KeepsTheCanvasForDisposalsZeroAndOne)
{
	for (int disposal : {0, 1}) {
		Gif gif = two_frames(2, 1, flat_frame(0, 0, 2, 1, 1), flat_frame(1, 0, 1, 1, 2));
		// Set after two_frames(), which resets it to 0. Frame 1 covers pixel 1 only, so pixel 0
		// shows what is left of frame 0.
		gif.frames[0].disposal = disposal;
		load(gif);
		EXPECT_EQ(pixel(1, 0, 0), white) << disposal;
		EXPECT_EQ(pixel(1, 1, 0), red) << disposal;
	}
}

TEST_F(GifDecoding, DecodesInterlacedRowsIntoPlace)
{
	// Every row its own colour, so any row out of place shows.
	Bytes shades;
	for (int i = 0; i < 16; i++)
		shades.insert(shades.end(), {uint8_t(i * 16), 0, 0});
	GifFrame rows = flat_frame(0, 0, 3, 11, 0);
	for (uint32_t row = 0; row < 11; row++)
		for (uint32_t column = 0; column < 3; column++)
			rows.indices[row * 3 + column] = uint8_t(row);
	GifFrame interlaced = rows;
	interlaced.interlaced = true;
	// Interlaced rows are stored as 0, 8, then 4, then 2, 6, 10, then the odd ones. Eleven rows is
	// no multiple of eight, so the passes end unevenly.
	Gif gif = two_frames(3, 11, rows, interlaced);
	gif.palette = shades;
	load(gif);
	ASSERT_TRUE(image.loaded);
	for (uint32_t row = 0; row < 11; row++)
		EXPECT_EQ(pixel(0, 2, row), (Pixel{int(row) * 16, 0, 0, 255})) << row;
	// Copied now, because playing on to frame 1 draws over the canvas that frame(0) points into.
	const std::vector<uint8_t> plain(frame(0), frame(0) + 3 * 11 * 4);
	ASSERT_NE(frame(1), nullptr);
	EXPECT_EQ(std::vector<uint8_t>(frame(1), frame(1) + 3 * 11 * 4), plain);
}

TEST_F(GifDecoding, RendersATruncatedLastFrameAsFarAsItsDataGoes)
{
	// A fixed seed gives the same noise on each run. 4096 random two-bit indices need about 1024
	// bytes however they are packed, so losing 300 takes the end of the picture and leaves its
	// start.
	std::mt19937 random(7);
	GifFrame noisy = flat_frame(0, 0, 64, 64, 0);
	for (auto &index : noisy.indices)
		index = uint8_t(random() % 4);
	Bytes bytes = image_fixtures::gif(two_frames(64, 64, flat_frame(0, 0, 64, 64, 1), noisy));
	// Cut inside the second frame's first data sub-block.
	bytes.resize(bytes.size() - 300);
	load(bytes);
	ASSERT_TRUE(image.loaded);
	ASSERT_EQ(image.decoder.frame_count, 2u);
	ASSERT_NE(frame(1), nullptr);
	EXPECT_EQ(pixel(1, 0, 0), (Pixel{noisy.indices[0] == 0   ? black
					 : noisy.indices[0] == 1 ? white
					 : noisy.indices[0] == 2 ? red
								 : blue}));
	EXPECT_EQ(pixel(1, 63, 63), white) << "pixels past the cut keep the previous frame";
}

TEST_F(GifDecoding, FailsAFileThatEndsBetweenFrames)
{
	Bytes bytes = image_fixtures::gif(two_frames(2, 2, flat_frame(0, 0, 2, 2, 1), flat_frame(0, 0, 2, 2, 2)));
	// Unlike data cut short inside the last frame, a missing end marker after complete frames
	// fails the load.
	bytes.pop_back(); // the trailer
	load(bytes);
	EXPECT_FALSE(image.loaded);
	EXPECT_EQ(log.count(corruption()), 1u);
}

// Noise needs every code width up to 12 and several table resets; FFmpeg reads the same file
// through the still-image path, so both decoders must agree.
TEST_F(GifDecoding, AgreesWithTheStillDecoderOnLargeNoise)
{
	std::mt19937 random(11);
	Bytes big_palette;
	for (int i = 0; i < 256; i++)
		big_palette.insert(big_palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
	GifFrame noise = flat_frame(0, 0, 160, 120, 0);
	for (auto &index : noise.indices)
		index = uint8_t(random() % 256);
	noise.delay = 10;

	Gif gif;
	gif.width = 160;
	gif.height = 120;
	gif.palette = big_palette;
	gif.frames = {noise};
	load(gif, "still.gif");
	ASSERT_TRUE(image.loaded);
	EXPECT_FALSE(image.is_animated_gif);
	EXPECT_EQ(image.format, GS_BGRA);
	// Copied because the next load() frees these pixels.
	const std::vector<uint8_t> still(image.pixels, image.pixels + 160 * 120 * 4);

	gif.frames.push_back(noise);
	load(gif, "animated.gif");
	ASSERT_TRUE(image.is_animated_gif);
	const uint8_t *animated = frame(1);
	ASSERT_NE(animated, nullptr);
	for (size_t i = 0; i < 160 * 120; i++) {
		const uint8_t *bgra = still.data() + i * 4;
		const uint8_t *rgba = animated + i * 4;
		ASSERT_EQ((Pixel{rgba[0], rgba[1], rgba[2], rgba[3]}), (Pixel{bgra[2], bgra[1], bgra[0], bgra[3]}))
			<< "pixel " << i;
		// Both decoders could agree and be wrong, so the colour is also checked against the
		// palette. Pixels with three values given have a fourth of 0 on both sides, which leaves
		// alpha out.
		const uint8_t *entry = big_palette.data() + noise.indices[i] * 3;
		ASSERT_EQ((Pixel{rgba[0], rgba[1], rgba[2]}), (Pixel{entry[0], entry[1], entry[2]}));
	}
}

TEST_F(GifDecoding, UsesLocalColourTables)
{
	GifFrame local = flat_frame(0, 0, 1, 1, 1);
	// Two entries: index 1 is 6, 5, 4 here but white in the global table, so the colour shows
	// which table was used.
	local.local_palette = {9, 8, 7, 6, 5, 4};
	load(two_frames(1, 1, flat_frame(0, 0, 1, 1, 1), local));
	EXPECT_EQ(pixel(0, 0, 0), white);
	EXPECT_EQ(pixel(1, 0, 0), (Pixel{6, 5, 4, 255}));
}

} // namespace
