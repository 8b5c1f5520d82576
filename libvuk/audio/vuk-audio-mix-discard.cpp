// Taking audio out of sources once a block is mixed: the frames the block used, the input of a
// source whose audio stopped arriving, and the stale input of a source lagging at the maximum.
#include "sources/vuk-source-internal.hpp"
#include "vuk-audio-mix-internal.hpp"

namespace {

size_t input_floats(const vuk_source *source)
{
	return source->audio_input_buf[0].size / sizeof(float);
}

void drop_input(vuk_source *source, size_t channels, size_t floats)
{
	for (size_t channel = 0; channel < channels; channel++)
		circbuf_pop_front(&source->audio_input_buf[channel], nullptr, floats * sizeof(float));
	source->last_audio_input_buf_size = 0;
}

void drop_all_input(vuk_source *source)
{
	for (circbuf &input : source->audio_input_buf)
		circbuf_pop_front(&input, nullptr, input.size);
	source->last_audio_input_buf_size = 0;
}

// Input that stays the same size over two blocks has stopped: the second time it is dropped.
bool discard_stopped_audio(vuk_source *source)
{
	const size_t size = source->audio_input_buf[0].size;
	if (!size)
		return false;
	if (size != source->last_audio_input_buf_size) {
		source->last_audio_input_buf_size = size;
		return false;
	}
	if (!source->pending_stop) {
		source->pending_stop = true;
		return false;
	}
	drop_all_input(source);
	source->pending_stop = false;
	source->audio_ts = 0;
	return true;
}

} // namespace

bool skip_lagging_audio(vuk_source *source, size_t channels, uint32_t rate, uint64_t block_start)
{
	const size_t held = input_floats(source);
	if (!source->audio_ts && held) {
		drop_all_input(source);
		return false;
	}
	if (held) {
		const uint64_t behind = audio_frames_from_ns(rate, block_start - source->audio_ts - 1) + 1;
		const size_t drop = behind < held ? static_cast<size_t>(behind) : held;
		drop_input(source, channels, drop);
		source->audio_ts += audio_ns_from_frames(rate, drop);
		const uint64_t lag = block_start > source->audio_ts ? block_start - source->audio_ts : 0;
		blog(LOG_DEBUG, "[src: %s] ts lag after ignoring: %llu", source->context.name,
		     static_cast<unsigned long long>(lag));
		// Rounding of the dropped frames may leave the source one nanosecond short.
		if (source->audio_ts == block_start - 1) {
			source->audio_ts = block_start;
			return true;
		}
		if (source->audio_ts >= block_start)
			return true;
	}
	if (!source->audio_pending || held)
		blog(LOG_WARNING,
		     "Source %s audio is lagging (over by %.02f ms) at max audio buffering. Restarting source audio.",
		     source->context.name, static_cast<double>(block_start - source->audio_ts) / 1000000.0);
	source->audio_pending = true;
	source->audio_ts = 0;
	source->timing_set = false;
	return false;
}

void discard_mixed_audio(vuk_source *source, size_t channels, uint32_t rate, const audio_block_range &ts)
{
	if (source->info.audio_render) {
		source->audio_ts = 0;
		return;
	}
	if (source->audio_ts >= ts.end)
		return;
	if (source->audio_ts < ts.start - 1) {
		if (source->audio_pending && input_floats(source) < audio_block_frames)
			discard_stopped_audio(source);
		return;
	}

	const uint64_t offset = audio_block_offset(rate, source->audio_ts, ts);
	if (offset >= audio_block_frames)
		return;
	const size_t needed = static_cast<size_t>(audio_block_frames - offset);
	if (input_floats(source) < needed) {
		if (!discard_stopped_audio(source))
			source->audio_ts = ts.end;
		return;
	}
	drop_input(source, channels, needed);
	source->pending_stop = false;
	source->audio_ts = ts.end;
}
