// A frame record in the second form, whose explicit range holds for RGB formats too: the first
// form's fields with its full-range flag as the range.
#pragma once

#include "libvuk/vuk-source-frame.h"

#include <cstring>

namespace vuk_test {

inline vuk_source_frame2 as_frame2(const vuk_source_frame &frame)
{
	vuk_source_frame2 form = {};
	std::memcpy(form.data, frame.data, sizeof(form.data));
	std::memcpy(form.linesize, frame.linesize, sizeof(form.linesize));
	form.width = frame.width;
	form.height = frame.height;
	form.timestamp = frame.timestamp;
	form.format = frame.format;
	form.range = frame.full_range ? VIDEO_RANGE_FULL : VIDEO_RANGE_PARTIAL;
	std::memcpy(form.color_matrix, frame.color_matrix, sizeof(form.color_matrix));
	std::memcpy(form.color_range_min, frame.color_range_min, sizeof(form.color_range_min));
	std::memcpy(form.color_range_max, frame.color_range_max, sizeof(form.color_range_max));
	form.flip = frame.flip;
	form.flags = frame.flags;
	form.trc = frame.trc;
	return form;
}

} // namespace vuk_test
