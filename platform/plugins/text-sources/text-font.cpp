// Reading the font object of a text source's settings, missing members keeping the style's own, and
// the settings both text types share.
#include "text-font.hpp"

#include <algorithm>

namespace {

// Large enough for any canvas, small enough that one label stays a texture the device can hold.
constexpr int largest_font_size = 1024;

} // namespace

std::string font_family_of(const std::string &face)
{
	// The font dialog tells apart families of the same name from different foundries as
	// "Family [foundry]"; the font system knows the family by its name alone.
	const size_t open = face.rfind(" [");
	if (open == std::string::npos || open == 0 || face.back() != ']' ||
	    face.find_first_of("[]", open + 2) != face.size() - 1)
		return face;
	return face.substr(0, open);
}

void read_font(vuk_data *settings, text_style &style)
{
	vuk_data *font = vuk_data_get_obj(settings, "font");
	if (!font)
		return;
	const char *face = vuk_data_get_string(font, "face");
	if (face && *face)
		style.face = font_family_of(face);
	style.style_name = vuk_data_get_string(font, "style");
	const long long size = vuk_data_get_int(font, "size");
	if (size > 0)
		style.size = int(std::min<long long>(size, largest_font_size));
	style.flags = vuk_data_get_int(font, "flags");
	vuk_data_release(font);
}

text_style read_shared_style(vuk_data *settings)
{
	text_style style;
	style.text = vuk_data_get_string(settings, "text");
	read_font(settings, style);
	style.outline = vuk_data_get_bool(settings, "outline");
	return style;
}

void set_default_font(vuk_data *settings)
{
	vuk_data *font = vuk_data_create();
	vuk_data_set_default_string(font, "face", "Sans");
	vuk_data_set_default_string(font, "style", "Regular");
	vuk_data_set_default_int(font, "size", 64);
	vuk_data_set_default_int(font, "flags", 0);
	vuk_data_set_default_obj(settings, "font", font);
	vuk_data_release(font);
}
