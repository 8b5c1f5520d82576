// Textures, render targets and staging surfaces in every colour format the core uses.
#include "opengl-test-support.hpp"

#include <cstring>

using namespace opengl_test;

namespace {

// Creates textures, render targets, depth buffers and staging surfaces in many formats and checks
// their contents through read_back or a mapped surface. The formats table and pattern drive the
// upload round trip, while the clear tests carry their own tables of expected channel values.
// Other tests cover dynamic mapping, region copies and staging. Refused calls are checked by their
// result together with the errors that log_capture collects, so the capture is set up before the
// calls it watches. Targets are unbound before they are destroyed.
struct FormatCase {
	gs_color_format format;
	uint32_t bytes_per_pixel;
	const char *name;
};

// The sizes are stated by hand because pattern and read_back both rely on them: a wrong one gives
// a buffer of the wrong length. The name only labels failures.
const FormatCase formats[] = {
	{GS_A8, 1, "A8"},
	{GS_R8, 1, "R8"},
	{GS_RGBA, 4, "RGBA"},
	{GS_BGRX, 4, "BGRX"},
	{GS_BGRA, 4, "BGRA"},
	{GS_R10G10B10A2, 4, "R10G10B10A2"},
	{GS_RGBA16, 8, "RGBA16"},
	{GS_R16, 2, "R16"},
	{GS_RGBA16F, 8, "RGBA16F"},
	{GS_RGBA32F, 16, "RGBA32F"},
	{GS_RG16F, 4, "RG16F"},
	{GS_RG32F, 8, "RG32F"},
	{GS_R16F, 2, "R16F"},
	{GS_R32F, 4, "R32F"},
	{GS_R8G8, 2, "R8G8"},
	{GS_RGBA_UNORM, 4, "RGBA_UNORM"},
	{GS_BGRX_UNORM, 4, "BGRX_UNORM"},
	{GS_BGRA_UNORM, 4, "BGRA_UNORM"},
	{GS_RG16, 4, "RG16"},
};

// Together with full_float this picks the branch in pattern; a float format missing from both
// would be filled with arbitrary bytes, which may form NaNs that need not survive a copy bit for
// bit.
bool half_float(gs_color_format format)
{
	return format == GS_RGBA16F || format == GS_RG16F || format == GS_R16F;
}

bool full_float(gs_color_format format)
{
	return format == GS_RGBA32F || format == GS_RG32F || format == GS_R32F;
}

// Pixel bytes that every format stores exactly: ordinary numbers for the float formats.
std::vector<uint8_t> pattern(const FormatCase &c, uint32_t pixels)
{
	std::vector<uint8_t> bytes((size_t)pixels * c.bytes_per_pixel);
	if (half_float(c.format)) {
		// 0x3C00 is 1.0 as a half float. The 15 pixels of four channels used here end at 0x3C00 +
		// 59 * 17 = 0x3FEB, still below 0x4000 (2.0), so each value is an ordinary number.
		for (size_t i = 0; i < bytes.size() / 2; i++) {
			const uint16_t half = (uint16_t)(0x3C00 + i * 17);
			memcpy(&bytes[i * 2], &half, 2);
		}
	} else if (full_float(c.format)) {
		for (size_t i = 0; i < bytes.size() / 4; i++) {
			// Steps of one eighth are exact in binary: -1, -0.875, -0.75 and so on, up to 6.375
			// for the 60th value.
			const float value = 0.125f * (float)i - 1.0f;
			memcpy(&bytes[i * 4], &value, 4);
		}
	} else {
		// The remaining formats hold plain integers, where any bit pattern is valid.
		for (size_t i = 0; i < bytes.size(); i++)
			bytes[i] = (uint8_t)(i * 37 + 11);
	}
	return bytes;
}

class OpenGLTexture : public ContextFixture {};

} // namespace

TEST_F(OpenGLTexture, StagesBackTheBytesItWasCreatedWithInEveryFormat)
{
	for (const FormatCase &c : formats) {
		// Five pixels across make rows of 5 bytes in the one-byte formats and 10 in the two-byte
		// ones, so row padding would break the comparison. In the X formats the unused fourth byte
		// must come back too.
		const std::vector<uint8_t> bytes = pattern(c, 5 * 3);
		const uint8_t *levels[] = {bytes.data()};
		gs_texture *texture = gs_texture_create(5, 3, c.format, 1, levels, 0);
		ASSERT_NE(texture, nullptr) << c.name;
		EXPECT_EQ(gs_texture_get_color_format(texture), c.format);
		EXPECT_EQ(read_back(texture, c.bytes_per_pixel), bytes) << c.name;
		gs_texture_destroy(texture);
	}
}

