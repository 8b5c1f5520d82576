// The core audio mix, called by the audio thread once per block of 1024 frames: it gathers the
// sources that are heard, lets each render the block, adds the root sources into the six buses,
// keeps the mix the needed number of blocks behind real time and runs the queued audio tasks at
// the end of every block it delivers.
#include "video/vuk-canvas-internal.hpp"
#include "sources/vuk-source-internal.hpp"
#include "vuk-audio-mix-internal.hpp"
#include "sources/vuk-source-audio-internal.hpp"

#include <algorithm>
#include <cmath>

namespace {

// Builds one mixed block per call of core_audio_render. The call's time range joins a queue and
// the oldest range in it is the one mixed, so ranges left in the queue are the delay. Gathering
// fills two lists in the shared audio state: render_order, whose entries each hold a reference
// until release_render_order, and root_nodes, which takes no references and names the sources
// added to the buses. Rendering must come before the timing check, the mix and the discard, since
// these work from the timestamps and buffers it leaves.
bool contains(const std::vector<vuk_source *> &sources, const vuk_source *source)
{
	return std::find(sources.begin(), sources.end(), source) != sources.end();
}

// The reference taken here keeps the source alive until release_render_order; a source that gives
// none is left out of the block. The duplicate mark is cleared on entry, so it counts for one
// block only.
void add_audio_source(vuk_audio_state &state, vuk_source *source)
{
	if (contains(state.render_order, source) || !vuk_source_get_ref(source))
		return;
	state.render_order.push_back(source);
	source->audio_is_duplicated = false;
}

// An audio input met again in another branch of a tree is mixed as its own root, once; the
// composites above it see the mark and leave it out.
void add_audio_tree_child(vuk_source *, vuk_source *child, void *param)
{
	vuk_audio_state &state = *static_cast<vuk_audio_state *>(param);
	if (!vuk_source_valid(child, "vuk_source_removed") || child->removed)
		return;
	// The first meeting only puts the child in the render order. A later meeting in the same block
	// goes on to the checks below, where the mark stops a third meeting from adding a second root.
	if (!contains(state.render_order, child)) {
		add_audio_source(state, child);
		return;
	}
	const uint32_t flags = child->info.output_flags;
	if (child->info.type == VUK_SOURCE_TYPE_INPUT && (flags & VUK_SOURCE_AUDIO) &&
	    !(flags & VUK_SOURCE_COMPOSITE) && !child->audio_is_duplicated) {
		state.root_nodes.push_back(child);
		child->audio_is_duplicated = true;
	}
}

void gather_view_sources(vuk_audio_state &state)
{
	vuk_video_state &video = vuk->video.state;
	mutex_lock lock(&video.mixes_mutex);
	for (video_mix *mix : video.mixes) {
		if (!mix->view)
			continue;
		// The channel list is read under its own lock, taken inside the mixes lock; keep that
		// order.
		mutex_lock channels_lock(&mix->view->channels_mutex);
		for (vuk_source *source : mix->view->channels) {
			if (!source || source->removed || source->activate_refs <= 0)
				continue;
			// A source shown by two mixes that both carry audio is still heard once.
			if (mix->mix_audio && !contains(state.root_nodes, source))
				state.root_nodes.push_back(source);
			// The tree is walked before its top source is added, so children come earlier in
			// render_order and are rendered before the composite that uses them. This also runs
			// for mixes without mix_audio.
			vuk_source_enum_active_tree(source, add_audio_tree_child, &state);
			add_audio_source(state, source);
		}
	}
}

// Adds the sources that no view reached. They are rendered for this block but do not become roots
// here.
void gather_audio_sources(vuk_audio_state &state)
{
	mutex_lock lock(&vuk->data.audio_sources_mutex);
	for (vuk_source *source = vuk->data.first_audio_source; source; source = source->next_audio_source)
		if (!source->removed)
			add_audio_source(state, source);
}

// The sign of the volume does not matter, so an inverted source counts as heard; at 0.0001 or
// below it counts as silent.
bool heard(const vuk_source *source)
{
	return source->activate_refs > 0 && !source->muted && std::fabs(source->volume) > 0.0001f;
}

// What a source plays to the monitor and a capture of the monitor brings back is mixed once: the
// monitored source gives way on the buses both route to.
void clear_monitored_duplicate(const vuk_audio_state &state, vuk_source *source)
{
	const vuk_source *dedup = state.dedup_source;
	if (!dedup || source == dedup || !heard(dedup) ||
	    source->monitoring_type != VUK_MONITORING_TYPE_MONITOR_AND_OUTPUT || !source->audio_output_buf[0][0])
		return;
	// With mixers 0b011 and 0b110 the shared mask is 0b010, so only bus 1 is cleared. The fill
	// starts at channel 0 and covers all channels, which needs the channel buffers of a bus to lie
	// one after another.
	const uint32_t shared = source->audio_mixers & dedup->audio_mixers;
	for (size_t bus = 0; bus < MAX_AUDIO_MIXES; bus++)
		if (shared & (1u << bus))
			std::fill_n(source->audio_output_buf[bus][0], MAX_AUDIO_CHANNELS * audio_block_frames, 0.0f);
}

void restart_lagging_source(const vuk_audio_state &state, vuk_source *source, uint32_t mixers, size_t channels,
			    uint32_t rate, const audio_block_range &ts)
{
	// Acts only when the delay can grow no further. Until then a late source is met by more
	// buffering. A zero audio_ts means the source has no time yet and cannot lag.
	if (state.total_buffering_ticks != state.max_buffering_ticks || !source->audio_ts ||
	    source->audio_ts >= ts.start)
		return;
	// A source with its own audio_render has no queued input to skip, so it is marked pending,
	// which keeps it out of this block's mix.
	if (source->info.audio_render) {
		blog(LOG_DEBUG, "render audio source %s timestamp has gone backwards", source->context.name);
		source->audio_pending = true;
		return;
	}
	bool back_in_time = false;
	{
		mutex_lock lock(&source->audio_buf_mutex);
		back_in_time = skip_lagging_audio(source, channels, rate, ts.start);
	}
	// Dropping input moved audio_ts up to the block, so the output is rendered again to match the
	// new time.
	if (back_in_time)
		render_source_audio(source, mixers, channels, rate);
}

void mix_source_audio(audio_output_data *buses, const vuk_source *source, size_t channels, uint32_t rate,
		      const audio_block_range &ts)
{
	// Adding one to the source time, instead of taking one from the block start, also holds for a
	// start of 0, where the subtraction would wrap.
	if (source->audio_ts + 1 < ts.start || source->audio_ts >= ts.end)
		return;
	// At 48000 Hz a source starting 5 ms into the block gets offset 240, so its first 784 frames
	// fill the rest of the block.
	const uint64_t offset = audio_block_offset(rate, source->audio_ts, ts);
	if (offset >= audio_block_frames)
		return;
	const size_t count = static_cast<size_t>(audio_block_frames - offset);
	for (size_t bus = 0; bus < MAX_AUDIO_MIXES; bus++) {
		for (size_t channel = 0; channel < channels; channel++) {
			float *out = buses[bus].data[channel] + offset;
			const float *in = source->audio_output_buf[bus][channel];
			for (size_t i = 0; i < count; i++)
				out[i] += in[i];
		}
	}
}

void mix_root_nodes(vuk_audio_state &state, audio_output_data *buses, size_t channels, uint32_t rate,
		    const audio_block_range &ts)
{
	for (vuk_source *source : state.root_nodes) {
		if (source->audio_pending)
			continue;
		mutex_lock lock(&source->audio_buf_mutex);
		if (source->audio_output_buf[0][0] && source->audio_ts)
			mix_source_audio(buses, source, channels, rate, ts);
	}
}

// Goes through the whole source list, not just the roots, so sources that were not mixed also give
// up the input of this block.
void discard_all_mixed_audio(size_t channels, uint32_t rate, const audio_block_range &ts)
{
	mutex_lock lock(&vuk->data.audio_sources_mutex);
	for (vuk_source *source = vuk->data.first_audio_source; source; source = source->next_audio_source) {
		mutex_lock source_lock(&source->audio_buf_mutex);
		discard_mixed_audio(source, channels, rate, ts);
	}
}

void release_render_order(vuk_audio_state &state)
{
	for (vuk_source *source : state.render_order)
		vuk_release_reference(source, "Tried to release a source when the VUK core is shut down!");
	state.render_order.clear();
}

} // namespace

