// The mix's scale step on the OpenGL back-end (headless): frames of a moving picture scaled with
// each filter the mix chooses give the pictures that one pass of the filter's "Draw" gives,
// within one code value per channel.
#include "platform/libvuk-opengl/opengl-test-support.hpp"

#include "libvuk/graphics/effect.h"
#include "libvuk/graphics/vec2.h"
#include "libvuk/util/bmem.h"
#include "libvuk/video/vuk-mix-scale.hpp"

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

using namespace opengl_test;

namespace {

constexpr uint32_t picture_width = 640, picture_height = 360;

// A frame of a moving test picture: ramps, bars and a checked box with hard edges that cross
// black and white, all shifted along with the frame number.
std::vector<uint8_t> moving_frame(int frame)
{
	std::vector<uint8_t> bgra(size_t(picture_width) * picture_height * 4);
	const uint32_t shift = uint32_t(frame) * 7;
	for (uint32_t y = 0; y < picture_height; y++)
		for (uint32_t x = 0; x < picture_width; x++) {
			uint8_t *p = &bgra[(size_t(y) * picture_width + x) * 4];
			const uint32_t moved = x + shift;
			p[0] = uint8_t(moved * 255 / (picture_width + 64));
			p[1] = uint8_t((y * 3 + shift) & 0xff);
			p[2] = uint8_t(((moved / 40) % 2) ? 230 : 12);
			p[3] = 255;
			const bool in_box = moved % 320 > 100 && moved % 320 < 220 && y > 120 && y < 240;
			if (in_box) {
				const uint8_t level = ((moved / 3 + y / 3) % 2) ? 255 : 0;
				p[0] = p[1] = p[2] = level;
			}
			if ((x + shift) % 97 == 0)
				p[0] = p[1] = p[2] = 255;
		}
	return bgra;
}

struct scale_filter_case {
	const char *effect_file;
	uint32_t width, height;
	friend void PrintTo(const scale_filter_case &c, std::ostream *out)
	{
		*out << c.effect_file << " to " << c.width << "x" << c.height;
	}
};

class mix_scale_test : public ContextFixture, public ::testing::WithParamInterface<scale_filter_case> {
      protected:
	gs_effect *load(const char *file)
	{
		char *error = nullptr;
		gs_effect *effect = gs_effect_create_from_file(effect_path(file).c_str(), &error);
		EXPECT_NE(effect, nullptr) << file << ": " << (error ? error : "");
		bfree(error);
		return effect;
	}
};

// The scale as a single pass of "Draw" draws it.
void draw_single_pass(gs_effect *effect, gs_texture *picture, gs_texture *target)
{
	const uint32_t width = gs_texture_get_width(target);
	const uint32_t height = gs_texture_get_height(target);
	gs_effect_set_texture_srgb(gs_effect_get_param_by_name(effect, "image"), picture);
	if (gs_effect_param *param = gs_effect_get_param_by_name(effect, "base_dimension")) {
		const vec2 size = {{{float(picture_width), float(picture_height)}}};
		gs_effect_set_vec2(param, &size);
	}
	if (gs_effect_param *param = gs_effect_get_param_by_name(effect, "base_dimension_i")) {
		const vec2 inverse = {{{1.0f / float(picture_width), 1.0f / float(picture_height)}}};
		gs_effect_set_vec2(param, &inverse);
	}
	begin_target(target);
	gs_enable_framebuffer_srgb(true);
	gs_enable_blending(false);
	while (gs_effect_loop(effect, "Draw"))
		gs_draw_quadf(picture, 0, float(width), float(height));
	gs_enable_blending(true);
	gs_enable_framebuffer_srgb(false);
}

TEST_P(mix_scale_test, MovingFramesMatchTheSinglePassWithinOneCode)
{
	const scale_filter_case &c = GetParam();
	gs_effect *effect = load(c.effect_file);
	ASSERT_NE(effect, nullptr);
	gs_texture *rows =
		gs_texture_create(c.width, picture_height, mix_scale_rows_format, 1, nullptr, GS_RENDER_TARGET);
	gs_texture *expected = gs_texture_create(c.width, c.height, GS_BGRA, 1, nullptr, GS_RENDER_TARGET);
	gs_texture *scaled = gs_texture_create(c.width, c.height, GS_BGRA, 1, nullptr, GS_RENDER_TARGET);
	ASSERT_TRUE(rows && expected && scaled);
	for (int frame = 0; frame < 6; frame++) {
		const std::vector<uint8_t> pixels = moving_frame(frame);
		const uint8_t *levels[] = {pixels.data()};
		gs_texture *picture = gs_texture_create(picture_width, picture_height, GS_BGRA, 1, levels, 0);
		draw_single_pass(effect, picture, expected);
		begin_target(scaled);
		mix_scale_picture(effect, picture, rows, scaled, GS_CS_SRGB);
		const std::vector<uint8_t> want = read_back(expected, 4);
		const std::vector<uint8_t> got = read_back(scaled, 4);
		ASSERT_EQ(got.size(), want.size());
		int worst = 0;
		size_t worst_at = 0;
		for (size_t i = 0; i < got.size(); i++) {
			const int difference = std::abs(int(got[i]) - int(want[i]));
			if (difference > worst) {
				worst = difference;
				worst_at = i;
			}
		}
		EXPECT_LE(worst, 1) << c.effect_file << " frame " << frame << " pixel " << worst_at / 4 % c.width << ","
				    << worst_at / 4 / c.width << " channel " << worst_at % 4;
		gs_texture_destroy(picture);
	}
	gs_texture_destroy(rows);
	gs_texture_destroy(expected);
	gs_texture_destroy(scaled);
	gs_effect_destroy(effect);
}

// As the mix chooses them for a 640x360 picture: each filter at a size more than 16 pixels away,
// the low-resolution one below half, the default effect within 16 pixels.
INSTANTIATE_TEST_SUITE_P(Filters, mix_scale_test,
			 ::testing::Values(scale_filter_case{"bicubic_scale.effect", 426, 240},
					   scale_filter_case{"bicubic_scale.effect", 960, 540},
					   scale_filter_case{"lanczos_scale.effect", 426, 240},
					   scale_filter_case{"area.effect", 426, 240},
					   scale_filter_case{"default.effect", 426, 240},
					   scale_filter_case{"bilinear_lowres_scale.effect", 300, 168},
					   scale_filter_case{"default.effect", 628, 352}),
			 [](const ::testing::TestParamInfo<scale_filter_case> &info) {
				 std::string name = info.param.effect_file;
				 name = name.substr(0, name.find('.'));
				 std::erase(name, '_');
				 return name + std::to_string(info.param.width) + "x" +
					std::to_string(info.param.height);
			 });

} // namespace
