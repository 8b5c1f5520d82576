// Where a transition's sides sit in its area: the area from the set size or the larger side, each
// side's scale by the fit mode and its place by the alignment; and the per-frame tick that keeps
// them current, moves a manual position, ends a run whose time is up and frees the render targets
// for the new frame.
#include "vuk-transition-internal.hpp"
#include "vuk-transition.h"
#include "sources/vuk-source-access.hpp"
#include "sources/vuk-source-video-internal.hpp"
#include "util/mutex-lock-internal.hpp"
#include "graphics/math-extra.h"

#include <algorithm>

namespace {

constexpr uint32_t align_left = 1;
constexpr uint32_t align_right = 2;
constexpr uint32_t align_top = 4;
constexpr uint32_t align_bottom = 8;

struct side_size {
	bool present;
	uint32_t width;
	uint32_t height;
};

side_size measure(vuk_source *transition, int side)
{
	mutex_lock lock(&vuk_source_transition(transition).mutex);
	vuk_source *source = vuk_source_transition(transition).sources[side];
	if (!source)
		return {false, 0, 0};
	return {true, vuk_source_get_width(source), vuk_source_get_height(source)};
}

// Fit modes outside the known three place a side as "max only" does.
void scale_for(int32_t fit_mode, float cx, float cy, float w, float h, float &sx, float &sy)
{
	const bool aspect = fit_mode == VUK_TRANSITION_SCALE_ASPECT ||
			    (fit_mode != VUK_TRANSITION_SCALE_STRETCH && (w > cx || h > cy));
	if (fit_mode == VUK_TRANSITION_SCALE_STRETCH) {
		sx = cx / w;
		sy = cy / h;
	} else if (aspect) {
		sx = sy = w / h > cx / cy ? cx / w : cy / h;
	} else {
		sx = sy = 1.0f;
	}
}

int offset_for(uint32_t alignment, uint32_t far_flag, uint32_t near_flag, int remainder)
{
	if (alignment & far_flag)
		return remainder;
	if (alignment & near_flag)
		return 0;
	return remainder / 2;
}

} // namespace

void transition_update_size(vuk_source *transition)
{
	const side_size a = measure(transition, 0);
	const side_size b = measure(transition, 1);
	vuk_source_video(transition).transition_width = std::max(a.width, b.width);
	vuk_source_video(transition).transition_height = std::max(a.height, b.height);
}

void transition_update_matrix(vuk_source *transition, int side)
{
	vuk_transition_state &state = vuk_source_transition(transition);
	const float cx = static_cast<float>(state.cx ? state.cx : vuk_source_video(transition).transition_width);
	const float cy = static_cast<float>(state.cy ? state.cy : vuk_source_video(transition).transition_height);
	const side_size size = measure(transition, side);
	if (!size.present || !size.width || !size.height)
		return;

	const float w = static_cast<float>(size.width);
	const float h = static_cast<float>(size.height);
	float sx = 1.0f;
	float sy = 1.0f;
	scale_for(state.scale_type, cx, cy, w, h, sx, sy);
	const int rx = static_cast<int>(cx - w * sx);
	const int ry = static_cast<int>(cy - h * sy);

	matrix4 &matrix = state.matrices[side];
	matrix4_identity(&matrix);
	matrix.x.x = sx;
	matrix.y.y = sy;
	matrix.t.x = static_cast<float>(offset_for(state.alignment, align_right, align_left, rx));
	matrix.t.y = static_cast<float>(offset_for(state.alignment, align_bottom, align_top, ry));
}

void transition_tick(vuk_source *transition, float seconds)
{
	vuk_transition_state &state = vuk_source_transition(transition);
	transition_update_size(transition);
	transition_update_matrix(transition, 0);
	transition_update_matrix(transition, 1);

	{
		mutex_lock lock(&state.mutex);
		if (state.mode == VUK_TRANSITION_MODE_MANUAL) {
			state.manual_val = state.manual_torque == 0.0f
						   ? state.manual_target
						   : calc_torquef(state.manual_val, state.manual_target,
								  state.manual_torque, state.manual_clamp, seconds);
		}
	}
	transition_end_finished_picture(transition);

	// A swap in progress holds the targets: they keep this frame's pictures.
	if (pthread_mutex_trylock(&state.texture_mutex) == 0) {
		gs_texrender_reset(state.texrender[0]);
		gs_texrender_reset(state.texrender[1]);
		pthread_mutex_unlock(&state.texture_mutex);
	}
}
