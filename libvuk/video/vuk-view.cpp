// Views: 64 channels, each holding a strong reference to a source that the view shows, and the
// show and activation counts that placing a source on a channel raises over its whole tree.
#include "vuk-canvas-internal.hpp"
#include "sources/vuk-source-steps-internal.hpp"

#include "util/bmem.h"

void vuk_view_init(vuk_view *view, int type, bool *ok)
{
	*ok = pthread_mutex_init(&view->channels_mutex, nullptr) == 0;
	if (!*ok)
		blog(LOG_ERROR, "vuk_view_init: Failed to create mutex");
	view->type = type;
}

void view_free_channels(vuk_view *view)
{
	for (vuk_source *&source : view->channels) {
		if (!source)
			continue;
		vuk_source_deactivate(source, view->type);
		vuk_source_release(source);
		source = nullptr;
	}
	pthread_mutex_destroy(&view->channels_mutex);
}

void vuk_view_set_source_counted(vuk_view *view, int channel, vuk_source *source, vuk_canvas *canvas)
{
	vuk_source *previous = nullptr;
	vuk_source *stored = nullptr;
	{
		mutex_lock lock(&view->channels_mutex);
		vuk_source *held = vuk_source_get_ref(source);
		previous = view->channels[channel];
		if (held && held == previous) {
			vuk_source_release(held);
			return;
		}
		stored = held;
		if (canvas) {
			vuk_signal_pack pack(calldata_entry_size("canvas", sizeof(void *)) +
					     calldata_entry_size("channel", sizeof(long long)) +
					     calldata_entry_size("source", sizeof(void *)) +
					     calldata_entry_size("prev_source", sizeof(void *)));
			calldata_set_ptr(&pack.data, "canvas", canvas);
			calldata_set_int(&pack.data, "channel", channel);
			calldata_set_ptr(&pack.data, "prev_source", previous);
			calldata_set_ptr(&pack.data, "source", held);
			signal_handler_signal(canvas->context.signals, "channel_change", &pack.data);
			if (canvas->flags & VUK_CANVAS_MAIN)
				signal_handler_signal(vuk->signals, "channel_change", &pack.data);

			// A handler may hand in another source: the channel holds its own reference on it,
			// and the reference taken on the one replaced goes.
			vuk_source *chosen = static_cast<vuk_source *>(calldata_ptr(&pack.data, "source"));
			if (chosen != held) {
				stored = vuk_source_get_ref(chosen);
				vuk_source_release(held);
			}
		}
		view->channels[channel] = stored;
	}

	if (stored)
		vuk_source_activate(stored, view->type);
	if (previous) {
		vuk_source_deactivate(previous, view->type);
		vuk_source_release(previous);
	}
}

vuk_view *vuk_view_create(void)
{
	vuk_view *view = static_cast<vuk_view *>(bzalloc(sizeof(vuk_view)));
	bool ok = false;
	vuk_view_init(view, 2, &ok);
	if (!ok) {
		bfree(view);
		return nullptr;
	}
	return view;
}

void vuk_view_destroy(vuk_view *view)
{
	if (!view)
		return;
	view_free_channels(view);
	bfree(view);
}

void vuk_view_set_source(vuk_view *view, uint32_t channel, vuk_source *source)
{
	if (view && channel < MAX_CHANNELS)
		vuk_view_set_source_counted(view, static_cast<int>(channel), source, nullptr);
}

vuk_source *vuk_view_get_source(vuk_view *view, uint32_t channel)
{
	if (!view || channel >= MAX_CHANNELS)
		return nullptr;
	mutex_lock lock(&view->channels_mutex);
	return vuk_source_get_ref(view->channels[channel]);
}

void vuk_view_render(vuk_view *view)
{
	if (!view)
		return;
	mutex_lock lock(&view->channels_mutex);
	for (vuk_source *&source : view->channels) {
		if (!source)
			continue;
		if (vuk_source_removed(source)) {
			vuk_source_release(source);
			source = nullptr;
		} else {
			vuk_source_video_render(source);
		}
	}
}