bool core_audio_render(void *, uint64_t start_ts, uint64_t end_ts, uint64_t *new_ts, uint32_t active_mixers,
		       audio_output_data *buses)
{
	vuk_audio_state &state = vuk->audio.state;
	const uint32_t rate = state.samples_per_sec;
	const size_t channels = state.channels;
	state.render_order.clear();
	state.root_nodes.clear();

	const audio_block_range block = {start_ts, end_ts};
	// Pushing one range and popping one later keeps the delay steady: with 3 older ranges waiting,
	// the oldest is mixed and 3 remain, 64 ms at 48000 Hz.
	circbuf_push_back(&state.buffered_timestamps, &block, sizeof(block));
	audio_block_range ts = {};
	circbuf_peek_front(&state.buffered_timestamps, &ts, sizeof(ts));
	uint64_t min = ts.start;

	gather_view_sources(state);
	gather_audio_sources(state);

	for (vuk_source *source : state.render_order) {
		render_source_audio(source, active_mixers, channels, rate);
		clear_monitored_duplicate(state, source);
		restart_lagging_source(state, source, active_mixers, channels, rate, ts);
	}

	const char *name = nullptr;
	{
		mutex_lock lock(&vuk->data.audio_sources_mutex);
		name = find_min_audio_ts(rate, min);
	}
	// Both calls take ts by reference, so the steps below must use the range as it stands after
	// them.
	if (!state.fixed_buffering && min < ts.start)
		grow_audio_buffering(state, rate, ts, min, name);
	else if (state.fixed_buffering)
		apply_fixed_audio_buffering(state, rate, ts);

	// While the delay is building up nothing is added to the buses, but input is still discarded.
	if (!state.buffering_wait_ticks)
		mix_root_nodes(state, buses, channels, rate, ts);
	discard_all_mixed_audio(channels, rate, ts);
	release_render_order(state);

	circbuf_pop_front(&state.buffered_timestamps, nullptr, sizeof(ts));
	*new_ts = ts.start;

	// False tells the caller that this block is withheld. Queued tasks then wait for the next
	// delivered block.
	if (state.buffering_wait_ticks > 0) {
		state.buffering_wait_ticks--;
		return false;
	}
	vuk_run_queued_tasks(&vuk->audio.tasks_mutex, vuk->audio.tasks);
	return true;
}

// Clears the lists without releasing anything, which holds because core_audio_render empties
// render_order before it returns. Call it only when the mix can no longer run; rate, channels and
// buffering limits stay.
void vuk_audio_mix_free(void)
{
	vuk_audio_state &state = vuk->audio.state;
	circbuf_free(&state.buffered_timestamps);
	state.render_order.clear();
	state.root_nodes.clear();
	state.buffered_ts = 0;
	state.buffering_wait_ticks = 0;
	state.total_buffering_ticks = 0;
}

void vuk_audio_mix_prepare_for_tests(uint32_t samples_per_sec, uint16_t max_buffering_ticks, bool fixed_buffering)
{
	vuk_audio_mix_free();
	vuk_audio_state &state = vuk->audio.state;
	state.samples_per_sec = samples_per_sec;
	state.channels = 2;
	state.max_buffering_ticks = max_buffering_ticks;
	state.fixed_buffering = fixed_buffering;
}
