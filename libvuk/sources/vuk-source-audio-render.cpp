// One source's block of audio for the core mix: a composite renders its children itself, a type
// that mixes on the audio thread feeds its own input first, and every other source hands out the
// oldest 1024 frames of its input, routed to the buses of its mixer mask at its volume.
#include "vuk-source-internal.hpp"
#include "vuk-source-audio-internal.hpp"

#include <cstring>

namespace {

constexpr size_t block_bytes = AUDIO_OUTPUT_FRAMES * sizeof(float);

void clear_bus(vuk_source *source, size_t bus, size_t channels)
{
	std::memset(source->audio_output_buf[bus][0], 0, channels * block_bytes);
}

void copy_bus(vuk_source *source, size_t to, size_t from, size_t channels)
{
	std::memcpy(source->audio_output_buf[to][0], source->audio_output_buf[from][0], channels * block_bytes);
}

} // namespace

void render_source_audio(vuk_source *source, uint32_t mixers, size_t channels, size_t sample_rate)
{
	if (!source->audio_output_buf[0][0]) {
		source->audio_pending = true;
		return;
	}
	if (source->info.audio_render) {
		if (!source->context.data) {
			source->audio_pending = true;
			return;
		}
		render_composite_audio(source, mixers, channels, sample_rate);
		return;
	}
	if (source->info.audio_mix)
		render_mixing_source_audio(source, channels, sample_rate);
	if (!source->audio_ts) {
		source->audio_pending = true;
		return;
	}
	mix_buffered_source_audio(source, mixers, channels, sample_rate);
}

void render_composite_audio(vuk_source *source, uint32_t mixers, size_t channels, size_t sample_rate)
{
	vuk_source_audio_mix mix = {};
	for (size_t bus = 0; bus < MAX_AUDIO_MIXES; bus++) {
		for (size_t channel = 0; channel < channels; channel++)
			mix.output[bus].data[channel] = source->audio_output_buf[bus][channel];
		if (audio_mix_routed(source->audio_mixers & mixers, bus))
			clear_bus(source, bus, channels);
	}

	uint64_t timestamp = 0;
	const bool rendered =
		source->info.audio_render(source->context.data, &timestamp, &mix, mixers, channels, sample_rate);
	source->audio_ts = rendered ? timestamp : 0;
	source->audio_pending = !rendered;
	if (!rendered || !timestamp || !mixers)
		return;

	for (size_t bus = 0; bus < MAX_AUDIO_MIXES; bus++)
		if (audio_mix_routed(mixers, bus) && !audio_mix_routed(source->audio_mixers, bus))
			clear_bus(source, bus, channels);
	apply_source_volume(source, mixers, channels, sample_rate);
}

void render_mixing_source_audio(vuk_source *source, size_t channels, size_t sample_rate)
{
	audio_output_data planes = {};
	for (size_t channel = 0; channel < channels; channel++)
		planes.data[channel] = source->audio_mix_buf[channel];
	std::memset(source->audio_mix_buf[0], 0, channels * block_bytes);

	uint64_t timestamp = 0;
	if (!source->info.audio_mix(source->context.data, &timestamp, &planes, channels, sample_rate))
		return;
	vuk_source_audio_input block = {};
	for (size_t channel = 0; channel < channels; channel++)
		block.data[channel] = reinterpret_cast<const uint8_t *>(planes.data[channel]);
	block.frames = AUDIO_OUTPUT_FRAMES;
	block.speakers = static_cast<speaker_layout>(channels);
	block.format = AUDIO_FORMAT_FLOAT_PLANAR;
	block.samples_per_sec = static_cast<uint32_t>(sample_rate);
	block.timestamp = timestamp;
	source_output_audio_block(source, block);
}

void mix_buffered_source_audio(vuk_source *source, uint32_t mixers, size_t channels, size_t sample_rate)
{
	{
		mutex_lock lock(&source->audio_buf_mutex);
		if (source->audio_input_buf[0].size < block_bytes) {
			source->audio_pending = true;
			return;
		}
		// The core mix takes the block's frames out once it knows how many it used.
		for (size_t channel = 0; channel < channels; channel++)
			circbuf_peek_front(&source->audio_input_buf[channel], source->audio_output_buf[0][channel],
					   block_bytes);
	}

	if (source->info.output_flags & VUK_SOURCE_SUBMIX) {
		// A submix hands bus 0 to bus 1 as it is, at full level, and leaves the other buses alone.
		if (audio_mix_routed(source->audio_mixers, 0))
			copy_bus(source, 1, 0, channels);
		else
			clear_bus(source, 1, channels);
		source->audio_pending = false;
		return;
	}

	const uint32_t routing = source->audio_mixers & mixers;
	for (size_t bus = 1; bus < MAX_AUDIO_MIXES; bus++) {
		if (audio_mix_routed(routing, bus))
			copy_bus(source, bus, 0, channels);
		else
			clear_bus(source, bus, channels);
	}
	if (!audio_mix_routed(routing, 0))
		clear_bus(source, 0, channels);
	apply_source_volume(source, mixers, channels, sample_rate);
	source->audio_pending = false;
}
