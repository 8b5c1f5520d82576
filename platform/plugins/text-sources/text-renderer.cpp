// Text drawn by Pango (HarfBuzz shaping, fontconfig and FreeType fonts) into a cairo picture: the
// shadow, then the outline as a stroke of the glyphs' path, then the glyphs filled top to bottom
// with the style's two colours.
#include "text-renderer.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// One font map for every source and thread (Pango's default one is per thread), kept until the
// module is unloaded.
std::mutex pango_mutex;
// Touched only with pango_mutex held: the first render makes it, release_text_fonts drops it.
PangoFontMap *font_map = nullptr;

// The freeing function is part of the type, so the deleter has no state and the pointers below
// need no argument for it.
template <typename T, void (*Free)(T *)> struct deleter {
	void operator()(T *object) const { Free(object); }
};
// Taking void lets one deleter serve both the layout and the context, which are GObjects.
void unref_object(void *object)
{
	g_object_unref(object);
}
using layout_ptr = std::unique_ptr<PangoLayout, deleter<void, unref_object>>;
using context_ptr = std::unique_ptr<PangoContext, deleter<void, unref_object>>;
using font_ptr = std::unique_ptr<PangoFontDescription, deleter<PangoFontDescription, pango_font_description_free>>;
using surface_ptr = std::unique_ptr<cairo_surface_t, deleter<cairo_surface_t, cairo_surface_destroy>>;
using cairo_ptr = std::unique_ptr<cairo_t, deleter<cairo_t, cairo_destroy>>;
using pattern_ptr = std::unique_ptr<cairo_pattern_t, deleter<cairo_pattern_t, cairo_pattern_destroy>>;

// Pixels to the right and down; render_text enlarges the picture by the same amount to hold the
// shadow.
constexpr int shadow_offset = 4;

// One byte of the colour as a fraction, so 0x80 gives 128 / 255, about 0.502.
double channel(uint32_t color, int shift)
{
	return double((color >> shift) & 0xff) / 255.0;
}

// Red is the low byte and alpha the high one: 0xff0000ff is opaque red.
void set_color(cairo_t *cairo, uint32_t color)
{
	cairo_set_source_rgba(cairo, channel(color, 0), channel(color, 8), channel(color, 16), channel(color, 24));
}

void add_color_stop(cairo_pattern_t *pattern, double offset, uint32_t color)
{
	cairo_pattern_add_color_stop_rgba(pattern, offset, channel(color, 0), channel(color, 8), channel(color, 16),
					  channel(color, 24));
}

font_ptr font_description(const text_style &style)
{
	font_ptr font(pango_font_description_new());
	pango_font_description_set_family(font.get(), style.face.empty() ? "Sans" : style.face.c_str());
	// An absolute size is in pixels rather than points, counted in Pango's units: 64 becomes 64 *
	// 1024 = 65536. The floor of 1 keeps a zero or negative size out.
	pango_font_description_set_absolute_size(font.get(), double(std::max(style.size, 1)) * PANGO_SCALE);
	// The style's name ("Bold Italic", "Light") and the flags both count; the flags only add.
	if (!style.style_name.empty()) {
		font_ptr named(pango_font_description_from_string(style.style_name.c_str()));
		// Only the fields the name really gave are copied, so "Bold" changes the weight alone. A
		// word Pango does not know ends up as a family, which is not taken over.
		const PangoFontMask set = pango_font_description_get_set_fields(named.get());
		if (set & PANGO_FONT_MASK_WEIGHT)
			pango_font_description_set_weight(font.get(), pango_font_description_get_weight(named.get()));
		if (set & PANGO_FONT_MASK_STYLE)
			pango_font_description_set_style(font.get(), pango_font_description_get_style(named.get()));
		if (set & PANGO_FONT_MASK_STRETCH)
			pango_font_description_set_stretch(font.get(), pango_font_description_get_stretch(named.get()));
	}
	// Applied after the name, so the bold flag wins over a name such as "Light".
	if (style.flags & font_flag_bold)
		pango_font_description_set_weight(font.get(), PANGO_WEIGHT_BOLD);
	if (style.flags & font_flag_italic)
		pango_font_description_set_style(font.get(), PANGO_STYLE_ITALIC);
	return font;
}

void set_layout_text(PangoLayout *layout, const text_style &style)
{
	// Pango expects valid UTF-8, while a file may hold any bytes; the bad ones are replaced. The
	// layout copies the text, so this copy is freed at once.
	gchar *valid = g_utf8_make_valid(style.text.c_str(), gssize(style.text.size()));
	pango_layout_set_text(layout, valid, -1);
	g_free(valid);

	// The attributes have no range set and so cover the whole text. The list owns them, and the
	// layout keeps its own reference to the list.
	PangoAttrList *attributes = pango_attr_list_new();
	if (style.flags & font_flag_underline)
		pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
	if (style.flags & font_flag_strikeout)
		pango_attr_list_insert(attributes, pango_attr_strikethrough_new(TRUE));
	pango_layout_set_attributes(layout, attributes);
	pango_attr_list_unref(attributes);

	const PangoAlignment alignments[] = {PANGO_ALIGN_LEFT, PANGO_ALIGN_CENTER, PANGO_ALIGN_RIGHT};
	// The enumerator is used as an index, so the array must keep the order of text_align.
	pango_layout_set_alignment(layout, alignments[int(style.align)]);
	// Without wrapping the width stays unset, which render_text checks for when it places the text
	// in the box.
	if (style.wrap && style.box_width > 0) {
		pango_layout_set_width(layout, style.box_width * PANGO_SCALE);
		// A word too long for the box is broken between characters instead of running out of it.
		pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
	}
}

