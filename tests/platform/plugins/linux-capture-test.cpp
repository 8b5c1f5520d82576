// Screen and window capture against a real X server (its CTest entry runs under Xvfb): a window
// painted with a known tile is found in the screen's picture and in its own, the screen capture
// follows the window painted anew, is copied into the canvas as it would be drawn and draws the
// pointer where it is, a picture taken after a drawing on the screen is said to have changed and
// one without any not, the window capture follows a resize, keeps its closed window chosen, finds
// it again when it opens again, and checks a saved id against the window's remembered title, and
// without a server the module registers nothing and says so once.
#include "plugins-fixture.hpp"
#include "support/wait-until.hpp"

#include "linux-capture/x-display.hpp"

#include "libvuk/vuk-scene.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using plugin_test::captured_frame;
using plugin_test::rgba_pixel;

constexpr uint16_t tile_size = 64;
constexpr char window_title[] = "vuk capture pattern";

// The tile's four quarters: red, green, blue and white (0x00RRGGBB), or their inverses.
uint32_t tile_color(uint32_t x, uint32_t y, bool inverted = false)
{
	const bool right = x % tile_size >= tile_size / 2, lower = y % tile_size >= tile_size / 2;
	const uint32_t color = lower ? (right ? 0xffffff : 0x0000ff) : (right ? 0x00ff00 : 0xff0000);
	return inverted ? ~color & 0xffffff : color;
}

// A tile of many code values in each channel, so that a picture copied and one drawn are told apart
// by their rounding too.
uint32_t gradient_color(uint32_t x, uint32_t y)
{
	x %= tile_size;
	y %= tile_size;
	return (x * 4) << 16 | (y * 4) << 8 | (x + y) * 2;
}

bool matches_tile(const rgba_pixel &pixel, uint32_t x, uint32_t y, bool inverted = false)
{
	const uint32_t color = tile_color(x, y, inverted);
	return plugin_test::near_color(pixel, int(color >> 16), int((color >> 8) & 0xff), int(color & 0xff), 3);
}

// A top-level window at the root's corner whose background is the tile, repeated.
class pattern_window {
      public:
	pattern_window(uint16_t width, uint16_t height, const char *title = window_title)
	{
		conn = xcb_connect(nullptr, nullptr);
		if (const int error = xcb_connection_has_error(conn)) {
			ADD_FAILURE() << "the test window's X connection failed with xcb error " << error;
			return;
		}
		screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
		window = xcb_generate_id(conn);
		const uint32_t values[] = {1};
		xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width, height, 0,
				  XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
		xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
				    uint32_t(strlen(title)), title);
		paint(false);
		xcb_map_window(conn, window);
		free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
	}
	~pattern_window() { xcb_disconnect(conn); }

	// The window's background becomes the tile (or its inverse) and is drawn again.
	void paint(bool inverted)
	{
		paint_tile([inverted](uint32_t x, uint32_t y) { return tile_color(x, y, inverted); });
	}

	template <typename tile_pixel> void paint_tile(tile_pixel color_at)
	{
		// A window whose connection failed has said so; the case goes on to its own failures.
		if (!screen)
			return;
		const xcb_pixmap_t tile = xcb_generate_id(conn);
		xcb_create_pixmap(conn, screen->root_depth, tile, screen->root, tile_size, tile_size);
		const xcb_gcontext_t gc = xcb_generate_id(conn);
		xcb_create_gc(conn, gc, tile, 0, nullptr);
		std::vector<uint32_t> pixels(size_t(tile_size) * tile_size);
		for (uint32_t y = 0; y < tile_size; y++)
			for (uint32_t x = 0; x < tile_size; x++)
				pixels[size_t(y) * tile_size + x] = color_at(x, y);
		xcb_put_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, tile, gc, tile_size, tile_size, 0, 0, 0,
			      screen->root_depth, uint32_t(pixels.size() * 4),
			      reinterpret_cast<const uint8_t *>(pixels.data()));
		xcb_change_window_attributes(conn, window, XCB_CW_BACK_PIXMAP, &tile);
		xcb_clear_area(conn, 0, window, 0, 0, 0, 0);
		xcb_free_gc(conn, gc);
		xcb_free_pixmap(conn, tile);
		free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
	}

	// Moves the pointer to (x, y) of the root.
	void warp_pointer(int16_t x, int16_t y)
	{
		if (!screen)
			return;
		xcb_warp_pointer(conn, XCB_NONE, screen->root, 0, 0, 0, 0, x, y);
		free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
	}

	void resize(uint16_t width, uint16_t height)
	{
		const uint32_t size[] = {width, height};
		xcb_configure_window(conn, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
		free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
	}

	xcb_window_t id() const { return window; }

      private:
	xcb_connection_t *conn = nullptr;
	xcb_screen_t *screen = nullptr;
	xcb_window_t window = 0;
};

