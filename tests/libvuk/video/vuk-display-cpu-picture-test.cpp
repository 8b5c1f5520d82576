// A canvas's picture scaled for a display by the CPU against the renderer's own draw of it, on the
// OpenGL back-end (headless): the bilinear draw in linear light over a viewport, down, up and to odd
// sizes, in either channel order, read back or read where the renderer drew it, matches within one
// code value and leaves the rest of the target.
#include "platform/libvuk-opengl/opengl-test-support.hpp"

#include "libvuk/graphics/effect.h"
#include "libvuk/graphics/vec4.h"
#include "libvuk/video/vuk-display-cpu-picture.hpp"
#include "libvuk/video/vuk-mix-srgb-tables.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace {

// Ramps, hard-edged checks and thin lines: every kind of edge a filter can round differently.
std::vector<uint8_t> detailed_picture(uint32_t width, uint32_t height)
{
	std::vector<uint8_t> pixels(size_t(width) * height * 4);
	for (uint32_t y = 0; y < height; y++)
		for (uint32_t x = 0; x < width; x++) {
			uint8_t *p = &pixels[(size_t(y) * width + x) * 4];
			p[0] = uint8_t(x * 255 / width);
			p[1] = uint8_t((y * 3) & 0xff);
			p[2] = ((x / 40) % 2) ? 230 : 12;
			p[3] = 255;
			if (x % 640 > 200 && x % 640 < 440 && y > height / 4 && y < height * 3 / 4)
				p[0] = p[1] = p[2] = ((x / 3 + y / 3) % 2) ? 255 : 0;
			if (x % 97 == 0 || y % 89 == 0)
				p[0] = p[1] = p[2] = 255;
		}
	return pixels;
}

struct scale_case {
	const char *name;
	uint32_t from_width, from_height;
	gs_color_format format;
	// The viewport inside a target a margin larger on each side.
	uint32_t to_width, to_height;
	// A render target the CPU may read where it was drawn, as a mix's canvas on a software renderer.
	bool cpu_readable = false;
	friend void PrintTo(const scale_case &c, std::ostream *out) { *out << c.name; }
};

constexpr uint32_t margin = 6;

