// "luma_key_filter": cuts out the pixels darker or brighter than two bounds; on first add it keys
// out black, the common background of overlays.
#include "basic-filters.hpp"
#include "video-filter.hpp"
#include "support/module-locale.hpp"

#include <atomic>

namespace {

// Two brightness bounds, each with its own softness, are passed to an effect that decides what
// stays visible. The update writes them as separate atomics and the draw loads them without a
// lock. The picture keeps its size, so there are no size callbacks and direct rendering is
// allowed.
struct luma_key_filter {
	vuk_source *source;
	filter_effect effect{"luma_key_filter.effect"};
	// Until the first update these bounds span the whole range of 0 to 1 with hard edges.
	std::atomic<float> min{0}, min_smooth{0}, max{1}, max_smooth{0};
};

void luma_update(void *data, vuk_data *settings)
{
	luma_key_filter *filter = static_cast<luma_key_filter *>(data);
	filter->min = float(vuk_data_get_double(settings, "luma_min"));
	filter->min_smooth = float(vuk_data_get_double(settings, "luma_min_smooth"));
	filter->max = float(vuk_data_get_double(settings, "luma_max"));
	filter->max_smooth = float(vuk_data_get_double(settings, "luma_max_smooth"));
}

void *luma_create(vuk_data *settings, vuk_source *source)
{
	luma_key_filter *filter = new luma_key_filter;
	filter->source = source;
	// Replaces the initial values with the stored ones before the core gets the filter, so the
	// first draw uses the user's bounds.
	luma_update(filter, settings);
	return filter;
}

void luma_render(void *data, gs_effect *)
{
	luma_key_filter *filter = static_cast<luma_key_filter *>(data);
	// The atomics are loaded inside the callback, when the parameters are set, so a draw takes the
	// values current at that moment.
	draw_filtered(filter->source, filter->effect, "Draw", VUK_ALLOW_DIRECT_RENDERING,
		      [filter](const filter_effect &effect) {
			      gs_effect_set_float(effect.param("luma_min"), filter->min);
			      gs_effect_set_float(effect.param("luma_min_smooth"), filter->min_smooth);
			      gs_effect_set_float(effect.param("luma_max"), filter->max);
			      gs_effect_set_float(effect.param("luma_max_smooth"), filter->max_smooth);
		      });
}

// The bounds start at the ends of the range, so nothing is cut for being too bright. The softness
// of 0.05 at the dark end is the one setting that differs from the initial values, and it gives a
// fresh filter its effect on black.
void luma_defaults(vuk_data *settings)
{
	vuk_data_set_default_double(settings, "luma_min", 0.0);
	vuk_data_set_default_double(settings, "luma_min_smooth", 0.05);
	vuk_data_set_default_double(settings, "luma_max", 1.0);
	vuk_data_set_default_double(settings, "luma_max_smooth", 0.0);
}

vuk_properties *luma_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	// Brightness is a fraction from 0 to 1, and the fine step of 0.0001 lets a bound be placed
	// between the 256 levels of 8-bit video, which lie about 0.0039 apart.
	vuk_properties_add_float_slider(props, "luma_max", plugin_text("Luma.Max"), 0.0, 1.0, 0.0001);
	vuk_properties_add_float_slider(props, "luma_max_smooth", plugin_text("Luma.MaxSmooth"), 0.0, 1.0, 0.0001);
	vuk_properties_add_float_slider(props, "luma_min", plugin_text("Luma.Min"), 0.0, 1.0, 0.0001);
	vuk_properties_add_float_slider(props, "luma_min_smooth", plugin_text("Luma.MinSmooth"), 0.0, 1.0, 0.0001);
	return props;
}

} // namespace

void register_luma_key_filter()
{
	vuk_source_info info = video_filter_info(
		"luma_key_filter", [](void *) { return plugin_text("LumaKeyFilter"); }, true);
	info.create = luma_create;
	info.destroy = [](void *data) { delete static_cast<luma_key_filter *>(data); };
	info.update = luma_update;
	info.get_defaults = luma_defaults;
	info.get_properties = luma_properties;
	info.video_render = luma_render;
	vuk_register_source(&info);
}
