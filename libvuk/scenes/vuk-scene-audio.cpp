// A scene's audio: its items' blocks mixed from the earliest child timestamp, with visibility
// changes applied at the exact frame they were asked for through per-item 0/1 masks.
#include "vuk-scene-internal.hpp"
#include "sources/vuk-source-access.hpp"

#include <algorithm>

namespace {

// The product is taken in 128 bits: at 48 kHz a 64-bit one would overflow after about 107 hours of
// nanoseconds. The result rounds down, so 10 ms gives 480 frames. A `later` before `start` wraps
// to a huge count, far beyond a block.
uint64_t frames_between(uint64_t start, uint64_t later, size_t sample_rate)
{
	return uint64_t((unsigned __int128)(later - start) * sample_rate / 1000000000u);
}

bool has_actions(vuk_sceneitem *item)
{
	mutex_lock lock(&item->actions_mutex);
	return !item->audio_actions.empty();
}

// Whether the first pending action falls inside the block that starts at `ts`.
bool action_in_block(vuk_sceneitem *item, uint64_t ts, size_t sample_rate)
{
	// With 1024 frames at 48 kHz the block spans 21333333 ns. Actions dated before `ts` count as
	// inside too, and only the front is checked, so the queue has to be in time order.
	const uint64_t block_end = ts + 1000000000ull * AUDIO_OUTPUT_FRAMES / sample_rate;
	mutex_lock lock(&item->actions_mutex);
	return !item->audio_actions.empty() && item->audio_actions.front().timestamp < block_end;
}

// What an item is heard through: its running transition of the applied visibility, else its source.
vuk_source *item_audio_source(vuk_sceneitem *item)
{
	vuk_source *transition = item_running_transition(item, item->visible);
	return transition ? transition : item->source;
}

// Hidden items are still heard while their hide transition runs.
bool item_heard(vuk_sceneitem *item)
{
	return item->visible || item_running_transition(item, false);
}

void fill_mask(float *mask, size_t from, size_t to, bool visible)
{
	std::fill(mask + from, mask + to, visible ? 1.0f : 0.0f);
}

// Adds one item's block to the scene's mix, shifted to where its timestamp falls in the scene's
// block. It runs after the item's actions are applied, so the source is chosen by the visibility
// at the end of the block.
void mix_item(vuk_sceneitem *item, uint64_t ts, const float *mask, vuk_source_audio_mix *audio_output, uint32_t mixers,
	      size_t channels, size_t sample_rate)
{
	vuk_source *source = item_audio_source(item);
	if (vuk_source_audio_pending(source))
		return;
	const uint64_t source_ts = vuk_source_get_audio_timestamp(source);
	if (!source_ts)
		return;
	// An item that was not heard when `ts` was chosen can be earlier than it; the difference then
	// wraps and the range check below skips the item.
	const uint64_t pos = frames_between(ts, source_ts, sample_rate);
	if (pos >= AUDIO_OUTPUT_FRAMES)
		return;
	// With a mask this test is left out: an item hidden halfway through the block is no longer
	// visible here, yet its first half must still sound.
	if (!mask && !item_heard(item))
		return;
	if (vuk_source_audio_duplicated(source))
		return;
	vuk_source_audio_mix input;
	vuk_source_get_audio_mix(source, &input);
	const size_t count = AUDIO_OUTPUT_FRAMES - pos;
	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++) {
		if (!(mixers & (1u << mix)))
			continue;
		for (size_t channel = 0; channel < channels; channel++)
			mix_audio_with_mask(audio_output->output[mix].data[channel], input.output[mix].data[channel],
					    mask, pos, count);
	}
}

} // namespace

// `pos` shifts the output and the mask but not the input: with pos 100, input[0] is added to
// output[100] with weight mask[100]. The samples are added to what the buffer holds, so pos +
// count must stay within the block.
void mix_audio_with_mask(float *output, const float *input, const float *mask, size_t pos, size_t count)
{
	float *out = output + pos;
	if (mask) {
		const float *weights = mask + pos;
		for (size_t i = 0; i < count; i++)
			out[i] += input[i] * weights[i];
		return;
	}
	for (size_t i = 0; i < count; i++)
		out[i] += input[i];
}

