// The text sources drawn for real: a label's size follows its font and text, ink lies only where
// the glyphs are, the outline's colour rims them, a text file is read again when it changes, a
// deleted file is listed as missing and named in the properties until a replacement is picked, and
// the FreeType type fills its glyphs from its top colour to its bottom colour.
#include "plugins-fixture.hpp"
#include "support/wait-until.hpp"

#include "libvuk/vuk-scene.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

using plugin_test::captured_frame;
using plugin_test::rgba_pixel;

constexpr uint32_t canvas_width = 640, canvas_height = 360;

class text_sources : public plugin_test::plugin_core {
      protected:
	void TearDown() override
	{
		frames.reset();
		vuk_set_output_source(0, nullptr);
		if (scene)
			vuk_scene_release(scene);
		plugin_core::TearDown();
	}

	vuk_source *text(const char *id, const char *json)
	{
		vuk_data *settings = vuk_data_create_from_json(json);
		vuk_source *source = create_source(id, "Text", settings);
		vuk_data_release(settings);
		return source;
	}

	vuk_source *label(const std::string &words, int size, const char *more = "")
	{
		const std::string json = R"({"text": ")" + words + R"(", "font": {"face": "DejaVu Sans", "size": )" +
					 std::to_string(size) + "}" + more + "}";
		return text("text_gdiplus", json.c_str());
	}

	// The canvas with the source at its top-left corner, read back.
	captured_frame shown(vuk_source *source)
	{
		if (!scene) {
			EXPECT_EQ(reset_video(canvas_width, canvas_height, canvas_width, canvas_height,
					      VIDEO_FORMAT_BGRA),
				  VIDEO_OUTPUT_SUCCESS);
			scene = vuk_scene_create("Scene");
			vuk_set_output_source(0, vuk_scene_get_source(scene));
			frames.emplace();
		}
		vuk_scene_add(scene, source);
		return frames->next_frame();
	}

	vuk_scene *scene = nullptr;
	std::optional<plugin_test::frame_reader> frames;
};

bool has_ink(const rgba_pixel &pixel)
{
	return pixel.r + pixel.g + pixel.b > 0;
}

TEST_F(text_sources, BothTypesAreRegisteredWithTheirFileSwitches)
{
	for (const char *id : {"text_gdiplus", "text_ft2_source"}) {
		SCOPED_TRACE(id);
		EXPECT_TRUE(vuk_get_source_output_flags(id) & VUK_SOURCE_VIDEO);
		vuk_properties *props = vuk_get_source_properties(id);
		EXPECT_NE(vuk_properties_get(props, "font"), nullptr);
		EXPECT_NE(vuk_properties_get(props, "text"), nullptr);
		vuk_properties_destroy(props);
	}
	vuk_properties *gdiplus = vuk_get_source_properties("text_gdiplus");
	EXPECT_NE(vuk_properties_get(gdiplus, "read_from_file"), nullptr);
	EXPECT_NE(vuk_properties_get(gdiplus, "color"), nullptr);
	vuk_properties_destroy(gdiplus);
	vuk_properties *freetype = vuk_get_source_properties("text_ft2_source");
	EXPECT_NE(vuk_properties_get(freetype, "from_file"), nullptr);
	EXPECT_NE(vuk_properties_get(freetype, "color1"), nullptr);
	vuk_properties_destroy(freetype);
}

