// The image record: still images, the GIF path and its fallback, memory counts, playback timing
// and loops, lazy frame caching and texture uploads.
#include <gtest/gtest.h>

#include "graphics/image-file.h"
#include "libvuk/graphics/graphics-test-support.hpp"
#include "libvuk/graphics/image-fixtures.hpp"
#include "support/ns-units.hpp"

#include <cstring>

using namespace image_fixtures;

namespace {

using vuk_test::ms;

// Four entries, black, white, red and blue, so indices 0 to 3 are valid and the count is already
// the power of two that a GIF palette needs.
const Bytes file_palette = {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255};

// Frames of one colour each (file_palette index i + 1, wrapping), with the given delays.
Gif colour_frames(std::vector<int> delays, int loops = -1)
{
	// Frame 0 is white, frame 1 red, frame 2 blue and frame 3 black, because the index is (i + 1)
	// % 4. The pixel checks below rely on this order.
	Gif gif;
	gif.width = 2;
	gif.height = 2;
	gif.palette = file_palette;
	gif.loops = loops;
	for (size_t i = 0; i < delays.size(); i++) {
		// The frame covers the whole 2x2 canvas, so what is shown depends on that frame alone and
		// not on the ones before it.
		GifFrame frame = flat_frame(0, 0, 2, 2, uint8_t((i + 1) % 4));
		frame.delay = delays[i];
		gif.frames.push_back(frame);
	}
	return gif;
}

class ImageFile : public ::testing::Test {
      protected:
	// Runs for tests that never loaded anything too, so freeing a zeroed record has to be
	// harmless.
	void TearDown() override { gs_image_file_free(&image); }

	void load(const Gif &gif, const std::string &name = "a.gif")
	{
		// A test may load several times, so the earlier image is released before init overwrites
		// the record.
		gs_image_file_free(&image);
		path = folder.file(name, image_fixtures::gif(gif));
		gs_image_file_init(&image, path.c_str());
	}

	// Frames visited by ticks of the given length, stopping at the first tick that changes
	// nothing after `ticks` ticks.
	std::vector<uint32_t> play(uint64_t tick, int ticks)
	{
		// The list opens with the frame shown before any tick. All the ticks are run, and one that
		// returns false adds no entry, so an animation that has ended leaves the list shorter than
		// ticks + 1.
		std::vector<uint32_t> visited = {image.current_frame};
		for (int i = 0; i < ticks; i++)
			if (gs_image_file_tick(&image, tick))
				visited.push_back(image.current_frame);
		return visited;
	}