// Cairo's premultiplied pixels (BGRA in memory on this little-endian machine) made straight.
void copy_straight(cairo_surface_t *surface, text_image &image)
{
	// Cairo may still hold drawing back; it has to be flushed before the pixels are read directly.
	cairo_surface_flush(surface);
	const uint8_t *data = cairo_image_surface_get_data(surface);
	const int stride = cairo_image_surface_get_stride(surface);
	// The result's rows are packed at width * 4 bytes, whereas cairo's stride may be longer.
	image.pixels.resize(size_t(image.width) * image.height * 4);
	for (uint32_t y = 0; y < image.height; y++) {
		const uint8_t *from = data + size_t(y) * size_t(stride);
		uint8_t *to = image.pixels.data() + size_t(y) * image.width * 4;
		for (uint32_t x = 0; x < image.width; x++, from += 4, to += 4) {
			const uint32_t alpha = from[3];
			// Divides the alpha back out with rounding: 64 at alpha 128 gives (64 * 255 + 64) /
			// 128 = 128. Alpha 0 has no colour to recover and would divide by zero.
			for (int c = 0; c < 3; c++)
				to[c] = alpha ? uint8_t(std::min<uint32_t>(255, (from[c] * 255u + alpha / 2) / alpha))
					      : 0;
			to[3] = uint8_t(alpha);
		}
	}
}

} // namespace

// Lays the text out, sizes the picture, places the text and draws it. Empty text, a size that is
// not positive or a refused surface returns the image as it was constructed.
text_image render_text(const text_style &style)
{
	text_image image;
	if (style.text.empty())
		return image;

	// Held for the whole drawing, since the font map is shared. Declared before the Pango and
	// cairo objects, it is released only after they are gone.
	std::lock_guard lock(pango_mutex);
	if (!font_map)
		font_map = pango_cairo_font_map_new();
	context_ptr context(pango_font_map_create_context(font_map));
	layout_ptr layout(pango_layout_new(context.get()));
	const font_ptr font = font_description(style);
	pango_layout_set_font_description(layout.get(), font.get());
	set_layout_text(layout.get(), style);

	PangoRectangle logical = {};
	pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
	// The outline's reach beyond the glyphs, needed on each side of the text.
	const int pad = style.outline ? std::max(style.outline_size, 0) : 0;
	const int shadow = style.drop_shadow ? shadow_offset : 0;
	// A text of 200 by 50 with an outline of 2 and a shadow needs 200 + 4 + 4 = 208 by 50 + 4 + 4
	// = 58.
	const int text_width = logical.width + 2 * pad + shadow;
	const int text_height = logical.height + 2 * pad + shadow;
	const int width = style.box_width > 0 ? style.box_width : text_width;
	const int height = style.box_height > 0 ? style.box_height : text_height;
	if (width <= 0 || height <= 0)
		return image;

	// Within a fixed box the text block sits by the alignments; a wrapped layout is the box's width.
	double x = pad - logical.x;
	// A wrapped layout already aligns its lines within the box, so moving it again would shift it
	// twice. Otherwise a box of 300 around 208 leaves 92: centred text moves by 46, right-aligned
	// by 92. Text wider than the box gives a negative room and is cut at the edges.
	if (style.box_width > 0 && !(style.wrap && pango_layout_get_width(layout.get()) > 0)) {
		const int room = width - text_width;
		x += style.align == text_align::center ? room / 2 : style.align == text_align::right ? room : 0;
	}
	double y = pad - logical.y;
	if (style.box_height > 0) {
		const int room = height - text_height;
		y += style.valign == text_valign::center ? room / 2 : style.valign == text_valign::bottom ? room : 0;
	}

	surface_ptr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
	// Cairo reports a failure, such as a side too large for it, through the status and not through
	// a null pointer.
	if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
		return image;
	cairo_ptr cairo(cairo_create(surface.get()));
	pango_cairo_update_layout(cairo.get(), layout.get());

	if (shadow) {
		// Drawn first so that the outline and the glyphs cover it. Filling uses up the path, which
		// is why it is laid again below.
		cairo_move_to(cairo.get(), x + shadow, y + shadow);
		pango_cairo_layout_path(cairo.get(), layout.get());
		set_color(cairo.get(), 0xff000000);
		cairo_fill(cairo.get());
	}
	cairo_move_to(cairo.get(), x, y);
	pango_cairo_layout_path(cairo.get(), layout.get());
	if (pad) {
		cairo_set_line_join(cairo.get(), CAIRO_LINE_JOIN_ROUND);
		// A stroke is centred on the path, so twice the pad reaches exactly one pad outwards.
		cairo_set_line_width(cairo.get(), 2.0 * pad);
		set_color(cairo.get(), style.outline_color);
		// Keeps the path for the glyphs' fill at the end.
		cairo_stroke_preserve(cairo.get());
	}
	// The gradient spans the text block's height, not the box's, and several lines share one run
	// of it.
	pattern_ptr fill(cairo_pattern_create_linear(0, y + logical.y, 0, y + logical.y + logical.height));
	add_color_stop(fill.get(), 0.0, style.color_top);
	add_color_stop(fill.get(), 1.0, style.color_bottom);
	// The fill replaces the outline under the glyphs, so a see-through text does not show it.
	cairo_set_operator(cairo.get(), CAIRO_OPERATOR_SOURCE);
	cairo_set_source(cairo.get(), fill.get());
	cairo_fill(cairo.get());

	// Set before the copy, which sizes its buffer from them.
	image.width = uint32_t(width);
	image.height = uint32_t(height);
	copy_straight(surface.get(), image);
	return image;
}

// Waits for a drawing in progress. With the pointer cleared, a later render_text would make a new
// map.
void release_text_fonts()
{
	std::lock_guard lock(pango_mutex);
	if (font_map)
		g_object_unref(font_map);
	font_map = nullptr;
}
