// Deduplication for sources that capture an audio output: while one captures the monitoring
// device, the core mix keeps what monitored sources play out of the buses that capture feeds.
#include "vuk-source-internal.hpp"

#include "util/audio-monitoring.h"

#include <string>

namespace {

void announce_dedup_source(vuk_source *source)
{
	vuk_signal_pack pack(calldata_entry_size("source", sizeof(void *)));
	calldata_set_ptr(&pack.data, "source", source);
	signal_handler_signal(vuk->signals, "deduplication_changed", &pack.data);
}

// A capture source shown again looks at its device once more.
void recheck_on_activate(void *, calldata *data)
{
	vuk_source *source = static_cast<vuk_source *>(calldata_ptr(data, "source"));
	if (!source)
		return;
	vuk_data *settings = vuk_source_get_settings(source);
	const char *device_id = vuk_data_get_string(settings, "device_id");
	vuk_source_audio_output_capture_device_changed(source, device_id ? device_id : "");
	vuk_data_release(settings);
}

bool monitoring_device_id(std::string &id)
{
	mutex_lock lock(&vuk->audio.monitoring_mutex);
	if (!vuk->audio.monitoring_device_name || !vuk->audio.monitoring_device_id)
		return false;
	id = vuk->audio.monitoring_device_id;
	return true;
}

} // namespace

void vuk_source_audio_output_capture_device_changed(vuk_source *source, const char *device_id)
{
	if (!vuk || !vuk_source_valid(source, "vuk_source_audio_output_capture_device_changed") || !device_id)
		return;
	std::string monitoring_id;
	if (!(source->info.output_flags & VUK_SOURCE_AUDIO_OUTPUT_CAPTURE) || !monitoring_device_id(monitoring_id))
		return;

	signal_handler *signals = source->context.signals;
	if (audio_device_ids_match(device_id, monitoring_id.c_str())) {
		announce_dedup_source(source);
		// Connected once however often the device is set.
		signal_handler_disconnect(signals, "activate", recheck_on_activate, nullptr);
		signal_handler_connect(signals, "activate", recheck_on_activate, nullptr);
		blog(LOG_INFO,
		     "Device for 'Audio Output Capture' source %s is also used for audio monitoring.\n"
		     "Deduplication logic is being applied to all monitored sources.",
		     source->context.name);
	} else if (vuk->audio.state.dedup_source == source) {
		announce_dedup_source(nullptr);
		signal_handler_disconnect(signals, "activate", recheck_on_activate, nullptr);
		blog(LOG_INFO, "Deduplication logic stopped.");
	}
}