	TempFolder folder;
	graphics_test::LogCapture log;
	gs_image_file image = {};
	std::string path;
};

TEST_F(ImageFile, AnimatesAGifWithAnExtensionInAnyCase)
{
	// The upper-case extension must still choose the GIF path, which the animated flag and the
	// RGBA format then prove.
	load(colour_frames({10, 10, 10}), "anim.GIF");
	ASSERT_TRUE(image.loaded);
	EXPECT_TRUE(image.is_animated_gif);
	EXPECT_EQ(image.format, GS_RGBA);
	EXPECT_EQ(image.cx, 2u);
	EXPECT_EQ(image.cy, 2u);
	EXPECT_EQ(image.current_frame, 0u);
	// Frames are decoded on demand, so the compressed file stays in memory, while the single pixel
	// buffer of still images stays null.
	EXPECT_NE(image.file_bytes, nullptr);
	EXPECT_EQ(image.pixels, nullptr);
	EXPECT_TRUE(log.lines.empty());
}

TEST_F(ImageFile, LoadsAOneFrameGifAsAStillImage)
{
	load(colour_frames({10}));
	ASSERT_TRUE(image.loaded);
	EXPECT_FALSE(image.is_animated_gif);
	// BGRA instead of RGBA, together with the released file bytes, shows that the general still
	// image loader took over from the GIF path.
	EXPECT_EQ(image.format, GS_BGRA);
	EXPECT_EQ(image.file_bytes, nullptr);
	ASSERT_NE(image.pixels, nullptr);
	const uint8_t white[4] = {255, 255, 255, 255};
	EXPECT_EQ(memcmp(image.pixels, white, 4), 0);
	// Half a second is well past the 100 ms delay stored in the file, yet a still image never
	// reports a change.
	EXPECT_FALSE(gs_image_file_tick(&image, 500 * ms));
}

TEST_F(ImageFile, CountsTheMemoryOfStillImages)
{
	gs_image_file2 image2 = {};
	// A non-zero start shows that init adds to the counter instead of setting it. The gray pixels
	// are expanded to four bytes each, so 1000 * 1000 * 4 + 5 = 4000005.
	image2.mem_usage = 5;
	const std::string big = folder.file("big.png", png(1000, 1000, png_gray, 8, Bytes(1000000, 3)));
	gs_image_file2_init(&image2, big.c_str());
	EXPECT_TRUE(image2.image.loaded);
	EXPECT_EQ(image2.image.format, GS_BGRA);
	EXPECT_EQ(image2.mem_usage, 4000005u);
	gs_image_file_free(&image2.image);
}

TEST_F(ImageFile, CountsTheMemoryOfAnimations)
{
	gs_image_file2 image2 = {};
	const Bytes bytes = image_fixtures::gif(colour_frames({10, 10, 10}));
	// The temporary path string lives until the end of the full expression, so c_str() stays valid
	// during the call.
	gs_image_file2_init(&image2, folder.file("a.gif", bytes).c_str());
	ASSERT_TRUE(image2.image.loaded);
	// Frame pointers, the cache, the file and one canvas.
	EXPECT_EQ(image2.mem_usage, 3 * sizeof(uint8_t *) + 3 * 16 + bytes.size() + 16);
	gs_image_file_free(&image2.image);
}

TEST_F(ImageFile, StoresTheAlphaModeAndTheColourSpace)
{
	const std::string file = folder.file("a.png", png(1, 1, png_rgba, 8, {255, 0, 0, 128}));
	gs_image_file4 image4 = {};
	// Starts with a different colour space, so finding sRGB afterwards proves that init wrote the
	// field.
	image4.space = GS_CS_709_SCRGB;
	gs_image_file4_init(&image4, file.c_str(), GS_IMAGE_ALPHA_PREMULTIPLY);
	ASSERT_TRUE(image4.image3.image2.image.loaded);
	EXPECT_EQ(image4.image3.alpha_mode, GS_IMAGE_ALPHA_PREMULTIPLY);
	EXPECT_EQ(image4.space, GS_CS_SRGB);
	// Red 255 at alpha 128 is premultiplied to 255 * 128 / 255 = 128.
	EXPECT_EQ(image4.image3.image2.image.pixels[0], 128);
	gs_image_file_free(&image4.image3.image2.image);
}

TEST_F(ImageFile, WarnsAndStaysClearedWhenNothingLoads)
{
	const std::string missing = folder.path + "/missing.png";
	gs_image_file_init(&image, missing.c_str());
	EXPECT_FALSE(image.loaded);
	EXPECT_EQ(log.count("gs_image_file_init_internal: Failed to load file '" + missing + "'"), 1u);
	// Ticking a record whose load failed must report no change, since there are no frames to move
	// through.
	EXPECT_FALSE(gs_image_file_tick(&image, 500 * ms));

	log.clear();
	const std::string missing_gif = folder.path + "/missing.gif";
	gs_image_file_init(&image, missing_gif.c_str());
	EXPECT_FALSE(image.loaded);
	// The whole list of warnings is compared, so a further warning from the still image loader
	// would fail the test. A GIF that cannot be opened is not tried again there.
	const std::vector<std::string> expected = {"init_animated_gif: Failed to open file '" + missing_gif + "'"};
	EXPECT_EQ(log.texts(LOG_WARNING), expected);

	log.clear();
	// An empty file opens but yields no data, which takes a different failure branch from a
	// missing one.
	const std::string empty = folder.file("empty.gif", {});
	gs_image_file_init(&image, empty.c_str());
	EXPECT_FALSE(image.loaded);
	const std::vector<std::string> short_read = {"init_animated_gif: Failed to fully read gif file '" + empty +
						     "'."};
	EXPECT_EQ(log.texts(LOG_WARNING), short_read);

	log.clear();
	// A null path clears the record without a warning, and a null record is accepted by both init
	// and free.
	gs_image_file_init(&image, nullptr);
	EXPECT_FALSE(image.loaded);
	EXPECT_TRUE(log.lines.empty());
	gs_image_file_init(nullptr, "x.png");
	gs_image_file_free(nullptr);
}

TEST_F(ImageFile, PlaysEachFrameForItsDelay)
{
	// Delay 0 plays for 100 ms, delay 5 for 50 ms.
	load(colour_frames({0, 5, 10}, 0));
	// A frame changes only when the elapsed time is greater than its delay. After 100 ms nothing
	// moves; one more nanosecond moves to frame 1 and is carried over as elapsed time. Then 49 ms
	// + 1 ns is still below 50 ms, and the next 1 ms passes it.
	EXPECT_FALSE(gs_image_file_tick(&image, 100 * ms)) << "exactly the delay is not past it";
	EXPECT_TRUE(gs_image_file_tick(&image, 1));
	EXPECT_EQ(image.current_frame, 1u);
	EXPECT_EQ(image.elapsed_ns, 1u);
	EXPECT_FALSE(gs_image_file_tick(&image, 49 * ms));
	EXPECT_TRUE(gs_image_file_tick(&image, 1 * ms));
	EXPECT_EQ(image.current_frame, 2u);
}

TEST_F(ImageFile, AdvancesSeveralFramesInOneTickAndKeepsTheRest)
{
	load(colour_frames({10, 10, 10, 10}, 0));
	// Two delays of 100 ms are taken off 250 ms, which lands on frame 2 with 50 ms carried over to
	// the next tick.
	EXPECT_TRUE(gs_image_file_tick(&image, 250 * ms));
	EXPECT_EQ(image.current_frame, 2u);
	EXPECT_EQ(image.elapsed_ns, 50 * ms);
	ASSERT_NE(image.frame_pixels[2], nullptr);
	EXPECT_EQ(image.frame_pixels[1], nullptr) << "frames passed over are not cached";
	// Frame 2 uses palette index 3, so its RGBA bytes start 0, 0, 255.
	EXPECT_EQ(image.frame_pixels[2][0], 0);
	EXPECT_EQ(image.frame_pixels[2][2], 255) << "frame 2 is blue";
}

TEST_F(ImageFile, PlaysAsManyLoopsAsTheFileAsks)
{
	struct Case {
		int loops;
		std::vector<uint32_t> frames;
	};
	// Ticks of 101 ms over two frames of 100 ms each, eight ticks.
	const Case cases[] = {
		{-1, {0, 1}},                         // no looping block: once
		{3, {0, 1, 0, 1, 0, 1}},              // three times, then stays on the last frame
		{0, {0, 1, 0, 1, 0, 1, 0, 1, 0}},     // endless
		{65535, {0, 1, 0, 1, 0, 1, 0, 1, 0}}, // endless too
	};
	// Each tick overshoots by 1 ms and the excess adds up to just 8 ms after eight ticks, so one
	// tick never skips a frame. Three loops allow five changes and the last three ticks add
	// nothing, while endless playback gives 1 + 8 entries.
	for (const Case &c : cases) {
		load(colour_frames({10, 10}, c.loops));
		EXPECT_EQ(play(101 * ms, 8), c.frames) << "loops " << c.loops;
	}

	load(colour_frames({10, 10}, 3));
	// Runs far beyond the five possible changes, to check that the loop counter stops at 3 and the
	// last frame stays up.
	play(101 * ms, 20);
	EXPECT_EQ(image.current_loop, 3u);
	EXPECT_EQ(image.current_frame, 1u);
	EXPECT_FALSE(gs_image_file_tick(&image, 1000 * ms));
}

TEST_F(ImageFile, DecodesEachFrameOnceAndCopiesLaterLoops)
{
	load(colour_frames({10, 10, 10}, 0));
	// Three ticks visit frames 1, 2 and 0, which fills every cache slot and leaves frame 0 as the
	// last one decoded.
	play(101 * ms, 3);
	ASSERT_EQ(image.current_frame, 0u);
	uint8_t *slots[3];
	for (uint32_t i = 0; i < 3; i++) {
		slots[i] = image.frame_pixels[i];
		// A frame takes 2 * 2 * 4 = 16 bytes, so slot i must point 16 * i bytes into the one
		// shared cache block.
		ASSERT_EQ(slots[i], image.frame_cache + i * 16) << i;
	}
	EXPECT_EQ(image.last_decoded_frame, 0u);

	// Poison the cache: a later loop must hand out the cached bytes, not decode again.
	slots[1][0] = 42;
	play(101 * ms, 1);
	EXPECT_EQ(image.current_frame, 1u);
	EXPECT_EQ(image.frame_pixels[1][0], 42);
}

class ImageFileTexture : public graphics_test::GraphicsTest {
      protected:
	void TearDown() override
	{
		// The image goes first, so its texture is released before the base class tears down its
		// own state.
		gs_image_file_free(&image);
		GraphicsTest::TearDown();
	}

