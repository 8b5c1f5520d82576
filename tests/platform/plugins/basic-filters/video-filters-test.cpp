// The video filters on the headless OpenGL back-end: known pictures through each filter over a
// blue background, read back from the programme to within one code value; what a filter that
// cannot work shows and says; hidden filters and chains.
#include "platform/plugins/plugins-fixture.hpp"
#include "platform/plugins/basic-filters/test-images.hpp"
#include "support/wait-until.hpp"

#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace {

using plugin_test::rgba_pixel;

struct expected_pixel {
	uint32_t x, y;
	rgba_pixel color;
};

// The source under the filter: a 64x64 colour (0xAABBGGRR), or a picture file of the test's folder.
struct filter_case {
	const char *id;
	std::string settings; // "@DIR@" is the test's folder
	uint32_t source_color;
	const char *image;
	std::vector<expected_pixel> pixels;
};

constexpr rgba_pixel blue = {0, 0, 255, 255};
constexpr rgba_pixel red = {255, 0, 0, 255};
constexpr rgba_pixel green = {0, 255, 0, 255};
constexpr rgba_pixel white = {255, 255, 255, 255};

std::vector<uint8_t> picture(uint32_t cx, uint32_t cy, const std::function<rgba_pixel(uint32_t, uint32_t)> &at)
{
	std::vector<uint8_t> rgba;
	for (uint32_t y = 0; y < cy; y++)
		for (uint32_t x = 0; x < cx; x++) {
			const rgba_pixel p = at(x, y);
			rgba.insert(rgba.end(), {uint8_t(p.r), uint8_t(p.g), uint8_t(p.b), uint8_t(p.a)});
		}
	return rgba;
}

// The inverting cube of four steps, as slices of blue laid out in tiles_per_row columns.
std::vector<uint8_t> inverting_cube(uint32_t tiles_per_row, uint32_t &cx, uint32_t &cy)
{
	const uint32_t size = 4;
	cx = tiles_per_row * size;
	cy = (size / tiles_per_row) * size;
	return picture(cx, cy, [&](uint32_t x, uint32_t y) {
		const uint32_t b = (y / size) * tiles_per_row + x / size, r = x % size, g = y % size;
		const auto step = [](uint32_t v) { return 255 - int(v * 85); };
		return rgba_pixel{step(r), step(g), step(b), 255};
	});
}

class video_filters : public plugin_test::plugin_core {
      protected:
	void SetUp() override
	{
		plugin_core::SetUp();
		ASSERT_EQ(reset_video(64, 64, 64, 64, VIDEO_FORMAT_BGRA), VIDEO_OUTPUT_SUCCESS);
		frames.emplace();
		write_pictures();
	}

	void TearDown() override
	{
		frames.reset();
		for (vuk_scene *scene : scenes)
			vuk_scene_release(scene);
		plugin_core::TearDown();
	}

	void write_pictures()
	{
		const auto write = [&](const char *name, uint32_t cx, uint32_t cy, const std::vector<uint8_t> &rgba) {
			ASSERT_TRUE(plugin_test::write_png(folder.file(name), cx, cy, rgba)) << name;
		};
		write("step.png", 64, 64, picture(64, 64, [](uint32_t x, uint32_t) {
			      const int v = x < 32 ? 100 : 200;
			      return rgba_pixel{v, v, v, 255};
		      }));
		// Left: white and opaque; right: black and transparent.
		write("mask.png", 64, 64, picture(64, 64, [](uint32_t x, uint32_t) {
			      return x < 32 ? white : rgba_pixel{0, 0, 0, 0};
		      }));
		write("halves.png", 32, 64, picture(32, 64, [](uint32_t x, uint32_t) { return x < 16 ? red : green; }));
		uint32_t cx = 0, cy = 0;
		const std::vector<uint8_t> tiles = inverting_cube(2, cx, cy);
		write("invert-tiles.png", cx, cy, tiles);
		const std::vector<uint8_t> strip = inverting_cube(4, cx, cy);
		write("invert-strip.png", cx, cy, strip);
		std::ofstream(folder.file("invert.cube")) << "# inverts\nTITLE \"invert\"\nLUT_3D_SIZE 2\n"
							     "1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n";
		std::ofstream(folder.file("short.cube")) << "LUT_3D_SIZE 2\n1 1 1\n0 1 1\n";
		std::ofstream(folder.file("not-a-cube.png")) << "no picture";
	}

