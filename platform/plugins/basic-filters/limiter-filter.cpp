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

constexpr dynamics_kind limiter_kind = {limiter_curve, true, {-6.0f, 1.0f, 0.0f, 60.0f, 0.0f}, 0.0f, 0.0f, false};

} // namespace

void register_limiter_filter()
{
	vuk_source_info info = dynamics_filter_info(
		"limiter_filter", [](void *) { return plugin_text("LimiterFilter"); }, limiter_kind);
	vuk_register_source(&info);
}