class linux_capture : public plugin_test::plugin_core {
      protected:
	void SetUp() override
	{
		if (!getenv("DISPLAY"))
			GTEST_SKIP() << "needs an X server (its CTest entry runs under Xvfb)";
		plugin_core::SetUp();
	}
	void TearDown() override
	{
		if (!getenv("DISPLAY"))
			return;
		frames.reset();
		vuk_set_output_source(0, nullptr);
		if (scene)
			vuk_scene_release(scene);
		plugin_core::TearDown();
	}

	// The canvas with the source at its top-left corner, once a frame shows the source's size.
	captured_frame shown(vuk_source *source, uint32_t width, uint32_t height)
	{
		EXPECT_EQ(reset_video(320, 240, 320, 240, VIDEO_FORMAT_BGRA), VIDEO_OUTPUT_SUCCESS);
		scene = vuk_scene_create("Scene");
		vuk_scene_add(scene, source);
		vuk_set_output_source(0, vuk_scene_get_source(scene));
		frames.emplace();
		EXPECT_TRUE(vuk_test::wait_until([&] {
			return vuk_source_get_width(source) == width && vuk_source_get_height(source) == height;
		}));
		return frames->next_frame();
	}

	static void expect_tile(const captured_frame &frame, uint32_t width, uint32_t height, bool inverted = false)
	{
		int mismatches = 0;
		for (uint32_t y = 0; y < height; y++)
			for (uint32_t x = 0; x < width; x++)
				if (!matches_tile(frame.at(x, y), x, y, inverted) && mismatches++ < 5)
					ADD_FAILURE() << "pixel " << x << ", " << y << " is " << frame.at(x, y).r << " "
						      << frame.at(x, y).g << " " << frame.at(x, y).b;
		EXPECT_EQ(mismatches, 0);
	}

	static std::string setting(vuk_source *source, const char *name)
	{
		vuk_data *settings = vuk_source_get_settings(source);
		std::string value = vuk_data_get_string(settings, name);
		vuk_data_release(settings);
		return value;
	}

	vuk_source *window_capture(const std::string &window, const char *title)
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "window", window.c_str());
		if (title)
			vuk_data_set_string(settings, "window_title", title);
		vuk_source *capture = create_source("xcomposite_input", "Window", settings);
		vuk_data_release(settings);
		return capture;
	}

	void expect_captured_when_opened_again(bool client_in_between)
	{
		std::optional<pattern_window> window(std::in_place, 200, 100);
		const xcb_window_t first_id = window->id();
		vuk_source *capture = window_capture(std::to_string(first_id), window_title);
		ASSERT_NE(capture, nullptr);
		shown(capture, 200, 100);
		window.reset();
		ASSERT_TRUE(vuk_test::wait_until([&] { return vuk_source_get_width(capture) == 0; }));

		std::optional<pattern_window> in_between;
		if (client_in_between)
			in_between.emplace(10, 10, "vuk window in between");
		window.emplace(120, 60);
		if (client_in_between) {
			EXPECT_NE(window->id(), first_id);
		}
		// Nothing is picked again: the source finds the window by its title.
		ASSERT_TRUE(vuk_test::wait_until(
			[&] { return vuk_source_get_width(capture) == 120 && vuk_source_get_height(capture) == 60; }));
		captured_frame frame;
		EXPECT_TRUE(vuk_test::wait_until([&] {
			frame = frames->next_frame();
			return matches_tile(frame.at(100, 50), 100, 50);
		}));
		expect_tile(frame, 120, 60);
		EXPECT_EQ(setting(capture, "window"), std::to_string(window->id()));
		EXPECT_EQ(setting(capture, "window_title"), window_title);
	}

	vuk_scene *scene = nullptr;
	std::optional<plugin_test::frame_reader> frames;
};

