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

// A first add halves the level of what stays under -40 dB.
constexpr dynamics_kind expander_kind = {expander_curve, false,  {-40.0f, 2.0f, 10.0f, 50.0f, 0.0f},
					 20.0f,          100.0f, true};

} // namespace

void register_expander_filter()
{
	vuk_source_info info = dynamics_filter_info(
		"expander_filter", [](void *) { return plugin_text("ExpanderFilter"); }, expander_kind);
	vuk_register_source(&info);
}
