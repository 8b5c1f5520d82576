// A started core with an H.264 video encoder type and an encoded video output type that do
// nothing, for benchmarks that drive an output's packet road by hand.
#pragma once

#include "libvuk/outputs/vuk-output-internal.hpp"

namespace bench_support {

// Builds the smallest output and encoder pair that the core can register, create and connect. The
// constructor starts the core, registers both types, then creates one of each by id and attaches
// the encoder to the output; the destructor undoes this in reverse. The callbacks keep no state:
// both create callbacks return the address of this one byte, which serves only as a non-null
// instance pointer.
inline uint8_t bare_instance;

struct bare_output_core {
	vuk_output *output = nullptr;
	vuk_encoder *encoder = nullptr;

	bare_output_core()
	{
		vuk_startup("en-US", nullptr, nullptr);
		vuk_encoder_info encoder_info = {};
		encoder_info.id = "bare_h264";
		encoder_info.type = VUK_ENCODER_VIDEO;
		encoder_info.codec = "h264";
		encoder_info.get_name = [](void *) { return "bare"; };
		encoder_info.create = [](vuk_data *, vuk_encoder *) -> void * { return &bare_instance; };
		encoder_info.destroy = [](void *) {};
		// Reports success without touching the packet or the flag, so no packet comes from here.
		encoder_info.encode = [](void *, encoder_raw_frame *, vuk_encoder_packet *, bool *) { return true; };
		vuk_register_encoder(&encoder_info);
		vuk_output_info output_info = {};
		output_info.id = "bare_video_output";
		output_info.flags = VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED;
		output_info.get_name = [](void *) { return "bare"; };
		output_info.create = [](vuk_data *, vuk_output *) -> void * { return &bare_instance; };
		output_info.destroy = [](void *) {};
		output_info.start = [](void *) { return true; };
		output_info.stop = [](void *, uint64_t) {};
		output_info.encoded_packet = [](void *, vuk_encoder_packet *) {};
		vuk_register_output(&output_info);
		output = vuk_output_create("bare_video_output", "bench", nullptr, nullptr);
		encoder = vuk_video_encoder_create("bare_h264", "v", nullptr, nullptr);
		vuk_output_set_video_encoder(output, encoder);
	}
	~bare_output_core()
	{
		// Written straight into the internal structure, so it must happen while the output is
		// still held, before the release below.
		output->active = false;
		vuk_output_release(output);
		vuk_encoder_release(encoder);
		vuk_shutdown();
	}
};

} // namespace bench_support
