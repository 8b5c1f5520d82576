// Held-back clears on the OpenGL back-end: each sequence after a clear gives the same bytes with
// the clear held as with it made at once, including the covering copy that leaves it out.
#include "opengl-test-support.hpp"

#include "libvuk/graphics/effect.h"

#include <functional>

using namespace opengl_test;

namespace {

// Clears a target to a fixed colour, runs one more step on it and compares the bytes read back
// with the clear held against those with it made at once. clear_then owns each target from
// creation to read-back, and the step it is handed draws with the pictures the fixture made. The
// hold switch and the sRGB mode are state of the whole context, so each run sets them and puts
// them back.
constexpr uint32_t cleared_side = 32;

class OpenGLHeldClear : public ContextFixture {
      protected:
	void SetUp() override
	{
		ContextFixture::SetUp();
		drawing = gs_effect_create_from_file(effect_path("default.effect").c_str(), nullptr);
		ASSERT_NE(drawing, nullptr);
		const std::vector<uint8_t> full = opaque_gradient(cleared_side, cleared_side);
		const std::vector<uint8_t> quarter = opaque_gradient(cleared_side / 2, cleared_side / 2);
		const uint8_t *full_levels[] = {full.data()};
		const uint8_t *quarter_levels[] = {quarter.data()};
		picture = gs_texture_create(cleared_side, cleared_side, GS_RGBA, 1, full_levels, 0);
		small_picture = gs_texture_create(cleared_side / 2, cleared_side / 2, GS_RGBA, 1, quarter_levels, 0);
		other = gs_texture_create(cleared_side, cleared_side, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
		ASSERT_TRUE(picture && small_picture && other);
	}
	void TearDown() override
	{
		// clear_then returns early, before its own reset, when it gets no target, so the switch is
		// put back here too.
		gs_hold_back_clears(false);
		gs_set_render_target(nullptr, nullptr);
		for (gs_texture *texture : {picture, small_picture, other})
			gs_texture_destroy(texture);
		ContextFixture::TearDown();
	}

	// The target cleared to a colour under `framebuffer_srgb`, then `after`, then read back.
	std::vector<uint8_t> clear_then(bool hold, bool framebuffer_srgb,
					const std::function<void(gs_texture *)> &after)
	{
		gs_hold_back_clears(hold);
		gs_texture *target =
			gs_texture_create(cleared_side, cleared_side, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
		EXPECT_NE(target, nullptr);
		if (!target)
			return {};
		begin_target(target);
		// Set before the clear and kept on through the step, so a held clear is tested under the
		// mode it was asked for in.
		gs_enable_framebuffer_srgb(framebuffer_srgb);
		const vec4 color = {{{0.2f, 0.4f, 0.6f, 0.8f}}};
		gs_clear(GS_CLEAR_COLOR, &color, 1.0f, 0);
		after(target);
		gs_enable_framebuffer_srgb(false);
		gs_set_render_target(nullptr, nullptr);
		std::vector<uint8_t> pixels = read_back(target, 4);
		gs_texture_destroy(target);
		gs_hold_back_clears(false);
		return pixels;
	}

      public:
	// Used by the cases' steps.
	void draw_sprite(gs_texture *texture, uint32_t width, uint32_t height)
	{
		gs_effect_set_texture(gs_effect_get_param_by_name(drawing, "image"), texture);
		while (gs_effect_loop(drawing, "Draw"))
			gs_draw_sprite(texture, 0, width, height);
	}

	gs_effect *drawing = nullptr;
	gs_texture *picture = nullptr, *small_picture = nullptr, *other = nullptr;
};

struct sequence_case {
	const char *name;
	std::function<void(OpenGLHeldClear &, gs_texture *)> after;
};

TEST_F(OpenGLHeldClear, EverySequenceGivesTheBytesOfTheClearMadeAtOnce)
{
	const std::vector<sequence_case> cases = {
		{"a covering copy", [](OpenGLHeldClear &t, gs_texture *target) { gs_copy_texture(target, t.picture); }},
		{"a copy into a corner",
		 [](OpenGLHeldClear &t, gs_texture *target) {
			 // The 16 by 16 picture covers texels 4 to 19 each way, so the cleared colour has to
			 // show around it.
			 gs_copy_texture_region(target, 4, 4, t.small_picture, 0, 0, 0, 0);
		 }},
		{"a smaller draw",
		 [](OpenGLHeldClear &t, gs_texture *) {
			 t.draw_sprite(t.small_picture, cleared_side / 2, cleared_side / 2);
		 }},
		{"another target drawn",
		 [](OpenGLHeldClear &t, gs_texture *) {
			 // The target is swapped while its clear may still be waiting and nothing more is
			 // drawn to it, yet the clear must be there at the read-back.
			 begin_target(t.other);
			 t.draw_sprite(t.picture, cleared_side, cleared_side);
		 }},
		{"nothing", [](OpenGLHeldClear &, gs_texture *) {}},
	};
	for (const sequence_case &c : cases) {
		for (bool framebuffer_srgb : {false, true}) {
			SCOPED_TRACE(std::string(c.name) + (framebuffer_srgb ? ", framebuffer sRGB" : ""));
			const auto after = [&](gs_texture *target) { c.after(*this, target); };
			const std::vector<uint8_t> made = clear_then(false, framebuffer_srgb, after);
			// A run without a target returns no bytes, and two empty runs would compare equal; 32
			// * 32 * 4 is 4096.
			ASSERT_EQ(made.size(), size_t(cleared_side) * cleared_side * 4);
			EXPECT_EQ(clear_then(true, framebuffer_srgb, after), made);
		}
	}
}

TEST_F(OpenGLHeldClear, ACoveringCopyLeavesThePicturesOwnBytes)
{
	// Checked against the source bytes rather than a second run, so a clear landing after the copy
	// would show.
	const std::vector<uint8_t> copied =
		clear_then(true, false, [this](gs_texture *target) { gs_copy_texture(target, picture); });
	EXPECT_EQ(copied, opaque_gradient(cleared_side, cleared_side));
}

} // namespace
