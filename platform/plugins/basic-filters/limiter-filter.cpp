// "limiter_filter": the level never passes the threshold; peaks are caught on the sample they
// arrive (no attack) and let go over the release time.
#include "basic-filters.hpp"
#include "dynamics.hpp"
#include "support/module-locale.hpp"

namespace {

float limiter_curve(const dynamics_settings &settings, float level_db)
{
	const float over = level_db - settings.threshold_db;
	return over > 0.0f ? -over : 0.0f;
}

constexpr dynamics_kind limiter_kind = {limiter_curve, true};

void limiter_defaults(vuk_data *settings)
{
	vuk_data_set_default_double(settings, "threshold", -6.0);
	vuk_data_set_default_double(settings, "release_time", 60.0);
}

vuk_properties *limiter_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	add_unit_slider(props, "threshold", "Dynamics.Threshold", -60.0, 0.0, 0.1, " dB");
	add_unit_slider(props, "release_time", "Dynamics.Release", 1.0, 1000.0, 1.0, " ms");
	return props;
}

} // namespace

void register_limiter_filter()
{
	vuk_source_info info = dynamics_filter_info(
		"limiter_filter", [](void *) { return plugin_text("LimiterFilter"); }, limiter_kind);
	info.get_defaults = limiter_defaults;
	info.get_properties = limiter_properties;
	vuk_register_source(&info);
}
