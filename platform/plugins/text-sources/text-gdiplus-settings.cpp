// "text_gdiplus": the text or a file's text ("read_from_file", "file"), one colour with an opacity,
// an outline with its own, alignments, and a fixed box ("extents") whose width can wrap the lines.
#include "text-font.hpp"
#include "text-source.hpp"
#include "support/module-locale.hpp"

#include <algorithm>
#include <cstring>

namespace {

// Drops whatever the colour holds above its 24 bits and puts the opacity there as alpha, rounded
// to the nearest step. White at 50 percent gives (50 * 255 + 50) / 100 = 128, so 0x80ffffff; 0
// gives 0 and 100 gives 255.
uint32_t with_opacity(long long color, long long opacity)
{
	// Clamped while still 64 bits wide, so that the product below cannot overflow and the alpha
	// stays within one byte.
	const long long percent = std::clamp(opacity, 0LL, 100LL);
	return (uint32_t(color) & 0xffffff) | (uint32_t((percent * 255 + 50) / 100) << 24);
}

// Settings can hold values the properties view would not offer, so each number is clamped and each
// unknown word falls back to a default before the renderer sees it.
text_style read_gdiplus_style(vuk_data *settings)
{
	text_style style = read_shared_style(settings);
	// The renderer fills with a gradient; the same colour at both ends makes it flat.
	style.color_top = style.color_bottom =
		with_opacity(vuk_data_get_int(settings, "color"), vuk_data_get_int(settings, "opacity"));
	// Read even with the outline off, since the renderer looks at the size only when the switch is
	// on. A stored 0 becomes 1.
	style.outline_size = int(std::clamp(vuk_data_get_int(settings, "outline_size"), 1LL, 20LL));
	style.outline_color = with_opacity(vuk_data_get_int(settings, "outline_color"),
					   vuk_data_get_int(settings, "outline_opacity"));
	const char *align = vuk_data_get_string(settings, "align");
	// Any word other than "center" and "right" means left.
	style.align = strcmp(align, "center") == 0  ? text_align::center
		      : strcmp(align, "right") == 0 ? text_align::right
						    : text_align::left;
	const char *valign = vuk_data_get_string(settings, "valign");
	// This matters only with a fixed box height: without one the picture is as tall as the text
	// and there is no room to share out.
	style.valign = strcmp(valign, "center") == 0   ? text_valign::center
		       : strcmp(valign, "bottom") == 0 ? text_valign::bottom
						       : text_valign::top;
	// With the switch off the stored extents are ignored and the picture takes the text's size.
	// With it on, the lower bound of 1 matters, because the renderer takes a box side of 0 as no
	// box.
	if (vuk_data_get_bool(settings, "extents")) {
		style.box_width = int(std::clamp(vuk_data_get_int(settings, "extents_cx"), 1LL, 8192LL));
		style.box_height = int(std::clamp(vuk_data_get_int(settings, "extents_cy"), 1LL, 8192LL));
		style.wrap = vuk_data_get_bool(settings, "extents_wrap");
	}
	return style;
}

// The path is used only while its switch is on, otherwise the typed text stands.
std::string gdiplus_text_file(vuk_data *settings)
{
	return vuk_data_get_bool(settings, "read_from_file") ? vuk_data_get_string(settings, "file") : "";
}

// The colours carry no alpha because with_opacity supplies it from the opacity settings. The
// extents have values from the start but do nothing until "extents" is switched on.
void gdiplus_defaults(vuk_data *settings)
{
	set_default_font(settings);
	vuk_data_set_default_int(settings, "color", 0xffffff);
	vuk_data_set_default_int(settings, "opacity", 100);
	vuk_data_set_default_int(settings, "outline_size", 2);
	vuk_data_set_default_int(settings, "outline_color", 0x000000);
	vuk_data_set_default_int(settings, "outline_opacity", 100);
	vuk_data_set_default_string(settings, "align", "left");
	vuk_data_set_default_string(settings, "valign", "top");
	vuk_data_set_default_int(settings, "extents_cx", 100);
	vuk_data_set_default_int(settings, "extents_cy", 100);
	vuk_data_set_default_bool(settings, "extents_wrap", true);
}

// The ranges of the numbers repeat the clamps in read_gdiplus_style, so change both together, or a
// value that can be picked here would be altered when read.
void gdiplus_properties(vuk_properties *props)
{
	vuk_properties_add_font(props, "font", plugin_text("Font"));
	vuk_properties_add_bool(props, "read_from_file", plugin_text("ReadFromFile"));
	vuk_properties_add_text(props, "text", plugin_text("Text"), VUK_TEXT_MULTILINE);
	vuk_properties_add_path(props, "file", plugin_text("TextFile"), VUK_PATH_FILE, plugin_text("TextFile.Filter"),
				nullptr);
	vuk_properties_add_color(props, "color", plugin_text("Color"));
	vuk_properties_add_int_slider(props, "opacity", plugin_text("Opacity"), 0, 100, 1);
	vuk_property *align = vuk_properties_add_list(props, "align", plugin_text("Alignment"), VUK_LIST_TYPE_LIST,
						      VUK_LIST_FORMAT_STRING);
	// The last argument is what gets stored and what read_gdiplus_style compares with; the
	// translated label is only shown.
	vuk_property_list_add_string(align, plugin_text("Alignment.Left"), "left");
	vuk_property_list_add_string(align, plugin_text("Alignment.Center"), "center");
	vuk_property_list_add_string(align, plugin_text("Alignment.Right"), "right");
	vuk_property *valign = vuk_properties_add_list(props, "valign", plugin_text("VerticalAlignment"),
						       VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_STRING);
	vuk_property_list_add_string(valign, plugin_text("VerticalAlignment.Top"), "top");
	vuk_property_list_add_string(valign, plugin_text("VerticalAlignment.Center"), "center");
	vuk_property_list_add_string(valign, plugin_text("VerticalAlignment.Bottom"), "bottom");
	vuk_properties_add_bool(props, "outline", plugin_text("Outline"));
	vuk_properties_add_int(props, "outline_size", plugin_text("Outline.Size"), 1, 20, 1);
	vuk_properties_add_color(props, "outline_color", plugin_text("Outline.Color"));
	vuk_properties_add_int_slider(props, "outline_opacity", plugin_text("Outline.Opacity"), 0, 100, 1);
	vuk_properties_add_bool(props, "extents", plugin_text("UseCustomExtents"));
	vuk_properties_add_int(props, "extents_cx", plugin_text("Width"), 1, 8192, 1);
	vuk_properties_add_int(props, "extents_cy", plugin_text("Height"), 1, 8192, 1);
	vuk_properties_add_bool(props, "extents_wrap", plugin_text("WordWrap"));
}

} // namespace

// Matched by position, as for the other text type; "file" has to be the key that gdiplus_text_file
// reads.
const text_type text_gdiplus_type = {"text_gdiplus", "TextGDIPlus",    read_gdiplus_style, gdiplus_text_file,
				     "file",         gdiplus_defaults, gdiplus_properties};