TEST_F(text_sources, ALabelsSizeFollowsItsFontTextAndOutline)
{
	vuk_source *small = label("Hello", 40);
	ASSERT_NE(small, nullptr);
	const int width = int(vuk_source_get_width(small));
	const int height = int(vuk_source_get_height(small));
	// A line is a little taller than the font's size; five letters are wider than two sizes.
	EXPECT_GE(height, 40);
	EXPECT_LE(height, 60);
	EXPECT_GT(width, 80);
	EXPECT_LT(width, 200);

	vuk_source *large = label("Hello", 80);
	EXPECT_NEAR(int(vuk_source_get_width(large)), 2 * width, 4);
	EXPECT_NEAR(int(vuk_source_get_height(large)), 2 * height, 4);
	vuk_source *twice = label("HelloHello", 40);
	EXPECT_NEAR(int(vuk_source_get_width(twice)), 2 * width, 2);
	vuk_source *lines = label("Hello\\nHello", 40);
	EXPECT_EQ(int(vuk_source_get_width(lines)), width);
	EXPECT_NEAR(int(vuk_source_get_height(lines)), 2 * height, 2);
	vuk_source *outlined = label("Hello", 40, R"(, "outline": true, "outline_size": 3)");
	EXPECT_EQ(int(vuk_source_get_width(outlined)), width + 6);
	EXPECT_EQ(int(vuk_source_get_height(outlined)), height + 6);
	vuk_source *boxed = label("Hello", 40, R"(, "extents": true, "extents_cx": 300, "extents_cy": 120)");
	EXPECT_EQ(vuk_source_get_width(boxed), 300u);
	EXPECT_EQ(vuk_source_get_height(boxed), 120u);
	vuk_source *wrapped = label("Hello Hello Hello", 40,
				    R"(, "extents": true, "extents_cx": 150, "extents_cy": 200, "extents_wrap": true)");
	const captured_frame frame = shown(wrapped);
	int lowest_ink = -1;
	for (uint32_t y = 0; y < 200; y++)
		for (uint32_t x = 0; x < 150; x++)
			if (has_ink(frame.at(x, y)))
				lowest_ink = int(y);
	EXPECT_GT(lowest_ink, 2 * height) << "three words in a narrow box take three lines";
	for (uint32_t y = 0; y < canvas_height; y++)
		EXPECT_FALSE(has_ink(frame.at(160, y))) << "wrapped lines stay inside the box, row " << y;
	EXPECT_TRUE(vuk_source_get_width(label("", 40)) == 0 && vuk_source_get_height(label("", 40)) == 0);
}

TEST_F(text_sources, AFaceNamedWithItsFoundryIsDrawnInThatFamily)
{
	const auto width_in = [&](const char *face) {
		const std::string json =
			std::string(R"({"text": "Hello", "font": {"face": ")") + face + R"(", "size": 40}})";
		return vuk_source_get_width(text("text_gdiplus", json.c_str()));
	};
	const uint32_t mono = width_in("DejaVu Sans Mono");
	ASSERT_NE(mono, width_in("DejaVu Sans")) << "the families must differ in width for this test";
	EXPECT_EQ(width_in("DejaVu Sans Mono [PfEd]"), mono);
}

TEST_F(text_sources, InkLiesWhereTheGlyphsAreAndNowhereElse)
{
	// A bar between two spaces: ink in the middle column only, none in the spaces or beyond.
	vuk_source *bar = label(" | ", 100);
	ASSERT_NE(bar, nullptr);
	const uint32_t width = vuk_source_get_width(bar), height = vuk_source_get_height(bar);
	const captured_frame frame = shown(bar);
	const rgba_pixel middle = frame.at(width / 2, height / 2);
	EXPECT_TRUE(plugin_test::near_color(middle, 255, 255, 255, 8))
		<< middle.r << " " << middle.g << " " << middle.b;
	for (uint32_t y = 0; y < canvas_height; y++)
		for (uint32_t x = 0; x < canvas_width; x++) {
			const bool in_bar_column = x >= width / 2 - 10 && x <= width / 2 + 10 && y < height;
			if (!in_bar_column && has_ink(frame.at(x, y)))
				FAIL() << "ink at " << x << ", " << y;
		}
}

TEST_F(text_sources, TheOutlineColourRimsTheGlyphs)
{
	// Red outline (red in the low byte) around a white bar.
	vuk_source *bar = label(" | ", 100, R"(, "outline": true, "outline_size": 6, "outline_color": 255)");
	const uint32_t width = vuk_source_get_width(bar), height = vuk_source_get_height(bar);
	const captured_frame frame = shown(bar);
	bool red_before_white = false, white_seen = false, red_after_white = false;
	for (uint32_t x = 0; x < width; x++) {
		const rgba_pixel pixel = frame.at(x, height / 2);
		if (plugin_test::near_color(pixel, 255, 0, 0, 16))
			(white_seen ? red_after_white : red_before_white) = true;
		if (plugin_test::near_color(pixel, 255, 255, 255, 16))
			white_seen = true;
	}
	EXPECT_TRUE(red_before_white);
	EXPECT_TRUE(white_seen);
	EXPECT_TRUE(red_after_white);
}

TEST_F(text_sources, AFilesTextIsShownAndReadAgainWhenItChanges)
{
	plugin_test::temporary_folder folder;
	const std::string path = folder.file("caption.txt");
	std::ofstream(path) << "\xef\xbb\xbfWide\r\n";
	const std::string json = R"({"read_from_file": true, "file": ")" + path +
				 R"(", "text": "ignored while the file is read", "font": {"size": 40}})";
	vuk_source *caption = text("text_gdiplus", json.c_str());
	ASSERT_NE(caption, nullptr);
	shown(caption);
	const uint32_t width = vuk_source_get_width(caption);
	const uint32_t height = vuk_source_get_height(caption);
	EXPECT_GT(width, 0u);
	EXPECT_LT(width, vuk_source_get_width(label("ignored while the file is read", 40)));

	std::ofstream(path) << "Wide\nWide";
	EXPECT_TRUE(vuk_test::wait_until([&] { return vuk_source_get_height(caption) > height * 3 / 2; }));
	EXPECT_EQ(vuk_source_get_width(caption), width);
}

