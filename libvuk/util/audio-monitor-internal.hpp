// The monitor of one source: it takes the source's blocks through a capture callback and plays
// them on the core's monitoring device; the core keeps every monitor in its list.
#pragma once

#include "../vuk-defs.h"

struct audio_monitor;

// Null when monitoring could not start (the monitor logs why).
EXPORT audio_monitor *audio_monitor_create(vuk_source *source);
// Null is ignored.
EXPORT void audio_monitor_destroy(audio_monitor *monitor);
// Builds the monitor again on the core's current device and puts the new one in its place; false
// when that failed, and the monitor goes on playing where it was.
bool audio_monitor_rebuild(audio_monitor *monitor);