TEST_F(linux_capture, TheScreenCaptureShowsTheScreenWithTheWindowOnIt)
{
	pattern_window window(200, 100);
	vuk_properties *props = vuk_get_source_properties("xshm_input");
	vuk_property *screens = vuk_properties_get(props, "monitor_id");
	ASSERT_NE(screens, nullptr);
	ASSERT_GE(vuk_property_list_item_count(screens), 1u);
	EXPECT_STREQ(vuk_property_list_item_string(screens, 0), "screen");
	vuk_properties_destroy(props);

	vuk_data *settings = vuk_data_create_from_json(R"({"monitor_id": "screen", "show_cursor": false})");
	vuk_source *screen = create_source("xshm_input", "Screen", settings);
	vuk_data_release(settings);
	ASSERT_NE(screen, nullptr);
	// The Xvfb screen of the test's entry is 320 × 240.
	const captured_frame frame = shown(screen, 320, 240);
	expect_tile(frame, 200, 100);
}

// Each picture is asked for while the one before is drawn: what the screen shows next still arrives.
TEST_F(linux_capture, TheScreenCaptureFollowsWhatTheScreenShowsNext)
{
	pattern_window window(200, 100);
	vuk_data *settings = vuk_data_create_from_json(R"({"monitor_id": "screen", "show_cursor": false})");
	vuk_source *screen = create_source("xshm_input", "Screen", settings);
	vuk_data_release(settings);
	ASSERT_NE(screen, nullptr);
	expect_tile(shown(screen, 320, 240), 200, 100);
	for (const bool inverted : {true, false, true}) {
		window.paint(inverted);
		captured_frame frame;
		EXPECT_TRUE(vuk_test::wait_until([&] {
			frame = frames->next_frame();
			return matches_tile(frame.at(10, 10), 10, 10, inverted) &&
			       matches_tile(frame.at(190, 90), 190, 90, inverted);
		})) << "the window painted "
		    << (inverted ? "inverted" : "again as at first") << " is captured";
		expect_tile(frame, 200, 100, inverted);
	}
}

