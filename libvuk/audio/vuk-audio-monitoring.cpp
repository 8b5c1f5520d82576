// The core's side of audio monitoring: its monitoring device, its list of monitors under the
// monitoring lock, moving every monitor to a new device, and the hook through which tests set
// what the audio reset would.
#include "core/vuk-core-internal.hpp"
#include "sources/vuk-source-access.hpp"

#include "util/audio-monitor-core-internal.hpp"
#include "util/audio-monitor-internal.hpp"
#include "util/bmem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Keeps the monitoring device's name and id and the list of live monitors, all under
// monitoring_mutex. A device change first stores the new texts, then rebuilds each monitor, and
// last tells the sources that capture audio output, so both later steps find the new device in
// place. Monitors use the audio_monitor_core functions to enter, leave or swap places in the list
// and to read the device id and the output format.
void set_device_texts(const char *name, const char *id)
{
	bfree(vuk->audio.monitoring_device_name);
	bfree(vuk->audio.monitoring_device_id);
	vuk->audio.monitoring_device_name = bstrdup(name);
	vuk->audio.monitoring_device_id = bstrdup(id);
}

bool tell_capture_source(void *, vuk_source *source)
{
	if (!(vuk_source_get_output_flags(source) & VUK_SOURCE_AUDIO_OUTPUT_CAPTURE))
		return true;
	vuk_data *settings = vuk_source_get_settings(source);
	const char *device_id = vuk_data_get_string(settings, "device_id");
	// The id is passed on before the settings it was read from are released, and a missing one
	// becomes an empty string.
	vuk_source_audio_output_capture_device_changed(source, device_id ? device_id : "");
	vuk_data_release(settings);
	return true;
}

// Under the monitoring lock.
bool copy_device_id(char *id, size_t size)
{
	if (!vuk->audio.monitoring_device_id)
		return false;
	// An id longer than the buffer is cut to fit and still counts as copied.
	snprintf(id, size, "%s", vuk->audio.monitoring_device_id);
	return true;
}

} // namespace

void vuk_audio_monitoring_start(void)
{
	mutex_lock lock(&vuk->audio.monitoring_mutex);
	set_device_texts("Default", "default");
}

bool vuk_set_audio_monitoring_device(const char *name, const char *id)
{
	if (!vuk || !name || !id || !*name || !*id)
		return false;
	{
		mutex_lock lock(&vuk->audio.monitoring_mutex);
		const char *current = vuk->audio.monitoring_device_id;
		// Only the id decides: the same id with another name returns true, keeps the old name and
		// rebuilds nothing.
		if (current && strcmp(current, id) == 0)
			return true;
		set_device_texts(name, id);
	}
	vuk_reset_audio_monitoring();
	vuk_enum_sources(tell_capture_source, nullptr);
	return true;
}

// The pointers lead to the core's own strings, which the next device change frees, so copy them if
// they must last.
void vuk_get_audio_monitoring_device(const char **name, const char **id)
{
	if (!vuk)
		return;
	mutex_lock lock(&vuk->audio.monitoring_mutex);
	if (name)
		*name = vuk->audio.monitoring_device_name;
	if (id)
		*id = vuk->audio.monitoring_device_id;
}

void vuk_reset_audio_monitoring(void)
{
	if (!vuk)
		return;
	// The lock is held over all rebuilds, and audio_monitor_core_replace takes it too, so a
	// replacement made on this thread needs the mutex to be recursive.
	mutex_lock lock(&vuk->audio.monitoring_mutex);
	// A rebuilt monitor takes its old one's place in the list, so walk a copy.
	const std::vector<audio_monitor *> monitors = vuk->audio.monitors;
	for (audio_monitor *monitor : monitors)
		audio_monitor_rebuild(monitor);
}

void audio_monitor_core_replace(audio_monitor *old, audio_monitor *fresh, vuk_source *source)
{
	mutex_lock lock(&vuk->audio.monitoring_mutex);
	std::replace(vuk->audio.monitors.begin(), vuk->audio.monitors.end(), old, fresh);
	// A reference to the source's own slot, so the assignment changes the source. A slot that no
	// longer holds the old monitor is left alone.
	audio_monitor *&monitor = vuk_source_monitor(source);
	if (monitor == old)
		monitor = fresh;
}

bool audio_monitor_core_device_id(char *id, size_t size)
{
	if (!vuk)
		return false;
	mutex_lock lock(&vuk->audio.monitoring_mutex);
	return copy_device_id(id, size);
}

// Never waits for the lock. False can mean a busy lock as well as no device, so a caller may try
// again later.
bool audio_monitor_core_try_device_id(char *id, size_t size)
{
	if (!vuk || pthread_mutex_trylock(&vuk->audio.monitoring_mutex) != 0)
		return false;
	const bool copied = copy_device_id(id, size);
	pthread_mutex_unlock(&vuk->audio.monitoring_mutex);
	return copied;
}

// Leaves both arguments untouched when there is no output to ask.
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

// A monitor that is not in the list is ignored, so removing twice does no harm to the list.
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
	return vuk_source_get_sync_offset(source);
}

// A null id leaves no device set, which makes the id getters above return false.
void vuk_set_audio_monitoring_for_tests(audio_t *output, const char *device_id)
{
	vuk->audio.output = output;
	mutex_lock lock(&vuk->audio.monitoring_mutex);
	bfree(vuk->audio.monitoring_device_id);
	vuk->audio.monitoring_device_id = device_id ? bstrdup(device_id) : nullptr;
}
