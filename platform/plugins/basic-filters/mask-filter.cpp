// "mask_filter": an image stretched over the picture that masks its alpha (by the image's alpha
// or brightness) or is blended into its colour. An image that cannot be read is named in the
// properties and the picture is drawn unmasked.
#include "basic-filters.hpp"
#include "video-filter.hpp"
#include "support/module-locale.hpp"

#include "libvuk/graphics/image-file.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

// Loads an image when the settings change and hands its texture, colour and opacity to a shader
// technique at each draw. One table of modes feeds the default setting, the properties list and
// the choice of technique, so the three stay in step. mask_update swaps the new image in under the
// graphics context and the filter's mutex, and mask_render takes that mutex to pick the technique
// and again to set the parameters. The properties show the path and warning left by the last
// update.
struct mask_type {
	const char *value;
	const char *text_key;
	const char *technique;
};

// The first entry is both the default setting and the fallback, so reordering the table changes
// both. The values are what the settings hold: after renaming one, settings that still hold the
// old value get the fallback.
constexpr mask_type mask_types[] = {
	{"alpha_mask_alpha", "Mask.AlphaFromAlpha", "AlphaFromAlpha"},
	{"alpha_mask_color", "Mask.AlphaFromColor", "AlphaFromColor"},
	{"blend_multiply", "Mask.BlendMultiply", "BlendMultiply"},
	{"blend_add", "Mask.BlendAdd", "BlendAdd"},
	{"blend_subtract", "Mask.BlendSubtract", "BlendSubtract"},
};

const char *technique_of(const char *type)
{
	for (const mask_type &t : mask_types)
		if (std::strcmp(t.value, type) == 0)
			return t.technique;
	// An unknown type gets the first technique, so the result is never null and mask_render can
	// use null to mean that there is no mask.
	return mask_types[0].technique;
}

struct mask_filter {
	vuk_source *source;
	filter_effect effect{"mask_filter.effect"};
	std::mutex mutex;
	gs_image_file image = {};
	std::string path;
	std::string warning;
	const char *technique = mask_types[0].technique;
	vec4 color;
	float opacity = 1;
};

void mask_update(void *data, vuk_data *settings)
{
	mask_filter *filter = static_cast<mask_filter *>(data);
	const std::string path = vuk_data_get_string(settings, "image_path");
	// The file is read into a local, so neither the graphics context nor the mutex is held during
	// the read.
	gs_image_file image = {};
	if (!path.empty())
		gs_image_file_init(&image, path.c_str());

	// The graphics context before the filter's lock, in the order the render takes them.
	vuk_enter_graphics();
	std::unique_lock lock(filter->mutex);
	filter->technique = technique_of(vuk_data_get_string(settings, "type"));
	filter->color = color_from_setting(uint32_t(vuk_data_get_int(settings, "color")));
	// Percent becomes a factor: 50 gives 0.5.
	filter->opacity = float(vuk_data_get_int(settings, "opacity")) / 100.0f;
	filter->path = path;
	filter->warning = !path.empty() && !image.loaded ? std::string(plugin_text("Mask.Unreadable")) + " " + path
							 : std::string();
	gs_image_file_free(&filter->image);
	// This copy hands the image's resources to the filter, so the local must not be freed. The old
	// image has to be freed before it, as the filter's handle to it is overwritten here.
	filter->image = image;
	gs_image_file_init_texture(&filter->image);
	lock.unlock();
	vuk_leave_graphics();
	if (!path.empty() && !image.loaded)
		blog(LOG_WARNING, "mask filter: Could not read the mask image '%s'", path.c_str());
}

void *mask_create(vuk_data *settings, vuk_source *source)
{
	mask_filter *filter = new mask_filter;
	filter->source = source;
	mask_update(filter, settings);
	return filter;
}

void mask_destroy(void *data)
{
	mask_filter *filter = static_cast<mask_filter *>(data);
	vuk_enter_graphics();
	gs_image_file_free(&filter->image);
	vuk_leave_graphics();
	delete filter;
}

void mask_render(void *data, gs_effect *)
{
	mask_filter *filter = static_cast<mask_filter *>(data);
	const char *technique = nullptr;
	{
		std::lock_guard lock(filter->mutex);
		// The texture is null for an empty path as well as for an image that failed to load.
		technique = filter->image.texture ? filter->technique : nullptr;
	}
	// Without a mask the picture stays as it is rather than turning black.
	if (!technique) {
		vuk_source_skip_video_filter(filter->source);
		return;
	}
	draw_filtered(filter->source, filter->effect, technique, VUK_ALLOW_DIRECT_RENDERING,
		      [filter](const filter_effect &effect) {
			      // The lock above must have ended by now: std::mutex cannot be taken twice by one
			      // thread.
			      std::lock_guard lock(filter->mutex);
			      gs_effect_set_texture(effect.param("mask_image"), filter->image.texture);
			      gs_effect_set_vec4(effect.param("color"), &filter->color);
			      gs_effect_set_float(effect.param("opacity"), filter->opacity);
		      });
}

void mask_defaults(vuk_data *settings)
{
	vuk_data_set_default_string(settings, "type", mask_types[0].value);
	vuk_data_set_default_int(settings, "color", 0xffffffff);
	vuk_data_set_default_int(settings, "opacity", 100);
}

vuk_properties *mask_properties(void *data)
{
	mask_filter *filter = static_cast<mask_filter *>(data);
	vuk_properties *props = vuk_properties_create();
	std::string folder;
	if (filter) {
		std::lock_guard lock(filter->mutex);
		add_warning_text(props, filter->warning);
		// Keeps the last slash: "/home/a/mask.png" gives "/home/a/". With no slash, npos + 1 wraps
		// to 0 and the folder is empty.
		folder = filter->path.substr(0, filter->path.find_last_of('/') + 1);
	}
	vuk_property *type = vuk_properties_add_list(props, "type", plugin_text("Mask.Type"), VUK_LIST_TYPE_LIST,
						     VUK_LIST_FORMAT_STRING);
	for (const mask_type &t : mask_types)
		vuk_property_list_add_string(type, plugin_text(t.text_key), t.value);
	vuk_properties_add_path(props, "image_path", plugin_text("Mask.Image"), VUK_PATH_FILE,
				plugin_text("Mask.ImageFilter"), folder.c_str());
	vuk_properties_add_color(props, "color", plugin_text("Mask.Color"));
	vuk_property *opacity = vuk_properties_add_int_slider(props, "opacity", plugin_text("Opacity"), 0, 100, 1);
	vuk_property_int_set_suffix(opacity, "%");
	return props;
}

} // namespace

void register_mask_filter()
{
	vuk_source_info info = video_filter_info(
		"mask_filter", [](void *) { return plugin_text("MaskFilter"); }, true);
	info.create = mask_create;
	info.destroy = mask_destroy;
	info.update = mask_update;
	info.get_defaults = mask_defaults;
	info.get_properties = mask_properties;
	info.video_render = mask_render;
	vuk_register_source(&info);
}