// Where the renderer draws on the CPU, the screen's picture at the canvas's corner and size is copied
// into it rather than drawn; moved by a pixel or scaled, it is drawn. The copy shows what the drawing
// shows, opaque.
TEST_F(linux_capture, TheScreenCopiedIntoTheCanvasIsTheScreenDrawn)
{
	pattern_window window(320, 240);
	window.paint_tile(gradient_color);
	vuk_data *settings = vuk_data_create_from_json(R"({"monitor_id": "screen", "show_cursor": false})");
	vuk_source *screen = create_source("xshm_input", "Screen", settings);
	vuk_data_release(settings);
	ASSERT_NE(screen, nullptr);
	shown(screen, 320, 240);
	auto shows_gradient = [](const rgba_pixel &pixel, uint32_t x, uint32_t y) {
		const uint32_t color = gradient_color(x, y);
		return plugin_test::near_color(pixel, int(color >> 16), int((color >> 8) & 0xff), int(color & 0xff), 1);
	};
	captured_frame at_corner;
	ASSERT_TRUE(vuk_test::wait_until([&] {
		at_corner = frames->next_frame();
		return shows_gradient(at_corner.at(300, 200), 300, 200);
	}));
	int mismatches = 0;
	for (uint32_t y = 0; y < 240; y++)
		for (uint32_t x = 0; x < 320; x++)
			if ((!shows_gradient(at_corner.at(x, y), x, y) || at_corner.at(x, y).a != 255) &&
			    mismatches++ < 5)
				ADD_FAILURE() << "pixel " << x << ", " << y << " is " << at_corner.at(x, y).r << " "
					      << at_corner.at(x, y).g << " " << at_corner.at(x, y).b << " "
					      << at_corner.at(x, y).a;
	EXPECT_EQ(mismatches, 0);

	vuk_sceneitem *item = vuk_scene_find_source(scene, "Screen");
	ASSERT_NE(item, nullptr);
	vec2 moved = {};
	vec2_set(&moved, 1.0f, 0.0f);
	vuk_sceneitem_set_pos(item, &moved);
	// The first column is left empty once the picture is drawn a pixel to the right.
	captured_frame drawn;
	ASSERT_TRUE(vuk_test::wait_until([&] {
		drawn = frames->next_frame();
		return plugin_test::near_color(drawn.at(0, 60), 0, 0, 0, 0);
	}));
	mismatches = 0;
	for (uint32_t y = 0; y < 240; y++)
		for (uint32_t x = 0; x + 1 < 320; x++) {
			const rgba_pixel copy = at_corner.at(x, y), draw = drawn.at(x + 1, y);
			if (!plugin_test::near_color(copy, draw.r, draw.g, draw.b, 1) && mismatches++ < 5)
				ADD_FAILURE()
					<< "pixel " << x << ", " << y << " copied " << copy.r << " " << copy.g << " "
					<< copy.b << ", drawn " << draw.r << " " << draw.g << " " << draw.b;
		}
	EXPECT_EQ(mismatches, 0);

	vec2 corner = {}, half = {};
	vec2_set(&half, 0.5f, 0.5f);
	vuk_sceneitem_set_pos(item, &corner);
	vuk_sceneitem_set_scale(item, &half);
	captured_frame scaled;
	EXPECT_TRUE(vuk_test::wait_until([&] {
		scaled = frames->next_frame();
		return plugin_test::near_color(scaled.at(240, 180), 0, 0, 0, 0);
	})) << "nothing is drawn beyond the scaled picture";
	// Inside a tile the gradient is smooth, so a scaled pixel is near the one it came from.
	for (const auto &[x, y] : {std::pair{16u, 16u}, std::pair{80u, 40u}, std::pair{144u, 100u}}) {
		const uint32_t color = gradient_color(x * 2, y * 2);
		EXPECT_TRUE(plugin_test::near_color(scaled.at(x, y), int(color >> 16), int((color >> 8) & 0xff),
						    int(color & 0xff), 8))
			<< "scaled pixel " << x << ", " << y << " is " << scaled.at(x, y).r << " " << scaled.at(x, y).g
			<< " " << scaled.at(x, y).b;
	}
}

// Whether the picture shows the tile, or its inverse, at two far corners of the window.
bool shows_tile(const x_picture &picture, bool inverted)
{
	auto at = [&](uint32_t x, uint32_t y) {
		const uint8_t *p = picture.pixels + size_t(y) * picture.linesize + size_t(x) * 4;
		return rgba_pixel{p[2], p[1], p[0], 255};
	};
	return matches_tile(at(10, 10), 10, 10, inverted) && matches_tile(at(190, 90), 190, 90, inverted);
}

