// Frames pushed by asynchronous sources from their own threads: queued through the frame cache,
// preloaded and shown at once, or set directly; either record form, with its range resolved.
#include "vuk-source-internal.hpp"
#include "vuk-source-video-internal.hpp"
#include "vuk-source-profiler-internal.hpp"
#include "vuk-source-audio-internal.hpp"

#include "util/platform.h"

#include <cstring>

namespace {

// Full range means nothing for RGB formats: they are always full range.
vuk_source_frame prepared_frame(const vuk_source_frame *frame)
{
	// Copies the record but not the picture: the plane pointers still lead to the caller's memory,
	// which must stay readable until the delivery has copied it.
	vuk_source_frame copy = *frame;
	if (!format_is_yuv(frame->format))
		copy.full_range = true;
	return copy;
}

vuk_source_frame converted_frame(const vuk_source_frame2 *frame)
{
	// Zeroed first, so fields of the record that the second form does not supply start at 0 and
	// not at random values.
	vuk_source_frame copy = {};
	std::memcpy(copy.data, frame->data, sizeof(copy.data));
	std::memcpy(copy.linesize, frame->linesize, sizeof(copy.linesize));
	copy.width = frame->width;
	copy.height = frame->height;
	copy.timestamp = frame->timestamp;
	copy.format = frame->format;
	std::memcpy(copy.color_matrix, frame->color_matrix, sizeof(copy.color_matrix));
	std::memcpy(copy.color_range_min, frame->color_range_min, sizeof(copy.color_range_min));
	std::memcpy(copy.color_range_max, frame->color_range_max, sizeof(copy.color_range_max));
	copy.flip = frame->flip;
	copy.flags = frame->flags;
	copy.trc = frame->trc;
	video_range_type range = frame->range;
	// An unstated range is settled by format: a YUV frame becomes partial, giving full_range
	// false, and an RGB frame becomes full, giving true.
	if (range == VIDEO_RANGE_DEFAULT)
		range = format_is_yuv(frame->format) ? VIDEO_RANGE_PARTIAL : VIDEO_RANGE_FULL;
	copy.full_range = range == VIDEO_RANGE_FULL;
	return copy;
}

// Formats whose planes the copy cannot move would show garbage or write through null planes.
bool deliverable(vuk_source *source, const vuk_source_frame &frame)
{
	if (async_format_has_planes(frame.format))
		return true;
	// Warned once per source, since a source may push such frames many times a second.
	if (!source->video.warned_unplanned_format) {
		source->video.warned_unplanned_format = true;
		blog(LOG_WARNING, "Source '%s' delivered frames of format '%s', which cannot be copied; dropped",
		     source->context.name ? source->context.name : "", get_video_format_name(frame.format));
	}
	return false;
}

void stop_async_video(vuk_source *source)
{
	// The flag, the timestamp and the flush change under one hold of frame_mutex, so a delivery
	// queues its frame either wholly before the stop or wholly after it.
	mutex_lock lock(&source->video.frame_mutex);
	source->video.async_active = false;
	source->video.last_frame_ts = 0;
	source_cache_flush(source);
}

void deliver(vuk_source *source, const vuk_source_frame &frame)
{
	if (!deliverable(source, frame))
		return;
	source_profiler_record_async_frame(source);
	vuk_source_frame *entry = source_cache_take(source, &frame);
	// No cache entry means the frame is dropped; the queue and async_active stay as they were.
	if (!entry)
		return;
	// Taken after the picture has been copied, so a flush can come in between; the release below
	// settles under the lock whether the entry still belongs to the cache.
	mutex_lock lock(&source->video.frame_mutex);
	// A flush during the copy left this frame to us alone.
	if (source_frame_release(entry))
		return;
	source->video.queue.push_back(entry);
	source->video.async_active = true;
}

void copy_into_preload(vuk_source *source, const vuk_source_frame &frame)
{
	// A reference to the source's own pointer, so the replacement below is stored in the source.
	// The frame is reused while width, height and format stay the same.
	vuk_source_frame *&preload = source->video.preload_frame;
	if (!preload || preload->width != frame.width || preload->height != frame.height ||
	    preload->format != frame.format) {
		source_frame_destroy(preload);
		preload = source_frame_create(frame.format, frame.width, frame.height);
	}
	source_frame_copy_data(preload, &frame);
}

void preload(vuk_source *source, const vuk_source_frame &frame)
{
	if (!deliverable(source, frame))
		return;
	copy_into_preload(source, frame);
	// Stored for vuk_source_show_preloaded_video, which works out the timing offset from it.
	source->video.last_frame_ts = frame.timestamp;
}

// Prepared and uploaded at once, outside the tick.
void show_frame_now(vuk_source *source, const vuk_source_frame *frame)
{
	// Nothing is uploaded unless the textures could be prepared for this frame. The caller must
	// already be inside the graphics context, as both callers here are.
	if (source_async_prepare_textures(source, frame))
		source_async_upload(source, frame, &source->video.texture.current);
}

// Goes through the preload frame, so a preloaded picture that has not been shown yet is replaced
// by this one.
void set_frame(vuk_source *source, const vuk_source_frame &frame)
{
	if (!deliverable(source, frame))
		return;
	vuk_enter_graphics();
	copy_into_preload(source, frame);
	show_frame_now(source, source->video.preload_frame);
	vuk_leave_graphics();
	source->video.last_frame_ts = frame.timestamp;
}

// Here a null frame is simply ignored; in output_video it means stop.
bool accepts(const vuk_source *source, const void *frame)
{
	return source && frame && !source->destroying;
}

// A null frame stops the asynchronous video.
template <typename Frame>
void output_video(vuk_source *source, const Frame *frame, vuk_source_frame (*prepare)(const Frame *))
{
	if (!source || source->destroying)
		return;
	if (frame)
		deliver(source, prepare(frame));
	else
		stop_async_video(source);
}

} // namespace

