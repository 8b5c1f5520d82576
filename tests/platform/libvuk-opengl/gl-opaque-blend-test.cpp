// Opaque draws with the blending turned off by gs_blend_state_push_opaque: the same bytes as the
// blended draw over a busy target, in every target format and sRGB mode the core draws with, and
// the blending kept where turning it off would change the picture.
#include "opengl-test-support.hpp"

#include "libvuk/graphics/effect.h"

#include <functional>

using namespace opengl_test;

namespace {

// Draws an opaque picture or colour over a translucent background, once with the blending as set
// and once between gs_blend_state_push_opaque and its pop, and requires equal bytes.
// draw_over_background does the shared work: it makes the target, paints the background, sets the
// factors, runs the draw it is given and reads back. The blend state is a stack, so a draw that
// pushes must pop before it returns, or the helper's own pop takes the wrong entry.
constexpr uint32_t side = 64;

// Factors in the order gs_blend_function_separate takes them. At a source alpha of 1 INVSRCALPHA
// is 0, so "default" gives source * 1 + target * 0, the source itself, while "additive" still adds
// the target.
struct blend_case {
	const char *name;
	gs_blend_type src_color, dest_color, src_alpha, dest_alpha;
};

// The factor pairs the core draws opaque pictures with, which lose their blending, and pairs
// that must keep it.
constexpr blend_case blend_cases[] = {
	{"default", GS_BLEND_SRCALPHA, GS_BLEND_INVSRCALPHA, GS_BLEND_ONE, GS_BLEND_INVSRCALPHA},
	{"premultiplied", GS_BLEND_ONE, GS_BLEND_INVSRCALPHA, GS_BLEND_ONE, GS_BLEND_INVSRCALPHA},
	{"source colour only", GS_BLEND_ONE, GS_BLEND_ZERO, GS_BLEND_ONE, GS_BLEND_INVSRCALPHA},
	{"additive", GS_BLEND_ONE, GS_BLEND_ONE, GS_BLEND_ONE, GS_BLEND_ONE},
	{"multiply", GS_BLEND_DSTCOLOR, GS_BLEND_INVSRCALPHA, GS_BLEND_DSTALPHA, GS_BLEND_INVSRCALPHA},
	{"screen", GS_BLEND_ONE, GS_BLEND_INVSRCCOLOR, GS_BLEND_ONE, GS_BLEND_INVSRCALPHA},
};

// bytes_per_pixel has to match the format, as read_back is given it: four half floats take 8
// bytes.
struct target_case {
	const char *name;
	gs_color_format format;
	bool framebuffer_srgb;
	uint32_t bytes_per_pixel;
};

constexpr target_case target_cases[] = {
	{"sRGB RGBA, linear blending", GS_RGBA, true, 4},
	{"sRGB RGBA, raw values", GS_RGBA, false, 4},
	{"BGRA", GS_BGRA, false, 4},
	{"unorm RGBA", GS_RGBA_UNORM, false, 4},
	{"half float", GS_RGBA16F, true, 8},
};

class OpenGLOpaqueBlend : public ContextFixture {
      protected:
	void SetUp() override
	{
		ContextFixture::SetUp();
		solid = gs_effect_create_from_file(effect_path("solid.effect").c_str(), nullptr);
		drawing = gs_effect_create_from_file(effect_path("default.effect").c_str(), nullptr);
		ASSERT_NE(solid, nullptr);
		ASSERT_NE(drawing, nullptr);
		const std::vector<uint8_t> pixels = opaque_gradient(side, side);
		const uint8_t *levels[] = {pixels.data()};
		picture = gs_texture_create(side, side, GS_RGBA, 1, levels, 0);
		ASSERT_NE(picture, nullptr);
	}
	void TearDown() override
	{
		gs_set_render_target(nullptr, nullptr);
		gs_texture_destroy(picture);
		ContextFixture::TearDown();
	}