// The capture source uploads a picture only when it changed: the server's reports of drawing on the
// screen decide, and a picture the server took after a drawing is never said to be unchanged.
TEST(linux_capture_pictures, AnUnchangedScreenIsSaidSoAndADrawingOnItIsNot)
{
	if (!getenv("DISPLAY"))
		GTEST_SKIP() << "needs an X server (its CTest entry runs under Xvfb)";
	pattern_window window(200, 100);
	const std::unique_ptr<x_display> display = x_display::open();
	ASSERT_NE(display, nullptr);
	const x_screen_area area = display->screens().front();
	x_picture picture;
	ASSERT_TRUE(display->capture_area(area, picture));
	EXPECT_TRUE(picture.changed) << "the first picture";
	// Nothing else draws on the test's server once the window is shown.
	ASSERT_TRUE(vuk_test::wait_until([&] { return display->capture_area(area, picture) && !picture.changed; }));
	EXPECT_TRUE(shows_tile(picture, false));
	ASSERT_TRUE(display->capture_area(area, picture));
	EXPECT_FALSE(picture.changed);

	for (const bool inverted : {true, false}) {
		SCOPED_TRACE(inverted ? "painted inverted" : "painted again as at first");
		window.paint(inverted);
		ASSERT_TRUE(display->capture_area(area, picture));
		EXPECT_TRUE(picture.changed);
		EXPECT_TRUE(shows_tile(picture, inverted));
		ASSERT_TRUE(display->capture_area(area, picture));
		EXPECT_FALSE(picture.changed) << "nothing was drawn since";
	}

	// A picture asked for ahead and taken before a drawing is unchanged; the drawing counts for the
	// next one.
	for (const bool inverted : {true, false}) {
		SCOPED_TRACE(inverted ? "painted inverted after the request" : "painted back after the request");
		display->ask_ahead(area, false);
		xcb_connection_t *conn = display->connection();
		// The server answers in order: the picture asked for is taken by now.
		free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
		window.paint(inverted);
		ASSERT_TRUE(display->capture_area(area, picture));
		EXPECT_TRUE(shows_tile(picture, !inverted));
		EXPECT_FALSE(picture.changed) << "taken before the drawing";
		ASSERT_TRUE(display->capture_area(area, picture));
		EXPECT_TRUE(shows_tile(picture, inverted));
		EXPECT_TRUE(picture.changed) << "taken after it";
		ASSERT_TRUE(display->capture_area(area, picture));
		EXPECT_FALSE(picture.changed);
	}
}

// The pixels of the square of `half` around (x, y) that are not the tile's.
int pointer_pixels(const captured_frame &frame, uint32_t x, uint32_t y, uint32_t half)
{
	int count = 0;
	for (uint32_t row = y - half; row < y + half; row++)
		for (uint32_t column = x - half; column < x + half; column++)
			count += !matches_tile(frame.at(column, row), column, row);
	return count;
}

TEST_F(linux_capture, ThePointerIsDrawnWhereItIsAndFollowsIt)
{
	// The window covers the screen, so everything but the pointer is the tile.
	pattern_window window(320, 240);
	window.warp_pointer(60, 60);
	vuk_data *settings = vuk_data_create_from_json(R"({"monitor_id": "screen", "show_cursor": true})");
	vuk_source *screen = create_source("xshm_input", "Screen", settings);
	vuk_data_release(settings);
	ASSERT_NE(screen, nullptr);
	captured_frame frame = shown(screen, 320, 240);
	EXPECT_TRUE(vuk_test::wait_until([&] {
		frame = frames->next_frame();
		return pointer_pixels(frame, 60, 60, 20) > 0;
	})) << "the pointer is drawn where it is";
	EXPECT_EQ(pointer_pixels(frame, 240, 160, 20), 0);

	window.warp_pointer(240, 160);
	EXPECT_TRUE(vuk_test::wait_until([&] {
		frame = frames->next_frame();
		return pointer_pixels(frame, 240, 160, 20) > 0 && pointer_pixels(frame, 60, 60, 20) == 0;
	})) << "the pointer moved is drawn where it went, and nothing is left where it was";

	// Without the pointer the same screen is the tile everywhere.
	vuk_data *change = vuk_data_create_from_json(R"({"show_cursor": false})");
	vuk_source_update(screen, change);
	vuk_data_release(change);
	EXPECT_TRUE(vuk_test::wait_until([&] {
		frame = frames->next_frame();
		return pointer_pixels(frame, 240, 160, 20) == 0;
	}));
	expect_tile(frame, 320, 240);
}

