// The solid effect's colour reaching the back-end: untextured sprites drawn in the colour set, one
// after another on the same effect, however the colour was handed over.
#include "opengl-test-support.hpp"

#include "libvuk/graphics/effect.h"

#include <array>
#include <functional>

using namespace opengl_test;

namespace {

using rgba = std::array<int, 4>;

class OpenGLSolidEffect : public ContextFixture {
      protected:
	void SetUp() override
	{
		ContextFixture::SetUp();
		solid = gs_effect_create_from_file(effect_path("solid.effect").c_str(), nullptr);
		ASSERT_NE(solid, nullptr);
		color = gs_effect_get_param_by_name(solid, "color");
		ASSERT_NE(color, nullptr);
		target = gs_texture_create(4, 4, GS_RGBA_UNORM, 1, nullptr, GS_RENDER_TARGET);
		ASSERT_NE(target, nullptr);
	}
	void TearDown() override
	{
		gs_set_render_target(nullptr, nullptr);
		gs_texture_destroy(target);
		ContextFixture::TearDown();
	}

	// Fills the cleared target with one sprite of the technique; before_draw runs inside the pass.
	// Blending is off so that the pixels are the shader's output itself.
	void draw(const std::function<void()> &before_draw = {})
	{
		begin_target(target);
		gs_blend_state_push();
		gs_enable_blending(false);
		while (gs_effect_loop(solid, "Solid")) {
			if (before_draw)
				before_draw();
			gs_draw_sprite(nullptr, 0, 4, 4);
		}
		gs_blend_state_pop();
	}

	// Every pixel of the target; the first one that differs by more than a code fails the check.
	void expect_filled_with(const rgba &expected, const char *what)
	{
		const std::vector<uint8_t> pixels = read_back(target, 4);
		ASSERT_EQ(pixels.size(), 64u) << what;
		for (size_t i = 0; i < pixels.size(); i++) {
			const int channel = static_cast<int>(i % 4);
			ASSERT_NEAR(pixels[i], expected[channel], 1)
				<< what << ": pixel " << i / 4 << " channel " << channel;
		}
	}

	gs_effect *solid = nullptr;
	gs_effect_param *color = nullptr;
	gs_texture *target = nullptr;
};

} // namespace

TEST_F(OpenGLSolidEffect, DrawsEachColourSetOnTheSameEffectInTurn)
{
	const struct {
		const char *name;
		vec4 value;
		rgba expected;
	} cases[] = {
		{"green", vec4{{{0.0f, 1.0f, 0.0f, 1.0f}}}, {0, 255, 0, 255}},
		{"blue", vec4{{{0.0f, 0.0f, 1.0f, 1.0f}}}, {0, 0, 255, 255}},
		{"blue again", vec4{{{0.0f, 0.0f, 1.0f, 1.0f}}}, {0, 0, 255, 255}},
		{"half red, half alpha", vec4{{{0.5f, 0.0f, 0.0f, 0.5f}}}, {128, 0, 0, 128}},
		{"grey-blue", vec4{{{0.25f, 0.5f, 0.75f, 1.0f}}}, {64, 128, 191, 255}},
	};
	for (const auto &c : cases) {
		gs_effect_set_vec4(color, &c.value);
		draw();
		expect_filled_with(c.expected, c.name);
	}
}

TEST_F(OpenGLSolidEffect, TakesTheColourHoweverItIsHandedOver)
{
	const vec4 green = {{{0.0f, 1.0f, 0.0f, 1.0f}}};
	const struct {
		const char *name;
		std::function<void()> before_loop, inside_pass;
		rgba expected;
	} cases[] = {
		{"packed ARGB", [&] { gs_effect_set_color(color, 0xFF204080u); }, {}, {0x20, 0x40, 0x80, 0xFF}},
		{"raw value", [&] { gs_effect_set_val(color, &green, sizeof(green)); }, {}, {0, 255, 0, 255}},
		{"set within the pass",
		 {},
		 [&] {
			 gs_effect_set_vec4(color, &green);
			 gs_effect_update_params(solid);
		 },
		 {0, 255, 0, 255}},
		// A colour lasts one loop: the next draw without one is the file's default, white.
		{"nothing set", {}, {}, {255, 255, 255, 255}},
		{"default asked for", [&] { gs_effect_set_default(color); }, {}, {255, 255, 255, 255}},
	};
	for (const auto &c : cases) {
		if (c.before_loop)
			c.before_loop();
		draw(c.inside_pass);
		expect_filled_with(c.expected, c.name);
	}
}

TEST_F(OpenGLSolidEffect, ASecondLookupOfTheFileSetsTheColourOfTheSameEffect)
{
	gs_effect *again = gs_effect_create_from_file(effect_path("solid.effect").c_str(), nullptr);
	ASSERT_EQ(again, solid);
	const vec4 green = {{{0.0f, 1.0f, 0.0f, 1.0f}}};
	gs_effect_set_vec4(gs_effect_get_param_by_name(again, "color"), &green);
	draw();
	expect_filled_with({0, 255, 0, 255}, "green through the cached effect");
}