	std::string in_folder(std::string text) const
	{
		for (size_t at = text.find("@DIR@"); at != std::string::npos; at = text.find("@DIR@"))
			text.replace(at, 5, folder.path());
		return text;
	}

	vuk_source *color(uint32_t rgba, uint32_t width = 64, uint32_t height = 64)
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_int(settings, "color", rgba);
		vuk_data_set_int(settings, "width", width);
		vuk_data_set_int(settings, "height", height);
		vuk_source *source = create_source("color_source", "Colour", settings);
		vuk_data_release(settings);
		return source;
	}

	vuk_source *image(const char *name)
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "file", folder.file(name).c_str());
		vuk_source *source = create_source("image_source", name, settings);
		vuk_data_release(settings);
		return source;
	}

	vuk_source *add_filter(vuk_source *source, const char *id, const std::string &json)
	{
		vuk_data *settings = vuk_data_create_from_json(in_folder(json).c_str());
		vuk_source *filter = vuk_source_create_private(id, id, settings);
		vuk_data_release(settings);
		vuk_source_filter_add(source, filter);
		vuk_source_release(filter);
		return filter;
	}

	// The source over a blue background, so that what a key cuts out shows.
	void show_over_blue(vuk_source *source)
	{
		vuk_scene *scene = vuk_scene_create_private("Scene");
		scenes.push_back(scene);
		vuk_scene_add(scene, color(0xffff0000));
		vuk_scene_add(scene, source);
		vuk_set_output_source(0, vuk_scene_get_source(scene));
	}

	// The programme once the last change has been drawn.
	plugin_test::captured_frame shown()
	{
		frames->next_frame();
		return frames->next_frame();
	}

	// The first programme frame with every pixel as expected, or the last one seen. A loaded
	// machine can deliver repeats of pictures drawn before a change, so a frame is taken by what
	// it shows: the picture before the change must differ from the one expected.
	plugin_test::captured_frame shown_as(const std::vector<expected_pixel> &pixels)
	{
		return frames->wait_for_frame([&](const plugin_test::captured_frame &frame) {
			for (const expected_pixel &e : pixels)
				if (!plugin_test::near_color(frame.at(e.x, e.y), e.color.r, e.color.g, e.color.b, 1))
					return false;
			return true;
		});
	}

	// Shows a plain colour that no case expects, until a frame shows it.
	void show_blank()
	{
		vuk_scene *scene = vuk_scene_create_private("Blank");
		scenes.push_back(scene);
		vuk_scene_add(scene, color(0xff123456));
		vuk_set_output_source(0, vuk_scene_get_source(scene));
		frames->wait_for_pixel(
			0, 0, [](const rgba_pixel &p) { return plugin_test::near_color(p, 0x56, 0x34, 0x12, 1); });
	}

	plugin_test::temporary_folder folder;
	std::vector<vuk_scene *> scenes;
	std::optional<plugin_test::frame_reader> frames;
};

std::string describe(const rgba_pixel &p)
{
	return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b);
}

void expect_pixels(const plugin_test::captured_frame &frame, const std::vector<expected_pixel> &pixels,
		   const std::string &label)
{
	for (const expected_pixel &e : pixels) {
		const rgba_pixel p = frame.at(e.x, e.y);
		EXPECT_TRUE(plugin_test::near_color(p, e.color.r, e.color.g, e.color.b, 1))
			<< label << " at " << e.x << "," << e.y << ": " << describe(p) << " instead of "
			<< describe(e.color);
	}
}

