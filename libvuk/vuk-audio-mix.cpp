// The core audio mix, called by the audio thread once per block of 1024 frames: it gathers the
// sources that are heard, keeps the mix the chosen number of blocks behind real time and runs the
// queued audio tasks at the end of every block it delivers.
#include "vuk-internal.hpp"

namespace {

// Buffering ticks count blocks of this size, and the factor in ticks_to_ms is built on the same
// size, so the two must change together.
constexpr uint64_t block_frames = 1024;

uint64_t frames_to_ns(uint32_t rate, uint64_t frames)
{
	// A 64-bit product would overflow above about 18.4 billion frames, some 4.4 days at 48000 Hz.
	// The division rounds down: 1024 frames at 48000 Hz give 21333333 ns.
	return static_cast<uint64_t>(static_cast<unsigned __int128>(frames) * 1000000000ull / rate);
}

int ticks_to_ms(uint32_t rate, int ticks)
{
	// The factor is 1024 frames times 1000 ms, so 3 ticks at 48000 Hz give 64 ms.
	return static_cast<int>(static_cast<int64_t>(ticks) * 1024000 / rate);
}

bool in_render_order(const vuk_audio_state &state, const vuk_source *source)
{
	for (const vuk_source *entry : state.render_order)
		if (entry == source)
			return true;
	return false;
}

void add_audio_source(vuk_audio_state &state, vuk_source *source)
{
	// The lookup comes first so that a source found both in a view and in the audio list takes one
	// reference, matching its single release in release_render_order. A source that yields no
	// reference is left out.
	if (in_render_order(state, source) || !vuk_source_get_ref(source))
		return;
	state.render_order.push_back(source);
}

// Every active source shown on a mix is held for the block.
void gather_view_sources(vuk_audio_state &state)
{
	vuk_video_state &video = vuk->video.state;
	// The mixes lock is taken before a view's channels lock; code that needs both must keep this
	// order or risk a deadlock.
	mutex_lock lock(&video.mixes_mutex);
	for (video_mix *mix : video.mixes) {
		if (!mix->view)
			continue;
		mutex_lock channels_lock(&mix->view->channels_mutex);
		for (vuk_source *source : mix->view->channels) {
			if (!source || source->removed || source->activate_refs <= 0)
				continue;
			add_audio_source(state, source);
		}
	}
}

void gather_audio_sources(vuk_audio_state &state)
{
	mutex_lock lock(&vuk->data.audio_sources_mutex);
	for (vuk_source *source = vuk->data.first_audio_source; source; source = source->next_audio_source)
		if (!source->removed)
			add_audio_source(state, source);
}

// Inserts blocks ranges before the buffered start; the earliest of them is mixed now.
void insert_buffering_blocks(vuk_audio_state &state, uint32_t rate, audio_block_range &ts, int blocks)
{
	if (blocks <= 0)
		return;
	audio_block_range range = {};
	range.start = state.buffered_ts - frames_to_ns(rate, state.buffering_wait_ticks * block_frames);
	for (int i = 0; i < blocks; i++) {
		state.buffering_wait_ticks++;
		// Each start is counted back from buffered_ts by the whole tick count, so rounding does
		// not add up: three blocks at 48000 Hz span 64000000 ns, not 63999999. Taking the end from
		// the previous start leaves no gap.
		range.end = range.start;
		range.start = state.buffered_ts - frames_to_ns(rate, state.buffering_wait_ticks * block_frames);
		circbuf_push_front(&state.buffered_timestamps, &range, sizeof(range));
	}
	ts = range;
}

void apply_fixed_audio_buffering(vuk_audio_state &state, uint32_t rate, audio_block_range &ts)
{
	if (state.total_buffering_ticks == state.max_buffering_ticks)
		return;
	// The anchor is set only while no inserted block is waiting, since waiting ranges were counted
	// back from it.
	if (!state.buffering_wait_ticks)
		state.buffered_ts = ts.start;
	const int blocks = state.max_buffering_ticks - state.total_buffering_ticks;
	state.total_buffering_ticks = state.max_buffering_ticks;
	blog(LOG_INFO, "Enabling fixed audio buffering, total audio buffering is now %d milliseconds",
	     ticks_to_ms(rate, state.total_buffering_ticks));
	insert_buffering_blocks(state, rate, ts, blocks);
}

void release_render_order(vuk_audio_state &state)
{
	for (vuk_source *source : state.render_order)
		vuk_release_reference(source, "Tried to release a source when the VUK core is shut down!");
	state.render_order.clear();
}

} // namespace

// Each call queues one range and takes one out. With fixed buffering and a limit of 3 ticks, the
// first call inserts 3 ranges, calls one to three return false, and the fourth returns true with
// the first block's start in new_ts.
bool core_audio_render(void *, uint64_t start_ts, uint64_t end_ts, uint64_t *new_ts, uint32_t, audio_output_data *)
{
	vuk_audio_state &state = vuk->audio.state;
	const uint32_t rate = state.samples_per_sec;
	state.render_order.clear();

	const audio_block_range block = {start_ts, end_ts};
	circbuf_push_back(&state.buffered_timestamps, &block, sizeof(block));
	audio_block_range ts = {};
	circbuf_peek_front(&state.buffered_timestamps, &ts, sizeof(ts));

	gather_view_sources(state);
	gather_audio_sources(state);

	if (state.fixed_buffering)
		apply_fixed_audio_buffering(state, rate, ts);

	// This runs before either return, so waiting blocks give their references back too.
	release_render_order(state);
	circbuf_pop_front(&state.buffered_timestamps, nullptr, sizeof(ts));
	*new_ts = ts.start;

	if (state.buffering_wait_ticks > 0) {
		state.buffering_wait_ticks--;
		return false;
	}
	vuk_run_queued_tasks(&vuk->audio.tasks_mutex, vuk->audio.tasks);
	return true;
}

void vuk_audio_mix_free(void)
{
	vuk_audio_state &state = vuk->audio.state;
	circbuf_free(&state.buffered_timestamps);
	state.render_order.clear();
	state.buffered_ts = 0;
	state.buffering_wait_ticks = 0;
	state.total_buffering_ticks = 0;
}

void vuk_audio_mix_prepare_for_tests(uint32_t samples_per_sec, uint16_t max_buffering_ticks, bool fixed_buffering)
{
	// A total left from an earlier run could equal the new limit, and then no blocks would be
	// inserted.
	vuk_audio_mix_free();
	vuk_audio_state &state = vuk->audio.state;
	state.samples_per_sec = samples_per_sec;
	state.max_buffering_ticks = max_buffering_ticks;
	state.fixed_buffering = fixed_buffering;
}
