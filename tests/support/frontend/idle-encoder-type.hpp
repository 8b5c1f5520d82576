// An encoder type that encodes nothing, for front-end tests that need encoder types by id, codec and
// display name; the texts must outlive the core.
#pragma once

#include "libvuk/vuk-encoder.h"

inline void RegisterIdleEncoderType(const char *id, vuk_encoder_type kind, const char *codec, const char *name = "Idle",
				    uint32_t caps = 0)
{
	vuk_encoder_info info = {};
	info.id = id;
	info.type = kind;
	info.codec = codec;
	info.caps = caps;
	info.type_data = const_cast<char *>(name);
	info.get_name = [](void *typeData) { return static_cast<const char *>(typeData); };
	info.create = [](vuk_data *, vuk_encoder *encoder) -> void * { return encoder; };
	info.destroy = [](void *) {};
	info.encode = [](void *, encoder_raw_frame *, vuk_encoder_packet *, bool *received) {
		*received = false;
		return true;
	};
	// Audio types need a frame size to register.
	info.get_frame_size = [](void *) -> size_t { return 1024; };
	vuk_register_encoder(&info);
}
