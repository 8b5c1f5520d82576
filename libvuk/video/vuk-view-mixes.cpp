// Free-standing views given their own video mix, detached again, and the settings of the mixes
// that render a view.
#include "core/vuk-core-internal.hpp"

video_t *vuk_view_add2(vuk_view *view, vuk_video_info *ovi)
{
	if (!vuk || !view || !ovi || !vuk->video.context)
		return nullptr;
	video_mix *mix = video_mix_create(ovi);
	if (!mix)
		return nullptr;
	mix->view = view;
	vuk_video_mix_add(mix);
	return mix->video;
}

video_t *vuk_view_add(vuk_view *view)
{
	video_mix *main = vuk_main_mix();
	if (!main)
		return nullptr;
	vuk_video_info ovi = main->ovi;
	return vuk_view_add2(view, &ovi);
}

void vuk_view_remove(vuk_view *view)
{
	if (!vuk || !view)
		return;
	// The graphics thread destroys the detached mixes at its next frame.
	vuk_video_state &state = vuk->video.state;
	mutex_lock lock(&state.mixes_mutex);
	for (video_mix *mix : state.mixes)
		if (mix->view == view)
			mix->view = nullptr;
}

void vuk_view_enum_video_info(vuk_view *view, bool (*enum_info)(void *param, vuk_video_info *ovi), void *param)
{
	if (!vuk || !view || !enum_info)
		return;
	vuk_video_state &state = vuk->video.state;
	mutex_lock lock(&state.mixes_mutex);
	for (video_mix *mix : state.mixes)
		if (mix->view == view && !enum_info(param, &mix->ovi))
			return;
}
