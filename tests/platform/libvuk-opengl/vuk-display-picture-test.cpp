// The main canvas's picture in a display on an X11 window, as the preview shows it, on the OpenGL
// back-end's software renderer: inside the window the CPU scales it and the window shows it, a
// view zoomed past the window's edges is left to the renderer. Needs a display (run under Xvfb);
// without one the tests skip.
#include "opengl-test-support.hpp"
#include "x-test-window.hpp"
#include "support/joined.hpp"
#include "support/test-paths.hpp"
#include "support/video-info.hpp"
#include "support/wait-until.hpp"

#include "libvuk/graphics/effect.h"
#include "libvuk/graphics/vec4.h"
#include "libvuk/video/vuk-canvas-internal.hpp"
#include "libvuk/vuk-view.h"
#include "libvuk/vuk.h"

#include <atomic>

namespace {

// The left half red, the right half green, over the whole 1920x1080 canvas.
void render_halves(void *, gs_effect *)
{
	gs_effect *solid = vuk_get_base_effect(VUK_EFFECT_SOLID);
	gs_effect_param *color = gs_effect_get_param_by_name(solid, "color");
	vec4 red, green;
	vec4_set(&red, 1.0f, 0.0f, 0.0f, 1.0f);
	vec4_set(&green, 0.0f, 1.0f, 0.0f, 1.0f);
	gs_effect_set_vec4(color, &red);
	while (gs_effect_loop(solid, "Solid"))
		gs_draw_sprite(nullptr, 0, 960, 1080);
	gs_matrix_push();
	gs_matrix_translate3f(960.0f, 0.0f, 0.0f);
	gs_effect_set_vec4(color, &green);
	while (gs_effect_loop(solid, "Solid"))
		gs_draw_sprite(nullptr, 0, 960, 1080);
	gs_matrix_pop();
}

vuk_source_info halves_source_type()
{
	vuk_source_info info = {};
	info.id = "display_picture_halves";
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_VIDEO | VUK_SOURCE_CUSTOM_DRAW;
	info.get_name = [](void *) { return "Halves"; };
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	info.get_width = [](void *) -> uint32_t { return 1920; };
	info.get_height = [](void *) -> uint32_t { return 1080; };
	info.video_render = render_halves;
	return info;
}

constexpr uint32_t window_width = 400, window_height = 300;

// The viewport the draw callback shows the canvas in.
struct shown_view {
	std::atomic<int> x{0}, y{0}, width{0}, height{0};
	std::atomic<int> draws{0};
};

void draw_canvas(void *param, uint32_t, uint32_t)
{
	shown_view *view = static_cast<shown_view *>(param);
	gs_viewport_push();
	gs_projection_push();
	gs_ortho(0.0f, 1920.0f, 0.0f, 1080.0f, -100.0f, 100.0f);
	gs_set_viewport(view->x, view->y, view->width, view->height);
	vuk_render_main_texture_src_color_only();
	gs_projection_pop();
	gs_viewport_pop();
	view->draws++;
}

class display_picture_test : public ::testing::Test {
      protected:
	void SetUp() override
	{
		if (!x.open(window_width, window_height))
			GTEST_SKIP() << "no X display";
		ASSERT_TRUE(vuk_startup("en-US", nullptr, nullptr));
		vuk_add_data_path(vuk_test::joined({test_paths::effects, "/"}).c_str());
		const vuk_source_info info = halves_source_type();
		vuk_register_source(&info);
		source = vuk_source_create(info.id, "Halves", nullptr, nullptr);
		ASSERT_NE(source, nullptr);
		vuk_set_output_source(0, source);
		const std::string module = opengl_test::module_path();
		vuk_video_info ovi = vuk_test::hd_to_720p_video_info(module.c_str(), VIDEO_FORMAT_NV12);
		ASSERT_EQ(vuk_reset_video(&ovi), 0);
		const gs_init_data data = x.swapchain_data(window_width, window_height);
		display = vuk_display_create(&data, 0xff808080);
		ASSERT_NE(display, nullptr);
	}

	void TearDown() override
	{
		if (!x.display)
			return;
		vuk_display_destroy(display);
		vuk_set_output_source(0, nullptr);
		vuk_source_release(source);
		vuk_shutdown();
		vuk_remove_data_path(vuk_test::joined({test_paths::effects, "/"}).c_str());
	}

	// Shows the canvas over the viewport until the display has drawn it a few times.
	void show(int left, int top, int width, int height)
	{
		view.x = left;
		view.y = top;
		view.width = width;
		view.height = height;
		vuk_display_remove_draw_callback(display, draw_canvas, &view);
		vuk_display_add_draw_callback(display, draw_canvas, &view);
		const int before = view.draws.load();
		ASSERT_TRUE(vuk_test::wait_until([&] { return view.draws.load() >= before + 3; }));
	}

	bool scaled_on_the_cpu()
	{
		vuk_enter_graphics();
		const bool made = display->cpu_picture != nullptr;
		vuk_leave_graphics();
		return made;
	}

	// Closed after the core's shutdown.
	opengl_test::x_test_window x;
	vuk_source *source = nullptr;
	vuk_display *display = nullptr;
	shown_view view;
};

} // namespace

TEST_F(display_picture_test, AViewInsideTheWindowIsScaledOnTheCpuAndShown)
{
	vuk_enter_graphics();
	const bool software = gs_renderer_draws_on_the_cpu();
	vuk_leave_graphics();
	if (!software)
		GTEST_SKIP() << "the renderer draws on a GPU";
	// Letterboxed, as the preview fits the canvas: 320x180 at (40, 60).
	show(40, 60, 320, 180);
	EXPECT_TRUE(scaled_on_the_cpu());
	EXPECT_EQ(x.pixel_settling_at(100, 150, 0xFF0000u), 0xFF0000u);
	EXPECT_EQ(x.pixel_at(300, 150), 0x00FF00u);
	// The background around it stays.
	EXPECT_EQ(x.pixel_at(20, 150), 0x808080u);
	EXPECT_EQ(x.pixel_at(200, 250), 0x808080u);
}

TEST_F(display_picture_test, AViewZoomedPastTheWindowIsLeftToTheRenderer)
{
	// Twice the window's width, scrolled to the middle: the boundary between the halves shows
	// at the window's centre.
	show(-200, 0, 800, 450);
	EXPECT_FALSE(scaled_on_the_cpu());
	EXPECT_EQ(x.pixel_settling_at(150, 150, 0xFF0000u), 0xFF0000u);
	EXPECT_EQ(x.pixel_at(250, 150), 0x00FF00u);
}
