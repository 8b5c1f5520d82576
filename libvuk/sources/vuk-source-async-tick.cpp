// The asynchronous step of the video tick: which queued frame is due at the core's video time,
// its pass through the asynchronous filters, and its take for upload when the source is drawn.
#include "vuk-source-internal.hpp"
#include "vuk-source-video-internal.hpp"

namespace {

void drop_head(vuk_source *source)
{
	std::vector<vuk_source_frame *> &queue = source->video.queue;
	vuk_source_frame *head = queue.front();
	queue.erase(queue.begin());
	source_return_to_cache(source, head);
}

// Moves the playback clock to video time `now`; true when the head of the queue is to be shown.
bool frame_due(vuk_source *source, uint64_t now)
{
	vuk_source_video_state &video = source->video;
	std::vector<vuk_source_frame *> &queue = video.queue;
	if (video.unbuffered) {
		while (queue.size() > 1)
			drop_head(source);
		video.last_frame_ts = queue.front()->timestamp;
		return true;
	}

	uint64_t frame_time = queue.front()->timestamp;
	uint64_t &clock = video.last_frame_ts;
	if (async_time_distance(frame_time, clock) > async_max_timestamp_jump) {
		clock = frame_time;
		return true;
	}
	uint64_t offset = frame_time - clock;
	clock += now - video.last_sys_timestamp;

	bool candidate = false;
	uint64_t next_time = frame_time;
	while (clock > next_time) {
		// A later frame replaces the one due only when it is due by the tolerance or more.
		if (candidate) {
			if (clock - next_time < async_replace_tolerance)
				break;
			drop_head(source);
		}
		if (queue.size() == 1)
			return true;
		candidate = true;
		next_time = queue[1]->timestamp;
		if (next_time - frame_time > async_max_timestamp_jump)
			clock = next_time - offset;
		frame_time = next_time;
		offset = frame_time - clock;
	}
	return candidate;
}

// Each enabled filter may replace or drop the frame; one that returns another frame answers for
// the count of the one it was given.
vuk_source_frame *filter_frame(vuk_source *source, vuk_source_frame *frame)
{
	if (!frame)
		return nullptr;
	source_frame_addref(frame);
	{
		mutex_lock lock(&source->video.filter_mutex);
		const std::vector<vuk_source *> &filters = source->video.filters;
		for (size_t i = filters.size(); frame && i-- > 0;) {
			vuk_source *filter = filters[i];
			if (filter->enabled && filter->context.data && filter->info.filter_video)
				frame = filter->info.filter_video(filter->context.data, frame);
		}
	}
	if (frame)
		source_frame_release(frame);
	return frame;
}

} // namespace

void source_async_tick(vuk_source *source)
{
	vuk_source_video_state &video = source->video;
	const uint64_t now = vuk->video.state.video_time.load();
	mutex_lock lock(&video.frame_mutex);
	const bool deinterlacing = video.deinterlace.mode != VUK_DEINTERLACE_MODE_DISABLE;
	if (video.cur_frame)
		source_return_to_cache(source, video.cur_frame);
	video.cur_frame = nullptr;
	if (deinterlacing) {
		if (video.prev_frame)
			source_return_to_cache(source, video.prev_frame);
		video.prev_frame = nullptr;
		source_deinterlace_choose_pair(source, now);
	} else if (!video.queue.empty() && (video.last_frame_ts == 0 || frame_due(source, now))) {
		video.cur_frame = video.queue.front();
		video.queue.erase(video.queue.begin());
		if (video.last_frame_ts == 0)
			video.last_frame_ts = video.cur_frame->timestamp;
	}
	video.last_sys_timestamp = now;
	if (deinterlacing)
		video.prev_frame = filter_frame(source, video.prev_frame);
	video.cur_frame = filter_frame(source, video.cur_frame);
	if (video.cur_frame)
		video.texture_update = source_async_prepare_textures(source, video.cur_frame);
}
