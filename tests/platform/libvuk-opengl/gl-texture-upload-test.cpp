// Blue-first textures that are never drawn into keep their uploaded bytes as given: read back,
// sampled (raw and sRGB-decoded, alpha of the X formats as 1) and copied to and from render targets
// they must give what a texture in GL's channel order gives; copies between RGBA and BGRA keep
// each channel; a picture just written copies as it will be read.
#include "opengl-test-support.hpp"

#include "libvuk/graphics/effect.h"

#include <cstring>
#include <functional>

using namespace opengl_test;

namespace {

constexpr uint32_t picture_side = 16;

struct upload_case {
	const char *name;
	gs_color_format format;
	bool has_alpha;
};

constexpr upload_case upload_cases[] = {
	{"BGRX", GS_BGRX, false},
	{"BGRA", GS_BGRA, true},
	{"BGRX_UNORM", GS_BGRX_UNORM, false},
	{"BGRA_UNORM", GS_BGRA_UNORM, true},
};

// Every byte differs from its neighbours, alpha included, so a swapped or dropped channel shows.
std::vector<uint8_t> picture_bytes()
{
	std::vector<uint8_t> bytes(picture_side * picture_side * 4);
	for (size_t i = 0; i < bytes.size(); i++)
		bytes[i] = uint8_t(i * 37 + 11);
	return bytes;
}

// The ways the core fills a texture it does not draw into.
struct fill_case {
	const char *name;
	std::function<gs_texture *(gs_color_format, const std::vector<uint8_t> &)> make;
};

const fill_case fill_cases[] = {
	{"created with its pixels",
	 [](gs_color_format format, const std::vector<uint8_t> &bytes) {
		 const uint8_t *levels[] = {bytes.data()};
		 return gs_texture_create(picture_side, picture_side, format, 1, levels, 0);
	 }},
	{"dynamic, set",
	 [](gs_color_format format, const std::vector<uint8_t> &bytes) {
		 gs_texture *texture = gs_texture_create(picture_side, picture_side, format, 1, nullptr, GS_DYNAMIC);
		 if (texture)
			 gs_texture_set_image(texture, bytes.data(), picture_side * 4, false);
		 return texture;
	 }},
};

// The same bytes in a render target, which keeps GL's channel order.
gs_texture *drawable_copy(gs_color_format format, const std::vector<uint8_t> &bytes)
{
	gs_texture *texture =
		gs_texture_create(picture_side, picture_side, format, 1, nullptr, GS_RENDER_TARGET | GS_DYNAMIC);
	if (texture)
		gs_texture_set_image(texture, bytes.data(), picture_side * 4, false);
	return texture;
}

class OpenGLTextureUpload : public ContextFixture {
      protected:
	void SetUp() override
	{
		ContextFixture::SetUp();
		drawing = gs_effect_create_from_file(effect_path("default.effect").c_str(), nullptr);
		ASSERT_NE(drawing, nullptr);
	}
	void TearDown() override
	{
		gs_set_render_target(nullptr, nullptr);
		gs_effect_destroy(drawing);
		ContextFixture::TearDown();
	}