TEST_F(video_filters, EachFilterTurnsAKnownPictureIntoTheExpectedOne)
{
	const filter_case cases[] = {
		// Crop: the picture shrinks to 32x32 and the background shows beyond it; padding is clear.
		{"crop_filter",
		 R"({"left": 8, "right": 24, "top": 0, "bottom": 32})",
		 0xff0000ff,
		 nullptr,
		 {{0, 0, red}, {31, 31, red}, {32, 0, blue}, {0, 32, blue}}},
		{"crop_filter", R"({"left": -16})", 0xff0000ff, nullptr, {{8, 8, blue}, {16, 8, red}, {63, 8, red}}},
		// Colour correction: its defaults change nothing; each control on its own.
		{"color_filter", "{}", 0xff405060, nullptr, {{10, 10, {0x60, 0x50, 0x40, 255}}}},
		{"color_filter", R"({"brightness": 0.25})", 0xff000000, nullptr, {{10, 10, {64, 64, 64, 255}}}},
		{"color_filter", R"({"contrast": 1.0})", 0xff404040, nullptr, {{10, 10, {0, 0, 0, 255}}}},
		{"color_filter", R"({"saturation": -1.0})", 0xff0000ff, nullptr, {{10, 10, {54, 54, 54, 255}}}},
		{"color_filter", R"({"hue_shift": 120.0})", 0xff0000ff, nullptr, {{10, 10, green}}},
		{"color_filter",
		 R"({"color_multiply": 4278222976})",
		 0xffffffff,
		 nullptr,
		 {{10, 10, {128, 128, 0, 255}}}},
		{"color_filter", R"({"color_add": 4278190144})", 0xff000000, nullptr, {{10, 10, {64, 0, 0, 255}}}},
		{"color_filter", R"({"opacity": 50})", 0xffffffff, nullptr, {{10, 10, {128, 128, 255, 255}}}},
		{"color_filter", R"({"gamma": 1.0})", 0xff404040, nullptr, {{10, 10, {128, 128, 128, 255}}}},
		// Chroma key on first add: a green screen, lit or in shade, is cut out; red and grey stay.
		{"chroma_key_filter", "{}", 0xff00ff00, nullptr, {{10, 10, blue}}},
		{"chroma_key_filter", "{}", 0xff40a030, nullptr, {{10, 10, blue}}},
		{"chroma_key_filter", "{}", 0xff0000ff, nullptr, {{10, 10, red}}},
		{"chroma_key_filter", "{}", 0xff808080, nullptr, {{10, 10, {128, 128, 128, 255}}}},
		{"chroma_key_filter", R"({"key_color_type": "magenta"})", 0xffff00ff, nullptr, {{10, 10, blue}}},
		// Colour key: the key colour itself, not a darker shade of it.
		{"color_key_filter", "{}", 0xff00ff00, nullptr, {{10, 10, blue}}},
		{"color_key_filter", "{}", 0xff008000, nullptr, {{10, 10, {0, 128, 0, 255}}}},
		{"color_key_filter",
		 R"({"key_color_type": "custom", "key_color": 4286611584})",
		 0xff808080,
		 nullptr,
		 {{10, 10, blue}}},
		// Luma key on first add cuts out black; bounds cut out what is too bright.
		{"luma_key_filter", "{}", 0xff000000, nullptr, {{10, 10, blue}}},
		{"luma_key_filter", "{}", 0xffffffff, nullptr, {{10, 10, white}}},
		{"luma_key_filter", R"({"luma_max": 0.5})", 0xffffffff, nullptr, {{10, 10, blue}}},
		// Image mask and blend, the mask stretched over the source.
		{"mask_filter",
		 R"({"image_path": "@DIR@/mask.png"})",
		 0xffffffff,
		 nullptr,
		 {{8, 8, white}, {56, 8, blue}}},
		{"mask_filter",
		 R"({"image_path": "@DIR@/mask.png", "type": "alpha_mask_color"})",
		 0xffffffff,
		 nullptr,
		 {{8, 8, white}, {56, 8, blue}}},
		{"mask_filter",
		 R"({"image_path": "@DIR@/mask.png", "type": "blend_add"})",
		 0xff404040,
		 nullptr,
		 {{8, 8, white}, {56, 8, {64, 64, 64, 255}}}},
		{"mask_filter",
		 R"({"image_path": "@DIR@/mask.png", "type": "blend_subtract"})",
		 0xffffffff,
		 nullptr,
		 {{8, 8, {0, 0, 0, 255}}, {56, 8, white}}},
		{"mask_filter",
		 R"({"image_path": "@DIR@/mask.png", "type": "blend_multiply"})",
		 0xffffffff,
		 nullptr,
		 {{8, 8, white}, {56, 8, {0, 0, 0, 255}}}},
		// Sharpen: the step between 100 and 200 grows by half the difference to its neighbours.
		{"sharpness_filter",
		 R"({"sharpness": 0.5})",
		 0,
		 "step.png",
		 {{10, 10, {100, 100, 100, 255}}, {31, 10, {50, 50, 50, 255}}, {32, 10, {250, 250, 250, 255}}}},
		// Scroll without speed, twice as wide as the picture: the picture repeats.
		{"scroll_filter",
		 R"({"speed_x": 0, "limit_cx": true, "cx": 64})",
		 0,
		 "halves.png",
		 {{8, 8, red}, {24, 8, green}, {40, 8, red}, {56, 8, green}}},
		// LUT: an inverting cube as a .cube file, as tiles and as a strip of slices, and half of it.
		{"clut_filter",
		 R"({"image_path": "@DIR@/invert.cube"})",
		 0xffc08040,
		 nullptr,
		 {{10, 10, {191, 127, 63, 255}}}},
		{"clut_filter",
		 R"({"image_path": "@DIR@/invert-tiles.png"})",
		 0xffc08040,
		 nullptr,
		 {{10, 10, {191, 127, 63, 255}}}},
		{"clut_filter",
		 R"({"image_path": "@DIR@/invert-strip.png"})",
		 0xffc08040,
		 nullptr,
		 {{10, 10, {191, 127, 63, 255}}}},
		{"clut_filter",
		 R"({"image_path": "@DIR@/invert.cube", "clut_amount": 0.5})",
		 0xffc08040,
		 nullptr,
		 {{10, 10, {128, 128, 128, 255}}}},
		// Scaling: a 32x32 source drawn at 64x64 covers the canvas.
		{"scale_filter",
		 R"({"resolution": "64x64", "sampling": "point"})",
		 0,
		 "halves.png",
		 {{20, 8, red}, {44, 8, green}, {44, 60, green}}},
		// Render delay: the picture arrives late, not black.
		{"gpu_delay", R"({"delay_ms": 100})", 0xff0000ff, nullptr, {{10, 10, red}}},
	};
	for (const filter_case &c : cases) {
		const std::string label = std::string(c.id) + " " + c.settings;
		show_blank();
		vuk_source *source = c.image ? image(c.image) : color(c.source_color);
		add_filter(source, c.id, c.settings);
		show_over_blue(source);
		expect_pixels(shown_as(c.pixels), c.pixels, label);
	}
}

