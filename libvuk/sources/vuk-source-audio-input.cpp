// A block a source hands to the core: planes checked, converted to the core's format, balanced,
// made mono on request and passed through the audio filters, then dated, buffered and shown to
// the capture callbacks.
#include "vuk-source-internal.hpp"
#include "vuk-source-audio-internal.hpp"

#include "util/bmem.h"
#include "util/platform.h"

#include <cmath>
#include <cstring>

namespace {

// Turns an incoming block into float planes owned by the source and sends it down a fixed chain.
// source_output_audio_block runs convert, which rebuilds the resampler when the format changes,
// then alters the planes in place, lets the filters keep or replace the block, and passes the
// outcome to source_place_audio and the capture callbacks. Conversion runs before the function
// takes its locks; the filter mutex comes first, then the audio mutex. The last format, the
// resampler with its delay, and the converted planes with their size carry over between blocks.
constexpr uint32_t force_mono_flag = 0x2;
constexpr float half_pi = 1.5707964f;

bool same_format(const resampler_format &a, const resampler_format &b)
{
	return a.samples_per_sec == b.samples_per_sec && a.format == b.format && a.speakers == b.speakers;
}

void rebuild_resampler(vuk_source *source, const vuk_source_audio_input &block, const resampler_format &core)
{
	// Recorded even when creation fails below, so later blocks of the same format are dropped
	// through audio_failed without another attempt; a new format tries again.
	source->sample_info = {block.samples_per_sec, block.format, block.speakers};
	audio_resampler_destroy(source->resampler);
	source->resampler = nullptr;
	// source_place_audio subtracts this delay, so the old resampler's value must not outlive it
	// when blocks now pass straight through.
	source->resample_offset = 0;
	if (same_format(source->sample_info, core)) {
		source->audio_failed = false;
		return;
	}
	source->resampler = audio_resampler_create(&core, &source->sample_info);
	source->audio_failed = source->resampler == nullptr;
	if (source->audio_failed)
		blog(LOG_ERROR, "creation of resampler failed");
}

// The converted planes only grow, so a steady stream allocates nothing.
void reserve_converted(vuk_source *source, size_t channels, size_t bytes)
{
	// The size is per plane and shared by all of them. Old samples are not carried over, because
	// convert fills the planes right after.
	if (bytes <= source->converted_storage_size)
		return;
	for (size_t plane = 0; plane < channels; plane++) {
		bfree(source->converted.data[plane]);
		source->converted.data[plane] = static_cast<uint8_t *>(bmalloc(bytes));
	}
	source->converted_storage_size = bytes;
}

bool convert(vuk_source *source, const vuk_source_audio_input &block, const resampler_format &core, size_t channels)
{
	const resampler_format incoming = {block.samples_per_sec, block.format, block.speakers};
	if (!same_format(incoming, source->sample_info))
		rebuild_resampler(source, block, core);
	if (source->audio_failed)
		return false;

	const uint8_t *planes[MAX_AV_PLANES] = {};
	uint32_t frames = block.frames;
	if (source->resampler) {
		uint8_t *output[MAX_AV_PLANES] = {};
		uint64_t offset = 0;
		if (!audio_resampler_resample(source->resampler, output, &frames, &offset, block.data, block.frames))
			return false;
		source->resample_offset = offset;
		// Copies plane pointers, not samples. The samples are copied further down, because balance
		// and mono write in place and must not touch the caller's data.
		std::memcpy(planes, output, sizeof(planes));
	} else {
		std::memcpy(planes, block.data, sizeof(planes));
	}

	// Bytes per plane: 1024 frames take 4096. After resampling, frames is the output count, which
	// can differ from block.frames.
	const size_t bytes = static_cast<size_t>(frames) * sizeof(float);
	reserve_converted(source, channels, bytes);
	for (size_t plane = 0; plane < channels; plane++) {
		// A missing plane becomes silence; otherwise it would keep samples of an earlier block.
		if (planes[plane])
			std::memcpy(source->converted.data[plane], planes[plane], bytes);
		else
			std::memset(source->converted.data[plane], 0, bytes);
	}
	source->converted.frames = frames;
	// Still the incoming time; the resampler's delay is taken off later, in source_place_audio.
	source->converted.timestamp = block.timestamp;
	return true;
}

void scale_plane(uint8_t *plane, uint32_t frames, float gain)
{
	float *samples = reinterpret_cast<float *>(plane);
	for (uint32_t i = 0; i < frames; i++)
		samples[i] *= gain;
}

// The sine law keeps the sum of both channels' power; the dead band around the centre is left
// untouched so that a centred balance costs nothing.
void apply_balance(vuk_source *source)
{
	const float balance = source->balance;
	// Judged by the incoming layout, not the core's, so a stereo source on a core with more
	// channels has its first two planes balanced.
	if (source->sample_info.speakers != SPEAKERS_STEREO || !source->converted.frames ||
	    (balance <= 0.51f && balance >= 0.49f))
		return;
	// A balance of 0.25 gives gains of about 0.924 and 0.383, whose squares add up to 1. At 0.0
	// the first channel keeps full level and the second is silent.
	scale_plane(source->converted.data[0], source->converted.frames, std::sin((1.0f - balance) * half_pi));
	scale_plane(source->converted.data[1], source->converted.frames, std::sin(balance * half_pi));
}

void apply_mono(vuk_source *source, size_t channels)
{
	if (!(source->flags & force_mono_flag))
		return;
	float *first = reinterpret_cast<float *>(source->converted.data[0]);
	const float share = 1.0f / static_cast<float>(channels);
	for (uint32_t i = 0; i < source->converted.frames; i++) {
		// Averages over the core's channels: with two planes, 0.6 and 0.2 become 0.4 in both.
		// Plane 0 collects the result and is copied out once the other planes have been read.
		float sum = first[i];
		for (size_t plane = 1; plane < channels; plane++)
			sum += reinterpret_cast<float *>(source->converted.data[plane])[i];
		first[i] = sum * share;
	}
	for (size_t plane = 1; plane < channels; plane++)
		std::memcpy(source->converted.data[plane], first, source->converted.frames * sizeof(float));
}

// Innermost filter first; a filter that answers null has taken the block.
vuk_audio_planes *filter_block(vuk_source *source, vuk_audio_planes *block)
{
	const std::vector<vuk_source *> &filters = source->video.filters;
	for (auto filter = filters.rbegin(); filter != filters.rend() && block; ++filter) {
		vuk_source *f = *filter;
		// A filter that does not qualify is passed over with the block unchanged; one that runs
		// may return a different block, which the next filter then receives.
		if (f->enabled && f->context.data && f->info.filter_audio)
			block = f->info.filter_audio(f->context.data, block);
	}
	return block;
}

void call_capture_callbacks(vuk_source *source, const vuk_audio_planes &block, uint64_t now)
{
	audio_data shown = {};
	std::memcpy(shown.data, block.data, sizeof(shown.data));
	shown.frames = block.frames;
	shown.timestamp = block.timestamp;
	source_call_audio_capture_callbacks(source, &shown, source_block_muted(source, now));
}

} // namespace