TEST_F(text_sources, ADeletedFileIsListedAsMissingAndItsReplacementIsShown)
{
	struct file_case {
		const char *id;
		const char *switch_key;
		const char *file_key;
	};
	for (const file_case &type : {file_case{"text_gdiplus", "read_from_file", "file"},
				      file_case{"text_ft2_source", "from_file", "text_file"}}) {
		SCOPED_TRACE(type.id);
		plugin_test::temporary_folder folder;
		const std::string path = folder.file("caption.txt");
		const std::string replacement = folder.file("replacement.txt");
		std::ofstream(path) << "Short";
		std::ofstream(replacement) << "A much longer replacement";
		const std::string json = std::string(R"({")") + type.switch_key + R"(": true, ")" + type.file_key +
					 R"(": ")" + path + R"(", "font": {"face": "DejaVu Sans", "size": 40}})";
		vuk_source *caption = text(type.id, json.c_str());
		ASSERT_NE(caption, nullptr);
		shown(caption);
		const uint32_t width = vuk_source_get_width(caption);
		EXPECT_GT(width, 0u);
		vuk_missing_files_t *files = vuk_source_get_missing_files(caption);
		EXPECT_EQ(vuk_missing_files_count(files), 0u);
		vuk_missing_files_destroy(files);

		std::filesystem::remove(path);
		EXPECT_TRUE(vuk_test::wait_until([&] {
			vuk_missing_files_t *now = vuk_source_get_missing_files(caption);
			const size_t count = vuk_missing_files_count(now);
			vuk_missing_files_destroy(now);
			return count == 1;
		}));
		vuk_properties *props = vuk_source_properties(caption);
		plugin_test::expect_warning_text(
			props, "missing_file", ("This text file cannot be read, so nothing is shown: " + path).c_str());
		vuk_properties_destroy(props);
		files = vuk_source_get_missing_files(caption);
		ASSERT_EQ(vuk_missing_files_count(files), 1u);
		EXPECT_STREQ(vuk_missing_file_get_path(vuk_missing_files_get_file(files, 0)), path.c_str());
		vuk_missing_file_issue_callback(vuk_missing_files_get_file(files, 0), replacement.c_str());
		vuk_missing_files_destroy(files);

		EXPECT_TRUE(vuk_test::wait_until([&] { return vuk_source_get_width(caption) > width; }));
		vuk_data *settings = vuk_source_get_settings(caption);
		EXPECT_STREQ(vuk_data_get_string(settings, type.file_key), replacement.c_str());
		vuk_data_release(settings);
		files = vuk_source_get_missing_files(caption);
		EXPECT_EQ(vuk_missing_files_count(files), 0u);
		vuk_missing_files_destroy(files);
		props = vuk_source_properties(caption);
		EXPECT_EQ(vuk_properties_get(props, "missing_file"), nullptr);
		vuk_properties_destroy(props);
	}
}

TEST_F(text_sources, TheFreetypeTypeFillsFromItsTopColourToItsBottomColour)
{
	// A full block from red at the top to blue at the bottom (alpha in the high byte).
	vuk_source *block = text("text_ft2_source", R"({"text": "\u2588", "font": {"face": "DejaVu Sans", "size": 100},
		"color1": 4278190335, "color2": 4294901760})");
	ASSERT_NE(block, nullptr);
	const uint32_t width = vuk_source_get_width(block), height = vuk_source_get_height(block);
	const captured_frame frame = shown(block);
	rgba_pixel top = {}, bottom = {};
	for (uint32_t y = 0; y < height; y++) {
		const rgba_pixel pixel = frame.at(width / 2, y);
		if (has_ink(pixel)) {
			if (!has_ink(top))
				top = pixel;
			bottom = pixel;
		}
	}
	EXPECT_GT(top.r, 200);
	EXPECT_LT(top.b, 55);
	EXPECT_GT(bottom.b, 200);
	EXPECT_LT(bottom.r, 55);
}

} // namespace
