// "sharpness_filter": sharpens edges by pushing each pixel away from its neighbours' mean.
#include "basic-filters.hpp"
#include "video-filter.hpp"
#include "support/module-locale.hpp"

#include "libvuk/graphics/vec2.h"

#include <atomic>

namespace {

// Passes the sharpening strength and the size of one input pixel to the effect, which does the
// sharpening. The strength is the one value shared between updates and drawing, so an atomic does
// in place of a mutex. The pixel size is worked out afresh at each draw, so it follows a change of
// input size.
struct sharpness_filter {
	vuk_source *source;
	filter_effect effect{"sharpness_filter.effect"};
	std::atomic<float> sharpness{0};
};

void sharpness_update(void *data, vuk_data *settings)
{
	static_cast<sharpness_filter *>(data)->sharpness = float(vuk_data_get_double(settings, "sharpness"));
}

void *sharpness_create(vuk_data *settings, vuk_source *source)
{
	sharpness_filter *filter = new sharpness_filter;
	filter->source = source;
	sharpness_update(filter, settings);
	return filter;
}

void sharpness_render(void *data, gs_effect *)
{
	sharpness_filter *filter = static_cast<sharpness_filter *>(data);
	const uint32_t cx = filter_input_width(filter->source), cy = filter_input_height(filter->source);
	// An empty input has no pixel size, and the divisions below need both sizes non-zero.
	if (!cx || !cy) {
		vuk_source_skip_video_filter(filter->source);
		return;
	}
	vec2 texel;
	// One pixel's step in texture coordinates: an input of 1920x1080 gives 1/1920 across and
	// 1/1080 down.
	vec2_set(&texel, 1.0f / float(cx), 1.0f / float(cy));
	// The neighbours are read from a texture of the input.
	draw_filtered(filter->source, filter->effect, "Draw", VUK_NO_DIRECT_RENDERING,
		      [&](const filter_effect &effect) {
			      gs_effect_set_vec2(effect.param("texel"), &texel);
			      gs_effect_set_float(effect.param("sharpness"), filter->sharpness);
		      });
}

vuk_properties *sharpness_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	vuk_properties_add_float_slider(props, "sharpness", plugin_text("Sharpness.Amount"), 0.0, 1.0, 0.01);
	return props;
}

} // namespace

void register_sharpness_filter()
{
	vuk_source_info info = video_filter_info(
		"sharpness_filter", [](void *) { return plugin_text("SharpnessFilter"); }, true);
	info.create = sharpness_create;
	// The cast back to the real type is needed for the delete to run the destructors of the filter
	// and its effect.
	info.destroy = [](void *data) { delete static_cast<sharpness_filter *>(data); };
	info.update = sharpness_update;
	info.get_defaults = [](vuk_data *settings) { vuk_data_set_default_double(settings, "sharpness", 0.08); };
	info.get_properties = sharpness_properties;
	info.video_render = sharpness_render;
	vuk_register_source(&info);
}