TEST_F(OpenGLTexture, ClearsRenderTargetsOfEveryFormatToTheColour)
{
	struct Expected {
		gs_color_format format;
		std::vector<int> channels; // as stored, in the staged order
		int tolerance;
	};
	// The channels are 0.25, 0.5 and 0.75 times 255: 63.75, 127.5 and 191.25. The middle one may
	// round either way, hence the tolerance of 1. The BGR formats list blue first.
	const Expected cases[] = {
		{GS_R8, {64}, 1},
		{GS_R8G8, {64, 128}, 1},
		{GS_RGBA, {64, 128, 191, 255}, 1},
		{GS_BGRA, {191, 128, 64, 255}, 1},
		{GS_BGRX, {191, 128, 64, 255}, 1},
	};
	const vec4 colour = {{{0.25f, 0.5f, 0.75f, 1.0f}}};
	for (const Expected &c : cases) {
		gs_texture *target = gs_texture_create(4, 4, c.format, 1, nullptr, GS_RENDER_TARGET);
		ASSERT_NE(target, nullptr);
		gs_set_render_target(target, nullptr);
		gs_clear(GS_CLEAR_COLOR, &colour, 1.0f, 0);
		gs_set_render_target(nullptr, nullptr);
		// With one byte per channel, the number of channels is also the pixel size.
		const std::vector<uint8_t> pixels = read_back(target, (uint32_t)c.channels.size());
		ASSERT_EQ(pixels.size(), 16 * c.channels.size()) << c.format;
		for (size_t i = 0; i < pixels.size(); i++)
			EXPECT_NEAR(pixels[i], c.channels[i % c.channels.size()], c.tolerance)
				<< "format " << c.format << " byte " << i;
		gs_texture_destroy(target);
	}

	// For the 16-bit integer formats 0.25 * 65535 = 16383.75 gives 16384 and 0.5 gives 32768 after
	// rounding. The half floats are the bit patterns of 0.25, 0.5, 0.75 and 1.
	const struct {
		gs_color_format format;
		std::vector<uint16_t> channels;
	} wide[] = {
		{GS_R16, {16384}},
		{GS_RG16, {16384, 32768}},
		{GS_RGBA16F, {0x3400, 0x3800, 0x3A00, 0x3C00}},
	};
	for (const auto &c : wide) {
		gs_texture *target = gs_texture_create(2, 2, c.format, 1, nullptr, GS_RENDER_TARGET);
		ASSERT_NE(target, nullptr);
		gs_set_render_target(target, nullptr);
		gs_clear(GS_CLEAR_COLOR, &colour, 1.0f, 0);
		// Unlike in the loop above, the target is still bound while it is read back, so this also
		// covers staging from the current render target.
		const std::vector<uint8_t> pixels = read_back(target, (uint32_t)c.channels.size() * 2);
		ASSERT_EQ(pixels.size(), 4 * c.channels.size() * 2);
		for (size_t i = 0; i < pixels.size() / 2; i++) {
			uint16_t value;
			memcpy(&value, &pixels[i * 2], 2);
			EXPECT_NEAR(value, c.channels[i % c.channels.size()], 1)
				<< "format " << c.format << " channel " << i;
		}
		gs_set_render_target(nullptr, nullptr);
		gs_texture_destroy(target);
	}
}