TEST_F(video_filters, AFilterThatCannotWorkSaysWhyAndLeavesThePictureAsItIs)
{
	const struct {
		const char *id;
		const char *file;
		const char *warning_key;
	} cases[] = {
		{"clut_filter", "gone.cube", "The LUT file could not be read, so the picture is drawn as it is:"},
		{"clut_filter", "short.cube",
		 "The LUT file is not a colour cube (a .cube file or a picture of its slices), so the picture is drawn "
		 "as it is:"},
		{"clut_filter", "not-a-cube.png", "The LUT file could not be read, so the picture is drawn as it is:"},
		{"clut_filter", "halves.png",
		 "The LUT file is not a colour cube (a .cube file or a picture of its slices), so the picture is drawn "
		 "as it is:"},
		{"mask_filter", "gone.png", "The mask image could not be read, so the picture is drawn unmasked:"},
	};
	for (const auto &c : cases) {
		show_blank();
		vuk_source *source = color(0xffc08040);
		vuk_source *filter =
			add_filter(source, c.id, std::string(R"({"image_path": "@DIR@/)") + c.file + "\"}");
		vuk_properties *props = vuk_source_properties(filter);
		plugin_test::expect_warning_text(props, "warning",
						 (std::string(c.warning_key) + " " + folder.file(c.file)).c_str());
		vuk_properties_destroy(props);
		show_over_blue(source);
		const std::vector<expected_pixel> as_it_is = {{10, 10, {0x40, 0x80, 0xc0, 255}}};
		expect_pixels(shown_as(as_it_is), as_it_is, std::string(c.id) + " " + c.file);
	}
}