bool core_audio_format(resampler_format &format)
{
	const audio_output_info *info =
		vuk ? audio_output_get_info(static_cast<audio_t *>(vuk->audio.output)) : nullptr;
	if (!info)
		return false;
	format = {info->samples_per_sec, AUDIO_FORMAT_FLOAT_PLANAR, info->speakers};
	return true;
}

void source_output_audio_block(vuk_source *source, const vuk_source_audio_input &audio_in)
{
	if (source->destroying)
		return;
	resampler_format core = {};
	if (!core_audio_format(core))
		return;
	const size_t channels = get_audio_channels(core.speakers);

	// Filters may test the plane pointers rather than the channel count.
	vuk_source_audio_input block = audio_in;
	// Works on the local copy, as the caller's block is const. Without a resampler, convert turns
	// the cleared planes into silence.
	const size_t used = get_audio_planes(block.format, block.speakers);
	for (size_t plane = used; plane < MAX_AV_PLANES; plane++)
		block.data[plane] = nullptr;

	if (!convert(source, block, core, channels))
		return;
	// With a mono core convert reserves plane 0 alone, so balancing a stereo source would write
	// through a plane that was not allocated.
	if (channels != 1) {
		apply_balance(source);
		apply_mono(source, channels);
	}

	// Held to the end of the function, since the block may live in a filter's own memory and is
	// still read by the buffering and the callbacks.
	mutex_lock filter_lock(&source->video.filter_mutex);
	vuk_audio_planes *filtered = filter_block(source, &source->converted);
	if (!filtered)
		return;
	const vuk_audio_planes final_block = *filtered;
	mutex_lock audio_lock(&source->audio_mutex);
	// One reading serves both the placement and the mute decision of this block.
	const uint64_t now = os_gettime_ns();
	source_place_audio(source, final_block, core.samples_per_sec, channels, now);
	call_capture_callbacks(source, final_block, now);
}

// For the final free only: converted_storage_size keeps its value, so reserve_converted would not
// allocate these planes again for a block of the same size.
void source_free_audio_input(vuk_source *source)
{
	for (uint8_t *&plane : source->converted.data) {
		bfree(plane);
		plane = nullptr;
	}
	audio_resampler_destroy(source->resampler);
	source->resampler = nullptr;
}

void vuk_source_output_audio(vuk_source *source, const vuk_source_audio_input *audio_in)
{
	if (!vuk_source_valid(source, "vuk_source_output_audio") ||
	    !vuk_ptr_valid(audio_in, "vuk_source_output_audio", "audio_in"))
		return;
	source_output_audio_block(source, *audio_in);
}
