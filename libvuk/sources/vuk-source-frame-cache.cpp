// The frame cache of an asynchronous source: delivered frames are copied into recycled entries
// of the same size and conversion kind; idle entries age out; a flush drops everything queued.
#include "vuk-source-video-internal.hpp"
#include "vuk-source-access.hpp"
#include "util/mutex-lock-internal.hpp"

namespace {

constexpr size_t max_queued_frames = 30;
constexpr int32_t idle_takes_to_free = 5;

bool layout_changed(const vuk_source_video_state &video, const vuk_source_frame *frame)
{
	return frame->width != video.cache_width || frame->height != video.cache_height ||
	       async_conversion_kind_of(frame->format, frame->full_range, frame->trc) !=
		       async_conversion_kind_of(video.cache_format, video.cache_full_range, video.cache_trc);
}

vuk_source_frame *take_idle_entry(vuk_source_video_state &video, video_format format)
{
	for (async_cache_entry &entry : video.cache) {
		if (entry.used)
			continue;
		// Planes are reused as they are: the layout is the same within a kind and size.
		entry.frame->format = format;
		entry.used = true;
		entry.idle = 0;
		return entry.frame;
	}
	return nullptr;
}

void age_idle_entries(vuk_source_video_state &video)
{
	for (size_t i = video.cache.size(); i-- > 0;) {
		async_cache_entry &entry = video.cache[i];
		if (entry.used || ++entry.idle < idle_takes_to_free)
			continue;
		source_frame_destroy(entry.frame);
		video.cache.erase(video.cache.begin() + long(i));
	}
}

} // namespace

void source_cache_flush(vuk_source *source)
{
	vuk_source_video_state &video = vuk_source_video(source);
	for (async_cache_entry &entry : video.cache)
		source_frame_release(entry.frame);
	video.cache.clear();
	video.queue.clear();
	video.cur_frame = nullptr;
	video.prev_frame = nullptr;
}

void source_return_to_cache(vuk_source *source, vuk_source_frame *frame)
{
	frame->prev_frame = false;
	for (async_cache_entry &entry : vuk_source_video(source).cache) {
		if (entry.frame == frame) {
			entry.used = false;
			return;
		}
	}
}

vuk_source_frame *source_cache_take(vuk_source *source, const vuk_source_frame *frame)
{
	vuk_source_video_state &video = vuk_source_video(source);
	vuk_source_frame *entry = nullptr;
	{
		mutex_lock lock(&video.frame_mutex);
		if (video.queue.size() >= max_queued_frames) {
			source_cache_flush(source);
			video.last_frame_ts = 0;
			return nullptr;
		}
		if (layout_changed(video, frame)) {
			source_cache_flush(source);
			video.cache_width = frame->width;
			video.cache_height = frame->height;
		}
		video.cache_format = frame->format;
		video.cache_full_range = frame->full_range;
		video.cache_trc = frame->trc;

		entry = take_idle_entry(video, frame->format);
		age_idle_entries(video);
		if (!entry) {
			entry = source_frame_create(frame->format, frame->width, frame->height);
			entry->refs = 1;
			video.cache.push_back({entry, 0, true});
		}
		// Held for the copy, which runs outside the lock.
		source_frame_addref(entry);
	}
	source_frame_copy_data(entry, frame);
	return entry;
}
