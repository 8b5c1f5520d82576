// The service's preferred output type, else a fixed choice by protocol, else the first type the
// core has for the protocol.
#include "main-window/outputs/stream-output-type.hpp"

#include "libvuk/util/base.h"
#include "libvuk/util/dstr.h"
#include "libvuk/vuk-output.h"
#include "libvuk/vuk.h"

#include <cstring>

namespace {

// Picks an output type id for a stream in three steps, each tried only when the one before gave
// nothing: the service's own preference, a fixed table by protocol, then an enumeration of the
// types for that protocol. The first two steps accept only an id whose flags include
// VUK_OUTPUT_SERVICE. A service with no protocol, or with an unregistered one, ends the search
// with null before any step runs.
bool IsServiceOutput(const char *type)
{
	return (vuk_get_output_flags(type) & VUK_OUTPUT_SERVICE) != 0;
}

// Null both for a protocol outside the table and for a listed type without the service flag, so
// the caller goes on to the enumeration. The match is case-sensitive.
const char *FixedOutputTypeFor(const char *protocol)
{
	struct ProtocolOutput {
		const char *protocol;
		const char *type;
	};
	static const ProtocolOutput table[] = {
		{"RTMP", "rtmp_output"},        {"RTMPS", "rtmp_output"},        {"HLS", "ffmpeg_hls_muxer"},
		{"SRT", "ffmpeg_mpegts_muxer"}, {"RIST", "ffmpeg_mpegts_muxer"},
	};
	for (const ProtocolOutput &entry : table)
		if (strcmp(protocol, entry.protocol) == 0)
			return IsServiceOutput(entry.type) ? entry.type : nullptr;
	return nullptr;
}

} // namespace

const char *GetStreamOutputType(const vuk_service *service)
{
	const char *protocol = vuk_service_get_protocol(service);
	if (!protocol) {
		blog(LOG_WARNING, "The service '%s' has no protocol set", vuk_service_get_id(service));
		return nullptr;
	}
	if (!vuk_is_output_protocol_registered(protocol)) {
		blog(LOG_WARNING, "The protocol '%s' is not registered", protocol);
		return nullptr;
	}

	const char *preferred = vuk_service_get_preferred_output_type(service);
	if (preferred) {
		if (IsServiceOutput(preferred))
			return preferred;
		blog(LOG_WARNING, "The output '%s' is not registered, fallback to another one", preferred);
	}

	if (const char *fixed = FixedOutputTypeFor(protocol))
		return fixed;

	const char *first = nullptr;
	// The callback keeps the id it is given and returns false to stop there; with no match, first
	// stays null.
	vuk_enum_output_types_with_protocol(protocol, &first, [](void *data, const char *id) {
		*static_cast<const char **>(data) = id;
		return false;
	});
	if (!first)
		blog(LOG_WARNING, "No output compatible with the service '%s' is registered",
		     vuk_service_get_id(service));
	return first;
}

bool ProtocolSupportsMultiTrackAudio(const char *protocol)
{
	// Only the prefix is compared, ignoring case, so "SRT" and "srt" both match.
	return protocol && (astrcmpi_n(protocol, "srt", 3) == 0 || astrcmpi_n(protocol, "rist", 4) == 0);
}
