// "compressor_filter": above the threshold, the level rises by only 1/ratio of the input's rise.
#include "basic-filters.hpp"
#include "dynamics.hpp"
#include "support/module-locale.hpp"

namespace {

float compressor_curve(const dynamics_settings &settings, float level_db)
{
	const float over = level_db - settings.threshold_db;
	return over > 0.0f ? -over * (1.0f - 1.0f / settings.ratio) : 0.0f;
}

constexpr dynamics_kind compressor_kind = {compressor_curve, true};

void compressor_defaults(vuk_data *settings)
{
	vuk_data_set_default_double(settings, "ratio", 10.0);
	vuk_data_set_default_double(settings, "threshold", -18.0);
	vuk_data_set_default_double(settings, "attack_time", 6.0);
	vuk_data_set_default_double(settings, "release_time", 60.0);
	vuk_data_set_default_double(settings, "output_gain", 0.0);
}

vuk_properties *compressor_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	add_unit_slider(props, "ratio", "Dynamics.Ratio", 1.0, 32.0, 0.5, ":1");
	add_unit_slider(props, "threshold", "Dynamics.Threshold", -60.0, 0.0, 0.1, " dB");
	add_unit_slider(props, "attack_time", "Dynamics.Attack", 1.0, 500.0, 1.0, " ms");
	add_unit_slider(props, "release_time", "Dynamics.Release", 1.0, 1000.0, 1.0, " ms");
	add_unit_slider(props, "output_gain", "Dynamics.OutputGain", -32.0, 32.0, 0.1, " dB");
	return props;
}

} // namespace

void register_compressor_filter()
{
	vuk_source_info info = dynamics_filter_info(
		"compressor_filter", [](void *) { return plugin_text("CompressorFilter"); }, compressor_kind);
	info.get_defaults = compressor_defaults;
	info.get_properties = compressor_properties;
	vuk_register_source(&info);
}