	// The texture drawn unblended over an sRGB target, decoded and encoded again or raw.
	std::vector<uint8_t> sampled(gs_texture *texture, bool decoded)
	{
		gs_texture *target =
			gs_texture_create(picture_side, picture_side, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
		EXPECT_NE(target, nullptr);
		if (!target)
			return {};
		begin_target(target);
		gs_enable_framebuffer_srgb(decoded);
		gs_blend_state_push();
		gs_enable_blending(false);
		gs_effect_param *image = gs_effect_get_param_by_name(drawing, "image");
		if (decoded)
			gs_effect_set_texture_srgb(image, texture);
		else
			gs_effect_set_texture(image, texture);
		while (gs_effect_loop(drawing, "Draw"))
			gs_draw_sprite(texture, 0, 0, 0);
		gs_blend_state_pop();
		gs_enable_framebuffer_srgb(false);
		gs_set_render_target(nullptr, nullptr);
		std::vector<uint8_t> pixels = read_back(target, 4);
		gs_texture_destroy(target);
		return pixels;
	}

	gs_effect *drawing = nullptr;
};

} // namespace

TEST_F(OpenGLTextureUpload, ReadsBackAndSamplesAsATextureInGlChannelOrder)
{
	const std::vector<uint8_t> bytes = picture_bytes();
	for (const upload_case &format : upload_cases) {
		gs_texture *reference = drawable_copy(format.format, bytes);
		ASSERT_NE(reference, nullptr) << format.name;
		for (const fill_case &fill : fill_cases) {
			SCOPED_TRACE(std::string(format.name) + ", " + fill.name);
			gs_texture *texture = fill.make(format.format, bytes);
			ASSERT_NE(texture, nullptr);
			EXPECT_EQ(read_back(texture, 4), bytes);

			// Red, green, blue, alpha from the blue-first bytes; alpha 1 where there is none.
			std::vector<uint8_t> expected(bytes.size());
			for (size_t pixel = 0; pixel < picture_side * picture_side; pixel++) {
				const uint8_t *in = &bytes[pixel * 4];
				uint8_t *out = &expected[pixel * 4];
				out[0] = in[2];
				out[1] = in[1];
				out[2] = in[0];
				out[3] = format.has_alpha ? in[3] : 255;
			}
			EXPECT_EQ(sampled(texture, false), expected);
			EXPECT_EQ(sampled(texture, false), sampled(reference, false));
			EXPECT_EQ(sampled(texture, true), sampled(reference, true));
			gs_texture_destroy(texture);
		}
		gs_texture_destroy(reference);
	}
}

TEST_F(OpenGLTextureUpload, CopiesToAndFromRenderTargetsKeepTheChannels)
{
	const std::vector<uint8_t> bytes = picture_bytes();
	for (const upload_case &format : upload_cases) {
		SCOPED_TRACE(format.name);
		const fill_case &fill = fill_cases[1];
		gs_texture *uploaded = fill.make(format.format, bytes);
		gs_texture *target =
			gs_texture_create(picture_side, picture_side, format.format, 1, nullptr, GS_RENDER_TARGET);
		ASSERT_NE(uploaded, nullptr);
		ASSERT_NE(target, nullptr);

		gs_copy_texture(target, uploaded);
		EXPECT_EQ(read_back(target, 4), bytes);
		EXPECT_EQ(sampled(target, false), sampled(uploaded, false));

		// A region the other way, into a texture holding other bytes.
		const std::vector<uint8_t> others(bytes.size(), 0x5A);
		gs_texture *second = fill.make(format.format, others);
		ASSERT_NE(second, nullptr);
		gs_copy_texture_region(second, 3, 5, target, 2, 1, 6, 4);
		std::vector<uint8_t> expected = others;
		for (uint32_t y = 0; y < 4; y++)
			memcpy(&expected[((5 + y) * picture_side + 3) * 4], &bytes[((1 + y) * picture_side + 2) * 4],
			       6 * 4);
		EXPECT_EQ(read_back(second, 4), expected);

		gs_texture_destroy(second);
		gs_texture_destroy(target);
		gs_texture_destroy(uploaded);
	}
}

TEST_F(OpenGLTextureUpload, CopiesBetweenRgbaAndBgraKeepEachChannelsValue)
{
	const struct {
		const char *name;
		gs_color_format from;
		uint32_t from_flags;
		gs_color_format to;
		uint32_t to_flags;
	} cases[] = {
		{"RGBA into a BGRA target", GS_RGBA, GS_DYNAMIC, GS_BGRA, GS_RENDER_TARGET},
		{"uploaded BGRA into an RGBA target", GS_BGRA, GS_DYNAMIC, GS_RGBA, GS_RENDER_TARGET},
		{"a BGRA target into an RGBA target", GS_BGRA, GS_RENDER_TARGET | GS_DYNAMIC, GS_RGBA,
		 GS_RENDER_TARGET},
		{"an RGBA target into uploaded BGRA", GS_RGBA, GS_RENDER_TARGET | GS_DYNAMIC, GS_BGRA, GS_DYNAMIC},
	};
	const std::vector<uint8_t> bytes = picture_bytes();
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		gs_texture *from = gs_texture_create(picture_side, picture_side, c.from, 1, nullptr, c.from_flags);
		gs_texture *to = gs_texture_create(picture_side, picture_side, c.to, 1, nullptr, c.to_flags);
		ASSERT_NE(from, nullptr);
		ASSERT_NE(to, nullptr);
		gs_texture_set_image(from, bytes.data(), picture_side * 4, false);
		gs_copy_texture(to, from);
		EXPECT_EQ(sampled(to, false), sampled(from, false));
		EXPECT_EQ(sampled(to, true), sampled(from, true));
		gs_texture_destroy(to);
		gs_texture_destroy(from);
	}
}

// A picture just written and not yet read is copied from where it lies in it, and a newer picture
// written over it is what the next copy and read give.
TEST_F(OpenGLTextureUpload, PicturesJustWrittenCopyTheirOwnRegionsAndTheNewestPicture)
{
	const std::vector<uint8_t> bytes = picture_bytes();
	const std::vector<uint8_t> others(bytes.size(), 0x5A);
	std::vector<uint8_t> newer(bytes.size());
	for (size_t i = 0; i < newer.size(); i++)
		newer[i] = uint8_t(i * 11 + 3);
	// Red first, as the CPU converts decoded frames, and blue first.
	for (const gs_color_format format : {GS_RGBA, GS_BGRA}) {
		SCOPED_TRACE(format == GS_RGBA ? "RGBA" : "BGRA");
		gs_texture *uploaded = fill_cases[1].make(format, bytes);
		gs_texture *target = drawable_copy(format, others);
		ASSERT_NE(uploaded, nullptr);
		ASSERT_NE(target, nullptr);

		gs_copy_texture_region(target, 3, 5, uploaded, 2, 1, 6, 4);
		std::vector<uint8_t> expected = others;
		for (uint32_t y = 0; y < 4; y++)
			memcpy(&expected[((5 + y) * picture_side + 3) * 4], &bytes[((1 + y) * picture_side + 2) * 4],
			       6 * 4);
		EXPECT_EQ(read_back(target, 4), expected);

		gs_texture_set_image(uploaded, newer.data(), picture_side * 4, false);
		gs_copy_texture(target, uploaded);
		EXPECT_EQ(read_back(target, 4), newer);
		EXPECT_EQ(read_back(uploaded, 4), newer);

		gs_texture_destroy(target);
		gs_texture_destroy(uploaded);
	}
}
