// What a text source draws and how: the text, its font, colours, outline, alignment and box, read
// from either text type's settings into one record that the renderer takes.
#pragma once

#include <cstdint>
#include <string>

enum class text_align { left, center, right };
enum class text_valign { top, center, bottom };

// Font flags as the font object stores them.
inline constexpr int64_t font_flag_bold = 1;
inline constexpr int64_t font_flag_italic = 2;
inline constexpr int64_t font_flag_underline = 4;
inline constexpr int64_t font_flag_strikeout = 8;

struct text_style {
	std::string text;
	std::string face = "Sans";
	std::string style_name;
	int size = 64; // pixels from the line's top to its bottom
	int64_t flags = 0;
	// Colours packed as the settings store them: red in bits 0-7, then green, blue and alpha.
	uint32_t color_top = 0xffffffff;
	uint32_t color_bottom = 0xffffffff;
	bool outline = false;
	int outline_size = 2;
	uint32_t outline_color = 0xff000000;
	bool drop_shadow = false;
	text_align align = text_align::left;
	text_valign valign = text_valign::top;
	// A fixed box (0 keeps the text's own size); with wrap the lines break at the box's width.
	int box_width = 0;
	int box_height = 0;
	bool wrap = false;

	bool operator==(const text_style &) const = default;
};
