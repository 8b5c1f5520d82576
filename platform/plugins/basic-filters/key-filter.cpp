// The key filters' settings, properties and one-pass draw; the distance to the key is the effect
// file's.
#include "key-filter.hpp"
#include "key-color.hpp"
#include "video-filter.hpp"
#include "support/module-locale.hpp"

#include "libvuk/graphics/vec2.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// Settings are turned into shader-ready numbers on update and handed to the effect on each draw,
// with the mutex keeping the two from overlapping. One implementation serves several filter types:
// the registered kind supplies the id, name, effect file and defaults, and travels as type data to
// the callbacks that need it. The effect is held by pointer because its file is known only once
// the kind has been looked up at creation.
struct key_filter {
	vuk_source *source;
	std::unique_ptr<filter_effect> effect;
	std::mutex mutex;
	vec4 key;
	float similarity = 0, smoothness = 0, spill = 0, opacity = 1;
};

// Where the chroma key measures: blue and red difference of BT.709.
vec2 chroma_of(const vec4 &rgb)
{
	vec2 chroma;
	// Each row's weights sum to zero, so black, white and every grey land on (0, 0) whatever their
	// brightness. Pure green lands on (-0.3854, -0.4542).
	vec2_set(&chroma, -0.1146f * rgb.x - 0.3854f * rgb.y + 0.5f * rgb.z,
		 0.5f * rgb.x - 0.4542f * rgb.y - 0.0458f * rgb.z);
	return chroma;
}

// Settings are whole thousandths: 80 becomes 0.08, and 0 or less is raised to 0.001.
float per_thousand(vuk_data *settings, const char *name)
{
	// A zero width would divide by zero in the shader.
	return std::max(float(vuk_data_get_int(settings, name)), 1.0f) / 1000.0f;
}

void key_update(void *data, vuk_data *settings)
{
	key_filter *filter = static_cast<key_filter *>(data);
	// The key and its widths change together, so a draw can't pair a new colour with the old
	// similarity.
	std::lock_guard lock(filter->mutex);
	filter->key = color_from_setting(key_color_from_settings(settings));
	filter->similarity = per_thousand(settings, "similarity");
	filter->smoothness = per_thousand(settings, "smoothness");
	filter->spill = per_thousand(settings, "spill");
	// Opacity is a percentage and has no lower bound of its own here, since 0 is a valid choice:
	// it makes what stays fully transparent.
	filter->opacity = float(vuk_data_get_int(settings, "opacity")) / 100.0f;
}

void key_render(void *data, gs_effect *)
{
	key_filter *filter = static_cast<key_filter *>(data);
	draw_filtered(filter->source, *filter->effect, "Draw", VUK_ALLOW_DIRECT_RENDERING,
		      [filter](const filter_effect &effect) {
			      // Locked only while the parameters are copied to the effect. The chroma is
			      // derived here from the key under the same lock, so the two forms of the colour
			      // agree.
			      std::lock_guard lock(filter->mutex);
			      const vec2 chroma = chroma_of(filter->key);
			      gs_effect_set_vec4(effect.param("key_rgb"), &filter->key);
			      gs_effect_set_vec2(effect.param("key_chroma"), &chroma);
			      gs_effect_set_float(effect.param("similarity"), filter->similarity);
			      gs_effect_set_float(effect.param("smoothness"), filter->smoothness);
			      gs_effect_set_float(effect.param("spill"), filter->spill);
			      gs_effect_set_float(effect.param("opacity"), filter->opacity);
		      });
}

} // namespace

void register_key_filter(const key_filter_kind &kind)
{
	// The name callback receives the type data too, so one function can name each kind.
	vuk_source_info info = video_filter_info(
		kind.id,
		[](void *type_data) { return plugin_text(static_cast<const key_filter_kind *>(type_data)->name_key); },
		true);
	// The kind lives as long as the module: the registering files keep it in a static.
	info.type_data = const_cast<key_filter_kind *>(&kind);
	info.create = [](vuk_data *settings, vuk_source *source) -> void * {
		const key_filter_kind *k = static_cast<const key_filter_kind *>(vuk_source_get_type_data(source));
		key_filter *filter = new key_filter;
		filter->source = source;
		filter->effect = std::make_unique<filter_effect>(k->effect_file);
		// Needs the filter object but not its effect, and fills the fields before the first draw
		// can read them.
		key_update(filter, settings);
		return filter;
	};
	info.destroy = [](void *data) { delete static_cast<key_filter *>(data); };
	info.update = key_update;
	info.get_defaults2 = [](void *type_data, vuk_data *settings) {
		const key_filter_kind *k = static_cast<const key_filter_kind *>(type_data);
		set_key_color_defaults(settings);
		vuk_data_set_default_int(settings, "similarity", k->default_similarity);
		vuk_data_set_default_int(settings, "smoothness", k->default_smoothness);
		// Set for each kind, even one without the slider: the update reads spill and the draw
		// passes it on regardless. The value of 100 becomes 0.1.
		vuk_data_set_default_int(settings, "spill", 100);
		vuk_data_set_default_int(settings, "opacity", 100);
	};
	info.get_properties2 = [](void *, void *type_data) {
		const key_filter_kind *k = static_cast<const key_filter_kind *>(type_data);
		vuk_properties *props = vuk_properties_create();
		add_key_color_properties(props);
		vuk_properties_add_int_slider(props, "similarity", plugin_text("Key.Similarity"), 1, 1000, 1);
		vuk_properties_add_int_slider(props, "smoothness", plugin_text("Key.Smoothness"), 1, 1000, 1);
		// Only the slider depends on the kind.
		if (k->has_spill)
			vuk_properties_add_int_slider(props, "spill", plugin_text("Key.Spill"), 1, 1000, 1);
		vuk_property *opacity =
			vuk_properties_add_int_slider(props, "opacity", plugin_text("Opacity"), 0, 100, 1);
		vuk_property_int_set_suffix(opacity, "%");
		return props;
	};
	info.video_render = key_render;
	vuk_register_source(&info);
}
