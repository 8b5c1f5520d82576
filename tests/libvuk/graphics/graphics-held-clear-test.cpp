// The held clear: made just before whatever next reads or writes its target, its colour left out
// when a copy covers the whole target, and never held when holding is off, for a texture's clear
// that is not a plain colour clear, or for a clear without colour.
#include "graphics-test-support.hpp"

#include <functional>
#include <set>

using namespace graphics_test;

namespace {

class HeldClearTest : public GraphicsTest {
      protected:
	void SetUp() override
	{
		GraphicsTest::SetUp();
		target = gs_texture_create(64, 32, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
		same = gs_texture_create(64, 32, GS_RGBA, 1, nullptr, 0);
		smaller = gs_texture_create(32, 32, GS_RGBA, 1, nullptr, 0);
		blue_first = gs_texture_create(64, 32, GS_BGRA, 1, nullptr, 0);
		other_format = gs_texture_create(64, 32, GS_BGRX, 1, nullptr, 0);
		other_target = gs_texture_create(64, 32, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
		stage = gs_stagesurface_create(64, 32, GS_RGBA);
		gs_set_render_target(target, nullptr);
		gs_hold_back_clears(true);
	}

	void TearDown() override
	{
		gs_hold_back_clears(false);
		gs_stagesurface_destroy(stage);
		for (gs_texture *texture : {target, same, smaller, blue_first, other_format, other_target})
			gs_texture_destroy(texture);
		GraphicsTest::TearDown();
	}

	// The calls that change what a target holds, in order; queries left out.
	std::vector<std::string> effects()
	{
		static const std::set<std::string> kept = {"device_clear",
							   "device_copy_texture",
							   "device_copy_texture_region",
							   "device_draw",
							   "device_set_render_target",
							   "device_stage_texture",
							   "device_enable_framebuffer_srgb",
							   "gs_texture_map",
							   "gs_texture_destroy",
							   "device_leave_context",
							   "device_flush"};
		std::vector<std::string> names;
		for (const std::string &name : rec().names())
			if (kept.count(name))
				names.push_back(name);
		return names;
	}

	void clear_target()
	{
		rec().calls.clear();
		const vec4 color = {{{1.0f, 0.0f, 0.0f, 1.0f}}};
		gs_clear(GS_CLEAR_COLOR, &color, 1.0f, 0);
	}

      public:
	// Read by the cases' steps.
	gs_texture *target = nullptr, *same = nullptr, *smaller = nullptr, *blue_first = nullptr,
		   *other_format = nullptr, *other_target = nullptr;
	gs_stagesurface *stage = nullptr;
};

struct HeldClearCase {
	const char *what;
	std::function<void(HeldClearTest &)> then;
	std::vector<std::string> expected;
};

TEST_F(HeldClearTest, IsMadeBeforeWhatReadsOrWritesTheTargetAndLeftOutUnderACoveringCopy)
{
	uint8_t *mapped = nullptr;
	uint32_t linesize = 0;
	const std::vector<HeldClearCase> cases = {
		{"a copy of a texture of the target's size and format",
		 [](HeldClearTest &t) { gs_copy_texture(t.target, t.same); },
		 {"device_copy_texture"}},
		{"a copy of a BGRA texture of the target's size, which a copy joins with RGBA",
		 [](HeldClearTest &t) { gs_copy_texture(t.target, t.blue_first); },
		 {"device_copy_texture"}},
		{"a copy of a smaller texture",
		 [](HeldClearTest &t) { gs_copy_texture(t.target, t.smaller); },
		 {"device_clear", "device_copy_texture"}},
		{"a copy of a format a copy does not join with the target's",
		 [](HeldClearTest &t) { gs_copy_texture(t.target, t.other_format); },
		 {"device_clear", "device_copy_texture"}},
		{"a copy out of the target",
		 [](HeldClearTest &t) { gs_copy_texture(t.same, t.target); },
		 {"device_clear", "device_copy_texture"}},
		{"a copy into the target's corner",
		 [](HeldClearTest &t) { gs_copy_texture_region(t.target, 0, 0, t.same, 0, 0, 8, 8); },
		 {"device_clear", "device_copy_texture_region"}},
		{"a copy between two other textures",
		 [](HeldClearTest &t) { gs_copy_texture_region(t.same, 0, 0, t.smaller, 0, 0, 8, 8); },
		 {"device_copy_texture_region"}},
		{"a draw", [](HeldClearTest &) { gs_draw(GS_TRIS, 0, 3); }, {"device_clear", "device_draw"}},
		{"another target",
		 [](HeldClearTest &t) { gs_set_render_target(t.other_target, nullptr); },
		 {"device_clear", "device_set_render_target"}},
		{"staging the target",
		 [](HeldClearTest &t) { gs_stage_texture(t.stage, t.target); },
		 {"device_clear", "device_stage_texture"}},
		{"the framebuffer's sRGB switch",
		 [](HeldClearTest &) { gs_enable_framebuffer_srgb(true); },
		 {"device_clear", "device_enable_framebuffer_srgb"}},
		{"mapping another texture",
		 [&](HeldClearTest &t) {
			 if (gs_texture_map(t.same, &mapped, &linesize))
				 gs_texture_unmap(t.same);
		 },
		 {"gs_texture_map"}},
		{"a flush", [](HeldClearTest &) { gs_flush(); }, {"device_clear", "device_flush"}},
		{"leaving the context",
		 [](HeldClearTest &) { gs_leave_context(); },
		 {"device_clear", "device_leave_context"}},
	};
	for (const HeldClearCase &c : cases) {
		SCOPED_TRACE(c.what);
		clear_target();
		EXPECT_TRUE(effects().empty());
		c.then(*this);
		EXPECT_EQ(effects(), c.expected);
		if (!gs_get_context())
			gs_enter_context(context);
		gs_enable_framebuffer_srgb(false);
		gs_set_render_target(target, nullptr);
	}
}

TEST_F(HeldClearTest, AClearOfAGoneTargetIsNeverMade)
{
	gs_texture *doomed = gs_texture_create(64, 32, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
	gs_set_render_target(doomed, nullptr);
	clear_target();
	gs_texture_destroy(doomed);
	gs_set_render_target(target, nullptr);
	EXPECT_EQ(effects(), (std::vector<std::string>{"gs_texture_destroy", "device_set_render_target"}));
}

TEST_F(HeldClearTest, ATexturesClearWaitsOnlyAsAPlainColourClearAndNoneWhileHoldingIsOff)
{
	const vec4 color = {{{0.0f, 0.0f, 1.0f, 1.0f}}};
	rec().calls.clear();
	gs_clear(GS_CLEAR_COLOR | GS_CLEAR_DEPTH, &color, 1.0f, 0);
	EXPECT_EQ(rec().count("device_clear"), 1u);

	gs_set_render_target(nullptr, nullptr);
	rec().calls.clear();
	gs_clear(GS_CLEAR_DEPTH | GS_CLEAR_STENCIL, nullptr, 1.0f, 0);
	EXPECT_EQ(rec().count("device_clear"), 1u);

	gs_set_render_target(target, nullptr);
	gs_hold_back_clears(false);
	rec().calls.clear();
	gs_clear(GS_CLEAR_COLOR, &color, 1.0f, 0);
	EXPECT_EQ(rec().count("device_clear"), 1u);
}

// A display clears the swap chain's image and then may copy its picture over all of it.
TEST_F(HeldClearTest, TheSwapChainsClearWaitsWholeAndACopyOverTheWholeImageLeavesItsColourOut)
{
	constexpr uint32_t every_part = GS_CLEAR_COLOR | GS_CLEAR_DEPTH | GS_CLEAR_STENCIL;
	const std::string beside_the_colour = std::to_string(GS_CLEAR_DEPTH | GS_CLEAR_STENCIL);
	struct swapchain_case {
		const char *what;
		uint32_t flags;
		gs_rectangle viewport;
		bool copied;
		std::vector<std::string> expected;
	};
	const swapchain_case cases[] = {
		{"a copy over the whole image",
		 every_part,
		 {0, 0, 64, 32},
		 true,
		 {"device_copy_texture_to_viewport", "device_clear " + beside_the_colour}},
		{"a colour clear under a copy over the whole image",
		 GS_CLEAR_COLOR,
		 {0, 0, 64, 32},
		 true,
		 {"device_copy_texture_to_viewport"}},
		{"a copy into part of the image",
		 every_part,
		 {8, 0, 56, 32},
		 true,
		 {"device_clear " + std::to_string(every_part), "device_copy_texture_to_viewport"}},
		{"a copy over the whole image the device refuses, then a draw",
		 every_part,
		 {0, 0, 64, 32},
		 false,
		 {"device_copy_texture_to_viewport", "device_clear " + std::to_string(every_part), "device_draw"}},
	};
	gs_set_render_target(nullptr, nullptr);
	rec().width = 64;
	rec().height = 32;
	for (const swapchain_case &c : cases) {
		SCOPED_TRACE(c.what);
		const vec4 color = {{{0.0f, 1.0f, 0.0f, 1.0f}}};
		rec().viewport_copy_answer = c.copied;
		gs_set_viewport(c.viewport.x, c.viewport.y, c.viewport.width, c.viewport.height);
		rec().calls.clear();
		gs_clear(c.flags, &color, 1.0f, 0);
		EXPECT_EQ(gs_copy_texture_to_viewport(same), c.copied);
		gs_draw(GS_TRIS, 0, 3);
		// Each clear with its flags, the device's first argument after itself.
		std::vector<std::string> seen;
		for (const recording::Call &call : rec().calls) {
			if (call.name == "device_clear") {
				const size_t flags = call.args.find(", ") + 2;
				seen.push_back(call.name + " " +
					       call.args.substr(flags, call.args.find(", ", flags) - flags));
			} else if (call.name == "device_copy_texture_to_viewport" ||
				   (call.name == "device_draw" && !c.copied)) {
				seen.push_back(call.name);
			}
		}
		EXPECT_EQ(seen, c.expected);
	}
	rec().viewport_copy_answer = true;
}

TEST_F(HeldClearTest, TheLastOfTwoClearsIsTheOneMadeWithItsColour)
{
	const vec4 first = {{{1.0f, 0.0f, 0.0f, 1.0f}}};
	const vec4 second = {{{0.0f, 1.0f, 0.0f, 0.5f}}};
	rec().calls.clear();
	gs_clear(GS_CLEAR_COLOR, &first, 1.0f, 0);
	gs_clear(GS_CLEAR_COLOR, &second, 1.0f, 0);
	gs_draw(GS_TRIS, 0, 3);
	ASSERT_EQ(rec().count("device_clear"), 1u);
	EXPECT_NE(rec().last("device_clear").find("0.5"), std::string::npos) << rec().last("device_clear");
}

} // namespace
