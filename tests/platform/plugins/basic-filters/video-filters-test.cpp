// The video filters on the headless OpenGL back-end: a known picture through each filter, read
// back from the programme to within one code value.
#include "platform/plugins/plugins-fixture.hpp"
#include "platform/plugins/basic-filters/test-images.hpp"

#include <optional>
#include <string>

namespace {

using plugin_test::rgba_pixel;

struct expected_pixel {
	uint32_t x, y;
	rgba_pixel color;
};

struct filter_case {
	const char *id;
	const char *settings;
	uint32_t source_color; // 0xAABBGGRR of a 64x64 colour source
	std::vector<expected_pixel> pixels;
};

class video_filters : public plugin_test::plugin_core {
      protected:
	void SetUp() override
	{
		plugin_core::SetUp();
		ASSERT_EQ(reset_video(64, 64, 64, 64, VIDEO_FORMAT_BGRA), VIDEO_OUTPUT_SUCCESS);
		frames.emplace();
	}

	void TearDown() override
	{
		frames.reset();
		plugin_core::TearDown();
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

	vuk_source *add_filter(vuk_source *source, const char *id, const char *json)
	{
		vuk_data *settings = vuk_data_create_from_json(json);
		vuk_source *filter = vuk_source_create_private(id, id, settings);
		vuk_data_release(settings);
		vuk_source_filter_add(source, filter);
		vuk_source_release(filter);
		return filter;
	}

	// The programme once the last change has been drawn.
	plugin_test::captured_frame shown(vuk_source *source)
	{
		vuk_set_output_source(0, source);
		frames->next_frame();
		return frames->next_frame();
	}

	std::optional<plugin_test::frame_reader> frames;
};

std::string describe(const rgba_pixel &p)
{
	return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a);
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

TEST_F(video_filters, EachFilterTurnsAKnownColourIntoTheExpectedOne)
{
	const filter_case cases[] = {
		// Crop: the picture shrinks and is drawn at the canvas's top left, black beyond.
		{"crop_filter",
		 R"({"left": 8, "right": 24, "top": 0, "bottom": 32})",
		 0xff0000ff,
		 {{0, 0, {255, 0, 0, 255}},
		  {31, 31, {255, 0, 0, 255}},
		  {32, 0, {0, 0, 0, 255}},
		  {0, 32, {0, 0, 0, 255}}}},
		// Colour correction: defaults change nothing.
		{"color_filter", "{}", 0xff405060, {{10, 10, {0x60, 0x50, 0x40, 255}}}},
		{"color_filter", R"({"brightness": 0.25})", 0xff000000, {{10, 10, {64, 64, 64, 255}}}},
		{"color_filter", R"({"contrast": 1.0})", 0xff404040, {{10, 10, {0, 0, 0, 255}}}},
		{"color_filter", R"({"saturation": -1.0})", 0xff0000ff, {{10, 10, {54, 54, 54, 255}}}},
		{"color_filter", R"({"hue_shift": 120.0})", 0xff0000ff, {{10, 10, {0, 255, 0, 255}}}},
		{"color_filter", R"({"color_multiply": 4278222976})", 0xffffffff, {{10, 10, {128, 128, 0, 255}}}},
		{"color_filter", R"({"color_add": 4278190144})", 0xff000000, {{10, 10, {64, 0, 0, 255}}}},
		{"color_filter", R"({"opacity": 50})", 0xffffffff, {{10, 10, {128, 128, 128, 255}}}},
		{"color_filter", R"({"gamma": 1.0})", 0xff404040, {{10, 10, {128, 128, 128, 255}}}},
	};
	for (const filter_case &c : cases) {
		const std::string label = std::string(c.id) + " " + c.settings;
		vuk_source *source = color(c.source_color);
		add_filter(source, c.id, c.settings);
		expect_pixels(shown(source), c.pixels, label);
	}
}

} // namespace
