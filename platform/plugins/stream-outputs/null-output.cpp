// "null_output": runs the encoders and discards their packets, counting the bytes; the encoder
// tests measure what the machine keeps up with through it.
#include "stream-outputs.hpp"
#include "support/module-locale.hpp"

#include "libvuk/vuk.h"

#include <atomic>

namespace {

// Starting initializes the encoders, resets the byte count and begins capture; from then on each
// packet only adds its size to total_bytes, until stop ends the capture. The count is atomic, so
// get_total_bytes can read it while packets are being added.
struct null_output {
	vuk_output *output;
	std::atomic<uint64_t> total_bytes{0};
};

bool null_output_start(void *data)
{
	null_output *null = static_cast<null_output *>(data);
	if (!vuk_output_can_begin_data_capture(null->output, 0))
		return false;
	if (!vuk_output_initialize_encoders(null->output, 0))
		return false;
	// Reset before the capture begins, so bytes of an earlier run don't carry over and the first
	// packet of this one is counted.
	null->total_bytes = 0;
	return vuk_output_begin_data_capture(null->output, 0);
}

void null_output_stop(void *data, uint64_t)
{
	vuk_output_end_data_capture(static_cast<null_output *>(data)->output);
}

void null_output_packet(void *data, vuk_encoder_packet *packet)
{
	null_output *null = static_cast<null_output *>(data);
	// A null packet is taken as an encoding failure: it ends the output with an error code.
	if (packet)
		null->total_bytes += packet->size;
	else
		vuk_output_signal_stop(null->output, VUK_OUTPUT_ENCODE_ERROR);
}

} // namespace

void register_null_output()
{
	vuk_output_info info = {};
	info.id = "null_output";
	info.flags = VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED;
	info.get_name = [](void *) { return plugin_text("NullOutput"); };
	info.create = [](vuk_data *, vuk_output *output) -> void * { return new null_output{output}; };
	info.destroy = [](void *data) { delete static_cast<null_output *>(data); };
	info.start = null_output_start;
	info.stop = null_output_stop;
	info.encoded_packet = null_output_packet;
	info.get_total_bytes = [](void *data) { return static_cast<null_output *>(data)->total_bytes.load(); };
	vuk_register_output(&info);
}
