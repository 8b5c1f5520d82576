// A fader's or a meter's hold on its source: no strong reference, so the source can go, yet every
// call into it is made under a strong reference taken through the weak one.
#include "vuk-audio-control-source-internal.hpp"
#include "vuk-source.h"

audio_control_link audio_control_connect(vuk_source *source, const audio_control_handlers &handlers)
{
	audio_control_link link = {vuk_source_get_weak_source(source), vuk_source_get_signal_handler(source)};
	signal_handler_connect_ref(link.signals, "volume", handlers.volume, handlers.param);
	signal_handler_connect_ref(link.signals, "destroy", handlers.destroy, handlers.param);
	return link;
}

void audio_control_disconnect(audio_control_link link, const audio_control_handlers &handlers,
			      void (*on_source)(vuk_source *source, void *param))
{
	if (!link.weak)
		return;
	if (on_source) {
		if (vuk_source *source = audio_control_source(link)) {
			on_source(source, handlers.param);
			vuk_source_release(source);
		}
	}
	// The handler outlives its source while these connections hold it; the last one frees it.
	signal_handler_disconnect(link.signals, "volume", handlers.volume, handlers.param);
	signal_handler_disconnect(link.signals, "destroy", handlers.destroy, handlers.param);
	vuk_weak_source_release(link.weak);
}

vuk_source *audio_control_source(const audio_control_link &link)
{
	return vuk_weak_source_get_source(link.weak);
}
