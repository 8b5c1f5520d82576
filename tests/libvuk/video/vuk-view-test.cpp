// Views and displays: channel counts, removed sources leaving at the next render, display sizes,
// draw callbacks and the enable flag.
#include "libvuk/vuk-core-test-support.hpp"
#include "libvuk/video/vuk-canvas-internal.hpp"
#include "libvuk/sources/vuk-source-internal.hpp"

namespace {

// Exercises views and displays by calling them directly and then reading the counters and fields
// they change. A view takes one show reference and one strong reference for a source on a channel,
// so the tests read those counts after each set, render and destroy. The display tests read the
// display's own fields and the core's list head in the same way. The base set-up has to run first,
// because the input type is registered with the running core.
class view_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		vuk_source_info input = test_input_type("view_input");
		vuk_register_source(&input);
	}
};

TEST_F(view_test, SettingTheSameSourceTwiceKeepsItsShowCount)
{
	vuk_view *view = vuk_view_create();
	vuk_source *input = vuk_source_create("view_input", "Input", nullptr, nullptr);
	vuk_view_set_source(view, 0, input);
	EXPECT_EQ(input->show_refs.load(), 1);
	vuk_view_set_source(view, 0, input);
	EXPECT_EQ(input->show_refs.load(), 1);
	EXPECT_EQ(input->activate_refs.load(), 0) << "free-standing views only show";
	// Index 64 is refused, so reading it back gives null. The show count of 0 after the destroy
	// also proves that the refused call left no reference behind.
	vuk_view_set_source(view, 64, input);
	EXPECT_EQ(vuk_view_get_source(view, 64), nullptr);
	vuk_view_destroy(view);
	EXPECT_EQ(input->show_refs.load(), 0);
	// The strong count leaves out the creator's own reference: it is 0 here while the source is
	// still alive, and the release below ends it.
	EXPECT_EQ(input->context.control->strong.load(), 0);
	vuk_source_release(input);
}

TEST_F(view_test, AShownSceneShowsItsWholeTree)
{
	vuk_view *view = vuk_view_create();
	vuk_source *input = vuk_source_create("view_input", "Input", nullptr, nullptr);
	vuk_scene *scene = vuk_scene_create("Shown");
	vuk_scene_add(scene, input);
	// The input is on no channel itself, so it can only become showing through the scene that
	// holds it.
	vuk_view_set_source(view, 5, vuk_scene_get_source(scene));
	EXPECT_TRUE(vuk_source_showing(input));
	EXPECT_TRUE(vuk_source_showing(vuk_scene_get_source(scene)));
	vuk_view_set_source(view, 5, nullptr);
	EXPECT_FALSE(vuk_source_showing(input));
	vuk_view_destroy(view);
	vuk_scene_release(scene);
	vuk_source_release(input);
}

TEST_F(view_test, ARemovedSourceLeavesEveryViewAtItsNextRender)
{
	vuk_view *first = vuk_view_create();
	vuk_view *second = vuk_view_create();
	vuk_source *input = vuk_source_create("view_input", "Input", nullptr, nullptr);
	vuk_view_set_source(first, 0, input);
	vuk_view_set_source(second, 7, input);
	EXPECT_EQ(input->context.control->strong.load(), 2);
	// Removal names no view. Each view drops the source in its own render, which is why both are
	// rendered before the strong count can fall from 2 to 0.
	vuk_source_remove(input);
	vuk_view_render(first);
	vuk_view_render(second);
	EXPECT_EQ(vuk_view_get_source(first, 0), nullptr);
	EXPECT_EQ(vuk_view_get_source(second, 7), nullptr);
	EXPECT_EQ(input->context.control->strong.load(), 0);
	vuk_view_destroy(first);
	vuk_view_destroy(second);
	vuk_source_release(input);
}

TEST_F(view_test, ADisplayWithoutWindowHasNoSizeUntilRendered)
{
	vuk_display *display = vuk_display_create(nullptr, 0xFF336699);
	ASSERT_NE(display, nullptr);
	EXPECT_TRUE(vuk_display_enabled(display));
	EXPECT_EQ(display->background_color, 0xFF336699u);
	EXPECT_FALSE(display->use_clear_workaround) << "no graphics context, no adapters to ask";
	// A resize only stores the wanted size in next_cx and next_cy. The reported size stays 0 x 0
	// because nothing renders this display.
	vuk_display_resize(display, 800, 600);
	// Starting at 1 makes the zeros below prove that the call wrote both values.
	uint32_t width = 1, height = 1;
	vuk_display_size(display, &width, &height);
	EXPECT_EQ(width, 0u);
	EXPECT_EQ(height, 0u);
	EXPECT_EQ(display->next_cx, 800u);
	EXPECT_EQ(display->next_cy, 600u);
	vuk_display_update_color_space(display);
	EXPECT_TRUE(display->update_color_space);
	vuk_display_set_enabled(display, false);
	EXPECT_FALSE(vuk_display_enabled(display));
	vuk_display_set_background_color(display, 0x11223344);
	EXPECT_EQ(display->background_color, 0x11223344u);
	EXPECT_EQ(vuk->data.first_display, display);
	vuk_display_destroy(display);
	EXPECT_EQ(vuk->data.first_display, nullptr);
	vuk_display_size(nullptr, &width, &height);
	EXPECT_EQ(width, 0u);
	EXPECT_FALSE(vuk_display_enabled(nullptr));
}

TEST_F(view_test, DrawCallbacksRunInOrderAndRemoveTheFirstMatch)
{
	// Static, so that the lambda can use it without a capture and still convert to a plain
	// function pointer. It outlives the test body, hence the clear.
	static std::vector<std::string> calls;
	calls.clear();
	auto draw = [](void *param, uint32_t cx, uint32_t cy) {
		calls.push_back(std::string(static_cast<char *>(param)) + " " + std::to_string(cx) + "x" +
				std::to_string(cy));
	};
	char a[] = "a", b[] = "b";
	vuk_display *display = vuk_display_create(nullptr, 0);
	vuk_display_add_draw_callback(display, draw, a);
	vuk_display_add_draw_callback(display, draw, b);
	vuk_display_add_draw_callback(display, draw, a);
	vuk_display_draw_callbacks(display, 320, 240);
	EXPECT_EQ(calls, (std::vector<std::string>{"a 320x240", "b 320x240", "a 320x240"}));
	calls.clear();
	// Callback and parameter together pick the entry. From a, b, a the first a goes and b, a
	// remains; dropping the last one would have left a, b.
	vuk_display_remove_draw_callback(display, draw, a);
	vuk_display_draw_callbacks(display, 1, 2);
	EXPECT_EQ(calls, (std::vector<std::string>{"b 1x2", "a 1x2"}));
	vuk_display_destroy(display);
}

TEST_F(view_test, DisplaysAreListedNewestFirst)
{
	vuk_display *first = vuk_display_create(nullptr, 0);
	vuk_display *second = vuk_display_create(nullptr, 0);
	EXPECT_EQ(vuk->data.first_display, second);
	EXPECT_EQ(second->next, first);
	// Destroying the head must move the list on to the older display, which is still alive.
	vuk_display_destroy(second);
	EXPECT_EQ(vuk->data.first_display, first);
	vuk_display_destroy(first);
}

} // namespace