TEST_F(linux_capture, TheWindowCaptureShowsTheWindowAndFollowsItsSize)
{
	pattern_window window(200, 100);
	vuk_properties *props = vuk_get_source_properties("xcomposite_input");
	vuk_property *windows = vuk_properties_get(props, "window");
	ASSERT_NE(windows, nullptr);
	bool listed = false;
	for (size_t i = 0; i < vuk_property_list_item_count(windows); i++)
		listed |= strcmp(vuk_property_list_item_name(windows, i), window_title) == 0 &&
			  vuk_property_list_item_string(windows, i) == std::to_string(window.id());
	EXPECT_TRUE(listed) << "the window list holds the test's window by title";
	vuk_properties_destroy(props);

	// Settings from before titles were remembered: the id alone is taken, and its title kept.
	vuk_source *capture = window_capture(std::to_string(window.id()), nullptr);
	ASSERT_NE(capture, nullptr);
	expect_tile(shown(capture, 200, 100), 200, 100);
	EXPECT_EQ(setting(capture, "window_title"), window_title);

	window.resize(150, 80);
	ASSERT_TRUE(vuk_test::wait_until(
		[&] { return vuk_source_get_width(capture) == 150 && vuk_source_get_height(capture) == 80; }));
	// Frames drawn before the source took the new size can still be on their way out.
	captured_frame resized;
	EXPECT_TRUE(vuk_test::wait_until([&] {
		resized = frames->next_frame();
		return !matches_tile(resized.at(160, 40), 160, 40);
	})) << "nothing is drawn beyond the new width";
	expect_tile(resized, 150, 80);
}

TEST_F(linux_capture, AClosedWindowStaysChosenAsADisabledEntry)
{
	std::optional<pattern_window> window(std::in_place, 200, 100);
	const std::string id = std::to_string(window->id());
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "window", id.c_str());
	vuk_source *capture = create_source("xcomposite_input", "Window", settings);
	vuk_data_release(settings);
	ASSERT_NE(capture, nullptr);
	shown(capture, 200, 100);

	auto entry_of = [&](vuk_property *windows) -> std::optional<size_t> {
		for (size_t i = 0; i < vuk_property_list_item_count(windows); i++)
			if (vuk_property_list_item_string(windows, i) == id)
				return i;
		return std::nullopt;
	};
	vuk_properties *props = vuk_source_properties(capture);
	std::optional<size_t> entry = entry_of(vuk_properties_get(props, "window"));
	ASSERT_TRUE(entry);
	EXPECT_STREQ(vuk_property_list_item_name(vuk_properties_get(props, "window"), *entry), window_title);
	EXPECT_FALSE(vuk_property_list_item_disabled(vuk_properties_get(props, "window"), *entry));
	vuk_properties_destroy(props);

	window.reset();
	ASSERT_TRUE(vuk_test::wait_until([&] { return vuk_source_get_width(capture) == 0; }));
	props = vuk_source_properties(capture);
	vuk_property *windows = vuk_properties_get(props, "window");
	entry = entry_of(windows);
	ASSERT_TRUE(entry) << "the closed window is still the one chosen";
	EXPECT_STREQ(vuk_property_list_item_name(windows, *entry), "The chosen window is closed");
	EXPECT_TRUE(vuk_property_list_item_disabled(windows, *entry));
	vuk_properties_destroy(props);

	props = vuk_get_source_properties("xcomposite_input");
	EXPECT_FALSE(entry_of(vuk_properties_get(props, "window"))) << "without a source nothing was chosen";
	vuk_properties_destroy(props);
}

// The server hands a new client the slot of the last one gone, so a window opened again often gets
// its old id; a client in between takes that slot and the window gets a new one.
TEST_F(linux_capture, AWindowOpenedAgainWithItsOldIdIsCapturedAgain)
{
	expect_captured_when_opened_again(false);
}

