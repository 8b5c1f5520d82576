// The monitor's sync buffer: one-second gaps empty it, 75 ms either way is in step, 5 s or stalled
// video means the video timestamp cannot be trusted.
#include "audio-monitor-sync-internal.hpp"

#include <cstdlib>

namespace libvuk::audio {
namespace {

// Decides for each arriving block whether a block plays now or waits. Every block is appended to
// the delay buffer as timestamp, frame count and samples, and blocks are then taken from the front
// by comparing their time with the video's. The state carries the buffer, the last arrival and how
// long the video timestamp has stood still from one call to the next.
constexpr uint64_t gap_ns = 1000000000;
constexpr int64_t in_step_ns = 75000000;
constexpr int64_t unusable_difference_ns = 5000000000;
constexpr uint64_t stalled_video_ns = 100000000;

// The 128-bit product cannot overflow; 480 frames at 48000 Hz give 10000000 ns. The rate must not
// be zero.
uint64_t frames_to_ns(uint64_t frames, uint32_t rate)
{
	return uint64_t((unsigned __int128)frames * 1000000000u / rate);
}

} // namespace

bool sync_buffer(sync_state &state, const float *samples, uint32_t &frames, uint64_t timestamp, uint32_t queued_frames,
		 const sync_facts &facts, float *&out)
{
	if (facts.now - state.last_recv_time > gap_ns)
		circbuf_pop_front(&state.delay_buffer, nullptr, state.delay_buffer.size);
	state.last_recv_time = facts.now;

	// A negative offset wraps around in unsigned arithmetic, so the addition still moves the
	// timestamp back.
	timestamp += uint64_t(facts.sync_offset);
	circbuf_push_back(&state.delay_buffer, &timestamp, sizeof(timestamp));
	circbuf_push_back(&state.delay_buffer, &frames, sizeof(frames));
	circbuf_push_back(&state.delay_buffer, samples, size_t(frames) * facts.channels * sizeof(float));

	const uint64_t video = facts.video_ts;
	if (!state.prev_video_ts) {
		state.prev_video_ts = video;
	} else if (state.prev_video_ts == video) {
		// Measured in audio time: with 10 ms blocks, the eleventh repeat of a timestamp reaches
		// 110 ms and counts as stalled.
		state.time_since_prev_frame += frames_to_ns(frames, facts.sample_rate);
	} else {
		state.prev_video_ts = video;
		state.time_since_prev_frame = 0;
	}

	const uint64_t queued_ns = frames_to_ns(queued_frames, facts.sample_rate);
	while (state.delay_buffer.size) {
		uint64_t front_ts;
		circbuf_peek_front(&state.delay_buffer, &front_ts, sizeof(front_ts));
		// A front block at 1200 ms with 50 ms queued and video at 1000 ms is 150 ms early, so it
		// waits.
		const int64_t difference = int64_t(front_ts - queued_ns - video);
		const bool usable = video && std::llabs(difference) <= unusable_difference_ns &&
				    state.time_since_prev_frame <= stalled_video_ns;
		// Nothing of this block has been popped yet, so the next call examines it again.
		if (usable && difference > in_step_ns)
			return false;

		uint32_t block_frames;
		circbuf_pop_front(&state.delay_buffer, nullptr, sizeof(front_ts));
		circbuf_pop_front(&state.delay_buffer, &block_frames, sizeof(block_frames));
		const size_t count = size_t(block_frames) * facts.channels;
		da_resize(state.scratch, count);
		circbuf_pop_front(&state.delay_buffer, state.scratch.array, count * sizeof(float));
		frames = block_frames;

		// A late block is overwritten by the next one, but the last one plays however late it is.
		// With an unusable video time the oldest block plays at once.
		if (!(usable && difference < -in_step_ns && state.delay_buffer.size))
			break;
	}
	out = state.scratch.array;
	return true;
}

void sync_state_free(sync_state &state)
{
	circbuf_free(&state.delay_buffer);
	da_free(state.scratch);
}

} // namespace libvuk::audio
