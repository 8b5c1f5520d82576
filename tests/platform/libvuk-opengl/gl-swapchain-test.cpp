// Swap chains on X11 windows: a cleared and presented frame reaches the window. Needs a display
// (run under Xvfb); without one the tests skip.
#include "opengl-test-support.hpp"
#include "x-test-window.hpp"

#include "libvuk/graphics/effect.h"

using namespace opengl_test;

namespace {

// A context on X11 and a mapped 64x48 window of the screen's default visual.
class OpenGLSwapchain : public ContextFixture {
      protected:
	void SetUp() override
	{
		if (!x.open(64, 48))
			GTEST_SKIP() << "no X display";
		ContextFixture::SetUp();
	}

	// Closed after the context's teardown.
	x_test_window x;
};

} // namespace

TEST_F(OpenGLSwapchain, PresentsAClearedFrameIntoTheWindow)
{
	const gs_init_data data = x.swapchain_data(64, 48);
	gs_swapchain *swapchain = gs_swapchain_create(&data);
	ASSERT_NE(swapchain, nullptr);
	gs_load_swapchain(swapchain);
	uint32_t cx = 0, cy = 0;
	gs_get_size(&cx, &cy);
	EXPECT_EQ(cx, 64u);
	EXPECT_EQ(cy, 48u);
	EXPECT_EQ(gs_get_color_space(), GS_CS_SRGB);
	EXPECT_TRUE(gs_is_present_ready());

	for (const auto &c : {std::pair<vec4, unsigned long>{{{{1.0f, 0.0f, 0.0f, 1.0f}}}, 0xFF0000},
			      std::pair<vec4, unsigned long>{{{{0.0f, 0.0f, 1.0f, 1.0f}}}, 0x0000FF}}) {
		gs_begin_scene();
		gs_clear(GS_CLEAR_COLOR, &c.first, 1.0f, 0);
		gs_end_scene();
		gs_present();
		EXPECT_EQ(x.pixel_settling_at(10, 10, c.second), c.second);
	}
	gs_resize(32, 24);
	EXPECT_EQ(gs_get_width(), 32u);
	gs_load_swapchain(nullptr);
	gs_swapchain_destroy(swapchain);
}

TEST_F(OpenGLSwapchain, DrawsTheTopOfThePictureAtTheTopOfTheWindow)
{
	const gs_init_data data = x.swapchain_data(64, 48);
	gs_swapchain *swapchain = gs_swapchain_create(&data);
	ASSERT_NE(swapchain, nullptr);
	gs_load_swapchain(swapchain);
	gs_begin_scene();
	const vec4 black = {{{0.0f, 0.0f, 0.0f, 1.0f}}};
	gs_clear(GS_CLEAR_COLOR, &black, 1.0f, 0);
	// A green band over the top eight rows, drawn as the core draws a display.
	gs_set_viewport(0, 0, 64, 48);
	gs_ortho(0.0f, 64.0f, 0.0f, 48.0f, -100.0f, 100.0f);
	gs_effect *solid = gs_effect_create_from_file(effect_path("solid.effect").c_str(), nullptr);
	ASSERT_NE(solid, nullptr);
	const vec4 green = {{{0.0f, 1.0f, 0.0f, 1.0f}}};
	gs_effect_set_vec4(gs_effect_get_param_by_name(solid, "color"), &green);
	while (gs_effect_loop(solid, "Solid"))
		gs_draw_sprite(nullptr, 0, 64, 8);
	gs_end_scene();
	gs_present();
	EXPECT_EQ(x.pixel_settling_at(5, 2, 0x00FF00u), 0x00FF00u);
	EXPECT_EQ(x.pixel_at(5, 40), 0x000000u);
	gs_load_swapchain(nullptr);
	gs_swapchain_destroy(swapchain);
}

