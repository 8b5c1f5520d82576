// A canvas's own video mix: built from the canvas's stored settings, rendering its view, and
// removed from the core's mixes before it is destroyed.
#include "vuk-canvas-internal.hpp"

bool vuk_canvas_create_mix(vuk_canvas *canvas)
{
	if (!vuk->video.context)
		return false;
	video_mix *mix = video_mix_create(&canvas->video);
	if (!mix)
		return false;
	mix->view = &canvas->view;
	mix->mix_audio = (canvas->flags & VUK_CANVAS_MIX_AUDIO) != 0;
	vuk_video_mix_add(mix);
	canvas->mix = mix;
	return true;
}

void vuk_canvas_clear_mix(vuk_canvas *canvas)
{
	video_mix *mix = canvas->mix;
	if (!mix)
		return;
	vuk_video_mix_remove(mix);
	canvas->mix = nullptr;
	video_mix_destroy(mix);
}