void vuk_source_output_video(vuk_source *source, const vuk_source_frame *frame)
{
	output_video(source, frame, prepared_frame);
}

void vuk_source_output_video2(vuk_source *source, const vuk_source_frame2 *frame)
{
	output_video(source, frame, converted_frame);
}

void vuk_source_preload_video(vuk_source *source, const vuk_source_frame *frame)
{
	if (accepts(source, frame))
		preload(source, prepared_frame(frame));
}

void vuk_source_preload_video2(vuk_source *source, const vuk_source_frame2 *frame)
{
	if (accepts(source, frame))
		preload(source, converted_frame(frame));
}

void vuk_source_set_video_frame(vuk_source *source, const vuk_source_frame *frame)
{
	if (accepts(source, frame))
		set_frame(source, prepared_frame(frame));
}

void vuk_source_set_video_frame2(vuk_source *source, const vuk_source_frame2 *frame)
{
	if (accepts(source, frame))
		set_frame(source, converted_frame(frame));
}

void vuk_source_show_preloaded_video(vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_show_preloaded_video") || source->destroying ||
	    !source->video.preload_frame)
		return;
	vuk_enter_graphics();
	show_frame_now(source, source->video.preload_frame);
	source->video.async_active = true;
	vuk_leave_graphics();

	const uint64_t now = source->monitoring_type == VUK_MONITORING_TYPE_MONITOR_ONLY ? 0 : os_gettime_ns();
	mutex_lock lock(&source->audio_buf_mutex);
	// The offset that carries the preloaded frame's timestamp to now: with last_frame_ts 2000 and
	// now 10000 it is 8000. For a source that is monitored only, now is 0, and a timestamp of 5000
	// gives -5000, as the unsigned difference wraps and the cast makes it negative.
	source->video.timing_adjust = int64_t(now - source->video.last_frame_ts);
	source->timing_set = true;
	source_reset_audio_data(source, now);
}

void vuk_source_set_async_decoupled(vuk_source *source, bool decouple)
{
	if (!vuk_source_valid(source, "vuk_source_set_async_decoupled"))
		return;
	source->video.decoupled = decouple;
	// Coupling again changes the flag alone. Decoupling goes on to drop the audio timing, since it
	// was set while audio and video ran together.
	if (!decouple)
		return;
	// timing_set and the audio data are reset under one hold of audio_buf_mutex, the same lock
	// that vuk_source_show_preloaded_video takes to set them.
	mutex_lock lock(&source->audio_buf_mutex);
	source->timing_set = false;
	source_reset_audio_data(source, 0);
}
