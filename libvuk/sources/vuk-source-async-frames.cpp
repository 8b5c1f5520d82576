// Frame records of asynchronous sources: creation over one plane buffer, the copy of frame data,
// and the counts by which frames are shared, handed out and destroyed.
#include "vuk-source-video-internal.hpp"
#include "vuk-source-access.hpp"
#include "core/vuk-null-parameter-internal.hpp"
#include "util/mutex-lock-internal.hpp"
#include "util/base.h"

#include "util/bmem.h"

#include <atomic>
#include <cstring>

namespace {

// The count is a plain int32_t field in the frame, and atomicity comes only from this wrapper.
// While several threads may touch a frame, each access to its count has to go through here.
std::atomic_ref<int32_t> refs_of(vuk_source_frame *frame)
{
	return std::atomic_ref<int32_t>(frame->refs);
}

} // namespace

// The zeroed allocation starts the count at 0, not 1, so whoever keeps the frame must add a
// reference first.
vuk_source_frame *source_frame_create(video_format format, uint32_t width, uint32_t height)
{
	auto *frame = static_cast<vuk_source_frame *>(bzalloc(sizeof(vuk_source_frame)));
	vuk_source_frame_init(frame, format, width, height);
	return frame;
}

void source_frame_destroy(vuk_source_frame *frame)
{
	if (!frame)
		return;
	// The planes share one allocation that starts at data[0], so this single free covers the other
	// plane pointers too. The count is not consulted.
	bfree(frame->data[0]);
	bfree(frame);
}

void source_frame_addref(vuk_source_frame *frame)
{
	refs_of(frame).fetch_add(1);
}

bool source_frame_release(vuk_source_frame *frame)
{
	// fetch_sub returns the value before the subtraction. With two holders the first release sees
	// 2 and returns false, and the second sees 1 and destroys the frame. After true the pointer is
	// dead.
	if (refs_of(frame).fetch_sub(1) != 1)
		return false;
	source_frame_destroy(frame);
	return true;
}

void source_frame_copy_data(vuk_source_frame *dst, const vuk_source_frame *src)
{
	dst->flip = src->flip;
	dst->flags = src->flags;
	dst->trc = src->trc;
	dst->full_range = src->full_range;
	dst->max_luminance = src->max_luminance;
	dst->timestamp = src->timestamp;
	std::memcpy(dst->color_matrix, src->color_matrix, sizeof(dst->color_matrix));
	// A full-range source leaves the old limits in dst; upload reads them only when full_range is
	// false.
	if (!src->full_range) {
		std::memcpy(dst->color_range_min, src->color_range_min, sizeof(dst->color_range_min));
		std::memcpy(dst->color_range_max, src->color_range_max, sizeof(dst->color_range_max));
	}
	source_frame_copy_planes(dst, src);
}

// The old plane pointers are overwritten without being freed, so the frame must not own planes
// yet. Fields other than format, size, data and linesize keep their values.
void vuk_source_frame_init(vuk_source_frame *frame, video_format format, uint32_t width, uint32_t height)
{
	if (!vuk_ptr_valid(frame, "vuk_source_frame_init", "frame"))
		return;
	video_frame planes;
	video_frame_init(&planes, format, width, height);
	frame->format = format;
	frame->width = width;
	frame->height = height;
	std::memcpy(frame->data, planes.data, sizeof(frame->data));
	std::memcpy(frame->linesize, planes.linesize, sizeof(frame->linesize));
}

void vuk_source_frame_copy(vuk_source_frame *dst, const vuk_source_frame *src)
{
	if (!dst || !src)
		return;
	// Planes are laid out by format and size: another layout would be read or written past its end.
	if (dst->format != src->format || dst->width != src->width || dst->height != src->height) {
		blog(LOG_DEBUG, "vuk_source_frame_copy: frames differ in format or size, nothing copied");
		return;
	}
	source_frame_copy_data(dst, src);
}

vuk_source_frame *vuk_source_get_frame(vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_get_frame"))
		return nullptr;
	mutex_lock lock(&vuk_source_video(source).frame_mutex);
	vuk_source_frame *frame = vuk_source_video(source).cur_frame;
	// Taking the frame empties the slot, so a second call before the next tick fills it returns
	// null.
	vuk_source_video(source).cur_frame = nullptr;
	if (frame)
		source_frame_addref(frame);
	return frame;
}

void vuk_source_release_frame(vuk_source *source, vuk_source_frame *frame)
{
	if (!frame)
		return;
	// With no source there is no cache or lock to use, so the frame is destroyed whatever its
	// count.
	if (!source) {
		source_frame_destroy(frame);
		return;
	}
	mutex_lock lock(&vuk_source_video(source).frame_mutex);
	// The frame goes back to the cache only if someone still holds it; otherwise the release has
	// already freed it.
	if (!source_frame_release(frame))
		source_return_to_cache(source, frame);
}

void vuk_source_set_async_rotation(vuk_source *source, long rotation)
{
	if (source)
		vuk_source_video(source).rotation = int32_t(rotation);
}

void vuk_source_set_async_unbuffered(vuk_source *source, bool unbuffered)
{
	if (vuk_source_valid(source, "vuk_source_set_async_unbuffered"))
		vuk_source_video(source).unbuffered = unbuffered;
}

bool vuk_source_async_unbuffered(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_async_unbuffered") && vuk_source_video(source).unbuffered;
}

bool vuk_source_async_decoupled(const vuk_source *source)
{
	// Render-time timing adjustment is skipped only when this flag and unbuffered are both set.
	return vuk_source_valid(source, "vuk_source_async_decoupled") && vuk_source_video(source).decoupled;
}
