// The callbacks an output's users hang on it: packet callbacks that see each interleaved packet
// with its timing, and the reconnect callback that may refuse a reconnect.
#include "vuk-output-internal.hpp"

#include <algorithm>

// Keeps the list that send_interleaved walks for each packet it sends. That walk holds
// packet_callbacks_mutex while the callbacks run, so a callback must not add or remove entries
// from inside its own call. New entries go to the front, so the callback added last sees a packet
// first.
void vuk_output_add_packet_callback(vuk_output *output, vuk_output_packet_callback packet_cb, void *param)
{
	if (!vuk_ptr_valid(output, "vuk_output_add_packet_callback", "output") ||
	    !vuk_ptr_valid(reinterpret_cast<const void *>(packet_cb), "vuk_output_add_packet_callback", "packet_cb"))
		return;
	mutex_lock lock(&output->packet_callbacks_mutex);
	output->packet_callbacks.insert(output->packet_callbacks.begin(), {packet_cb, param});
}

void vuk_output_remove_packet_callback(vuk_output *output, vuk_output_packet_callback packet_cb, void *param)
{
	if (!vuk_ptr_valid(output, "vuk_output_remove_packet_callback", "output") ||
	    !vuk_ptr_valid(reinterpret_cast<const void *>(packet_cb), "vuk_output_remove_packet_callback", "packet_cb"))
		return;
	mutex_lock lock(&output->packet_callbacks_mutex);
	auto &callbacks = output->packet_callbacks;
	// An entry is known by function and param together, and one match is erased per call: a pair
	// added twice needs two removals.
	auto it = std::find_if(callbacks.begin(), callbacks.end(), [&](const output_packet_callback &entry) {
		return entry.packet_cb == packet_cb && entry.param == param;
	});
	if (it != callbacks.end())
		callbacks.erase(it);
}

void vuk_output_set_reconnect_callback(vuk_output *output, vuk_output_reconnect_callback callback, void *param)
{
	if (!vuk_ptr_valid(output, "vuk_output_set_reconnect_callback", "output"))
		return;
	output->reconnect_callback = callback;
	// A null callback clears the param as well, so no stale pointer stays behind.
	output->reconnect_callback_param = callback ? param : nullptr;
}
