// Raw media of an output: frames passed through as they come, audio held back until the first
// frame, cut to it, and handed on in blocks of 1024 frames per mix.
#include "vuk-output-internal.hpp"
#include "encoders/vuk-encoder-internal.hpp"

namespace {

// A type with raw_audio2 gets a visit for each set bit of the mask, so mask 5 visits mixes 0 and
// 2; other types get their single mixer.
template <typename Visit> void for_each_raw_mix(const vuk_output *output, Visit visit)
{
	if (output->info.raw_audio2) {
		for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++)
			if (output->mixer_mask & (size_t(1) << mix))
				visit(mix);
		return;
	}
	visit(vuk_output_get_mixer(output));
}

uint64_t raw_frames_to_ns(uint64_t frames, size_t sample_rate)
{
	return sample_rate ? frames * 1000000000ULL / sample_rate : 0;
}

// Drops what lies before the first video frame and cuts a block that straddles it; false drops all.
bool align_to_first_frame(vuk_output *output, audio_data *block)
{
	if (!output->video_start_ts) {
		// Zero means that no frame has come yet. The start is the newest frame at the time audio
		// first asks, and it then stays fixed for the run.
		mutex_lock lock(&output->pause.mutex);
		output->video_start_ts = output->pause.last_video_ts;
	}
	if (!output->video_start_ts)
		return false;
	if (block->timestamp >= output->video_start_ts)
		return true;
	if (block->timestamp + raw_frames_to_ns(block->frames, output->sample_rate) <= output->video_start_ts)
		return false;
	// At 48000 Hz, a block of 1024 frames that starts 10 ms before the video loses 480 frames and
	// keeps 544. Only the caller's copy of the block is moved forward, not the data it points to.
	const uint64_t cut = output->video_start_ts - block->timestamp;
	const uint64_t cut_frames = output->sample_rate * cut / 1000000000ULL;
	block->timestamp += cut;
	for (size_t plane = 0; plane < output->planes; plane++)
		block->data[plane] += cut_frames * output->audio_size;
	block->frames -= static_cast<uint32_t>(cut_frames);
	return true;
}

void deliver_blocks(vuk_output *output, size_t mix_idx)
{
	const size_t bytes = AUDIO_OUTPUT_FRAMES * output->audio_size;
	circbuf *buffers = output->audio_buffer[mix_idx];
	// The comparison is strict: exactly 1024 buffered frames wait until more audio arrives. Plane
	// 0 speaks for the others, as on_raw_audio_block pushes the same number of bytes to each.
	while (buffers[0].size > bytes) {
		audio_data out = {};
		for (size_t plane = 0; plane < output->planes; plane++) {
			// The planes point into the output's scratch buffer, which the next block overwrites,
			// so the data holds only during the callback.
			out.data[plane] =
				reinterpret_cast<uint8_t *>(output->raw_audio_scratch + plane * AUDIO_OUTPUT_FRAMES);
			circbuf_pop_front(&buffers[plane], out.data[plane], bytes);
		}
		uint64_t offset;
		{
			// The lock covers just this read, so the type's callback runs without it.
			mutex_lock lock(&output->pause.mutex);
			offset = output->pause.ts_offset;
		}
		out.frames = AUDIO_OUTPUT_FRAMES;
		// Time is counted from delivered frames, not taken from incoming blocks. Audio dropped in
		// a pause is never counted, so ts_offset puts the paused time back.
		out.timestamp = output->audio_start_ts +
				raw_frames_to_ns(output->total_audio_frames, output->sample_rate) + offset;
		output->total_audio_frames += AUDIO_OUTPUT_FRAMES;
		if (output->info.raw_audio2)
			output->info.raw_audio2(output->context.data, mix_idx, &out);
		else
			output->info.raw_audio(output->context.data, &out);
	}
}

} // namespace