TEST_F(linux_capture, AWindowOpenedAgainWithANewIdIsCapturedAgain)
{
	expect_captured_when_opened_again(true);
}

TEST_F(linux_capture, ASavedIdOfAnotherWindowGivesWayToTheRememberedTitle)
{
	// As after a restart of the server: the saved id now names another window.
	pattern_window other(120, 60, "vuk other window");
	pattern_window chosen(200, 100);
	vuk_source *capture = window_capture(std::to_string(other.id()), window_title);
	ASSERT_NE(capture, nullptr);
	expect_tile(shown(capture, 200, 100), 200, 100);
	EXPECT_EQ(setting(capture, "window"), std::to_string(chosen.id()));
	EXPECT_EQ(setting(capture, "window_title"), window_title);
}

TEST_F(linux_capture, ARememberedTitleNoWindowHasCapturesNothing)
{
	pattern_window window(200, 100);
	const std::string id = std::to_string(window.id());
	vuk_source *capture = window_capture(id, "vuk window long gone");
	ASSERT_NE(capture, nullptr);
	shown(capture, 0, 0);
	// Frames drawn after the source's ticks still show nothing of the window.
	for (int i = 0; i < 3; i++) {
		const captured_frame frame = frames->next_frame();
		EXPECT_FALSE(matches_tile(frame.at(10, 10), 10, 10) && matches_tile(frame.at(50, 50), 50, 50));
	}
	EXPECT_EQ(vuk_source_get_width(capture), 0u);
	EXPECT_EQ(setting(capture, "window"), id) << "the saved choice is left as it was";
	EXPECT_EQ(setting(capture, "window_title"), "vuk window long gone");
}

TEST_F(linux_capture, AWindowPickedWhileRunningIsCapturedAndItsTitleRemembered)
{
	pattern_window first(200, 100);
	pattern_window second(120, 60, "vuk other window");
	vuk_source *capture = window_capture(std::to_string(first.id()), window_title);
	ASSERT_NE(capture, nullptr);
	shown(capture, 200, 100);

	// A pick from the list or the toolbar changes the id alone.
	vuk_data *change = vuk_data_create();
	vuk_data_set_string(change, "window", std::to_string(second.id()).c_str());
	vuk_source_update(capture, change);
	vuk_data_release(change);
	ASSERT_TRUE(vuk_test::wait_until(
		[&] { return vuk_source_get_width(capture) == 120 && vuk_source_get_height(capture) == 60; }));
	expect_tile(frames->next_frame(), 120, 60);
	EXPECT_EQ(setting(capture, "window"), std::to_string(second.id()));
	EXPECT_EQ(setting(capture, "window_title"), "vuk other window");
}

TEST(linux_capture_without_display, RegistersNothingAndSaysSoOnce)
{
	const char *display = getenv("DISPLAY");
	const std::string saved = display ? display : "";
	unsetenv("DISPLAY");
	{
		log_capture log;
		ASSERT_TRUE(vuk_startup("en-US", nullptr, nullptr));
		vuk_add_module_path((plugin_test::rundir() + "/vuk-plugins/64bit").c_str(),
				    (plugin_test::rundir() + "/data/vuk-plugins/%module%").c_str());
		vuk_load_all_modules();
		vuk_post_load_modules();
		EXPECT_NE(vuk_get_module("linux-capture"), nullptr);
		EXPECT_EQ(vuk_source_get_display_name("xshm_input"), nullptr);
		EXPECT_EQ(vuk_source_get_display_name("xcomposite_input"), nullptr);
		const std::vector<std::string> lines = log.texts(LOG_INFO);
		EXPECT_EQ(std::count(lines.begin(), lines.end(),
				     "linux-capture: no X display, so no screen or window capture"),
			  1);
		vuk_shutdown();
	}
	if (display)
		setenv("DISPLAY", saved.c_str(), 1);
}

} // namespace
