// Monitors: set-up against the core's monitoring device, the self-monitoring guard, the capture
// callback that plays each block, and membership of the core's monitor list.
#include "audio-monitor-internal.hpp"
#include "audio-monitor-core-internal.hpp"
#include "audio-monitor-playback-internal.hpp"
#include "audio-monitoring.h"
#include "base.h"
#include "platform.h"
#include "../vuk-source.h"

#include <memory>
#include <pthread.h>

struct audio_monitor {
	vuk_source *source;
	libvuk::audio::monitor_playback playback;
	bool source_has_video;
	// Set for a source that captures the monitoring device itself: it would hear itself forever.
	bool ignore;
	// A block only tries it, so a reinitialisation never stalls the thread delivering audio.
	pthread_mutex_t playback_mutex;
	bool playback_mutex_made;
};

namespace {

constexpr size_t device_id_size = 512;

libvuk::audio::monitor_facts facts_of(const audio_monitor &monitor, const char *device_id)
{
	vuk_source *source = monitor.source;
	libvuk::audio::monitor_facts facts = {};
	const char *name = vuk_source_get_name(source);
	facts.source_name = name ? name : "";
	facts.device_id = device_id;
	facts.core_format.format = AUDIO_FORMAT_FLOAT_PLANAR;
	audio_monitor_core_format(facts.core_format.samples_per_sec, facts.core_format.speakers);
	facts.volume = vuk_source_get_volume(source);
	facts.has_video = monitor.source_has_video;
	facts.now = os_gettime_ns();
	facts.sync_offset = audio_monitor_source_sync_offset(source);
	return facts;
}

bool captures_monitoring_device(vuk_source *source, const char *device_id)
{
	if (!(vuk_source_get_output_flags(source) & VUK_SOURCE_AUDIO_OUTPUT_CAPTURE))
		return false;
	vuk_data *settings = vuk_source_get_settings(source);
	const bool same = audio_device_ids_match(vuk_data_get_string(settings, "device_id"), device_id);
	vuk_data_release(settings);
	return same;
}

void capture(void *param, vuk_source *source, const audio_data *block, bool muted)
{
	audio_monitor *monitor = static_cast<audio_monitor *>(param);
	if (pthread_mutex_trylock(&monitor->playback_mutex) != 0)
		return;
	// The id is copied out, so the core's lock is held only for the copy, never across playback.
	// It is only tried: this runs under the source's capture-callback lock, which comes after the
	// monitoring lock, and a busy lock means a rebuild or a monitoring change is under way.
	char device_id[device_id_size];
	if (vuk_source_active(source) && audio_monitor_core_try_device_id(device_id, sizeof(device_id)))
		libvuk::audio::audio_monitor_play(monitor->playback, facts_of(*monitor, device_id), *block, muted);
	pthread_mutex_unlock(&monitor->playback_mutex);
}

bool init(audio_monitor &monitor, vuk_source *source)
{
	monitor.source = source;
	char device_id[device_id_size];
	if (!audio_monitor_core_device_id(device_id, sizeof(device_id))) {
		const char *name = vuk_source_get_name(source);
		blog(LOG_WARNING, "[audio monitoring: '%s'] %s: No device ID set", name ? name : "",
		     "audio_monitor_init");
		return false;
	}
	if (captures_monitoring_device(source, device_id)) {
		monitor.ignore = true;
		return true;
	}
	if (pthread_mutex_init(&monitor.playback_mutex, nullptr) != 0)
		return false;
	monitor.playback_mutex_made = true;
	return libvuk::audio::audio_monitor_init_device(monitor.playback, facts_of(monitor, device_id));
}

void attach(audio_monitor &monitor)
{
	if (monitor.ignore)
		return;
	monitor.source_has_video = vuk_source_get_output_flags(monitor.source) & VUK_SOURCE_VIDEO;
	vuk_source_add_audio_capture_callback(monitor.source, capture, &monitor);
}

void free_state(audio_monitor &monitor)
{
	if (!monitor.ignore && monitor.source)
		vuk_source_remove_audio_capture_callback(monitor.source, capture, &monitor);
	libvuk::audio::audio_monitor_reset(monitor.playback);
	if (monitor.playback_mutex_made)
		pthread_mutex_destroy(&monitor.playback_mutex);
	monitor.playback_mutex_made = false;
}

} // namespace

audio_monitor *audio_monitor_create(vuk_source *source)
{
	if (!source)
		return nullptr;
	auto monitor = std::make_unique<audio_monitor>();
	if (!init(*monitor, source)) {
		free_state(*monitor);
		return nullptr;
	}
	audio_monitor_core_add(monitor.get());
	attach(*monitor);
	return monitor.release();
}

bool audio_monitor_rebuild(audio_monitor *monitor)
{
	auto fresh = std::make_unique<audio_monitor>();
	bool built = false;
	{
		// The old monitor plays nothing while its replacement opens the device.
		const bool locked = monitor->playback_mutex_made && pthread_mutex_lock(&monitor->playback_mutex) == 0;
		built = init(*fresh, monitor->source);
		if (locked)
			pthread_mutex_unlock(&monitor->playback_mutex);
	}
	if (!built) {
		free_state(*fresh);
		return false;
	}
	std::unique_ptr<audio_monitor> old(monitor);
	free_state(*old);
	audio_monitor_core_replace(old.get(), fresh.get(), old->source);
	attach(*fresh);
	fresh.release();
	return true;
}

void audio_monitor_destroy(audio_monitor *monitor)
{
	std::unique_ptr<audio_monitor> owned(monitor);
	if (!monitor)
		return;
	free_state(*monitor);
	audio_monitor_core_remove(monitor);
}
