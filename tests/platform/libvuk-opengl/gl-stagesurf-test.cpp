// Staging surfaces read back asynchronously: each keeps the frame staged into it while later frames
// are drawn and staged, a map right after the stage waits for the copy, and rows are tightly packed
// whatever the width.
#include "opengl-test-support.hpp"

#include <cstring>

using namespace opengl_test;

namespace {

// Each test draws a known picture, stages it with gs_stage_texture, maps the staging surface and
// compares the mapped bytes with what was drawn. The full HD tests share frame_level, draw_frame
// and bytes_unlike, so the frame number alone fixes the expected bytes. The small-shape tests
// compare whole byte vectors instead. A surface is unmapped before it is staged into again or
// destroyed.
constexpr uint32_t frame_width = 1920, frame_height = 1080;

class OpenGLStageSurface : public ContextFixture {};

// Frame N clears the picture to a grey of its own, different from its neighbours'.
uint8_t frame_level(int frame)
{
	// Frames 0 to 5 give 10, 50, 90, 130, 170 and 210. Frame 7 would be 290 and wrap to 34, so
	// longer runs need a smaller step.
	return static_cast<uint8_t>(frame * 40 + 10);
}

void draw_frame(gs_texture *target, int frame)
{
	// Dividing by 255 lets the 8-bit target round back to exactly this level, so the tests can
	// compare without a tolerance.
	const float level = static_cast<float>(frame_level(frame)) / 255.0f;
	const vec4 colour = {{{level, level, level, 1.0f}}};
	gs_set_render_target(target, nullptr);
	gs_clear(GS_CLEAR_COLOR, &colour, 1.0f, 0);
	gs_set_render_target(nullptr, nullptr);
}

// The bytes of a mapped BGRA frame that are not the frame's grey, counted.
size_t bytes_unlike(const uint8_t *data, uint32_t linesize, uint8_t level)
{
	// Alpha is left out because draw_frame clears it to 1, not to the grey. A completely stale
	// frame counts 1920 * 1080 * 3 = 6220800, and one total keeps a failure to a single message.
	size_t unlike = 0;
	for (uint32_t y = 0; y < frame_height; y++) {
		const uint8_t *row = data + static_cast<size_t>(y) * linesize;
		for (uint32_t x = 0; x < frame_width; x++)
			for (int channel = 0; channel < 3; channel++)
				unlike += row[x * 4 + channel] != level;
	}
	return unlike;
}

} // namespace

TEST_F(OpenGLStageSurface, AFrameMappedAfterTheNextWasStagedHasItsOwnBytes)
{
	gs_texture *target = gs_texture_create(frame_width, frame_height, GS_BGRA, 1, nullptr, GS_RENDER_TARGET);
	gs_stagesurface *surfaces[2] = {gs_stagesurface_create(frame_width, frame_height, GS_BGRA),
					gs_stagesurface_create(frame_width, frame_height, GS_BGRA)};
	ASSERT_NE(target, nullptr);
	ASSERT_NE(surfaces[0], nullptr);
	ASSERT_NE(surfaces[1], nullptr);
	// Frame 0 is staged ahead of the loop so that its first pass already has a previous frame to
	// map.
	draw_frame(target, 0);
	gs_stage_texture(surfaces[0], target);
	for (int frame = 1; frame < 6; frame++) {
		SCOPED_TRACE(frame);
		draw_frame(target, frame);
		// The newer frame is staged before the older one is mapped. In pass 2, frame 2 goes into
		// surfaces[0] while surfaces[1] must still hold frame 1, grey 50.
		gs_stage_texture(surfaces[frame % 2], target);
		gs_flush();
		gs_stagesurface *previous = surfaces[(frame - 1) % 2];
		uint8_t *data = nullptr;
		uint32_t linesize = 0;
		ASSERT_TRUE(gs_stagesurface_map(previous, &data, &linesize));
		EXPECT_EQ(linesize, frame_width * 4);
		EXPECT_EQ(bytes_unlike(data, linesize, frame_level(frame - 1)), 0u);
		// The next pass stages into this same surface, so it has to be unmapped by then.
		gs_stagesurface_unmap(previous);
	}
	gs_stagesurface_destroy(surfaces[0]);
	gs_stagesurface_destroy(surfaces[1]);
	gs_texture_destroy(target);
}

TEST_F(OpenGLStageSurface, AMapRightAfterTheStageWaitsForTheCopy)
{
	gs_texture *target = gs_texture_create(frame_width, frame_height, GS_BGRA, 1, nullptr, GS_RENDER_TARGET);
	gs_stagesurface *surface = gs_stagesurface_create(frame_width, frame_height, GS_BGRA);
	ASSERT_NE(surface, nullptr);
	// One surface serves all three frames, so a map that returned too early could show the
	// previous grey, such as 10 where 50 is due.
	for (int frame = 0; frame < 3; frame++) {
		SCOPED_TRACE(frame);
		draw_frame(target, frame);
		// No flush: the map itself must start the copy and wait for it.
		gs_stage_texture(surface, target);
		uint8_t *data = nullptr;
		uint32_t linesize = 0;
		ASSERT_TRUE(gs_stagesurface_map(surface, &data, &linesize));
		EXPECT_EQ(bytes_unlike(data, linesize, frame_level(frame)), 0u);
		gs_stagesurface_unmap(surface);
		// A second map of the same copy has nothing to wait for and the same bytes.
		ASSERT_TRUE(gs_stagesurface_map(surface, &data, &linesize));
		EXPECT_EQ(bytes_unlike(data, linesize, frame_level(frame)), 0u);
		gs_stagesurface_unmap(surface);
	}
	gs_stagesurface_destroy(surface);
	gs_texture_destroy(target);
}

