// A source's volume and mute as the user sets them, with the timed actions the audio thread
// applies; its audio capture callbacks; and its monitoring type with the monitor behind it.
#include "vuk-source-internal.hpp"
#include "vuk-source-audio-internal.hpp"

#include "util/audio-monitor-internal.hpp"
#include "util/platform.h"

namespace {

// Setters check the source, tell the signal handlers and leave state behind for the audio side to
// pick up. A volume or mute change is kept in a user_ field for the getters and also pushed, with
// its time, onto audio_actions. Capture callbacks sit in a list that the input path walks after
// placing a block, handing over the mute verdict worked out by source_block_muted. Separate
// mutexes guard the action list, the callback list and the monitor.
void queue_action(vuk_source *source, const audio_timed_action &action)
{
	mutex_lock lock(&source->audio_actions_mutex);
	da_push_back(source->audio_actions, &action);
}

} // namespace

void vuk_source_set_volume(vuk_source *source, float volume)
{
	if (!vuk_source_valid(source, "vuk_source_set_volume"))
		return;
	audio_timed_action action = {};
	// Taken before the handlers run, so the time they need does not shift the moment the change is
	// dated.
	action.timestamp = os_gettime_ns();
	action.type = AUDIO_ACTION_VOL;
	action.vol = volume;

	vuk_signal_pack pack(calldata_entry_size("source", sizeof(void *)) +
			     calldata_entry_size("volume", sizeof(double)));
	calldata_set_ptr(&pack.data, "source", source);
	calldata_set_float(&pack.data, "volume", volume);
	signal_handler_signal(source->context.signals, "volume", &pack.data);
	// The global handlers get the same pack, so they see a volume that the source's own handlers
	// wrote into it.
	if (!source->context.is_private)
		signal_handler_signal(vuk->signals, "source_volume", &pack.data);

	// What is heard is the value passed; handlers change only what is reported.
	queue_action(source, action);
	// Read back after both signals: if 0.8 is passed and a handler writes 0.5, the getter reports
	// 0.5 while the queued action carries 0.8.
	source->user_volume = static_cast<float>(calldata_float(&pack.data, "volume"));
}

float vuk_source_get_volume(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_get_volume") ? source->user_volume : 0.0f;
}

void vuk_source_set_muted(vuk_source *source, bool muted)
{
	if (!vuk_source_valid(source, "vuk_source_set_muted"))
		return;
	audio_timed_action action = {};
	action.timestamp = os_gettime_ns();
	action.type = AUDIO_ACTION_MUTE;
	action.set = muted;
	// Stored before the signal, so a handler that calls vuk_source_muted gets the new state.
	// Unlike the volume, the flag is not read back from the pack.
	source->user_muted = muted;

	vuk_signal_pack pack(calldata_entry_size("source", sizeof(void *)) +
			     calldata_entry_size("muted", sizeof(bool)));
	calldata_set_ptr(&pack.data, "source", source);
	calldata_set_bool(&pack.data, "muted", muted);
	signal_handler_signal(source->context.signals, "mute", &pack.data);
	queue_action(source, action);
}

bool vuk_source_muted(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_muted") && source->user_muted;
}

void vuk_source_add_audio_capture_callback(vuk_source *source, vuk_source_audio_capture_t callback, void *param)
{
	if (!vuk_source_valid(source, "vuk_source_add_audio_capture_callback"))
		return;
	const audio_capture_entry entry = {callback, param};
	mutex_lock lock(&source->audio_cb_mutex);
	da_push_back(source->audio_cb_list, &entry);
}

void vuk_source_remove_audio_capture_callback(vuk_source *source, vuk_source_audio_capture_t callback, void *param)
{
	if (!vuk_source_valid(source, "vuk_source_remove_audio_capture_callback"))
		return;
	mutex_lock lock(&source->audio_cb_mutex);
	for (size_t i = 0; i < source->audio_cb_list.num; i++) {
		const audio_capture_entry &entry = source->audio_cb_list.array[i];
		// Both pointers must match. One entry goes per call, so a pair added twice needs two
		// removals.
		if (entry.callback == callback && entry.param == param) {
			da_erase(source->audio_cb_list, i);
			return;
		}
	}
}

bool source_block_muted(vuk_source *source, uint64_t now)
{
	// Worked out before the return and not inside its || chain: the call also moves a held key's
	// stop time on, and short-circuiting would skip that while the source is disabled or muted.
	const bool silenced =
		source_keys_silence(source, source->user_push_to_mute_pressed, source->user_push_to_talk_pressed, now);
	return !source->enabled || source->user_muted || silenced;
}

void source_call_audio_capture_callbacks(vuk_source *source, const audio_data *block, bool muted)
{
	// Held for the whole walk, so a removal on another thread waits until the pass is over.
	mutex_lock lock(&source->audio_cb_mutex);
	// Runs from the newest entry to the oldest: erasing the current one shifts just the entries
	// already called, so none is skipped.
	for (size_t i = source->audio_cb_list.num; i > 0; i--) {
		const audio_capture_entry &entry = source->audio_cb_list.array[i - 1];
		entry.callback(entry.param, source, block, muted);
	}
}

void vuk_source_set_monitoring_type(vuk_source *source, enum vuk_monitoring_type type)
{
	if (!vuk_source_valid(source, "vuk_source_set_monitoring_type") || source->monitoring_type == type)
		return;

	vuk_signal_pack pack(calldata_entry_size("source", sizeof(void *)) +
			     calldata_entry_size("type", sizeof(long long)));
	calldata_set_ptr(&pack.data, "source", source);
	calldata_set_int(&pack.data, "type", type);
	// Sent before the type changes, so a handler that calls the getter still sees the old type.
	signal_handler_signal(source->context.signals, "audio_monitoring", &pack.data);

	// A device move rebuilds monitors and swaps the source's pointer under this lock.
	mutex_lock lock(&vuk->audio.monitoring_mutex);
	const bool was_on = source->monitoring_type != VUK_MONITORING_TYPE_NONE;
	const bool now_on = type != VUK_MONITORING_TYPE_NONE;
	// A move to or from NONE creates or destroys the monitor; between two other types the existing
	// one is kept.
	if (!was_on && now_on) {
		source->monitor = audio_monitor_create(source);
	} else if (was_on && !now_on) {
		audio_monitor_destroy(source->monitor);
		source->monitor = nullptr;
	}
	source->monitoring_type = type;
}

enum vuk_monitoring_type vuk_source_get_monitoring_type(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_get_monitoring_type") ? source->monitoring_type
									  : VUK_MONITORING_TYPE_NONE;
}
