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

// A first add evens out a voice: 10:1 from -18 dB, a fast attack and a short release.
constexpr dynamics_kind compressor_kind = {compressor_curve, true, {-18.0f, 10.0f, 6.0f, 60.0f, 0.0f}, 32.0f,
					   500.0f,           true};

} // namespace

void register_compressor_filter()
{
	vuk_source_info info = dynamics_filter_info(
		"compressor_filter", [](void *) { return plugin_text("CompressorFilter"); }, compressor_kind);
	vuk_register_source(&info);
}
