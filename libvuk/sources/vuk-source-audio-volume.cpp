// The volume a source plays at: silenced by mute, push-to-mute and push-to-talk, snapped at its
// ends so the cheap paths apply, and applied to a block either as one factor or, when a queued
// change falls inside the block, as an envelope that changes at the change's own sample.
#include "vuk-source-internal.hpp"
#include "vuk-source-audio-internal.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Held now, or within its delay after the last time it was seen held.
bool key_active(bool pressed, uint64_t &stop_time, uint64_t delay_ms, uint64_t t)
{
	// While the key is held, each check pushes the stop time further ahead, turning milliseconds
	// into nanoseconds. With a delay of 200 and t = 1000000000, the key counts as held until just
	// before 1200000000.
	if (pressed)
		stop_time = t + delay_ms * 1000000;
	return pressed || t < stop_time;
}

void apply_action(vuk_source *source, const audio_timed_action &action)
{
	switch (action.type) {
	case AUDIO_ACTION_VOL:
		source->volume = action.vol;
		break;
	case AUDIO_ACTION_MUTE:
		source->muted = action.set;
		break;
	case AUDIO_ACTION_PTT:
		source->push_to_talk_pressed = action.set;
		break;
	case AUDIO_ACTION_PTM:
		source->push_to_mute_pressed = action.set;
		break;
	}
}

void apply_timed_audio_actions(vuk_source *source, size_t channels, size_t rate)
{
	float envelope[AUDIO_OUTPUT_FRAMES];
	const uint64_t start = source->audio_ts;
	float current = source_volume_at(source, start);
	// First sample of the envelope that has no gain yet; everything before it is filled.
	size_t position = 0;
	{
		mutex_lock lock(&source->audio_actions_mutex);
		while (source->audio_actions.num) {
			const audio_timed_action action = source->audio_actions.array[0];
			// An overdue action counts from the block's start, which also keeps the subtraction
			// below from wrapping.
			const uint64_t at = std::max(action.timestamp, start);
			// The product is taken in 128 bits so that a timestamp far ahead cannot overflow it.
			// At 48000 Hz, an action 5000000 ns into the block lands on sample 240.
			const uint64_t sample = static_cast<uint64_t>(static_cast<unsigned __int128>(at - start) *
								      rate / 1000000000ull);
			// This action belongs to a later block, so it stays queued with those behind it.
			if (sample >= AUDIO_OUTPUT_FRAMES)
				break;
			da_erase(source->audio_actions, 0);
			apply_action(source, action);
			// The old gain runs up to the change. A second action on the same sample finds nothing
			// to fill, and the last one decides.
			if (sample > position) {
				std::fill(envelope + position, envelope + sample, current);
				position = static_cast<size_t>(sample);
			}
			// Worked out from the whole state, so a volume action on a muted source still gives 0.
			current = source_volume_at(source, at);
		}
		std::fill(envelope + position, envelope + AUDIO_OUTPUT_FRAMES, current);
	}

	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++) {
		if (!audio_mix_routed(source->audio_mixers, mix))
			continue;
		for (size_t channel = 0; channel < channels; channel++) {
			float *samples = source->audio_output_buf[mix][channel];
			for (size_t i = 0; i < AUDIO_OUTPUT_FRAMES; i++)
				samples[i] *= envelope[i];
		}
	}
}

} // namespace

// Reads like a query but moves the source's stop times while an enabled key is held. Push-to-mute
// silences while active, push-to-talk while not.
bool source_keys_silence(vuk_source *source, bool push_to_mute_pressed, bool push_to_talk_pressed, uint64_t t)
{
	const bool push_to_mute =
		source->push_to_mute_enabled &&
		key_active(push_to_mute_pressed, source->push_to_mute_stop_time, source->push_to_mute_delay, t);
	const bool push_to_talk_silent =
		source->push_to_talk_enabled &&
		!key_active(push_to_talk_pressed, source->push_to_talk_stop_time, source->push_to_talk_delay, t);
	return push_to_mute || push_to_talk_silent;
}

float source_volume_at(vuk_source *source, uint64_t t)
{
	// Asked before the tests below so that held keys keep their stop times fresh even on a muted
	// or disabled source.
	const bool silenced =
		source_keys_silence(source, source->push_to_mute_pressed, source->push_to_talk_pressed, t);
	if (!source->enabled || source->muted || silenced)
		return 0.0f;
	const float volume = source->volume;
	// Exact 0 and 1 are what the caller compares against: 0.00005 becomes 0 and 1.00005 becomes 1.
	if (std::fabs(volume) <= 0.0001f)
		return 0.0f;
	if (std::fabs(volume - 1.0f) <= 0.0001f)
		return 1.0f;
	return volume;
}

void apply_source_volume(vuk_source *source, uint32_t mixers, size_t channels, size_t rate)
{
	bool change_inside = false;
	{
		mutex_lock lock(&source->audio_actions_mutex);
		if (source->audio_actions.num) {
			// A rate of zero gives an empty block instead of a division by zero.
			const uint64_t block_ns = rate ? AUDIO_OUTPUT_FRAMES * 1000000000ull / rate : 0;
			// Overdue actions pass this test too, so they are applied with this block.
			change_inside = source->audio_actions.array[0].timestamp < source->audio_ts + block_ns;
		}
	}
	if (change_inside) {
		apply_timed_audio_actions(source, channels, rate);
		return;
	}

	const float volume = source_volume_at(source, source->audio_ts);
	if (volume == 1.0f)
		return;
	// Silence clears every mix, routed or not, in one sweep that relies on all the buffers lying
	// end to end.
	if (volume == 0.0f || !mixers) {
		std::memset(source->audio_output_buf[0][0], 0,
			    sizeof(float) * AUDIO_OUTPUT_FRAMES * MAX_AUDIO_MIXES * MAX_AUDIO_CHANNELS);
		return;
	}
	const uint32_t routing = mixers & source->audio_mixers;
	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++) {
		if (!audio_mix_routed(routing, mix))
			continue;
		// One run covers all channels, as a mix's channel buffers follow each other from channel
		// 0.
		float *samples = source->audio_output_buf[mix][0];
		for (size_t i = 0; i < channels * AUDIO_OUTPUT_FRAMES; i++)
			samples[i] *= volume;
	}
}
