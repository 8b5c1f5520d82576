// The main canvas's composed picture drawn again into another target on the OpenGL back-end,
// headless: blended over what the target holds, or replacing its colour.
#include "opengl-test-support.hpp"
#include "support/joined.hpp"
#include "support/test-paths.hpp"
#include "support/video-info.hpp"
#include "support/wait-until.hpp"

#include "libvuk/vuk.h"
#include "libvuk/graphics/effect.h"
#include "libvuk/graphics/vec4.h"

#include <atomic>
#include <cstdlib>

namespace {

// Atomic because the test body stores it while frames are being composed and the render callback
// loads it for its next draw.
std::atomic<float> source_alpha{1.0f};

// Red at the alpha under test over the whole canvas.
void render_red(void *, gs_effect *)
{
	gs_effect *solid = vuk_get_base_effect(VUK_EFFECT_SOLID);
	vec4 color;
	vec4_set(&color, 1.0f, 0.0f, 0.0f, source_alpha.load());
	gs_effect_set_vec4(gs_effect_get_param_by_name(solid, "color"), &color);
	while (gs_effect_loop(solid, "Solid"))
		gs_draw_sprite(nullptr, 0, 1920, 1080);
}

vuk_source_info red_source_type()
{
	vuk_source_info info = {};
	info.id = "main_texture_red";
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_VIDEO | VUK_SOURCE_CUSTOM_DRAW;
	info.get_name = [](void *) { return "Red"; };
	// The source has no state of its own. Its own pointer serves as a non-null data value, so
	// destroy has nothing to free.
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	info.get_width = [](void *) -> uint32_t { return 1920; };
	info.get_height = [](void *) -> uint32_t { return 1080; };
	info.video_render = render_red;
	return info;
}

// Fields in the byte order of a GS_RGBA texel, so draw_over_blue fills them straight from the
// first four bytes read back.
struct pixel {
	uint8_t red, green, blue, alpha;
};

class main_texture_test : public ::testing::Test {
      protected:
	void SetUp() override
	{
		// The last argument leaves a value already in the environment in place. It must be set
		// before the video reset loads the back-end.
		setenv("EGL_PLATFORM", "surfaceless", 0);
		ASSERT_TRUE(vuk_startup("en-US", nullptr, nullptr));
		vuk_add_data_path(vuk_test::joined({test_paths::effects, "/"}).c_str());
		vuk_source_info info = red_source_type();
		vuk_register_source(&info);
		source = vuk_source_create("main_texture_red", "Red", nullptr, nullptr);
		ASSERT_NE(source, nullptr);
		vuk_set_output_source(0, source);
	}

	void TearDown() override
	{
		// The callback holds a pointer into this fixture, so it goes before the counter does.
		vuk_remove_main_rendered_callback(count_frame, &frames);
		vuk_set_output_source(0, nullptr);
		vuk_source_release(source);
		vuk_shutdown();
		vuk_remove_data_path(vuk_test::joined({test_paths::effects, "/"}).c_str());
	}

	static void count_frame(void *param) { ++*static_cast<std::atomic<int> *>(param); }

	// Kept apart from SetUp so that a test can look at the core between its startup and its first
	// video reset.
	void start_video()
	{
		module = opengl_test::module_path();
		vuk_video_info ovi = vuk_test::hd_to_720p_video_info(module.c_str(), VIDEO_FORMAT_NV12);
		ASSERT_EQ(vuk_reset_video(&ovi), 0);
		vuk_add_main_rendered_callback(count_frame, &frames);
	}

	// Waits for two more composed frames, so the newest one shows the current alpha.
	void wait_for_frames()
	{
		// One frame is not enough. With 10 seen, frame 11 may already have been drawn with the old
		// alpha when the new one was stored; frame 12 starts after it.
		const int seen = frames.load();
		ASSERT_TRUE(vuk_test::wait_until([&] { return frames.load() >= seen + 2; }));
	}

	// Draws the main texture into a small opaque blue target and reads its first pixel back.
	pixel draw_over_blue(void (*draw)(void))
	{
		vuk_enter_graphics();
		gs_texture *target = gs_texture_create(4, 4, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
		gs_set_render_target(target, nullptr);
		gs_set_viewport(0, 0, 4, 4);
		// The projection spans the whole canvas while the viewport has 4x4 pixels, so the full
		// picture is squeezed into the target. The source is one flat colour, so any pixel can
		// stand for all of them.
		gs_ortho(0.0f, 1920.0f, 0.0f, 1080.0f, -100.0f, 100.0f);
		vec4 blue;
		vec4_set(&blue, 0.0f, 0.0f, 1.0f, 1.0f);
		gs_clear(GS_CLEAR_COLOR, &blue, 1.0f, 0);
		draw();
		gs_set_render_target(nullptr, nullptr);
		const std::vector<uint8_t> pixels = opengl_test::read_back(target, 4);
		gs_texture_destroy(target);
		vuk_leave_graphics();
		// read_back returns nothing when the surface can't be made or mapped. The zero pixel
		// returned then fails the caller's check on red.
		if (pixels.size() < 4)
			return {};
		return {pixels[0], pixels[1], pixels[2], pixels[3]};
	}

	vuk_source *source = nullptr;
	std::string module;
	std::atomic<int> frames{0};
};

TEST_F(main_texture_test, NoTextureExistsBeforeTheVideoRuns)
{
	EXPECT_EQ(vuk_get_main_texture(), nullptr);
	// Without a mix there is nothing to draw, and nothing fails.
	vuk_render_main_texture();
	vuk_render_main_texture_src_color_only();
	start_video();
	wait_for_frames();
	EXPECT_NE(vuk_get_main_texture(), nullptr);
}

TEST_F(main_texture_test, BlendsOverTheTargetOrReplacesItsColour)
{
	struct draw_case {
		float alpha;
		void (*draw)(void);
		// Whether the target's own blue must still be seen: only when a half-transparent picture
		// is blended, not when its colour replaces the target's.
		bool blue_shows;
	};
	const draw_case cases[] = {
		{1.0f, vuk_render_main_texture, false},
		{0.5f, vuk_render_main_texture, true},
		{0.5f, vuk_render_main_texture_src_color_only, false},
	};
	start_video();
	for (const draw_case &c : cases) {
		source_alpha = c.alpha;
		wait_for_frames();
		const pixel drawn = draw_over_blue(c.draw);
		const bool src_only = c.draw == vuk_render_main_texture_src_color_only;
		// The bounds are loose on purpose of the comparison: they tell blending from replacing and
		// do not pin exact levels.
		EXPECT_GT(drawn.red, 100) << "alpha " << c.alpha << " src only " << src_only;
		EXPECT_EQ(drawn.green, 0) << "alpha " << c.alpha << " src only " << src_only;
		if (c.blue_shows)
			EXPECT_GT(drawn.blue, 50) << "alpha " << c.alpha;
		else
			EXPECT_EQ(drawn.blue, 0) << "alpha " << c.alpha << " src only " << src_only;
	}
}

} // namespace
