// The tick's choice of two frames for deinterlacing: the first field (marked by its
// previous-frame flag) and the current frame after it, paced by the video clock.
#include "vuk-source-video-internal.hpp"
#include "vuk-source-access.hpp"
#include "core/vuk-core-internal.hpp"

namespace {

// The longest wait for a pair's end; a target farther off than this does not hold back the choice.
constexpr uint64_t unbuffered_wait_limit = 70000000;

// The queue must not be empty. The caller takes over the frame, to show it or return it to the
// cache.
vuk_source_frame *take_head(std::vector<vuk_source_frame *> &queue)
{
	vuk_source_frame *head = queue.front();
	queue.erase(queue.begin());
	return head;
}

bool unbuffered_pair_due(vuk_source *source, uint64_t now)
{
	vuk_source_video_state &video = vuk_source_video(source);
	async_deinterlace_state &deinterlace = video.deinterlace;
	std::vector<vuk_source_frame *> &queue = video.queue;
	// Only the newest two frames matter without buffering: of four queued, the two oldest go back
	// to the cache.
	while (queue.size() > 2)
		source_return_to_cache(source, take_head(queue));
	if (queue.size() == 2) {
		vuk_source_frame *head = queue[0];
		vuk_source_frame *second = queue[1];
		// The second field of the newest pair is not due yet: show the head alone, as a frame
		// that came one interval earlier.
		if (deinterlace.offset != 0 && now < second->timestamp + deinterlace.offset) {
			head->prev_frame = false;
			// With stamps 100 and 120 this gives 80, so the caller computes a half duration of
			// (100 - 80) / 2 = 10, the same as for the full pair.
			deinterlace.frame_timestamp = 2 * head->timestamp - second->timestamp;
		} else {
			head->prev_frame = true;
		}
	}
	// Zero makes the caller take a fresh offset from the chosen frame.
	deinterlace.offset = 0;
	video.last_frame_ts = queue.front()->timestamp;
	return true;
}

bool buffered_pair_due(vuk_source *source, uint64_t now)
{
	vuk_source_video_state &video = vuk_source_video(source);
	async_deinterlace_state &deinterlace = video.deinterlace;
	std::vector<vuk_source_frame *> &queue = video.queue;
	// A reference into the source's state: the clock moves on even when no frame is due.
	uint64_t &clock = video.last_frame_ts;

	uint64_t frame_time = queue.front()->timestamp;
	if (async_time_distance(frame_time, clock) > async_max_timestamp_jump) {
		clock = frame_time;
		deinterlace.offset = 0;
		return true;
	}
	// The distance between stamp and clock, carried over a jump: with a lag of 10, a next stamp of
	// 9000 sets the clock to 8990.
	uint64_t lag = frame_time - clock;
	clock += now - video.last_sys_timestamp;
	if (clock <= queue.front()->timestamp || clock - queue.front()->timestamp < async_replace_tolerance)
		return false;

	// A window of neighbouring frames slides along the queue until `next` is not yet due; `prev`
	// and `candidate` then form the pair.
	vuk_source_frame *prev = nullptr;
	vuk_source_frame *candidate = nullptr;
	vuk_source_frame *next = queue.front();
	do {
		if (prev) {
			// The frame returned here must not carry a first-field mark into its reuse.
			source_return_to_cache(source, take_head(queue));
			prev = nullptr;
		}
		// Too few frames to look further ahead, so the queue's head is taken as it stands.
		if (queue.size() <= 2 && (candidate || queue.size() != 2)) {
			deinterlace.offset = 0;
			return true;
		}
		prev = candidate;
		candidate = next;
		// Once `prev` is set, the window covers entries 0, 1 and 2; before that `candidate` is
		// entry 0. The size test above keeps both indices in range.
		next = queue[prev ? 2 : 1];
		// The difference is unsigned, so a step backwards wraps and counts as a jump too.
		if (next->timestamp - frame_time > async_max_timestamp_jump) {
			deinterlace.offset = 0;
			clock = next->timestamp - lag;
		}
		frame_time = next->timestamp;
		lag = frame_time - clock;
	} while (clock > frame_time && clock - frame_time >= async_replace_tolerance);

	if (prev)
		prev->prev_frame = true;
	return candidate != nullptr;
}

} // namespace

void source_deinterlace_choose_pair(vuk_source *source, uint64_t now)
{
	vuk_source_video_state &video = vuk_source_video(source);
	async_deinterlace_state &deinterlace = video.deinterlace;
	std::vector<vuk_source_frame *> &queue = video.queue;

	if (video.unbuffered && deinterlace.offset != 0) {
		// The current pair is held until its second field has had its time, short of the lead.
		const uint64_t target = deinterlace.frame_timestamp + 2 * uint64_t(deinterlace.half_duration) -
					deinterlace_field_lead + deinterlace.offset;
		if (now < target && target - now < unbuffered_wait_limit)
			return;
	}
	if (queue.empty())
		return;
	const bool clock_started = video.last_frame_ts != 0;
	// On the first choice there is no clock to compare with, so two waiting frames pair up at
	// once.
	if (!clock_started) {
		if (queue.size() >= 2)
			queue.front()->prev_frame = true;
	} else {
		const bool due = video.unbuffered ? unbuffered_pair_due(source, now) : buffered_pair_due(source, now);
		if (!due)
			return;
	}

	vuk_source_frame *current = take_head(queue);
	vuk_source_frame *previous = nullptr;
	// The mark only counts when a second frame is there to follow it.
	if (!queue.empty() && current->prev_frame) {
		previous = current;
		current = take_head(queue);
		// Half the gap between the fields' frames: stamps 40 apart give 20.
		deinterlace.half_duration = uint32_t((current->timestamp - previous->timestamp) / 2);
	} else {
		// A lone frame is measured from the stamp of the last one chosen.
		deinterlace.half_duration = uint32_t((current->timestamp - deinterlace.frame_timestamp) / 2);
	}
	if (!clock_started)
		video.last_frame_ts = current->timestamp;
	deinterlace.frame_timestamp = current->timestamp;

	const uint64_t lag = now - current->timestamp;
	// The old offset is kept while the lag stays within half a video interval of it, so small
	// jitter does not move the field times.
	if (deinterlace.offset == 0 || async_time_distance(deinterlace.offset, lag) > vuk->video.state.half_interval)
		deinterlace.offset = lag;
	video.cur_frame = current;
	// Null for a lone frame, which source_deinterlace_render_update answers by reusing the last
	// current picture.
	video.prev_frame = previous;
}
