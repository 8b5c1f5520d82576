// Regions of interest of encoders whose type accepts them, scaled to the encoder's output size when
// the type enumerates them.
#include "vuk-encoder-internal.hpp"

namespace {

// Keeps a list of prioritised rectangles in each encoder. Adding checks them before storing, and
// both adding and clearing a filled list raise roi_increment under roi_mutex, so a reader can
// compare counters to notice a change. Enumeration hands out copies, converted from the root
// video's size when a scaled size is set.
constexpr uint32_t MIN_ROI_SIDE = 16;

} // namespace

bool vuk_encoder_add_roi(vuk_encoder *encoder, const encoder_roi *roi)
{
	if (!vuk_ptr_valid(encoder, "vuk_encoder_add_roi", "encoder") || !roi)
		return false;
	if (!(encoder->info.caps & VUK_ENCODER_CAP_ROI))
		return false;
	// Compared as sums, so that an inverted region cannot pass as a huge one.
	if (uint64_t(roi->bottom) < uint64_t(roi->top) + MIN_ROI_SIDE ||
	    uint64_t(roi->right) < uint64_t(roi->left) + MIN_ROI_SIDE)
		return false;
	// Written as the negation of the accepted range, so a NaN priority is refused too.
	if (!(roi->priority >= -1.0f && roi->priority <= 1.0f))
		return false;
	mutex_lock lock(&encoder->roi_mutex);
	encoder->roi.push_back(*roi);
	encoder->roi_increment++;
	return true;
}

void vuk_encoder_clear_roi(vuk_encoder *encoder)
{
	if (!vuk_ptr_valid(encoder, "vuk_encoder_clear_roi", "encoder"))
		return;
	mutex_lock lock(&encoder->roi_mutex);
	// Clearing an empty list leaves the counter alone, so it signals no change.
	if (encoder->roi.empty())
		return;
	encoder->roi_increment++;
	encoder->roi.clear();
}

bool vuk_encoder_has_roi(const vuk_encoder *encoder)
{
	return vuk_ptr_valid(encoder, "vuk_encoder_has_roi", "encoder") && !encoder->roi.empty();
}

uint32_t vuk_encoder_get_roi_increment(const vuk_encoder *encoder)
{
	return vuk_ptr_valid(encoder, "vuk_encoder_get_roi_increment", "encoder") ? encoder->roi_increment : 0;
}

void vuk_encoder_enum_roi(vuk_encoder *encoder, void (*enum_proc)(void *param, encoder_roi *roi), void *param)
{
	if (!vuk_ptr_valid(encoder, "vuk_encoder_enum_roi", "encoder") || !enum_proc)
		return;
	const bool scaled = encoder->scaled_width && encoder->scaled_height;
	video_t *root = encoder_root_video(static_cast<video_t *>(encoder->media));
	const uint32_t root_width = video_output_get_width(root);
	const uint32_t root_height = video_output_get_height(root);
	if (scaled && (!root || !root_width || !root_height))
		return;
	mutex_lock lock(&encoder->roi_mutex);
	// The newest region comes first. The lock is held across the callbacks, so the list cannot
	// change during the walk.
	for (auto it = encoder->roi.rbegin(); it != encoder->roi.rend(); ++it) {
		encoder_roi roi = *it;
		if (scaled) {
			const float x = float(encoder->scaled_width) / float(root_width);
			const float y = float(encoder->scaled_height) / float(root_height);
			// Works on the copy and truncates: from 1080 root lines to 540 the factor is 0.5, and
			// a bottom of 301 becomes 150.
			roi.top = uint32_t(float(roi.top) * y);
			roi.bottom = uint32_t(float(roi.bottom) * y);
			roi.left = uint32_t(float(roi.left) * x);
			roi.right = uint32_t(float(roi.right) * x);
		}
		enum_proc(param, &roi);
	}
}