bool scene_audio_render(void *data, uint64_t *ts_out, vuk_source_audio_mix *audio_output, uint32_t mixers,
			size_t channels, size_t sample_rate)
{
	vuk_scene *scene = static_cast<vuk_scene *>(data);
	mutex_lock lock(&scene->audio_mutex);
	// 0 stands for "no timestamp yet", which is why sources reporting 0 are passed over.
	uint64_t ts = 0;
	for (vuk_sceneitem *item = scene->first_item; item; item = item->next) {
		vuk_source *source = item_audio_source(item);
		if (vuk_source_audio_pending(source) || !item_heard(item))
			continue;
		const uint64_t source_ts = vuk_source_get_audio_timestamp(source);
		if (source_ts && (!ts || source_ts < ts))
			ts = source_ts;
	}

	// Nothing to mix: visibility still catches up with what the user asked for.
	if (!ts) {
		// A `ts` of 0 lifts the block limit in apply_item_audio_actions, so the whole queue is
		// applied whatever its dates.
		for (vuk_sceneitem *item = scene->first_item; item; item = item->next)
			if (has_actions(item))
				apply_item_audio_actions(item, nullptr, 0, sample_rate);
		return false;
	}

	// One uninitialised buffer serves all items in turn; it is read only after
	// apply_item_audio_actions has filled it from end to end.
	float mask[AUDIO_OUTPUT_FRAMES];
	for (vuk_sceneitem *item = scene->first_item; item; item = item->next) {
		// Asked before the actions are applied, since applying removes them from the queue.
		const bool masked = action_in_block(item, ts, sample_rate);
		if (masked)
			apply_item_audio_actions(item, mask, ts, sample_rate);
		mix_item(item, ts, masked ? mask : nullptr, audio_output, mixers, channels, sample_rate);
	}
	*ts_out = ts;
	return true;
}

// Takes the actions due in this block and writes the mask as runs between changes. For a visible
// item with a hide at frame 480 and a show at 960 of 1024, the mask is 1 up to 479, 0 up to 959,
// then 1 to the end.
void apply_item_audio_actions(vuk_sceneitem *item, float *mask, uint64_t ts, size_t sample_rate)
{
	bool visible = item->visible;
	size_t filled = 0;
	size_t hides = 0;
	{
		mutex_lock lock(&item->actions_mutex);
		std::vector<item_action> &actions = item->audio_actions;
		size_t taken = 0;
		while (taken < actions.size()) {
			const item_action action = actions[taken];
			const uint64_t frame = frames_between(ts, std::max(action.timestamp, ts), sample_rate);
			if (ts && frame >= AUDIO_OUTPUT_FRAMES)
				break;
			taken++;
			item->visible = action.visible;
			if (!action.visible)
				hides++;
			// The run up to this action gets the visibility from before it. Of several actions on
			// the same frame the last one wins, as no run lies between them.
			if (mask && frame > filled) {
				fill_mask(mask, filled, size_t(frame), visible);
				filled = size_t(frame);
			}
			visible = item->visible;
		}
		actions.erase(actions.begin(), actions.begin() + std::ptrdiff_t(taken));
		if (mask && filled < AUDIO_OUTPUT_FRAMES)
			fill_mask(mask, filled, AUDIO_OUTPUT_FRAMES, visible);
	}
	vuk_source *parent = item->parent ? item->parent->source : nullptr;
	// Done after actions_mutex is released. Each hide drops one count, but the child is removed
	// only when the count falls from 1 to 0; shows do not raise it here.
	for (size_t i = 0; i < hides; i++)
		if (item->active_refs.fetch_sub(1) == 1)
			vuk_source_remove_active_child(parent, item->source);
}

// Sets the visibility at once, bypassing the audio timeline, and discards queued changes so that
// none of them undoes it later.
void set_item_visibility(vuk_sceneitem *item, bool visible)
{
	mutex_lock lock(&item->actions_mutex);
	item->audio_actions.clear();
	vuk_source *parent = item->parent ? item->parent->source : nullptr;
	if (item->active_refs > 0 && !visible)
		vuk_source_remove_active_child(parent, item->source);
	else if (item->active_refs <= 0 && visible)
		vuk_source_add_active_child(parent, item->source);
	// Set outright rather than counted down, because the hides that would have lowered the count
	// were just cleared.
	item->active_refs = visible ? 1 : 0;
	item->visible = visible;
	item->user_visible = visible;
}
