// How a fader or a meter holds its source: a weak reference, and the source's signal handler
// kept alive by the connections, so a detach racing the source's destroy touches no freed source.
#pragma once

#include "vuk-defs.h"
#include "util/signal.h"

struct audio_control_link {
	vuk_weak_source *weak;
	signal_handler *signals;
};

struct audio_control_handlers {
	signal_callback volume;
	signal_callback destroy;
	void *param;
};

// Connects "volume" and "destroy" of a live source.
audio_control_link audio_control_connect(vuk_source *source, const audio_control_handlers &handlers);
// Disconnects a link taken out of its owner; `on_source` runs with a strong reference while the
// source is not being destroyed.
void audio_control_disconnect(audio_control_link link, const audio_control_handlers &handlers,
			      void (*on_source)(vuk_source *source, void *param) = nullptr);
// The source with a strong reference, or null when it is gone or going.
vuk_source *audio_control_source(const audio_control_link &link);
