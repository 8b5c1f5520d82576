// "color_source": a rectangle of one colour, drawn with the solid effect at its set size.
#include "basic-sources.hpp"
#include "support/module-locale.hpp"

#include "libvuk/vuk.h"
#include "libvuk/graphics/effect.h"
#include "libvuk/graphics/vec4.h"

#include <atomic>

namespace {

// Draws one colour as a rectangle and reports the set width and height as the source's size. The
// update callback stores the settings in atomics, and the render and size callbacks read them from
// there without a lock. Creation runs the same update before it hands the source out, so the
// initial zero size is replaced by the settings at once.
struct color_source {
	std::atomic<uint32_t> color{0xffffffff};
	std::atomic<uint32_t> width{0};
	std::atomic<uint32_t> height{0};
};

void color_source_update(void *data, vuk_data *settings)
{
	color_source *source = static_cast<color_source *>(data);
	source->color = static_cast<uint32_t>(vuk_data_get_int(settings, "color"));
	source->width = static_cast<uint32_t>(vuk_data_get_int(settings, "width"));
	source->height = static_cast<uint32_t>(vuk_data_get_int(settings, "height"));
}

void *color_source_create(vuk_data *settings, vuk_source *)
{
	color_source *source = new color_source;
	color_source_update(source, settings);
	return source;
}

void color_source_destroy(void *data)
{
	delete static_cast<color_source *>(data);
}

void color_source_defaults(vuk_data *settings)
{
	// A new colour source covers the canvas.
	vuk_video_info ovi = {};
	// Without a video setup to ask, the size falls back to 1920 by 1080.
	const bool have_video = vuk_get_video_info(&ovi);
	vuk_data_set_default_int(settings, "color", 0xffd1d1d1);
	vuk_data_set_default_int(settings, "width", have_video ? ovi.base_width : 1920);
	vuk_data_set_default_int(settings, "height", have_video ? ovi.base_height : 1080);
}

vuk_properties *color_source_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	vuk_properties_add_color_alpha(props, "color", plugin_text("ColorSource.Color"));
	vuk_properties_add_int(props, "width", plugin_text("ColorSource.Width"), 0, 16384, 1);
	vuk_properties_add_int(props, "height", plugin_text("ColorSource.Height"), 0, 16384, 1);
	return props;
}

void color_source_render(void *data, gs_effect *)
{
	color_source *source = static_cast<color_source *>(data);
	gs_effect *solid = vuk_get_base_effect(VUK_EFFECT_SOLID);
	// The colour is read once, so the vector and the opacity test below agree even if an update
	// arrives during the draw.
	const uint32_t rgba = source->color;
	vec4 color;
	// Red is the lowest byte and alpha the highest: the default 0xffd1d1d1 gives about 0.82 for
	// each colour component and 1 for alpha.
	vec4_set(&color, static_cast<float>(rgba & 0xff) / 255.0f, static_cast<float>((rgba >> 8) & 0xff) / 255.0f,
		 static_cast<float>((rgba >> 16) & 0xff) / 255.0f, static_cast<float>(rgba >> 24) / 255.0f);
	gs_effect_set_vec4(gs_effect_get_param_by_name(solid, "color"), &color);
	// An opaque colour covering the canvas is the common background: unblended, the back-end
	// writes it without reading what is under it.
	const bool opaque = (rgba >> 24) == 0xff;
	if (opaque)
		gs_blend_state_push_opaque();
	// The sprite has no texture to take a size from, so the set width and height are passed.
	while (gs_effect_loop(solid, "Solid"))
		gs_draw_sprite(nullptr, 0, source->width, source->height);
	// The test uses the same local value as the push, which keeps push and pop paired.
	if (opaque)
		gs_blend_state_pop();
}

} // namespace

void register_color_source()
{
	vuk_source_info info = {};
	info.id = "color_source";
	info.type = VUK_SOURCE_TYPE_INPUT;
	// The render ignores the effect handed to it and picks the solid one itself, hence the
	// custom-draw flag.
	info.output_flags = VUK_SOURCE_VIDEO | VUK_SOURCE_CUSTOM_DRAW | VUK_SOURCE_STILL_PICTURE;
	info.get_name = [](void *) { return plugin_text("ColorSource"); };
	info.create = color_source_create;
	info.destroy = color_source_destroy;
	info.update = color_source_update;
	info.get_defaults = color_source_defaults;
	info.get_properties = color_source_properties;
	info.get_width = [](void *data) -> uint32_t { return static_cast<color_source *>(data)->width; };
	info.get_height = [](void *data) -> uint32_t { return static_cast<color_source *>(data)->height; };
	info.video_render = color_source_render;
	vuk_register_source(&info);
}
