// What a registered output type answers by id: its name, flags, defaults, properties and codecs,
// and which types speak a protocol.
#include "core/vuk-typed-object-internal.hpp"
#include "vuk-output-internal.hpp"

#include <cstring>

const char *vuk_output_get_display_name(const char *id)
{
	// An id that finds no type gives null here, and the flag lookup below gives 0.
	const vuk_output_info *info = find_output_type(id);
	return info ? info->get_name(info->type_data) : nullptr;
}

uint32_t vuk_get_output_flags(const char *id)
{
	const vuk_output_info *info = find_output_type(id);
	return info ? info->flags : 0;
}

vuk_data *vuk_output_defaults(const char *id)
{
	const vuk_output_info *info = find_output_type(id);
	return info ? typed_object_defaults(*info) : nullptr;
}

vuk_properties *vuk_get_output_properties(const char *id)
{
	return typed_object_type_properties(find_output_type(id));
}

const char *vuk_get_output_supported_video_codecs(const char *id)
{
	const vuk_output_info *info = find_output_type(id);
	return info ? info->supported_video_codecs : nullptr;
}

const char *vuk_get_output_supported_audio_codecs(const char *id)
{
	const vuk_output_info *info = find_output_type(id);
	return info ? info->supported_audio_codecs : nullptr;
}

// Calls enum_cb for service types whose semicolon-separated protocol list has an entry equal to
// protocol. A false return ends the whole enumeration, not just the current type.
void vuk_enum_output_types_with_protocol(const char *protocol, void *data, bool (*enum_cb)(void *data, const char *id))
{
	if (!protocol || !enum_cb || !vuk_is_output_protocol_registered(protocol))
		return;
	const size_t length = strlen(protocol);
	for (const vuk_output_info &info : vuk->output_types) {
		if (!(info.flags & VUK_OUTPUT_SERVICE) || !info.protocols)
			continue;
		for (const char *piece = info.protocols; *piece;) {
			const char *end = strchr(piece, ';');
			const size_t piece_length = end ? size_t(end - piece) : strlen(piece);
			// Comparing lengths first rules out prefix matches: looking for "RTMP" in
			// "RTMP;RTMPS", the pieces are 4 and 5 long, so only the first one matches.
			if (piece_length == length && strncmp(piece, protocol, length) == 0 && !enum_cb(data, info.id))
				return;
			if (!end)
				break;
			// After a trailing semicolon, piece points at the terminator and the loop condition
			// ends the scan.
			piece = end + 1;
		}
	}
}
