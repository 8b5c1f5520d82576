// The audio buffers of a source: one zeroed block for its six buses of eight channels, one for the
// block its type mixes on the audio thread, and the per-channel input the core mix takes from;
// and what callers read of them.
#include "vuk-source-internal.hpp"
#include "vuk-source-audio-internal.hpp"

#include "util/bmem.h"

namespace {

constexpr size_t block_floats = AUDIO_OUTPUT_FRAMES;

bool has_output_buffers(const vuk_source *source)
{
	return (source->info.output_flags & (VUK_SOURCE_AUDIO | VUK_SOURCE_COMPOSITE)) != 0;
}

} // namespace

bool vuk_source_audio_buffers_init(vuk_source *source)
{
	if (pthread_mutex_init(&source->audio_buf_mutex, nullptr) != 0)
		return false;
	source->audio_buf_mutex_made = true;
	for (circbuf &input : source->audio_input_buf)
		circbuf_init(&input);

	if (has_output_buffers(source)) {
		// Channels of one bus follow each other, so a bus clears with one fill.
		float *block = static_cast<float *>(
			bzalloc(sizeof(float) * block_floats * MAX_AUDIO_MIXES * MAX_AUDIO_CHANNELS));
		for (size_t bus = 0; bus < MAX_AUDIO_MIXES; bus++)
			for (size_t channel = 0; channel < MAX_AUDIO_CHANNELS; channel++)
				source->audio_output_buf[bus][channel] =
					block + (bus * MAX_AUDIO_CHANNELS + channel) * block_floats;
	}
	if (source->info.audio_mix) {
		float *block = static_cast<float *>(bzalloc(sizeof(float) * block_floats * MAX_AUDIO_CHANNELS));
		for (size_t channel = 0; channel < MAX_AUDIO_CHANNELS; channel++)
			source->audio_mix_buf[channel] = block + channel * block_floats;
	}
	return true;
}

void vuk_source_audio_buffers_free(vuk_source *source)
{
	source_free_audio_input(source);
	bfree(source->audio_output_buf[0][0]);
	bfree(source->audio_mix_buf[0]);
	for (circbuf &input : source->audio_input_buf)
		circbuf_free(&input);
	if (source->audio_buf_mutex_made)
		pthread_mutex_destroy(&source->audio_buf_mutex);
}

void vuk_source_buffer_audio(vuk_source *source, const float *const *planes, size_t channels, size_t frames,
			     uint64_t timestamp)
{
	mutex_lock lock(&source->audio_buf_mutex);
	// An undated input holds nothing worth keeping: the mix emptied it or never had it.
	if (!source->audio_ts) {
		for (circbuf &input : source->audio_input_buf)
			circbuf_pop_front(&input, nullptr, input.size);
		source->audio_ts = timestamp;
		source->timing_set = true;
	}
	for (size_t channel = 0; channel < channels; channel++)
		circbuf_push_back(&source->audio_input_buf[channel], planes[channel], frames * sizeof(float));
	source->last_audio_input_buf_size = 0;
}

void source_reset_audio_data(vuk_source *source, uint64_t timestamp)
{
	for (circbuf &input : source->audio_input_buf)
		if (input.size)
			circbuf_pop_front(&input, nullptr, input.size);
	source->last_audio_input_buf_size = 0;
	source->audio_ts = timestamp;
	source->next_audio_sys_ts_min = timestamp;
}

void vuk_source_get_audio_mix(const vuk_source *source, vuk_source_audio_mix *audio)
{
	if (!vuk_source_valid(source, "vuk_source_get_audio_mix") ||
	    !vuk_ptr_valid(audio, "vuk_source_get_audio_mix", "audio"))
		return;
	for (size_t bus = 0; bus < MAX_AUDIO_MIXES; bus++)
		for (size_t channel = 0; channel < MAX_AUDIO_CHANNELS; channel++)
			audio->output[bus].data[channel] = source->audio_output_buf[bus][channel];
}

bool vuk_source_audio_pending(const vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_audio_pending") || source->removed)
		return true;
	if (!(source->info.output_flags & (VUK_SOURCE_AUDIO | VUK_SOURCE_COMPOSITE)))
		return true;
	return source->audio_pending;
}

uint64_t vuk_source_get_audio_timestamp(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_get_audio_timestamp") ? source->audio_ts : 0;
}