// A colour drawn with encoding on reaches the window as its sRGB code, without it as stored, and a
// window grown after the first frame shows the next one over all of it.
TEST_F(OpenGLSwapchain, ShowsEncodedAndStoredColoursAndFollowsAResize)
{
	const gs_init_data data = x.swapchain_data(64, 48);
	gs_swapchain *swapchain = gs_swapchain_create(&data);
	ASSERT_NE(swapchain, nullptr);
	gs_load_swapchain(swapchain);
	gs_effect *solid = gs_effect_create_from_file(effect_path("solid.effect").c_str(), nullptr);
	ASSERT_NE(solid, nullptr);
	struct frame {
		uint32_t cx, cy;
		bool encoded;
		unsigned long shown;
	};
	for (const frame &f : {frame{64, 48, true, 0x808080}, frame{96, 72, false, 0x373737}}) {
		XResizeWindow(x.display, x.window, f.cx, f.cy);
		XSync(x.display, False);
		gs_resize(f.cx, f.cy);
		// The window surface takes a new size from the frame after the one that follows it.
		for (int drawn = 0; drawn < 2; drawn++) {
			gs_begin_scene();
			gs_set_viewport(0, 0, int(f.cx), int(f.cy));
			gs_ortho(0.0f, float(f.cx), 0.0f, float(f.cy), -100.0f, 100.0f);
			// Code 128 in sRGB; 55 as stored.
			const vec4 grey = {{{0.2159f, 0.2159f, 0.2159f, 1.0f}}};
			gs_effect_set_vec4(gs_effect_get_param_by_name(solid, "color"), &grey);
			gs_enable_framebuffer_srgb(f.encoded);
			while (gs_effect_loop(solid, "Solid"))
				gs_draw_sprite(nullptr, 0, f.cx, f.cy);
			gs_enable_framebuffer_srgb(false);
			gs_end_scene();
			gs_present();
		}
		EXPECT_EQ(x.pixel_settling_at(int(f.cx) - 2, int(f.cy) - 2, f.shown), f.shown) << f.cx << "x" << f.cy;
		EXPECT_EQ(x.pixel_at(1, 1), f.shown);
	}
	gs_effect_destroy(solid);
	gs_load_swapchain(nullptr);
	gs_swapchain_destroy(swapchain);
}

// Where the frames go through shared memory the swap chain draws into an image of its own, which a
// picture can be copied into; a window surface takes draws only.
TEST_F(OpenGLSwapchain, CopiesAPictureOverTheViewportWhereItHoldsTheImage)
{
	int opcode = 0, event = 0, error = 0;
	const bool shares_memory = XQueryExtension(x.display, "MIT-SHM", &opcode, &event, &error);
	const gs_init_data data = x.swapchain_data(63, 47);
	gs_swapchain *swapchain = gs_swapchain_create(&data);
	ASSERT_NE(swapchain, nullptr);
	gs_load_swapchain(swapchain);
	gs_texture *red = gs_texture_create(16, 8, GS_RGBA, 1, nullptr, GS_DYNAMIC);
	ASSERT_NE(red, nullptr);
	uint8_t *pixels = nullptr;
	uint32_t linesize = 0;
	ASSERT_TRUE(gs_texture_map(red, &pixels, &linesize));
	for (uint32_t y = 0; y < 8; y++)
		for (uint32_t x = 0; x < 16; x++) {
			uint8_t *p = pixels + size_t(y) * linesize + x * 4;
			p[0] = 0xC0;
			p[1] = p[2] = 0;
			p[3] = 0xFF;
		}
	gs_texture_unmap(red);
	gs_begin_scene();
	const vec4 black = {{{0.0f, 0.0f, 0.0f, 1.0f}}};
	gs_clear(GS_CLEAR_COLOR, &black, 1.0f, 0);
	gs_set_viewport(47, 39, 16, 8);
	EXPECT_EQ(gs_copy_texture_to_viewport(red), shares_memory);
	gs_end_scene();
	gs_present();
	if (shares_memory) {
		// As stored, at the viewport's place from the top left, into the window's last pixel (of a
		// count no vector's width divides).
		EXPECT_EQ(x.pixel_settling_at(47, 39, 0xC00000u), 0xC00000u);
		EXPECT_EQ(x.pixel_at(62, 46), 0xC00000u);
		EXPECT_EQ(x.pixel_at(46, 39), 0x000000u);
		EXPECT_EQ(x.pixel_at(47, 38), 0x000000u);
	}
	gs_texture_destroy(red);
	gs_load_swapchain(nullptr);
	gs_swapchain_destroy(swapchain);
}

TEST(OpenGLSwapchainHeadless, RefusesAWindowWithoutADisplay)
{
	EXPECT_EXIT(
		{
			unsetenv("DISPLAY");
			graphics *context = nullptr;
			if (gs_create(&context, backend_name, 0) != 0)
				exit(2);
			gs_enter_context(context);
			log_capture log;
			gs_init_data data = {};
			data.window.id = 1;
			data.cx = data.cy = 16;
			const bool refused = gs_swapchain_create(&data) == nullptr && log.texts(LOG_ERROR).size() == 1;
			gs_leave_context();
			gs_destroy(context);
			exit(refused ? 0 : 1);
		},
		::testing::ExitedWithCode(0), "");
}
