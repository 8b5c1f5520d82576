// The automatic check's timer in global.ini.
#include "app/update/update-schedule.hpp"

#include "app/vuk-app.hpp"

#include <cstdint>

namespace {

// Decides from global.ini whether four days, 345600 seconds, have passed since the last check;
// recording a new check is left to the caller.
constexpr int64_t automatic_update_interval_seconds = 4 * 24 * 60 * 60;

} // namespace

bool AutomaticUpdateCheckDue(config_t *global, bool updaterDisabled, time_t now)
{
	if (updaterDisabled || !config_get_bool(global, "General", "EnableAutoUpdates"))
		return false;
	int64_t lastCheck = config_get_int(global, "General", "LastUpdateCheck");
	const auto lastVersion = static_cast<uint32_t>(config_get_int(global, "General", "LastVersion"));
	// With the last check at 0 the current time exceeds the interval, so the check is due at once.
	if (lastVersion < MakeVersion(LIBVUK_API_MAJOR_VER, LIBVUK_API_MINOR_VER, LIBVUK_API_PATCH_VER)) {
		config_set_int(global, "General", "LastUpdateCheck", 0);
		lastCheck = 0;
	}
	return static_cast<int64_t>(now) - lastCheck > automatic_update_interval_seconds;
}
