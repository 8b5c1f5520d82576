// The cut and the fade on the headless OpenGL back-end: the fade's blend at a position the test
// sets, its one stop at the end, and the cut's switch at once.
#include "plugins-fixture.hpp"
#include "support/signal-recorder.hpp"
#include "support/wait-until.hpp"

#include <optional>

namespace {

using plugin_test::rgba_pixel;

// Every test begins with a 64x64 canvas, a red and a blue source that fill it, and a running frame
// reader. Red is on the programme before the transition starts, so blue in a later pixel can come
// only from the transition.
class basic_transitions : public plugin_test::plugin_core {
      protected:
	void SetUp() override
	{
		plugin_core::SetUp();
		ASSERT_EQ(reset_video(64, 64, 64, 64, VIDEO_FORMAT_BGRA), VIDEO_OUTPUT_SUCCESS);
		// The colour's lowest byte is red and its highest alpha: 0xff0000ff is opaque red,
		// 0xffff0000 opaque blue.
		red = color("Red", 0xff0000ff);
		blue = color("Blue", 0xffff0000);
		frames.emplace();
	}

	void TearDown() override
	{
		// The reader goes first, while the core it reads from still runs.
		frames.reset();
		plugin_core::TearDown();
	}

	vuk_source *color(const char *name, uint32_t rgba)
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_int(settings, "color", rgba);
		vuk_data_set_int(settings, "width", 64);
		vuk_data_set_int(settings, "height", 64);
		vuk_source *source = create_source("color_source", name, settings);
		vuk_data_release(settings);
		return source;
	}

	// The transition shows red on the programme, and its stops are recorded.
	vuk_source *transition_from_red(const char *id)
	{
		vuk_source *transition = vuk_source_create_private(id, id, nullptr);
		sources.push_back(transition);
		vuk_transition_set(transition, red);
		// Listening begins before any test starts the transition, so no stop can slip by
		// uncounted.
		stops.listen(vuk_source_get_signal_handler(transition), "transition", {"transition_stop"});
		vuk_set_output_source(0, transition);
		frames->wait_for_pixel(32, 32, [](const rgba_pixel &p) { return p.r > 250 && p.b < 5; });
		return transition;
	}

	bool active_is(vuk_source *transition, vuk_source *expected)
	{
		vuk_source *active = vuk_transition_get_active_source(transition);
		// The reference is given back before the comparison, which looks at the pointer's value
		// alone and never follows it.
		vuk_source_release(active);
		return active == expected;
	}

	size_t stop_count() { return stops.names().size(); }

	vuk_source *red = nullptr;
	vuk_source *blue = nullptr;
	std::optional<plugin_test::frame_reader> frames;
	vuk_test::signal_recorder stops;
};

TEST_F(basic_transitions, FadeBlendsByItsPositionAndStopsOnceAtTheEnd)
{
	vuk_source *fade = transition_from_red("fade_transition");
	ASSERT_TRUE(vuk_transition_start(fade, VUK_TRANSITION_MODE_MANUAL, 300, blue));
	// Manual mode moves only by this call. Half of 255 is 127.5, so red and blue should each come
	// out near 128.
	vuk_transition_set_manual_time(fade, 0.5f);
	const rgba_pixel half = frames->wait_for_pixel(
		32, 32, [](const rgba_pixel &p) { return plugin_test::near_color(p, 128, 0, 128, 16); });
	EXPECT_TRUE(plugin_test::near_color(half, 128, 0, 128, 16)) << half.r << " " << half.g << " " << half.b;
	EXPECT_EQ(stop_count(), 0u);

	vuk_transition_set_manual_time(fade, 1.0f);
	ASSERT_TRUE(vuk_test::wait_until([&] { return stop_count() > 0; }));
	EXPECT_TRUE(active_is(fade, blue));
	const rgba_pixel after = frames->wait_for_pixel(32, 32, [](const rgba_pixel &p) { return p.b > 250; });
	EXPECT_TRUE(plugin_test::near_color(after, 0, 0, 255, 0)) << after.r << " " << after.g << " " << after.b;
	// Counted again after a blue frame was drawn, which gives a second, unwanted stop time to
	// show.
	EXPECT_EQ(stop_count(), 1u);
}

TEST_F(basic_transitions, CutSwitchesAtOnceWhateverTheDuration)
{
	vuk_source *cut = transition_from_red("cut_transition");
	EXPECT_TRUE(vuk_transition_fixed(cut));
	ASSERT_TRUE(vuk_transition_start(cut, VUK_TRANSITION_MODE_AUTO, 10000, blue));
	const rgba_pixel after = frames->wait_for_pixel(32, 32, [](const rgba_pixel &p) { return p.b > 250; });
	// With a tolerance of 0, the first pixel whose blue passes 250 must be pure blue; a blend
	// under way would still hold some red.
	EXPECT_TRUE(plugin_test::near_color(after, 0, 0, 255, 0)) << after.r << " " << after.g << " " << after.b;
	ASSERT_TRUE(vuk_test::wait_until([&] { return stop_count() > 0; }));
	EXPECT_TRUE(active_is(cut, blue));
	EXPECT_EQ(stop_count(), 1u);
}

} // namespace
