// The core's side of audio monitoring: its monitoring device id, its list of monitors under the
// monitoring lock, and the hook through which tests set what the audio reset would.
#include "vuk-internal.hpp"

#include "util/audio-monitor-core-internal.hpp"
#include "util/bmem.h"

#include <algorithm>
#include <cstdio>

// Hands out the monitoring device id and the core output's format, and keeps the list of
// registered monitors. The id and the list share monitoring_mutex. The id is copied into the
// caller's buffer under that lock, cut to fit size, so no caller holds the string that a later
// change frees. A false result means there is nothing to read and leaves the caller's arguments
// unwritten.
bool audio_monitor_core_device_id(char *id, size_t size)
{
	if (!vuk)
		return false;
	mutex_lock lock(&vuk->audio.monitoring_mutex);
	if (!vuk->audio.monitoring_device_id)
		return false;
	snprintf(id, size, "%s", vuk->audio.monitoring_device_id);
	return true;
}

bool audio_monitor_core_format(uint32_t &samples_per_sec, speaker_layout &speakers)
{
	const audio_output_info *info =
		vuk ? audio_output_get_info(static_cast<audio_t *>(vuk->audio.output)) : nullptr;
	if (!info)
		return false;
	samples_per_sec = info->samples_per_sec;
	speakers = info->speakers;
	return true;
}

void audio_monitor_core_add(audio_monitor *monitor)
{
	mutex_lock lock(&vuk->audio.monitoring_mutex);
	vuk->audio.monitors.push_back(monitor);
}

// Does nothing without a core or for a monitor that is not listed; a monitor added twice loses one
// entry per call.
void audio_monitor_core_remove(audio_monitor *monitor)
{
	if (!vuk)
		return;
	mutex_lock lock(&vuk->audio.monitoring_mutex);
	auto &monitors = vuk->audio.monitors;
	auto found = std::find(monitors.begin(), monitors.end(), monitor);
	if (found != monitors.end())
		monitors.erase(found);
}

int64_t audio_monitor_source_sync_offset(const vuk_source *source)
{
	return source->sync_offset;
}

void vuk_set_audio_monitoring_for_tests(audio_t *output, const char *device_id)
{
	vuk->audio.output = output;
	mutex_lock lock(&vuk->audio.monitoring_mutex);
	bfree(vuk->audio.monitoring_device_id);
	// A null id is stored as null, which makes audio_monitor_core_device_id answer false.
	vuk->audio.monitoring_device_id = device_id ? bstrdup(device_id) : nullptr;
}
