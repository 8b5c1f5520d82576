/* Playback devices for audio monitoring: listing and id comparison. */
#pragma once

#include "c99defs.h"

VUK_C_BEGIN

/* callback(param, name, id) for each playback device; false stops the listing. */
typedef bool (*vuk_enum_audio_device_cb)(void *param, const char *name, const char *id);

EXPORT void vuk_enum_audio_monitoring_devices(vuk_enum_audio_device_cb callback, void *param);

/* False when either is null; "default" stands for the default device's id. */
EXPORT bool audio_device_ids_match(const char *id1, const char *id2);

/* Monitoring always has a device here: the null device when no sound server answers. */
EXPORT bool vuk_audio_monitoring_available(void);

VUK_C_END
