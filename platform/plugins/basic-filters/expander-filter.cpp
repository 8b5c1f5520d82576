// "expander_filter": below the threshold, the level falls by the ratio times the input's fall,
// pushing room noise and bleed down between words.
#include "basic-filters.hpp"
#include "dynamics.hpp"
#include "support/module-locale.hpp"

#include <algorithm>

namespace {

// Deep enough to be silence; a larger cut only costs precision.
constexpr float max_reduction_db = 120.0f;

float expander_curve(const dynamics_settings &settings, float level_db)
{
	const float under = settings.threshold_db - level_db;
	return under > 0.0f ? -std::min(under * (settings.ratio - 1.0f), max_reduction_db) : 0.0f;
}

constexpr dynamics_kind expander_kind = {expander_curve, false};

void expander_defaults(vuk_data *settings)
{
	vuk_data_set_default_double(settings, "ratio", 2.0);
	vuk_data_set_default_double(settings, "threshold", -40.0);
	vuk_data_set_default_double(settings, "attack_time", 10.0);
	vuk_data_set_default_double(settings, "release_time", 50.0);
	vuk_data_set_default_double(settings, "output_gain", 0.0);
}

vuk_properties *expander_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	add_unit_slider(props, "ratio", "Dynamics.Ratio", 1.0, 20.0, 0.1, ":1");
	add_unit_slider(props, "threshold", "Dynamics.Threshold", -60.0, 0.0, 0.1, " dB");
	add_unit_slider(props, "attack_time", "Dynamics.Attack", 1.0, 100.0, 1.0, " ms");
	add_unit_slider(props, "release_time", "Dynamics.Release", 1.0, 1000.0, 1.0, " ms");
	add_unit_slider(props, "output_gain", "Dynamics.OutputGain", -32.0, 32.0, 0.1, " dB");
	return props;
}

} // namespace

void register_expander_filter()
{
	vuk_source_info info = dynamics_filter_info(
		"expander_filter", [](void *) { return plugin_text("ExpanderFilter"); }, expander_kind);
	info.get_defaults = expander_defaults;
	info.get_properties = expander_properties;
	vuk_register_source(&info);
}
