// The stream outputs' common run: a connect through libavformat to the service's address, then a
// send thread that writes the encoders' packets in order until a stop, a failure or a lost peer.
#pragma once

#include "bound-relay.hpp"
#include "support/media-file-writer.hpp"

#include "libvuk/vuk.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Where a run sends to, and what lives as long as its connection.
struct stream_route {
	// Its interrupt is set before the kind fills the rest.
	media_destination destination;
	// Carries the connection from the local address the user chose.
	std::unique_ptr<bound_relay> relay;
	// Why the destination cannot be used, in words for the user.
	std::string error;
	// The socket's send buffer when frames may be dropped (0 leaves the system's): a buffer the size
	// of the drop threshold keeps a slow link's backlog in the send queue, where it can be dropped.
	int send_buffer_bytes = 0;
};

// What a run writes its packets through, connected by open.
class stream_writer {
      public:
	virtual ~stream_writer() = default;
	// 0, or the output stop code that says why the destination could not be opened.
	virtual int open(const media_destination &destination, const std::vector<media_stream> &streams) = 0;
	// 0 or a stop code.
	virtual int write(const vuk_encoder_packet &packet) = 0;
	// Ends the stream as a clean end does; 0 or a stop code. Closing twice does nothing.
	virtual int close() = 0;
	// The libavformat error of the last open that failed, 0 when none did.
	virtual int open_error() const = 0;
	virtual uint64_t bytes_written() const = 0;
};

struct stream_output_kind {
	const char *id;
	const char *display_key;
	const char *protocols;
	const char *video_codecs;
	const char *audio_codecs;
	// Fills the route from the service and the output's settings; 0, or the stop code of an
	// address that cannot be used (after a log line that names the server, never the key).
	int (*destination)(vuk_service *service, vuk_data *settings, stream_route &route);
	void (*get_defaults)(vuk_data *settings);
	vuk_properties *(*get_properties)(void *data);
	// A writer of the kind's own for these streams (every video track of the output), or null for
	// libavformat's muxer, which sends the first video track alone. Null sends every stream that way.
	std::unique_ptr<stream_writer> (*writer_for)(const std::vector<media_stream> &streams);
};

void register_stream_output(const stream_output_kind &kind);

// The service's address (kind 0) and stream key (kind 2), empty when it has none.
std::string service_server(vuk_service *service);
std::string service_key(vuk_service *service);
