// Render targets the CPU reads where the software renderer drew them: the bytes match what staging
// reads back, whatever the width, and a read waits for the draws queued before it.
#include "opengl-test-support.hpp"

#include <string_view>
#include <vector>

using namespace opengl_test;

namespace {

// Compares what gs_texture_read_drawn gives with known bytes and with a staging read-back, on
// targets filled by a copy or a clear. The fixture skips its tests unless the renderer's name
// starts with llvmpipe. Pictures come from pattern, and read_drawn turns the mapped rows into a
// tightly packed vector that can be compared whole.
class OpenGLCpuReadable : public ContextFixture {
      protected:
	void SetUp() override
	{
		// The renderer can be asked for its name only once the base fixture has set up the
		// context. A skip raised in SetUp keeps the test body from running.
		ContextFixture::SetUp();
		if (!std::string_view(gs_get_renderer()).starts_with("llvmpipe"))
			GTEST_SKIP() << "only the software renderer shares its render targets' memory";
	}
};

// Every byte differs from its neighbours' and the rows', so a row read from the wrong place shows.
std::vector<uint8_t> pattern(uint32_t width, uint32_t height)
{
	std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
	// The second term adds 13 for each row: at width 7 a row is 28 bytes, so byte 28, the first of
	// row 1, is 28 * 7 + 13 = 209.
	for (size_t i = 0; i < bytes.size(); i++)
		bytes[i] = static_cast<uint8_t>(i * 7 + i / (width * 4) * 13);
	return bytes;
}

// Copies width * 4 bytes from each row and steps by linesize, so padding at the end of a row is
// left out. A refused read gives an empty vector, which then fails the caller's comparison.
std::vector<uint8_t> read_drawn(gs_texture *texture)
{
	const uint32_t width = gs_texture_get_width(texture);
	const uint32_t height = gs_texture_get_height(texture);
	const uint8_t *data = nullptr;
	uint32_t linesize = 0;
	std::vector<uint8_t> pixels;
	if (!gs_texture_read_drawn(texture, &data, &linesize))
		return pixels;
	for (uint32_t y = 0; y < height; y++)
		pixels.insert(pixels.end(), data + (size_t)y * linesize,
			      data + (size_t)y * linesize + (size_t)width * 4);
	return pixels;
}

} // namespace

TEST_F(OpenGLCpuReadable, GivesTheBytesStagingReadsBackAtEveryWidth)
{
	struct size {
		uint32_t width, height;
	};
	// The rows take 4, 28, 68 and 7684 bytes, none a multiple of 16, so a linesize rounded up for
	// alignment differs from the packed row length.
	for (const size sizes : {size{1, 1}, size{7, 3}, size{17, 5}, size{1921, 6}}) {
		SCOPED_TRACE(testing::Message() << sizes.width << "x" << sizes.height);
		const std::vector<uint8_t> bytes = pattern(sizes.width, sizes.height);
		const uint8_t *levels[] = {bytes.data()};
		gs_texture *picture = gs_texture_create(sizes.width, sizes.height, GS_RGBA, 1, levels, 0);
		gs_texture *target = gs_texture_create(sizes.width, sizes.height, GS_RGBA, 1, nullptr,
						       GS_RENDER_TARGET | GS_CPU_READABLE);
		ASSERT_NE(picture, nullptr);
		ASSERT_NE(target, nullptr);
		gs_copy_texture(target, picture);
		const std::vector<uint8_t> drawn = read_drawn(target);
		EXPECT_EQ(drawn, bytes);
		EXPECT_EQ(drawn, read_back(target, 4));
		gs_texture_destroy(target);
		gs_texture_destroy(picture);
	}
}

TEST_F(OpenGLCpuReadable, AReadRightAfterADrawGivesThatDraw)
{
	constexpr uint32_t width = 1920, height = 1080;
	gs_texture *target = gs_texture_create(width, height, GS_RGBA, 1, nullptr, GS_RENDER_TARGET | GS_CPU_READABLE);
	ASSERT_NE(target, nullptr);
	for (int frame = 0; frame < 4; frame++) {
		SCOPED_TRACE(frame);
		// The levels are 20, 80, 140 and 200, so a read that returned the previous frame would
		// differ in every colour byte.
		const uint8_t level = static_cast<uint8_t>(frame * 60 + 20);
		const vec4 colour = {{{level / 255.0f, level / 255.0f, level / 255.0f, 1.0f}}};
		begin_target(target);
		gs_clear(GS_CLEAR_COLOR, &colour, 1.0f, 0);
		gs_set_render_target(nullptr, nullptr);
		// Nothing here flushes or waits after the clear: the read itself has to do the waiting.
		const std::vector<uint8_t> drawn = read_drawn(target);
		ASSERT_EQ(drawn.size(), size_t{width} * height * 4);
		size_t unlike = 0;
		for (size_t i = 0; i < drawn.size(); i++)
			unlike += drawn[i] != (i % 4 == 3 ? 255 : level);
		EXPECT_EQ(unlike, 0u);
	}
	gs_texture_destroy(target);
}

// A blue-first target is stored red first, so its memory does not hold its format's bytes.
TEST_F(OpenGLCpuReadable, OnlyRedFirstRenderTargetsAskedToBeReadableAreRead)
{
	const std::vector<uint8_t> bytes = pattern(4, 4);
	const uint8_t *levels[] = {bytes.data()};
	gs_texture *unasked = gs_texture_create(4, 4, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
	gs_texture *blue_first = gs_texture_create(4, 4, GS_BGRA, 1, nullptr, GS_RENDER_TARGET | GS_CPU_READABLE);
	gs_texture *picture = gs_texture_create(4, 4, GS_RGBA, 1, levels, GS_CPU_READABLE);
	// Each texture misses one condition: the first was not asked to be readable, the second is
	// blue first, and the third is no render target.
	for (gs_texture *texture : {unasked, blue_first, picture}) {
		ASSERT_NE(texture, nullptr);
		const uint8_t *data = nullptr;
		uint32_t linesize = 0;
		EXPECT_FALSE(gs_texture_read_drawn(texture, &data, &linesize));
		gs_texture_destroy(texture);
	}
}