void on_raw_video_frame(void *param, video_data *frame)
{
	vuk_output *output = static_cast<vuk_output *>(param);
	{
		mutex_lock lock(&output->pause.mutex);
		vuk_encoder_pause &pause = output->pause;
		// Recorded even before data_active is set and for frames that are dropped, because audio
		// alignment and the next pause boundary both depend on it.
		pause.last_video_ts = frame->timestamp;
		if (pause.pause_start) {
			// The frame at pause_end is the first to pass again and clears the window. The match
			// must be exact, which is why boundaries lie on the frame grid. While pause_end is
			// still zero, every frame from pause_start on is dropped.
			if (frame->timestamp == pause.pause_end) {
				pause.pause_start = 0;
				pause.pause_end = 0;
			} else if (frame->timestamp >= pause.pause_start) {
				return;
			}
		}
	}
	if (output->data_active)
		output->info.raw_video(output->context.data, frame);
	output->total_frames++;
}

void on_raw_audio_block(void *param, size_t mix_idx, audio_data *data)
{
	vuk_output *output = static_cast<vuk_output *>(param);
	if (!output->data_active || mix_idx >= MAX_AUDIO_MIXES)
		return;
	// A copy, since alignment moves its timestamp, plane pointers and frame count.
	audio_data block = *data;
	if (output_has_video(output) && !align_to_first_frame(output, &block))
		return;
	if (audio_pause_check(&output->pause, &block, output->sample_rate, output->audio_size))
		return;
	// Taken after the cut and the pause check, so the output's clock starts at the first audio
	// that is kept.
	if (!output->audio_start_ts)
		output->audio_start_ts = block.timestamp;
	for (size_t plane = 0; plane < output->planes; plane++)
		circbuf_push_back(&output->audio_buffer[mix_idx][plane], block.data[plane],
				  block.frames * output->audio_size);
	deliver_blocks(output, mix_idx);
}

void free_raw_audio_buffers(vuk_output *output)
{
	for (auto &mix : output->audio_buffer)
		for (circbuf &buffer : mix)
			circbuf_free(&buffer);
}

void prepare_raw_audio(vuk_output *output)
{
	// Audio left from an earlier run may have another format and must not lead the new one.
	free_raw_audio_buffers(output);
	if (output->audio) {
		const audio_output_info *pipe = audio_output_get_info(output->audio);
		uint32_t rate = pipe->samples_per_sec;
		audio_format format = pipe->format;
		speaker_layout speakers = pipe->speakers;
		if (output->audio_conversion_set) {
			const audio_convert_request &conversion = output->audio_conversion;
			// A zero field in the conversion keeps the pipe's own value.
			rate = conversion.samples_per_sec ? conversion.samples_per_sec : rate;
			format = conversion.format ? conversion.format : format;
			speakers = conversion.speakers ? conversion.speakers : speakers;
		}
		output->sample_rate = rate;
		output->planes = get_audio_planes(format, speakers);
		output->audio_size = get_audio_size(format, speakers);
		output->total_audio_frames = 0;
	}
	output->audio_start_ts = 0;
	output->video_start_ts = 0;
	mutex_lock lock(&output->pause.mutex);
	// Without this reset, audio would align to the last frame of the previous run.
	output->pause.last_video_ts = 0;
	output->pause.pause_start = 0;
	output->pause.pause_end = 0;
	output->pause.ts_offset = 0;
}

void connect_raw_audio(vuk_output *output)
{
	const audio_convert_request *conversion = output->audio_conversion_set ? &output->audio_conversion : nullptr;
	for_each_raw_mix(output, [&](size_t mix) {
		audio_output_connect(output->audio, mix, conversion, on_raw_audio_block, output);
	});
}

void disconnect_raw_audio(vuk_output *output)
{
	// This must visit the same mixes as connect_raw_audio, so the mixer selection must not change
	// between the two calls.
	for_each_raw_mix(output,
			 [&](size_t mix) { audio_output_disconnect(output->audio, mix, on_raw_audio_block, output); });
}