TEST_F(OpenGLStageSurface, AnUnstagedSurfaceDoesNotMap)
{
	gs_stagesurface *surface = gs_stagesurface_create(5, 3, GS_R8);
	ASSERT_NE(surface, nullptr);
	uint8_t *data = nullptr;
	uint32_t linesize = 0;
	EXPECT_FALSE(gs_stagesurface_map(surface, &data, &linesize));
	gs_stagesurface_destroy(surface);
}

// The pixel size is written out by hand, so the expected row length does not come from the library
// under test.
struct OddShapeCase {
	gs_color_format format;
	uint32_t bytes_per_pixel;
	uint32_t width, height;
};

TEST_F(OpenGLStageSurface, RowsOfOddWidthsArePackedTightly)
{
	// Most of these rows are not a multiple of 4 bytes, the default row alignment of OpenGL pixel
	// transfers: 641 R8 pixels would be padded to 644 bytes and 333 R8G8 pixels from 666 to 668.
	const OddShapeCase cases[] = {
		{GS_R8, 1, 1, 1},   {GS_R8, 1, 641, 3}, {GS_R8, 1, 1279, 7}, {GS_R8G8, 2, 333, 5},
		{GS_R8G8, 2, 1, 2}, {GS_R16, 2, 3, 3},  {GS_BGRA, 4, 7, 3},  {GS_RGBA16F, 8, 5, 2},
		{GS_R8, 1, 2, 1},   {GS_R8G8, 2, 3, 9}, {GS_R16, 2, 641, 1},
	};
	for (const OddShapeCase &c : cases) {
		SCOPED_TRACE(testing::Message() << "format " << c.format << ", " << c.width << "x" << c.height);
		const uint32_t row = c.width * c.bytes_per_pixel;
		std::vector<uint8_t> bytes(static_cast<size_t>(row) * c.height);
		// The step of 37 is odd, so byte values repeat only after 256 bytes and a shifted row
		// shows up.
		for (size_t i = 0; i < bytes.size(); i++)
			// Keeps half floats ordinary numbers: high bytes 0x3C..0x3F.
			bytes[i] = c.format == GS_RGBA16F && i % 2 ? static_cast<uint8_t>(0x3C + i % 4)
								   : static_cast<uint8_t>(i * 37 + 11);
		const uint8_t *levels[] = {bytes.data()};
		gs_texture *texture = gs_texture_create(c.width, c.height, c.format, 1, levels, 0);
		gs_stagesurface *surface = gs_stagesurface_create(c.width, c.height, c.format);
		ASSERT_NE(texture, nullptr);
		ASSERT_NE(surface, nullptr);
		gs_stage_texture(surface, texture);
		uint8_t *data = nullptr;
		uint32_t linesize = 0;
		ASSERT_TRUE(gs_stagesurface_map(surface, &data, &linesize));
		EXPECT_EQ(linesize, row);
		// Comparing one unbroken run works only with packed rows; a single padding byte would
		// shift every row after the first.
		EXPECT_EQ(std::vector<uint8_t>(data, data + bytes.size()), bytes);
		gs_stagesurface_unmap(surface);
		gs_stagesurface_destroy(surface);
		gs_texture_destroy(texture);
	}
}

TEST_F(OpenGLStageSurface, ATwoPlaneFrameWithAnOddChromaWidthKeepsItsChromaRowsAfterTheLuma)
{
	// 18 pixels across: the chroma plane is 9 pairs wide, 18 bytes a row like the luma.
	constexpr uint32_t width = 18, height = 6;
	gs_texture *luma = nullptr, *chroma = nullptr;
	ASSERT_TRUE(gs_texture_create_nv12(&luma, &chroma, width, height, GS_RENDER_TARGET));
	gs_stagesurface *surface = gs_stagesurface_create_nv12(width, height);
	ASSERT_NE(surface, nullptr);
	const vec4 luma_colour = {{{100.0f / 255.0f, 0.0f, 0.0f, 1.0f}}};
	const vec4 chroma_colour = {{{60.0f / 255.0f, 200.0f / 255.0f, 0.0f, 1.0f}}};
	gs_set_render_target(luma, nullptr);
	gs_clear(GS_CLEAR_COLOR, &luma_colour, 1.0f, 0);
	gs_set_render_target(chroma, nullptr);
	gs_clear(GS_CLEAR_COLOR, &chroma_colour, 1.0f, 0);
	gs_set_render_target(nullptr, nullptr);
	// Only the luma texture is passed, yet the mapped data must hold both planes.
	gs_stage_texture(surface, luma);

	uint8_t *data = nullptr;
	uint32_t linesize = 0;
	ASSERT_TRUE(gs_stagesurface_map(surface, &data, &linesize));
	EXPECT_EQ(linesize, width);
	std::vector<uint8_t> expected(static_cast<size_t>(width) * height, 100);
	// The product runs left to right: 18 / 2 * 6 / 2 = 27 pairs, or 54 bytes after the 108 of
	// luma, 162 in all.
	for (uint32_t pair = 0; pair < width / 2 * height / 2; pair++) {
		expected.push_back(60);
		expected.push_back(200);
	}
	EXPECT_EQ(std::vector<uint8_t>(data, data + expected.size()), expected);
	gs_stagesurface_unmap(surface);
	gs_stagesurface_destroy(surface);
	gs_texture_destroy(luma);
	gs_texture_destroy(chroma);
}