	// The lookup result is dereferenced unchecked, so call this only once the texture has been
	// created.
	const recording::FakeObject &texture() { return *rec().find(image.texture); }

	TempFolder folder;
	gs_image_file image = {};
};

TEST_F(ImageFileTexture, MakesAStillTextureAndDropsThePixels)
{
	const std::string file = folder.file("a.png", png(2, 1, png_rgba, 8, Bytes(8, 9)));
	gs_image_file_init(&image, file.c_str());
	gs_image_file_init_texture(&image);
	// The last argument is 0 for a still image, and 2 for the animation in the next test.
	EXPECT_EQ(rec().last("device_texture_create"), "device1, 2, 1, " + std::to_string(GS_RGBA) + ", 1, foreign, 0");
	EXPECT_EQ(image.pixels, nullptr);
	// Updating a still image must do nothing, so no map call may be recorded.
	gs_image_file_update_texture(&image);
	EXPECT_EQ(rec().count("gs_texture_map"), 0u);

	gs_image_file_free(&image);
	EXPECT_EQ(rec().count("gs_texture_destroy"), 1u);
	// The first free clears the record, so the second finds no texture and must not destroy it
	// twice.
	gs_image_file_free(&image);
	EXPECT_EQ(rec().count("gs_texture_destroy"), 1u);
}

TEST_F(ImageFileTexture, UploadsTheCurrentFrameOfAnAnimation)
{
	const std::string file = folder.file("a.gif", gif(colour_frames({10, 10}, 0)));
	gs_image_file_init(&image, file.c_str());
	gs_image_file_init_texture(&image);
	EXPECT_EQ(rec().last("device_texture_create"), "device1, 2, 2, " + std::to_string(GS_RGBA) + ", 1, foreign, 2");

	gs_image_file_update_texture(&image);
	ASSERT_NE(image.frame_pixels[0], nullptr) << "the current frame is cached on update";
	// One 2x2 frame of white in RGBA: 16 bytes of 255.
	const std::vector<uint8_t> white(16, 255);
	EXPECT_EQ(texture().pixels, white);

	ASSERT_TRUE(gs_image_file_tick(&image, 101 * ms));
	gs_image_file_update_texture(&image);
	const std::vector<uint8_t> red = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
	EXPECT_EQ(texture().pixels, red);
	// Each update maps the texture once, so two updates give two maps.
	EXPECT_EQ(rec().count("gs_texture_map"), 2u);
}

TEST_F(ImageFileTexture, HandsANullFrameToTheTextureWhenAFrameCannotBeDecoded)
{
	Gif broken = colour_frames({10, 10}, 0);
	// Only the second frame is broken, so the file still loads as an animation.
	broken.frames[1].minimum_code_size = 12; // a clear code of 4096
	const std::string file = folder.file("a.gif", gif(broken));
	gs_image_file_init(&image, file.c_str());
	ASSERT_TRUE(image.loaded);
	gs_image_file_init_texture(&image);
	// The tick still moves to frame 1 and returns true, because timing does not depend on the
	// frame being decodable.
	ASSERT_TRUE(gs_image_file_tick(&image, 101 * ms));
	// Drops messages from loading and ticking, so the one counted below comes from the update.
	log.clear();
	gs_image_file_update_texture(&image);
	EXPECT_EQ(log.count("gs_texture_set_image: Null 'data' parameter"), 1u);
}

} // namespace
