// "text_ft2_source": the text or a file's text ("from_file", "text_file"), a colour at the top and
// one at the bottom ("color1", "color2", with their alpha), a black outline and drop shadow, and
// word wrap at a custom width.
#include "text-font.hpp"
#include "text-source.hpp"
#include "support/module-locale.hpp"

#include <algorithm>

namespace {

// Starts from the shared settings and adds what this type alone has. Only the outline's switch is
// read, so its width and colour stay at the style's defaults.
text_style read_freetype_style(vuk_data *settings)
{
	text_style style = read_shared_style(settings);
	// The cast keeps the low 32 bits, alpha in the top byte included, so a colour stored as -1
	// reads as 0xffffffff.
	style.color_top = uint32_t(vuk_data_get_int(settings, "color1"));
	style.color_bottom = uint32_t(vuk_data_get_int(settings, "color2"));
	style.drop_shadow = vuk_data_get_bool(settings, "drop_shadow");
	const long long width = vuk_data_get_int(settings, "custom_width");
	// Wrapping needs both the switch and a width; with either missing the box is left unset too.
	// The limit is applied before narrowing to int, so 9000 becomes 8192.
	if (vuk_data_get_bool(settings, "word_wrap") && width > 0) {
		style.box_width = int(std::min(width, 8192LL));
		style.wrap = true;
	}
	return style;
}

// A path stays in the settings while the switch is off, but it does not count until the switch is
// on.
std::string freetype_text_file(vuk_data *settings)
{
	return vuk_data_get_bool(settings, "from_file") ? vuk_data_get_string(settings, "text_file") : "";
}

// Both colours start as opaque white, which makes the gradient flat, and the width of 0 keeps word
// wrap without effect until one is chosen.
void freetype_defaults(vuk_data *settings)
{
	set_default_font(settings);
	vuk_data_set_default_int(settings, "color1", 0xffffffff);
	vuk_data_set_default_int(settings, "color2", 0xffffffff);
	vuk_data_set_default_int(settings, "custom_width", 0);
}

// The names here must match the keys that the readers above ask for, and the width's upper bound
// matches their limit.
void freetype_properties(vuk_properties *props)
{
	vuk_properties_add_font(props, "font", plugin_text("Font"));
	vuk_properties_add_text(props, "text", plugin_text("Text"), VUK_TEXT_MULTILINE);
	vuk_properties_add_bool(props, "from_file", plugin_text("ReadFromFile"));
	vuk_properties_add_path(props, "text_file", plugin_text("TextFile"), VUK_PATH_FILE,
				plugin_text("TextFile.Filter"), nullptr);
	vuk_properties_add_color_alpha(props, "color1", plugin_text("Color1"));
	vuk_properties_add_color_alpha(props, "color2", plugin_text("Color2"));
	vuk_properties_add_bool(props, "outline", plugin_text("Outline"));
	vuk_properties_add_bool(props, "drop_shadow", plugin_text("DropShadow"));
	vuk_properties_add_int(props, "custom_width", plugin_text("CustomWidth"), 0, 8192, 1);
	vuk_properties_add_bool(props, "word_wrap", plugin_text("WordWrap"));
}

} // namespace

// The entries are matched by position. The fifth must name the same setting that
// freetype_text_file reads the path from.
const text_type text_freetype_type = {"text_ft2_source", "TextFreetype2",   read_freetype_style, freetype_text_file,
				      "text_file",       freetype_defaults, freetype_properties};
