// A transition's sound: both sides' blocks added with the type's weight of each side at every
// sample's own time, or A's block as it is when no run is in progress; and the end of a run's
// audio part found on the way.
#include "sources/vuk-source-internal.hpp"

#include <algorithm>
#include <cstring>

namespace {

uint64_t side_ts(const vuk_source *side, bool skip_removed)
{
	if (!side || (skip_removed && side->removed) || side->audio_pending)
		return 0;
	return side->audio_ts;
}

uint64_t earliest(uint64_t a, uint64_t b)
{
	if (!a || !b)
		return a ? a : b;
	return std::min(a, b);
}

uint64_t frames_after(uint64_t ns, size_t rate)
{
	return static_cast<uint64_t>(static_cast<unsigned __int128>(ns) * rate / 1000000000ull);
}

void mix_side(vuk_source *transition, vuk_source *side, vuk_transition_audio_mix_callback_t weight, uint64_t min,
	      vuk_source_audio_mix *audio, uint32_t mixers, size_t channels, size_t rate)
{
	// A source met twice in the tick's audio tree is mixed once, as a root of its own.
	if (!side || side->audio_pending || !side->audio_ts || side->audio_is_duplicated || !weight)
		return;
	const uint64_t offset = frames_after(side->audio_ts - min, rate);
	if (offset > AUDIO_OUTPUT_FRAMES)
		return;
	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++) {
		if (!(mixers & (1u << mix)))
			continue;
		for (size_t channel = 0; channel < channels; channel++) {
			float *out = audio->output[mix].data[channel];
			const float *in = side->audio_output_buf[mix][channel];
			if (!out || !in)
				continue;
			for (uint64_t k = 0; offset + k < AUDIO_OUTPUT_FRAMES; k++) {
				const uint64_t at = side->audio_ts + k * 1000000000ull / rate;
				const float w =
					weight(transition->context.data, transition_position_at(transition, at));
				out[offset + k] += w * in[k];
			}
		}
	}
}

// Copied through the output's own pointers, so an output laid out in pieces is filled as well.
void copy_side(const vuk_source *side, vuk_source_audio_mix *audio, size_t channels)
{
	if (!side->audio_output_buf[0][0])
		return;
	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++)
		for (size_t channel = 0; channel < channels; channel++)
			if (audio->output[mix].data[channel])
				std::memcpy(audio->output[mix].data[channel], side->audio_output_buf[mix][channel],
					    AUDIO_OUTPUT_FRAMES * sizeof(float));
}

} // namespace

bool vuk_transition_audio_render(vuk_source *transition, uint64_t *ts_out, vuk_source_audio_mix *audio, uint32_t mixers,
				 size_t channels, size_t sample_rate, vuk_transition_audio_mix_callback_t mix_a,
				 vuk_transition_audio_mix_callback_t mix_b)
{
	if (!transition_valid(transition, "vuk_transition_audio_render"))
		return false;
	vuk_transition_state &state = transition->transition;
	bool stopped = false;
	uint64_t min = 0;
	vuk_source *sides[2] = {};
	bool mixing = false;
	{
		mutex_lock lock(&state.mutex);
		min = earliest(side_ts(state.sources[0], true), side_ts(state.sources[1], true));
		if (!min) {
			// The picture ended and no side has sound: nothing else will end the audio part.
			if (!state.transitioning_video && state.transitioning_audio) {
				state.transitioning_audio = false;
				transition_hand_over(transition);
				stopped = true;
			}
		} else {
			if (transition_position_at(transition, min) >= 1.0f && state.transitioning_audio) {
				state.transitioning_audio = false;
				if (!state.transitioning_video) {
					transition_hand_over(transition);
					stopped = true;
				}
			}
			min = earliest(side_ts(state.sources[0], false), side_ts(state.sources[1], false));
			if (min) {
				sides[0] = vuk_source_get_ref(state.sources[0]);
				sides[1] = vuk_source_get_ref(state.sources[1]);
				mixing = state.transitioning_audio;
			}
		}
	}

	if (min && audio && sample_rate) {
		if (mixing) {
			mix_side(transition, sides[0], mix_a, min, audio, mixers, channels, sample_rate);
			mix_side(transition, sides[1], mix_b, min, audio, mixers, channels, sample_rate);
		} else if (sides[0]) {
			copy_side(sides[0], audio, channels);
		}
	}
	vuk_source_release(sides[0]);
	vuk_source_release(sides[1]);
	if (stopped)
		transition_stopped(transition);
	if (ts_out)
		*ts_out = min;
	return min != 0;
}