class display_cpu_picture_test : public opengl_test::ContextFixture, public ::testing::WithParamInterface<scale_case> {
      protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(opengl_test::ContextFixture::SetUp());
		const scale_case &c = GetParam();
		draw = gs_effect_create_from_file(opengl_test::effect_path("default.effect").c_str(), nullptr);
		ASSERT_NE(draw, nullptr);
		ASSERT_TRUE(mix_srgb_tables_measure(tables, draw));
		gs_sampler_info point = {};
		point.max_anisotropy = 1;
		point_sampler = gs_samplerstate_create(&point);
		const std::vector<uint8_t> pixels = detailed_picture(c.from_width, c.from_height);
		const uint8_t *levels[] = {pixels.data()};
		picture = gs_texture_create(c.from_width, c.from_height, c.format, 1, levels, 0);
		ASSERT_NE(picture, nullptr);
		if (c.cpu_readable) {
			gs_texture *uploaded = picture;
			picture = gs_texture_create(c.from_width, c.from_height, c.format, 1, nullptr,
						    GS_RENDER_TARGET | GS_CPU_READABLE);
			ASSERT_NE(picture, nullptr);
			gs_copy_texture(picture, uploaded);
			gs_texture_destroy(uploaded);
		}
	}

	void TearDown() override
	{
		cpu_picture.reset();
		gs_texture_destroy(picture);
		gs_samplerstate_destroy(point_sampler);
		gs_effect_destroy(draw);
		opengl_test::ContextFixture::TearDown();
	}

	// The target after the picture was drawn over its viewport by the CPU or by the renderer, as a
	// display's draw callback does it: an opaque grey around it.
	std::vector<uint8_t> drawn(bool on_the_cpu, uint32_t to_width, uint32_t to_height)
	{
		const scale_case &c = GetParam();
		gs_texture *target = gs_texture_create(to_width + 2 * margin, to_height + 2 * margin, GS_RGBA, 1,
						       nullptr, GS_RENDER_TARGET);
		EXPECT_NE(target, nullptr);
		if (!target)
			return {};
		gs_set_render_target(target, nullptr);
		gs_enable_depth_test(false);
		gs_set_cull_mode(GS_NEITHER);
		vec4 grey;
		vec4_set(&grey, 0.5f, 0.5f, 0.5f, 1.0f);
		gs_clear(GS_CLEAR_COLOR, &grey, 1.0f, 0);
		gs_ortho(0.0f, float(c.from_width), 0.0f, float(c.from_height), -100.0f, 100.0f);
		gs_set_viewport(int(margin), int(margin), int(to_width), int(to_height));
		if (on_the_cpu) {
			EXPECT_TRUE(cpu_picture->draw(picture, to_width, to_height, tables, draw, point_sampler));
		} else {
			gs_enable_framebuffer_srgb(true);
			gs_enable_blending(false);
			gs_effect_set_texture_srgb(gs_effect_get_param_by_name(draw, "image"), picture);
			while (gs_effect_loop(draw, "Draw"))
				gs_draw_sprite(picture, 0, 0, 0);
			gs_enable_blending(true);
			gs_enable_framebuffer_srgb(false);
		}
		gs_set_render_target(nullptr, nullptr);
		std::vector<uint8_t> pixels = opengl_test::read_back(target, 4);
		gs_texture_destroy(target);
		return pixels;
	}

	gs_effect *draw = nullptr;
	gs_samplerstate *point_sampler = nullptr;
	gs_texture *picture = nullptr;
	mix_srgb_tables tables;
	std::unique_ptr<display_cpu_picture> cpu_picture = std::make_unique<display_cpu_picture>();

	// The largest difference of a colour channel over the whole target, margin too (the picture
	// lands on the viewport alone), with where it lies.
	static ::testing::AssertionResult within_one_code(const std::vector<uint8_t> &got,
							  const std::vector<uint8_t> &want, uint32_t width)
	{
		if (got.size() != want.size() || got.empty())
			return ::testing::AssertionFailure()
			       << "targets of " << got.size() << " and " << want.size() << " bytes";
		int worst = 0;
		size_t worst_at = 0, differing = 0;
		for (size_t i = 0; i < got.size(); i++) {
			// A window shows no alpha: the colour is what is compared.
			if (i % 4 == 3)
				continue;
			const int difference = std::abs(int(got[i]) - int(want[i]));
			differing += difference != 0;
			if (difference > worst) {
				worst = difference;
				worst_at = i;
			}
		}
		if (worst <= 1)
			return ::testing::AssertionSuccess();
		return ::testing::AssertionFailure()
		       << differing << " codes differ, the most at pixel " << worst_at / 4 % width << ", "
		       << worst_at / 4 / width << " channel " << worst_at % 4 << " by " << worst << " (renderer "
		       << int(want[worst_at]) << ", CPU " << int(got[worst_at]) << ")";
	}
};

TEST_P(display_cpu_picture_test, MatchesTheRenderersDrawWithinOneCode)
{
	const scale_case &c = GetParam();
	const std::vector<uint8_t> want = drawn(false, c.to_width, c.to_height);
	// Twice: the second draw reuses the surfaces and scalers the first made.
	const std::vector<uint8_t> first = drawn(true, c.to_width, c.to_height);
	EXPECT_EQ(drawn(true, c.to_width, c.to_height), first);
	EXPECT_TRUE(within_one_code(first, want, c.to_width + 2 * margin));
}

// A window resized by a drag: each frame another size, from the same picture.
TEST_P(display_cpu_picture_test, FollowsTheViewportToAnotherSize)
{
	const scale_case &c = GetParam();
	ASSERT_FALSE(drawn(true, c.to_width, c.to_height).empty());
	const uint32_t width = c.to_width - 90, height = c.to_height - 51;
	EXPECT_TRUE(within_one_code(drawn(true, width, height), drawn(false, width, height), width + 2 * margin));
}

INSTANTIATE_TEST_SUITE_P(Sizes, display_cpu_picture_test,
			 ::testing::Values(scale_case{"Down1080pTo720p", 1920, 1080, GS_RGBA, 1280, 720},
					   scale_case{"DownToAnOddSize", 1920, 1080, GS_BGRA, 1001, 563},
					   scale_case{"Up360pToAWindow", 640, 360, GS_BGRA, 1100, 619},
					   scale_case{"SameSize", 1280, 720, GS_RGBA, 1280, 720},
					   scale_case{"Down1080pTo720pReadWhereDrawn", 1920, 1080, GS_RGBA, 1280, 720,
						      true},
					   scale_case{"UpReadWhereDrawn", 640, 360, GS_BGRA, 1100, 619, true}),
			 [](const ::testing::TestParamInfo<scale_case> &info) { return std::string(info.param.name); });

} // namespace