TEST_F(OpenGLTexture, EncodesTheClearColourWithFramebufferSrgb)
{
	gs_texture *target = gs_texture_create(2, 2, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
	gs_set_render_target(target, nullptr);
	gs_enable_framebuffer_srgb(true);
	EXPECT_TRUE(gs_framebuffer_srgb_enabled());
	const vec4 colour = {{{0.2140f, 0.5f, 0.0f, 1.0f}}};
	gs_clear(GS_CLEAR_COLOR, &colour, 1.0f, 0);
	gs_enable_framebuffer_srgb(false);
	const std::vector<uint8_t> pixels = read_back(target, 4);
	ASSERT_EQ(pixels.size(), 16u);
	EXPECT_NEAR(pixels[0], 128, 1); // 0.214 linear is about 0.5 encoded
	// 0.5 linear encodes to about 0.735, and 0.735 * 255 is about 188. Without encoding it would
	// be stored as 128.
	EXPECT_NEAR(pixels[1], 188, 1);
	EXPECT_EQ(pixels[2], 0);
	EXPECT_EQ(pixels[3], 255);
	gs_set_render_target(nullptr, nullptr);
	gs_texture_destroy(target);
}

TEST_F(OpenGLTexture, MapsDynamicTexturesForWriting)
{
	gs_texture *texture = gs_texture_create(3, 2, GS_BGRA, 1, nullptr, GS_DYNAMIC);
	ASSERT_NE(texture, nullptr);
	uint8_t *data = nullptr;
	uint32_t linesize = 0;
	ASSERT_TRUE(gs_texture_map(texture, &data, &linesize));
	// Three pixels of 4 bytes; the single memcpy of both rows below depends on there being no
	// padding.
	EXPECT_EQ(linesize, 12u);
	std::vector<uint8_t> bytes(24);
	for (size_t i = 0; i < bytes.size(); i++)
		bytes[i] = (uint8_t)(200 - i);
	memcpy(data, bytes.data(), bytes.size());
	gs_texture_unmap(texture);
	EXPECT_EQ(read_back(texture, 4), bytes);

	// set_image goes through the same mapping, flipped here.
	std::vector<uint8_t> rows(24);
	for (size_t i = 0; i < rows.size(); i++)
		rows[i] = (uint8_t)i;
	gs_texture_set_image(texture, rows.data(), 12, true);
	// The flip swaps whole rows and leaves the bytes within them in order: 12 to 23 come first,
	// then 0 to 11.
	std::vector<uint8_t> flipped(rows.begin() + 12, rows.end());
	flipped.insert(flipped.end(), rows.begin(), rows.begin() + 12);
	EXPECT_EQ(read_back(texture, 4), flipped);
	gs_texture_destroy(texture);
}

TEST_F(OpenGLTexture, RefusesToMapAStaticTexture)
{
	log_capture log;
	gs_texture *texture = gs_texture_create(2, 2, GS_RGBA, 1, nullptr, 0);
	uint8_t *data = nullptr;
	uint32_t linesize = 0;
	EXPECT_FALSE(gs_texture_map(texture, &data, &linesize));
	// The whole list is compared, so creating the texture must not log an error either.
	EXPECT_EQ(log.texts(LOG_ERROR),
		  std::vector<std::string>{"gs_texture_map: only dynamic 2D textures can be mapped"});
	gs_texture_destroy(texture);
}

TEST_F(OpenGLTexture, CopiesRegionsBetweenTextures)
{
	std::vector<uint8_t> source(4 * 4 * 4);
	for (size_t i = 0; i < source.size(); i++)
		source[i] = (uint8_t)i;
	const uint8_t *levels[] = {source.data()};
	gs_texture *src = gs_texture_create(4, 4, GS_RGBA, 1, levels, 0);
	gs_texture *dst = gs_texture_create(4, 4, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
	// A texture created without data has undefined contents, so it is cleared to make the pixels
	// outside the copied region predictable.
	const vec4 black = {{{0, 0, 0, 0}}};
	gs_set_render_target(dst, nullptr);
	gs_clear(GS_CLEAR_COLOR, &black, 1.0f, 0);
	gs_set_render_target(nullptr, nullptr);

	// Two by two pixels go from (1, 2) in the source to (2, 1) in the destination. The first lands
	// at byte (1 * 4 + 2) * 4 = 24 and comes from byte (2 * 4 + 1) * 4 = 36.
	gs_copy_texture_region(dst, 2, 1, src, 1, 2, 2, 2);
	std::vector<uint8_t> expected(64, 0);
	for (int y = 0; y < 2; y++)
		for (int x = 0; x < 2; x++)
			for (int b = 0; b < 4; b++)
				expected[((1 + y) * 4 + 2 + x) * 4 + b] = source[((2 + y) * 4 + 1 + x) * 4 + b];
	EXPECT_EQ(read_back(dst, 4), expected);

	gs_copy_texture(dst, src);
	EXPECT_EQ(read_back(dst, 4), source);
	gs_texture_destroy(src);
	gs_texture_destroy(dst);
}

TEST_F(OpenGLTexture, StagingRefusesATextureOfAnotherShape)
{
	log_capture log;
	gs_texture *texture = gs_texture_create(4, 4, GS_RGBA, 1, nullptr, 0);
	// Size and bytes per pixel match the texture; the channel order alone is enough for a refusal.
	gs_stagesurface *surface = gs_stagesurface_create(4, 4, GS_BGRA);
	ASSERT_NE(surface, nullptr);
	gs_stage_texture(surface, texture);
	uint8_t *data = nullptr;
	uint32_t linesize = 0;
	EXPECT_FALSE(gs_stagesurface_map(surface, &data, &linesize));
	// One error covers both calls: the refused stage reports it, and the failed map adds none.
	ASSERT_EQ(log.texts(LOG_ERROR).size(), 1u);
	EXPECT_NE(log.texts(LOG_ERROR)[0].find("does not fit"), std::string::npos);
	gs_stagesurface_destroy(surface);
	gs_texture_destroy(texture);
}

TEST_F(OpenGLTexture, StagingSurfacesAlternateWhileTheOtherIsMapped)
{
	gs_texture *target = gs_texture_create(2, 1, GS_R8, 1, nullptr, GS_RENDER_TARGET);
	gs_stagesurface *surfaces[2] = {gs_stagesurface_create(2, 1, GS_R8), gs_stagesurface_create(2, 1, GS_R8)};
	for (int frame = 0; frame < 4; frame++) {
		const float level = (float)(frame * 50) / 255.0f;
		const vec4 colour = {{{level, level, level, 1.0f}}};
		gs_set_render_target(target, nullptr);
		gs_clear(GS_CLEAR_COLOR, &colour, 1.0f, 0);
		gs_set_render_target(nullptr, nullptr);
		gs_stage_texture(surfaces[frame % 2], target);
		// Nothing was staged before frame 0. Later passes map the other surface, so the levels
		// checked are 0, 50 and 100.
		if (frame == 0)
			continue;
		uint8_t *data = nullptr;
		uint32_t linesize = 0;
		ASSERT_TRUE(gs_stagesurface_map(surfaces[(frame - 1) % 2], &data, &linesize));
		EXPECT_EQ(data[0], (frame - 1) * 50);
		gs_stagesurface_unmap(surfaces[(frame - 1) % 2]);
	}
	gs_stagesurface_destroy(surfaces[0]);
	gs_stagesurface_destroy(surfaces[1]);
	gs_texture_destroy(target);
}

TEST_F(OpenGLTexture, BuildsMipmapsAndMakesCubeVolumeAndDepthObjects)
{
	std::vector<uint8_t> bytes(16 * 16 * 4, 0x80);
	const uint8_t *levels[] = {bytes.data()};
	// A level count of 0 goes with GS_BUILD_MIPMAPS, and pixels are supplied for the base level
	// alone.
	gs_texture *mipmapped = gs_texture_create(16, 16, GS_RGBA, 0, levels, GS_BUILD_MIPMAPS);
	EXPECT_NE(mipmapped, nullptr);
	gs_texture_destroy(mipmapped);

	gs_cubetexture *cube = gs_cubetexture_create(8, GS_BGRA, 1, nullptr, GS_RENDER_TARGET);
	ASSERT_NE(cube, nullptr);
	EXPECT_EQ(gs_get_texture_type(cube), GS_TEXTURE_CUBE);
	EXPECT_EQ(gs_cubetexture_get_size(cube), 8u);
	gs_set_cube_render_target(cube, GS_NEGATIVE_Z, nullptr);
	const vec4 colour = {{{1, 0, 0, 1}}};
	gs_clear(GS_CLEAR_COLOR, &colour, 1.0f, 0);
	gs_set_render_target(nullptr, nullptr);
	gs_cubetexture_destroy(cube);

	gs_voltexture *volume = gs_voltexture_create(4, 4, 2, GS_R8, 1, nullptr, 0);
	ASSERT_NE(volume, nullptr);
	EXPECT_EQ(gs_get_texture_type(volume), GS_TEXTURE_3D);
	EXPECT_EQ(gs_voltexture_get_depth(volume), 2u);
	gs_voltexture_destroy(volume);

	// The clear below asks for depth and stencil with every format, including GS_Z16 and GS_Z32F,
	// which have no stencil part.
	for (gs_zstencil_format format : {GS_Z16, GS_Z24_S8, GS_Z32F, GS_Z32F_S8X24}) {
		gs_zstencil *depth = gs_zstencil_create(8, 8, format);
		ASSERT_NE(depth, nullptr) << format;
		gs_texture *target = gs_texture_create(8, 8, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
		gs_set_render_target(target, depth);
		EXPECT_EQ(gs_get_zstencil_target(), depth);
		gs_clear(GS_CLEAR_COLOR | GS_CLEAR_DEPTH | GS_CLEAR_STENCIL, &colour, 1.0f, 0);
		gs_set_render_target(nullptr, nullptr);
		gs_zstencil_destroy(depth);
		gs_texture_destroy(target);
	}
}

TEST_F(OpenGLTexture, RefusesUnknownFormatsAndEmptySizes)
{
	log_capture log;
	EXPECT_EQ(gs_texture_create(4, 4, GS_UNKNOWN, 1, nullptr, 0), nullptr);
	EXPECT_EQ(gs_texture_create(0, 4, GS_RGBA, 1, nullptr, 0), nullptr);
	EXPECT_EQ(gs_stagesurface_create(4, 4, GS_DXT1), nullptr);
	// Exactly one error for each refused call.
	EXPECT_EQ(log.texts(LOG_ERROR).size(), 3u);
}