TEST_F(video_filters, AScaleToAnUnreadableResolutionSaysSoAndKeepsTheSourcesSize)
{
	vuk_source *source = color(0xff0000ff, 40, 30);
	for (const char *resolution : {"1280 by 720", "0x720", "1280x", "99999x10"}) {
		vuk_source *filter =
			add_filter(source, "scale_filter", std::string(R"({"resolution": ")") + resolution + "\"}");
		vuk_properties *props = vuk_source_properties(filter);
		plugin_test::expect_warning_text(props, "warning",
						 "The resolution must be written as width x height, such as 1280x720; "
						 "until then the source keeps its own size.");
		vuk_properties_destroy(props);
		EXPECT_EQ(vuk_source_get_width(source), 40u) << resolution;
		vuk_source_filter_remove(source, filter);
	}
	vuk_source *none = add_filter(source, "scale_filter", "{}");
	vuk_properties *props = vuk_source_properties(none);
	EXPECT_EQ(vuk_properties_get(props, "warning"), nullptr);
	vuk_properties_destroy(props);
}

TEST_F(video_filters, AHiddenFilterLeavesThePictureAndAChainAppliesInnermostFirst)
{
	vuk_source *source = color(0xff000000);
	// Added second, the contrast is the outer filter: the brightened black (64) goes to 0.
	vuk_source *brightness = add_filter(source, "color_filter", R"({"brightness": 0.25})");
	vuk_source *contrast = add_filter(source, "color_filter", R"({"contrast": 1.0})");
	// Each step's picture differs from the one before, so the frame that shows it follows the step.
	const std::vector<expected_pixel> black = {{10, 10, {0, 0, 0, 255}}};
	const std::vector<expected_pixel> grey = {{10, 10, {64, 64, 64, 255}}};
	show_blank();
	show_over_blue(source);
	expect_pixels(shown_as(black), black, "both");
	vuk_source_set_enabled(contrast, false);
	expect_pixels(shown_as(grey), grey, "contrast hidden");
	vuk_source_set_enabled(brightness, false);
	expect_pixels(shown_as(black), black, "both hidden");
	vuk_source_set_enabled(contrast, true);
	ASSERT_EQ(vuk_source_filter_get_index(source, contrast), 0);
	vuk_source_filter_set_index(source, contrast, 1);
	vuk_source_set_enabled(brightness, true);
	// Now the brightness is outer: black stays black under contrast, then rises to 64.
	expect_pixels(shown_as(grey), grey, "reordered");
}

TEST_F(video_filters, SizeFiltersGiveTheSourceTheirSize)
{
	vuk_source *source = color(0xff0000ff, 40, 30);
	vuk_source *crop = add_filter(source, "crop_filter", R"({"left": 5, "right": 10, "top": -4, "bottom": 6})");
	EXPECT_EQ(vuk_source_get_width(source), 25u);
	EXPECT_EQ(vuk_source_get_height(source), 28u);
	add_filter(source, "scale_filter", R"({"resolution": "1280x720"})");
	EXPECT_EQ(vuk_source_get_width(source), 1280u);
	EXPECT_EQ(vuk_source_get_height(source), 720u);
	vuk_data *settings = vuk_data_create_from_json(R"({"left": 30, "right": 30})");
	vuk_source_update(crop, settings);
	vuk_data_release(settings);
	EXPECT_EQ(vuk_filter_get_target(crop), source);
	vuk_source *scroll = add_filter(source, "scroll_filter", R"({"limit_cx": true, "cx": 300})");
	EXPECT_EQ(vuk_source_get_width(source), 300u);
	EXPECT_EQ(vuk_source_get_height(source), 720u);
	vuk_source_set_enabled(scroll, false);
	EXPECT_EQ(vuk_source_get_width(source), 1280u);
}

TEST_F(video_filters, ScrollMovesThePictureAndRenderDelayFollowsItsSource)
{
	vuk_source *halves = image("halves.png");
	add_filter(halves, "scroll_filter", R"({"speed_x": 200})");
	show_over_blue(halves);
	EXPECT_TRUE(vuk_test::wait_until([&] { return plugin_test::near_color(shown().at(8, 8), 0, 255, 0, 1); }));

	vuk_source *source = color(0xff0000ff);
	add_filter(source, "gpu_delay", R"({"delay_ms": 200})");
	show_over_blue(source);
	EXPECT_TRUE(vuk_test::wait_until([&] { return plugin_test::near_color(shown().at(8, 8), 255, 0, 0, 1); }));
	vuk_data *settings = vuk_data_create_from_json(R"({"color": 4278255360})");
	vuk_source_update(source, settings);
	vuk_data_release(settings);
	EXPECT_TRUE(vuk_test::wait_until([&] { return plugin_test::near_color(shown().at(8, 8), 0, 255, 0, 1); }));
}

} // namespace
