// Displays in the graphics thread's frame: resizes applied at render, frames skipped while the
// swap chain is not ready, the background cleared or drawn, and linearised where the chain is not
// plain sRGB; an unchanged display drawn again only when one of its own settings changes or its
// owner asks.
#include "libvuk/vuk-video-test-support.hpp"

#include <functional>

namespace {

// Each test drives frames by hand through render() and judges them by the graphics calls the
// recorder logged.
class display_render_test : public video_test {
      protected:
	void render()
	{
		// Emptied first, so a count read after render() covers that one frame alone.
		rec().calls.clear();
		vuk_render_displays();
	}
};

TEST_F(display_render_test, AppliesAResizeAtTheNextRender)
{
	ASSERT_EQ(reset(video_info()), 0);
	vuk_display *display = create_display();
	vuk_display_resize(display, 800, 600);
	uint32_t width = 0, height = 0;
	// The resize is only pending here: the size reported is still 640x480 until a render applies
	// it.
	vuk_display_size(display, &width, &height);
	EXPECT_EQ(width, 640u);
	EXPECT_EQ(height, 480u);
	render();
	EXPECT_EQ(rec().count("device_resize"), 1u);
	EXPECT_NE(rec().last("device_resize").find("800, 600"), std::string::npos);
	EXPECT_EQ(rec().count("device_present"), 1u);
	vuk_display_size(display, &width, &height);
	EXPECT_EQ(width, 800u);
	// With no new resize pending, a second frame must not resize the swap chain again.
	render();
	EXPECT_EQ(rec().count("device_resize"), 0u);
	vuk_display_destroy(display);
}

TEST_F(display_render_test, SkipsAFrameWhileThePresentIsNotReady)
{
	ASSERT_EQ(reset(video_info()), 0);
	vuk_display *display = create_display();
	int drawn = 0;
	vuk_display_add_draw_callback(
		display, [](void *param, uint32_t, uint32_t) { ++*static_cast<int *>(param); }, &drawn);
	// A chain that is not ready must stop the frame before the draw callbacks, not just before the
	// present.
	rec().present_ready = false;
	render();
	EXPECT_EQ(drawn, 0);
	EXPECT_EQ(rec().count("device_present"), 0u);
	rec().present_ready = true;
	render();
	EXPECT_EQ(drawn, 1);
	vuk_display_set_enabled(display, false);
	render();
	EXPECT_EQ(drawn, 1);
	vuk_display_destroy(display);
}

TEST_F(display_render_test, DrawsAnUnchangedDisplayAgainOnlyWhenItsOwnSettingsChangeOrItIsAsked)
{
	struct change_case {
		const char *name;
		// A std::function lets the table mix plain functions with lambdas, including those that
		// capture.
		std::function<void(vuk_display *)> change;
	};
	// Shared by add and remove, so both pass the same function pointer and null parameter.
	const auto nothing = [](void *, uint32_t, uint32_t) {};
	const change_case cases[] = {
		{"asked", vuk_display_redraw},
		{"resized", [](vuk_display *display) { vuk_display_resize(display, 800, 600); }},
		{"colour space", vuk_display_update_color_space},
		{"background", [](vuk_display *display) { vuk_display_set_background_color(display, 0xff000000); }},
		{"enabled again",
		 [](vuk_display *display) {
			 // Both calls fall between two renders, so the display ends as enabled as it began and
			 // must still be drawn again.
			 vuk_display_set_enabled(display, false);
			 vuk_display_set_enabled(display, true);
		 }},
		{"callback added",
		 [&](vuk_display *display) { vuk_display_add_draw_callback(display, nothing, nullptr); }},
		{"callback removed",
		 [&](vuk_display *display) { vuk_display_remove_draw_callback(display, nothing, nullptr); }},
	};
	ASSERT_EQ(reset(video_info()), 0);
	for (const change_case &c : cases) {
		vuk_display *display = create_display();
		// Registered in every case, which gives "callback removed" something to remove while the
		// counting callback stays.
		vuk_display_add_draw_callback(display, nothing, nullptr);
		int drawn = 0;
		vuk_display_add_draw_callback(
			display, [](void *param, uint32_t, uint32_t) { ++*static_cast<int *>(param); }, &drawn);
		render();
		// The first render draws, the second finds nothing changed: the counter stays at 1 and
		// this frame's log holds no present.
		render();
		EXPECT_EQ(drawn, 1) << c.name;
		EXPECT_EQ(rec().count("device_present"), 0u) << c.name << ": what it presented stays";
		c.change(display);
		render();
		EXPECT_EQ(drawn, 2) << c.name;
		EXPECT_EQ(rec().count("device_present"), 1u) << c.name;
		render();
		EXPECT_EQ(drawn, 2) << c.name;
		// Destroyed within the iteration, as its callback holds the address of the local counter.
		vuk_display_destroy(display);
	}
}

TEST_F(display_render_test, ClearsOrDrawsTheBackgroundInTheChainsSpace)
{
	struct background_case {
		bool fast_clear;
		gs_color_space space;
		std::string clear;
		size_t solid_draws;
	};
	// The extended space expects linear values: 0.6 becomes ((0.6 + 0.055) / 1.055)^2.4, about
	// 0.3185. Without fast clear the flags lose their lowest bit, 7 to 6, and one solid draw
	// paints the background instead.
	const background_case cases[] = {
		{true, GS_CS_SRGB, "7, [0.6 0.4 0.2 1], 1, 0", 0},
		{true, GS_CS_709_EXTENDED, "7, [0.318547 0.132868 0.0331048 1], 1, 0", 0},
		{false, GS_CS_SRGB, "6, [0.6 0.4 0.2 1], 1, 0", 1},
	};
	for (const background_case &c : cases) {
		vuk_shutdown();
		module.recorder->reset();
		// Set after the recorder's reset and before startup, so it is in place when the graphics
		// come up.
		rec().fast_clear = c.fast_clear;
		ASSERT_TRUE(vuk_startup("en-US", nullptr, nullptr));
		ASSERT_EQ(reset(video_info()), 0);
		vuk_display *display = create_display();
		rec().color_space = c.space;
		render();
		const std::string clear = rec().last("device_clear");
		// Drops the first argument and its comma, leaving the flags, colour, depth and stencil to
		// compare.
		EXPECT_EQ(clear.substr(clear.find(", ") + 2), c.clear);
		EXPECT_EQ(rec().count("device_draw"), c.solid_draws) << c.clear;
		vuk_display_destroy(display);
	}
}

} // namespace
