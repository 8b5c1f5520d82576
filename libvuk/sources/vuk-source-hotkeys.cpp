// The hotkeys of a public audio input: the mute and unmute pair, push-to-mute and push-to-talk.
// Each press is dated and queued, so the audio thread applies it at its sample position.
#include "vuk-source-internal.hpp"

#include "util/platform.h"

namespace {

bool mute_pressed(void *data, vuk_hotkey_pair_id, vuk_hotkey_t *, bool pressed)
{
	vuk_source *source = static_cast<vuk_source *>(data);
	if (!pressed || source->user_muted)
		return false;
	vuk_source_set_muted(source, true);
	return true;
}

bool unmute_pressed(void *data, vuk_hotkey_pair_id, vuk_hotkey_t *, bool pressed)
{
	vuk_source *source = static_cast<vuk_source *>(data);
	if (!pressed || !source->user_muted)
		return false;
	vuk_source_set_muted(source, false);
	return true;
}

void queue_key(vuk_source *source, audio_action_type type, bool pressed)
{
	audio_timed_action action = {};
	action.timestamp = os_gettime_ns();
	action.type = type;
	action.set = pressed;
	mutex_lock lock(&source->audio_actions_mutex);
	da_push_back(source->audio_actions, &action);
}

void push_to_mute_pressed(void *data, vuk_hotkey_id, vuk_hotkey_t *, bool pressed)
{
	vuk_source *source = static_cast<vuk_source *>(data);
	queue_key(source, AUDIO_ACTION_PTM, pressed);
	source->user_push_to_mute_pressed = pressed;
}

void push_to_talk_pressed(void *data, vuk_hotkey_id, vuk_hotkey_t *, bool pressed)
{
	vuk_source *source = static_cast<vuk_source *>(data);
	queue_key(source, AUDIO_ACTION_PTT, pressed);
	source->user_push_to_talk_pressed = pressed;
}

} // namespace

// The registry calls these under its lock, and the source unregisters them under the same lock
// before it is freed, so the plain source pointer never outlives the source.
void register_audio_hotkeys(vuk_source *source)
{
	vuk_core_hotkeys &texts = vuk->hotkeys;
	source->mute_unmute_key =
		vuk_hotkey_pair_register_source(source, "libvuk.mute", texts.mute, "libvuk.unmute", texts.unmute,
						mute_pressed, unmute_pressed, source, source);
	source->push_to_mute_key = vuk_hotkey_register_source(source, "libvuk.push-to-mute", texts.push_to_mute,
							      push_to_mute_pressed, source);
	source->push_to_talk_key = vuk_hotkey_register_source(source, "libvuk.push-to-talk", texts.push_to_talk,
							      push_to_talk_pressed, source);
}

void unregister_audio_hotkeys(vuk_source *source)
{
	vuk_hotkey_unregister(source->push_to_talk_key);
	vuk_hotkey_unregister(source->push_to_mute_key);
	vuk_hotkey_pair_unregister(source->mute_unmute_key);
}
