// When the start-up runs an automatic update check: at most every four days, and at once after a
// run of an older version.
#pragma once

#include "libvuk/util/config-file.h"

#include <ctime>

// False while the updater is off or General/EnableAutoUpdates is false. A General/LastVersion older
// than this build first resets General/LastUpdateCheck to 0.
bool AutomaticUpdateCheckDue(config_t *global, bool updaterDisabled, time_t now);
