// The held clear: made just before whatever next reads or writes its target, its colour left out
// when a copy covers the whole target, and never held when holding is off, for a texture's clear
// that is not a plain colour clear, or for a clear without colour.
#include "graphics-test-support.hpp"

#include <functional>
#include <set>

using namespace graphics_test;

namespace {

// Records the device calls that follow a gs_clear and checks whether the clear is made at once,
// made later or reduced. The fixture binds a 64 x 32 RGBA target and switches holding on; a test
// then clears, performs one or more operations and reads the recording. The bound target, the
// holding switch and the recording are shared state, so the recording is emptied just before the
// calls of interest and the loops restore what their steps change. Tests of the swap chain bind a
// null target instead.
class HeldClearTest : public GraphicsTest {
      protected:
	void SetUp() override
	{
		// The base goes first because the textures below are created on the device it prepares,
		// and TearDown runs in the reverse order.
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
		// Holding ends while the target still exists, before any texture is destroyed.
		gs_hold_back_clears(false);
		gs_stagesurface_destroy(stage);
		for (gs_texture *texture : {target, same, smaller, blue_first, other_format, other_target})
			gs_texture_destroy(texture);
		GraphicsTest::TearDown();
	}

	// The calls that change what a target holds, in order; queries left out.
	std::vector<std::string> effects()
	{
		// Names missing from this set are dropped without notice, so a device call that should
		// count as an effect has to be added here before a case can expect it. The recorded order
		// is kept.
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

	// Clears whatever target is bound, not necessarily the member of that name. The recording is
	// emptied before the clear, so one made at once would show up in effects().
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
	// Public like the textures: the steps run in classes derived from this one, where C++ does not
	// allow protected members to be reached through a plain HeldClearTest reference.
	gs_stagesurface *stage = nullptr;
};

// A device clear's flags, its first argument after the device.
std::string clear_flags(const recording::Call &call)
{
	// Skips past the first separator and cuts at the second: in "device1, 1, rest" the flags start
	// at index 9 and end before index 10, giving "1".
	const size_t flags = call.args.find(", ") + 2;
	return call.args.substr(flags, call.args.find(", ", flags) - flags);
}

// One operation performed while a clear is held, with the full list of effects expected from both.
struct HeldClearCase {
	const char *what;
	std::function<void(HeldClearTest &)> then;
	std::vector<std::string> expected;
};

TEST_F(HeldClearTest, IsMadeBeforeWhatReadsOrWritesTheTargetAndLeftOutUnderACoveringCopy)
{
	uint8_t *mapped = nullptr;
	uint32_t linesize = 0;
	// A missing device_clear means one of two things: the copy covered the target, so its colour
	// was not needed, or the operation left the target alone and the clear is still waiting. The
	// 32 x 32 texture fills only half of the target, and the BGRX one does not count as covering
	// it despite its equal size, so both need the clear first.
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
			 // Unmapping is not among the kept names, so only the map appears in the expected
			 // list.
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
		// Nothing recorded yet proves that the clear is being held, and that one seen afterwards
		// was brought about by the step.
		EXPECT_TRUE(effects().empty());
		c.then(*this);
		EXPECT_EQ(effects(), c.expected);
		// One case leaves the context, and the calls that follow need it again.
		if (!gs_get_context())
			gs_enter_context(context);
		// Undoes the sRGB and render target cases so that each case starts alike. These calls are
		// recorded too, but clear_target empties the recording before the next case.
		gs_enable_framebuffer_srgb(false);
		gs_set_render_target(target, nullptr);
	}
}

TEST_F(HeldClearTest, AClearOfAGoneTargetIsNeverMade)
{
	gs_texture *doomed = gs_texture_create(64, 32, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
	gs_set_render_target(doomed, nullptr);
	// The clear is held for doomed, which is bound at this point.
	clear_target();
	gs_texture_destroy(doomed);
	// Changing targets normally makes a held clear, so this shows that destroying the texture
	// discarded it rather than merely postponing it.
	gs_set_render_target(target, nullptr);
	EXPECT_EQ(effects(), (std::vector<std::string>{"gs_texture_destroy", "device_set_render_target"}));
}

TEST_F(HeldClearTest, ATexturesClearWaitsOnlyAsAPlainColourClearAndNoneWhileHoldingIsOff)
{
	const vec4 color = {{{0.0f, 0.0f, 1.0f, 1.0f}}};
	rec().calls.clear();
	gs_clear(GS_CLEAR_COLOR | GS_CLEAR_DEPTH, &color, 1.0f, 0);
	// Counted straight after gs_clear with no operation between, so the 1 means that the clear was
	// not held. Adding depth to the colour is enough for that on a texture target.
	EXPECT_EQ(rec().count("device_clear"), 1u);

	gs_set_render_target(nullptr, nullptr);
	rec().calls.clear();
	// With the swap chain bound, depth and stencil may accompany a held colour, but without colour
	// there is nothing to gain from waiting. No colour is read here, so a null pointer is passed.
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
	// A covering copy is attempted before the clear. If the device accepts it, only depth and
	// stencil remain to be cleared, and a clear of colour alone vanishes. If it refuses, the whole
	// clear must still happen before the draw. The viewport starting at 8 leaves the first eight
	// columns uncovered, so there the full clear precedes the copy.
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
	// Gives the image the size of the texture being copied, so that the viewport 0, 0, 64, 32
	// covers it exactly.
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
		// Forces out anything still held, so an omitted clear is really gone and not just waiting.
		gs_draw(GS_TRIS, 0, 3);
		std::vector<std::string> seen;
		// The draw is listed only when the copy was refused, the one case that checks the clear
		// against it.
		for (const recording::Call &call : rec().calls) {
			if (call.name == "device_clear")
				seen.push_back(call.name + " " + clear_flags(call));
			else if (call.name == "device_copy_texture_to_viewport" ||
				 (call.name == "device_draw" && !c.copied))
				seen.push_back(call.name);
		}
		EXPECT_EQ(seen, c.expected);
	}
	// The last case made the device refuse copies, so the accepting answer is put back.
	rec().viewport_copy_answer = true;
}

// A preview letterboxes the picture in its window: the bars keep the clear's colour from the frame
// before while nothing else is drawn into the image and it keeps its size.
TEST_F(HeldClearTest, TheColourAroundAPictureIsClearedOnlyUntilTheImageKeepsItFromTheFrameBefore)
{
	constexpr uint32_t every_part = GS_CLEAR_COLOR | GS_CLEAR_DEPTH | GS_CLEAR_STENCIL;
	const gs_init_data data = {};
	gs_swapchain *window = gs_swapchain_create(&data), *other_window = gs_swapchain_create(&data);
	ASSERT_NE(window, nullptr);
	gs_set_render_target(nullptr, nullptr);
	rec().width = 64;
	rec().height = 32;
	const vec4 grey = {{{0.2f, 0.2f, 0.2f, 1.0f}}}, black = {{{0.0f, 0.0f, 0.0f, 1.0f}}};
	// On the 64 x 32 image the first viewport leaves four rows free above and below, the second
	// eight columns on either side.
	const gs_rectangle bars_above_and_below = {0, 4, 64, 24}, bars_beside = {8, 0, 48, 32};
	// A display's frame: its clear, the picture copied into the viewport and perhaps a draw over
	// it; the colour clears made.
	const auto frame = [&](gs_swapchain *swapchain, const vec4 &color, const gs_rectangle &viewport, bool draws) {
		gs_load_swapchain(swapchain);
		// Emptied after the swap chain is loaded, so nothing done by a step's before function is
		// counted.
		rec().calls.clear();
		gs_clear(every_part, &color, 1.0f, 0);
		gs_set_viewport(viewport.x, viewport.y, viewport.width, viewport.height);
		EXPECT_TRUE(gs_copy_texture_to_viewport(same));
		if (draws)
			gs_draw(GS_TRIS, 0, 3);
		gs_present();
		size_t colour_clears = 0;
		// Only clears with all three flags count. One reduced to depth and stencil means that the
		// bars kept their colour, and adds nothing.
		for (const recording::Call &call : rec().calls)
			colour_clears += call.name == "device_clear" && clear_flags(call) == std::to_string(every_part);
		return colour_clears;
	};
	struct step {
		const char *what;
		std::function<void()> before;
		const vec4 &color;
		const gs_rectangle &viewport;
		bool draws;
		size_t colour_clears;
	};
	// The order matters, since each count depends on the frame before it. The draw step itself
	// needs no colour clear, because the preceding frame matches, but it spoils the image for the
	// next one. Another window's frame does not disturb this window's bars, whereas a resize does
	// even when the size stays 64 x 32.
	const step steps[] = {
		{"the first frame", [] {}, grey, bars_above_and_below, false, 1},
		{"the same frame again", [] {}, grey, bars_above_and_below, false, 0},
		{"after another window's frame", [&] { frame(other_window, black, bars_beside, false); }, grey,
		 bars_above_and_below, false, 0},
		{"another colour", [] {}, black, bars_above_and_below, false, 1},
		{"another viewport", [] {}, black, bars_beside, false, 1},
		{"a frame that draws over its picture", [] {}, black, bars_beside, true, 0},
		{"the frame after the draw", [] {}, black, bars_beside, false, 1},
		{"after a resize", [] { gs_resize(64, 32); }, black, bars_beside, false, 1},
		{"after the device was handed out", [] { gs_get_device_obj(); }, black, bars_beside, false, 1},
		{"after a clear made at once",
		 [&] {
			 // The window is loaded first so that the immediate grey clear lands in its image, and
			 // holding is on again before the frame is measured.
			 gs_load_swapchain(window);
			 gs_hold_back_clears(false);
			 gs_clear(GS_CLEAR_COLOR, &grey, 1.0f, 0);
			 gs_hold_back_clears(true);
		 },
		 black, bars_beside, false, 1},
	};
	for (const step &s : steps) {
		SCOPED_TRACE(s.what);
		s.before();
		EXPECT_EQ(frame(window, s.color, s.viewport, s.draws), s.colour_clears);
	}
	// Unloads the current swap chain before the windows are destroyed.
	gs_load_swapchain(nullptr);
	gs_swapchain_destroy(other_window);
	gs_swapchain_destroy(window);
}

TEST_F(HeldClearTest, TheLastOfTwoClearsIsTheOneMadeWithItsColour)
{
	const vec4 first = {{{1.0f, 0.0f, 0.0f, 1.0f}}};
	// The alpha of 0.5 appears in neither the first colour nor the depth and stencil values, so
	// finding it in the recorded arguments identifies the second clear.
	const vec4 second = {{{0.0f, 1.0f, 0.0f, 0.5f}}};
	rec().calls.clear();
	gs_clear(GS_CLEAR_COLOR, &first, 1.0f, 0);
	gs_clear(GS_CLEAR_COLOR, &second, 1.0f, 0);
	gs_draw(GS_TRIS, 0, 3);
	ASSERT_EQ(rec().count("device_clear"), 1u);
	EXPECT_NE(rec().last("device_clear").find("0.5"), std::string::npos) << rec().last("device_clear");
}

} // namespace
