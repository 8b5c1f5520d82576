// The stream outputs' common run: a connect through libavformat to the service's address, then a
// send thread that writes the encoders' packets in order until a stop, a failure or a lost peer.
#pragma once

#include "support/media-file-writer.hpp"

#include "libvuk/vuk.h"

struct stream_output_kind {
	const char *id;
	const char *display_key;
	const char *protocols;
	const char *video_codecs;
	const char *audio_codecs;
	// Fills the destination from the service and the output's settings; 0, or the stop code of an
	// address that cannot be used (after a log line that names the server, never the key).
	int (*destination)(vuk_service *service, vuk_data *settings, media_destination &destination);
	void (*get_defaults)(vuk_data *settings);
	vuk_properties *(*get_properties)(void *data);
};

void register_stream_output(const stream_output_kind &kind);

// The service's address (kind 0) and stream key (kind 2), empty when it has none.
std::string service_server(vuk_service *service);
std::string service_key(vuk_service *service);
