// Which planes of each pixel format a frame copy moves, and with how many lines.
#include "vuk-source-video-internal.hpp"

#include "media-io/plane-copy-internal.hpp"

namespace {

enum plane_lines : uint8_t { NO_PLANE, FULL, HALF };

// Lines per copied plane: FULL is the height, HALF (height + 1) / 2.
struct plane_table_entry {
	plane_lines planes[4];
};

constexpr plane_table_entry plane_table[] = {
	{{FULL}},                   // None
	{{FULL, HALF, HALF}},       // I420
	{{FULL, HALF}},             // NV12
	{{FULL}},                   // YVYU
	{{FULL}},                   // YUY2
	{{FULL}},                   // UYVY
	{{FULL}},                   // RGBA
	{{FULL}},                   // BGRA
	{{FULL}},                   // BGRX
	{{FULL}},                   // Y800
	{{FULL, FULL, FULL}},       // I444
	{{FULL}},                   // BGR3
	{{FULL, FULL, FULL}},       // I422
	{{FULL, HALF, HALF, FULL}}, // I40A
	{{FULL, FULL, FULL, FULL}}, // I42A
	{{FULL, FULL, FULL, FULL}}, // YUVA
	{{FULL}},                   // AYUV
	{{FULL, HALF, HALF}},       // I010
	{{FULL, HALF}},             // P010
	{{FULL, FULL, FULL}},       // I210
	{{FULL, FULL, FULL}},       // I412
	{{FULL, FULL, FULL, FULL}}, // YA2L
	{{}},                       // P216
	{{}},                       // P416
	{{FULL}},                   // v210
	{{FULL}},                   // R10l
};

const plane_table_entry *planes_of(video_format format)
{
	const size_t index = size_t(format);
	return index < sizeof(plane_table) / sizeof(plane_table[0]) ? &plane_table[index] : nullptr;
}

} // namespace

bool async_format_has_planes(video_format format)
{
	const plane_table_entry *entry = planes_of(format);
	return format != VIDEO_FORMAT_NONE && entry && entry->planes[0] != NO_PLANE;
}

void source_frame_copy_planes(vuk_source_frame *dst, const vuk_source_frame *src)
{
	const plane_table_entry *entry = planes_of(src->format);
	if (!entry)
		return;
	const uint32_t half = (dst->height + 1) / 2;
	for (size_t plane = 0; plane < 4 && entry->planes[plane] != NO_PLANE; plane++) {
		// A format without planes leaves its pointers null: nothing to copy from or into.
		if (!dst->data[plane] || !src->data[plane])
			continue;
		const uint32_t lines = entry->planes[plane] == FULL ? dst->height : half;
		libvuk::media::copy_plane(dst->data[plane], dst->linesize[plane], src->data[plane],
					  src->linesize[plane], lines);
	}
}
