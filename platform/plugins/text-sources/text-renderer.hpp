// Lays out and draws a text style into a picture of straight-alpha BGRA pixels.
#pragma once

#include "text-style.hpp"

#include <cstdint>
#include <vector>

struct text_image {
	uint32_t width = 0;
	uint32_t height = 0;
	std::vector<uint8_t> pixels; // width * 4 bytes a row
};

// An empty picture for an empty text; text that is not UTF-8 has its bad bytes replaced.
text_image render_text(const text_style &style);

// Lets go of the fonts the renderer opened; the next render opens them again.
void release_text_fonts();