	// A target holding half-transparent colours under the opaque draw, then read back.
	std::vector<uint8_t> draw_over_background(const target_case &target_kind, const blend_case &blend,
						  const std::function<void()> &draw)
	{
		gs_texture *target = gs_texture_create(side, side, target_kind.format, 1, nullptr, GS_RENDER_TARGET);
		EXPECT_NE(target, nullptr);
		if (!target)
			return {};
		begin_target(target);
		gs_enable_framebuffer_srgb(target_kind.framebuffer_srgb);
		gs_blend_state_push();
		// The squares get the default blending whatever was set before. The push above lets one
		// pop undo both this and the case's factors.
		gs_reset_blend_state();
		const vec4 colours[] = {{{{0.9f, 0.2f, 0.4f, 0.5f}}}, {{{0.1f, 0.7f, 0.3f, 0.25f}}}};
		for (size_t i = 0; i < 2; i++) {
			gs_effect_set_vec4(gs_effect_get_param_by_name(solid, "color"), &colours[i]);
			gs_matrix_push();
			// The 32 by 32 squares start at 0,0 and 16,21 (64 / 3 cut to 21), so the target has
			// bare, once-covered and twice-covered areas under the draw.
			gs_matrix_translate3f(float(i * side / 4), float(i * side / 3), 0.0f);
			while (gs_effect_loop(solid, "Solid"))
				gs_draw_sprite(nullptr, 0, side / 2, side / 2);
			gs_matrix_pop();
		}
		// Set after the squares, so the background doesn't depend on the case and the factors
		// touch the tested draw alone.
		gs_blend_function_separate(blend.src_color, blend.dest_color, blend.src_alpha, blend.dest_alpha);
		draw();
		gs_blend_state_pop();
		gs_enable_framebuffer_srgb(false);
		std::vector<uint8_t> pixels = read_back(target, target_kind.bytes_per_pixel);
		gs_texture_destroy(target);
		return pixels;
	}

	// srgb follows the target's framebuffer mode: a texture decoded on reading is encoded again on
	// writing.
	void draw_picture(bool srgb)
	{
		gs_effect_param *image = gs_effect_get_param_by_name(drawing, "image");
		if (srgb)
			gs_effect_set_texture_srgb(image, picture);
		else
			gs_effect_set_texture(image, picture);
		// Zero sizes stand for the texture's own, 64 by 64, which covers the target.
		while (gs_effect_loop(drawing, "Draw"))
			gs_draw_sprite(picture, 0, 0, 0);
	}

	void draw_colour()
	{
		// The alpha must stay 1, as the comparison holds for opaque sources.
		const vec4 colour = {{{0.3f, 0.55f, 0.81f, 1.0f}}};
		gs_effect_set_vec4(gs_effect_get_param_by_name(solid, "color"), &colour);
		while (gs_effect_loop(solid, "Solid"))
			gs_draw_sprite(nullptr, 0, side, side);
	}

	gs_effect *solid = nullptr;
	gs_effect *drawing = nullptr;
	gs_texture *picture = nullptr;
};

} // namespace

TEST_F(OpenGLOpaqueBlend, DrawsTheSameBytesAsTheBlendedDrawOfAnOpaquePicture)
{
	for (const target_case &target : target_cases) {
		for (const blend_case &blend : blend_cases) {
			const std::function<void()> draws[] = {[&] { draw_picture(target.framebuffer_srgb); },
							       [&] { draw_colour(); }};
			for (const std::function<void()> &draw : draws) {
				const std::vector<uint8_t> blended = draw_over_background(target, blend, draw);
				// The push comes inside the draw, once the case's factors are set, so the opaque
				// state is worked out from them.
				const std::vector<uint8_t> opaque = draw_over_background(target, blend, [&] {
					gs_blend_state_push_opaque();
					draw();
					gs_blend_state_pop();
				});
				// Without a target both runs are empty and would pass as equal.
				ASSERT_FALSE(blended.empty()) << target.name << ", " << blend.name;
				EXPECT_EQ(opaque, blended) << target.name << ", " << blend.name;
			}
		}
	}
}

TEST_F(OpenGLOpaqueBlend, GivesTheBlendingBackAtThePop)
{
	// At alpha 0.5 the default factors keep half of the background, so a draw left unblended would
	// give other bytes.
	const vec4 half = {{{0.6f, 0.3f, 0.9f, 0.5f}}};
	const auto draw_half = [&] {
		gs_effect_set_vec4(gs_effect_get_param_by_name(solid, "color"), &half);
		while (gs_effect_loop(solid, "Solid"))
			gs_draw_sprite(nullptr, 0, side, side);
	};
	for (const target_case &target : target_cases) {
		const blend_case &blend = blend_cases[0];
		const std::vector<uint8_t> blended = draw_over_background(target, blend, draw_half);
		const std::vector<uint8_t> after_opaque = draw_over_background(target, blend, [&] {
			// Nothing is drawn between the two calls, so a difference can only come from what the
			// pop failed to restore.
			gs_blend_state_push_opaque();
			gs_blend_state_pop();
			draw_half();
		});
		EXPECT_EQ(after_opaque, blended) << target.name;
	}
}
