// Copies the planes a GPU conversion staged into a raw video frame, row by row where the line
// sizes differ.
#include "vuk-video-internal.hpp"

#include <cstring>

namespace {

struct plane_rows {
	uint32_t row_bytes;
	uint32_t rows;
};

void copy_plane_rows(uint8_t *destination, uint32_t destination_linesize, const uint8_t *source,
		     uint32_t source_linesize, plane_rows plane)
{
	if (source_linesize == plane.row_bytes && destination_linesize == plane.row_bytes) {
		std::memcpy(destination, source, static_cast<size_t>(plane.row_bytes) * plane.rows);
		return;
	}
	for (uint32_t y = 0; y < plane.rows; y++)
		std::memcpy(destination + static_cast<size_t>(y) * destination_linesize,
			    source + static_cast<size_t>(y) * source_linesize, plane.row_bytes);
}

// Bytes per row and rows of each plane; zero rows where the format has no such plane.
void plane_sizes(video_format format, uint32_t w, uint32_t h, plane_rows planes[3])
{
	const uint32_t half_w = w / 2;
	const uint32_t half_h = h / 2;
	planes[0] = planes[1] = planes[2] = {0, 0};
	switch (format) {
	case VIDEO_FORMAT_I420:
		planes[0] = {w, h};
		planes[1] = planes[2] = {half_w, half_h};
		break;
	case VIDEO_FORMAT_NV12:
		planes[0] = {w, h};
		planes[1] = {w, half_h};
		break;
	case VIDEO_FORMAT_I444:
		planes[0] = planes[1] = planes[2] = {w, h};
		break;
	case VIDEO_FORMAT_I010:
		planes[0] = {2 * w, h};
		planes[1] = planes[2] = {w, half_h};
		break;
	case VIDEO_FORMAT_P010:
		planes[0] = {2 * w, h};
		planes[1] = {2 * w, half_h};
		break;
	case VIDEO_FORMAT_P216:
		planes[0] = {2 * w, h};
		planes[1] = {2 * w, h};
		break;
	case VIDEO_FORMAT_P416:
		planes[0] = {2 * w, h};
		planes[1] = {4 * w, h};
		break;
	default:
		break;
	}
}

bool has_interleaved_chroma(video_format format)
{
	return format == VIDEO_FORMAT_NV12 || format == VIDEO_FORMAT_P010;
}

} // namespace

void vuk_copy_converted_frame(video_frame *output, uint8_t *const input[3], const uint32_t in_linesize[3],
			      const video_output_info *info)
{
	plane_rows planes[3];
	plane_sizes(info->format, info->width, info->height, planes);
	for (int plane = 0; plane < 3; plane++) {
		if (!planes[plane].rows)
			continue;
		const uint8_t *source = input[plane];
		uint32_t source_linesize = in_linesize[plane];
		// A two-plane surface may map as one block: the chroma rows follow the luma rows.
		if (plane == 1 && has_interleaved_chroma(info->format) && in_linesize[1] == 0) {
			source = input[0] + static_cast<size_t>(in_linesize[0]) * planes[0].rows;
			source_linesize = in_linesize[0];
		}
		copy_plane_rows(output->data[plane], output->linesize[plane], source, source_linesize, planes[plane]);
	}
}
