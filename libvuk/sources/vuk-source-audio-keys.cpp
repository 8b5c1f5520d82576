// Push-to-mute and push-to-talk as the user sets them: enabled flags and delays, changed and read
// under the source's audio mutex, which the audio thread does not wait for.
#include "vuk-source-internal.hpp"

namespace {

// One set of helpers serves both keys. A push_key holds member pointers to the flag and the delay,
// plus the wording and signal names that differ, and the public functions check the source before
// passing on the matching entry. The setters send their signals with the audio mutex still held,
// so handlers run inside that lock and should be short.
struct push_key {
	bool vuk_source::*enabled;
	uint64_t vuk_source::*delay;
	const char *what;
	const char *changed_signal;
	const char *delay_signal;
};

// The values follow the field order of push_key. The three strings have the same type, so swapping
// two of them would compile and send the wrong signal.
const push_key push_to_mute = {&vuk_source::push_to_mute_enabled, &vuk_source::push_to_mute_delay, "push-to-mute",
			       "push_to_mute_changed", "push_to_mute_delay"};
const push_key push_to_talk = {&vuk_source::push_to_talk_enabled, &vuk_source::push_to_talk_delay, "push-to-talk",
			       "push_to_talk_changed", "push_to_talk_delay"};

void enable_key(vuk_source *source, const push_key &key, bool enabled)
{
	mutex_lock lock(&source->audio_mutex);
	// Compared under the lock, so two threads that enable the same key at once produce one signal,
	// not two.
	const bool changed = source->*key.enabled != enabled;
	if (changed && (source->info.output_flags & VUK_SOURCE_AUDIO))
		blog(LOG_INFO, "source '%s' %s %s", source->context.name, enabled ? "enabled" : "disabled", key.what);
	source->*key.enabled = enabled;
	// Setting the state it already has ends here without a signal.
	if (!changed)
		return;
	vuk_signal_pack pack(calldata_entry_size("source", sizeof(void *)) +
			     calldata_entry_size("enabled", sizeof(bool)));
	calldata_set_ptr(&pack.data, "source", source);
	calldata_set_bool(&pack.data, "enabled", enabled);
	signal_handler_signal(source->context.signals, key.changed_signal, &pack.data);
}

void set_delay(vuk_source *source, const push_key &key, uint64_t delay)
{
	mutex_lock lock(&source->audio_mutex);
	// Unlike enable_key, there is no comparison with the old value: handlers are told on every
	// call, even when the delay stays the same.
	source->*key.delay = delay;
	vuk_signal_pack pack(calldata_entry_size("source", sizeof(void *)) +
			     calldata_entry_size("delay", sizeof(long long)));
	calldata_set_ptr(&pack.data, "source", source);
	calldata_set_int(&pack.data, "delay", static_cast<long long>(delay));
	signal_handler_signal(source->context.signals, key.delay_signal, &pack.data);
}

bool key_enabled(vuk_source *source, const push_key &key)
{
	mutex_lock lock(&source->audio_mutex);
	// The value is copied out while the lock is held, so the caller gets a snapshot that may be
	// outdated by the time it is used.
	return source->*key.enabled;
}

uint64_t key_delay(vuk_source *source, const push_key &key)
{
	mutex_lock lock(&source->audio_mutex);
	return source->*key.delay;
}

} // namespace

void vuk_source_enable_push_to_mute(vuk_source *source, bool enabled)
{
	if (vuk_source_valid(source, "vuk_source_enable_push_to_mute"))
		enable_key(source, push_to_mute, enabled);
}

bool vuk_source_push_to_mute_enabled(vuk_source *source)
{
	// An invalid source reads as disabled, and the short circuit keeps it from reaching the lock
	// in key_enabled.
	return vuk_source_valid(source, "vuk_source_push_to_mute_enabled") && key_enabled(source, push_to_mute);
}

void vuk_source_set_push_to_mute_delay(vuk_source *source, uint64_t delay)
{
	if (vuk_source_valid(source, "vuk_source_set_push_to_mute_delay"))
		set_delay(source, push_to_mute, delay);
}

uint64_t vuk_source_get_push_to_mute_delay(vuk_source *source)
{
	// The 0 for an invalid source cannot be told apart from a delay that was set to 0.
	return vuk_source_valid(source, "vuk_source_get_push_to_mute_delay") ? key_delay(source, push_to_mute) : 0;
}

void vuk_source_enable_push_to_talk(vuk_source *source, bool enabled)
{
	if (vuk_source_valid(source, "vuk_source_enable_push_to_talk"))
		enable_key(source, push_to_talk, enabled);
}

bool vuk_source_push_to_talk_enabled(vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_push_to_talk_enabled") && key_enabled(source, push_to_talk);
}

void vuk_source_set_push_to_talk_delay(vuk_source *source, uint64_t delay)
{
	if (vuk_source_valid(source, "vuk_source_set_push_to_talk_delay"))
		set_delay(source, push_to_talk, delay);
}

uint64_t vuk_source_get_push_to_talk_delay(vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_get_push_to_talk_delay") ? key_delay(source, push_to_talk) : 0;
}
