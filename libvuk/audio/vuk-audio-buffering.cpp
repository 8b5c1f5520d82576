// Audio buffering: the mix runs whole blocks behind real time, more of them each time a source's
// audio arrives later than the block being mixed, up to the maximum; fixed buffering takes the
// maximum at once. Each added block is a range inserted before the blocks still to come.
#include "sources/vuk-source-internal.hpp"
#include "vuk-audio-mix-internal.hpp"

namespace {

// A timestamp of zero means that the source has no audio yet.
bool has_block_audio(const vuk_source *source)
{
	return !source->audio_pending && source->audio_ts;
}

// min is both the bound and the result: it only moves down, and name is returned unchanged when no
// source starts before it. On equal timestamps the first source in the list keeps its place.
const char *earliest_source(uint64_t &min, const char *name)
{
	for (vuk_source *source = vuk->data.first_audio_source; source; source = source->next_audio_source) {
		if (has_block_audio(source) && source->audio_ts < min) {
			min = source->audio_ts;
			name = source->context.name;
		}
	}
	return name;
}

// A buffered source holding less than the block from its start on has nothing for this block.
bool mark_short_sources(uint32_t rate, uint64_t min)
{
	bool marked = false;
	for (vuk_source *source = vuk->data.first_audio_source; source; source = source->next_audio_source) {
		if (source->info.audio_render || !has_block_audio(source))
			continue;
		uint64_t needed = audio_block_frames;
		// A start equal to min or one nanosecond below it needs the whole block; the latter would
		// also wrap in the unsigned subtraction. With blocks of 1024 frames, a source starting 256
		// frames after min needs only 768, and one starting 1024 or more after it needs none.
		if (source->audio_ts != min && source->audio_ts != min - 1) {
			const uint64_t offset = audio_frames_from_ns(rate, source->audio_ts - min);
			if (offset >= audio_block_frames)
				continue;
			needed = audio_block_frames - offset;
		}
		if (source->audio_input_buf[0].size / sizeof(float) < needed) {
			// Pending takes the source out of has_block_audio, so the searches for the earliest
			// source pass over it.
			source->audio_pending = true;
			marked = true;
		}
	}
	return marked;
}

// Pushes ranges to the front, each ending where the previous one starts, and leaves the earliest
// in ts. With no ticks waiting and two blocks, the queue gains [B-1, B] and then [B-2, B-1] before
// it, B being buffered_ts counted in blocks.
void insert_buffering_blocks(vuk_audio_state &state, uint32_t rate, audio_block_range &ts, int blocks)
{
	if (blocks <= 0)
		return;
	audio_block_range range = {};
	range.start = state.buffered_ts - audio_ns_from_frames(rate, state.buffering_wait_ticks * audio_block_frames);
	for (int i = 0; i < blocks; i++) {
		state.buffering_wait_ticks++;
		range.end = range.start;
		// Each start is worked out from the fixed anchor and the tick count, so rounding to
		// nanoseconds does not add up from block to block.
		range.start =
			state.buffered_ts - audio_ns_from_frames(rate, state.buffering_wait_ticks * audio_block_frames);
		circbuf_push_front(&state.buffered_timestamps, &range, sizeof(range));
	}
	ts = range;
}

} // namespace

const char *find_min_audio_ts(uint32_t rate, uint64_t &min)
{
	const char *name = earliest_source(min, nullptr);
	if (vuk->data.first_audio_source && mark_short_sources(rate, min))
		name = earliest_source(min, name);
	return name;
}

// min must not be later than ts.start, as their difference is unsigned.
void grow_audio_buffering(vuk_audio_state &state, uint32_t rate, audio_block_range &ts, uint64_t min, const char *name)
{
	if (state.total_buffering_ticks == state.max_buffering_ticks)
		return;
	// The anchor is set only while no blocks are waiting; later growth counts back from the same
	// point.
	if (!state.buffering_wait_ticks)
		state.buffered_ts = ts.start;

	// Rounds up to whole blocks: with 1024 frames in each, 1 frame late gives one block and 1025
	// give two.
	int blocks = static_cast<int>((audio_frames_from_ns(rate, ts.start - min) + 1023) / audio_block_frames);
	state.total_buffering_ticks += blocks;
	if (state.total_buffering_ticks >= state.max_buffering_ticks) {
		// Only what fits is added: with a maximum of 45, a total of 40 and 10 blocks wanted, the
		// total reaches 50, so 5 are dropped and 5 inserted.
		blocks -= state.total_buffering_ticks - state.max_buffering_ticks;
		state.total_buffering_ticks = state.max_buffering_ticks;
		blog(LOG_WARNING, "Max audio buffering reached!");
	}
	blog(LOG_INFO,
	     "adding %d milliseconds of audio buffering, total audio buffering is now %d milliseconds (source: %s)\n",
	     audio_blocks_to_ms(rate, blocks), audio_blocks_to_ms(rate, state.total_buffering_ticks), name ? name : "");
	insert_buffering_blocks(state, rate, ts, blocks);
}

void apply_fixed_audio_buffering(vuk_audio_state &state, uint32_t rate, audio_block_range &ts)
{
	// Once the total is at the maximum, further calls change nothing.
	if (state.total_buffering_ticks == state.max_buffering_ticks)
		return;
	if (!state.buffering_wait_ticks)
		state.buffered_ts = ts.start;
	const int blocks = state.max_buffering_ticks - state.total_buffering_ticks;
	state.total_buffering_ticks = state.max_buffering_ticks;
	blog(LOG_INFO, "Enabling fixed audio buffering, total audio buffering is now %d milliseconds",
	     audio_blocks_to_ms(rate, state.total_buffering_ticks));
	insert_buffering_blocks(state, rate, ts, blocks);
}
