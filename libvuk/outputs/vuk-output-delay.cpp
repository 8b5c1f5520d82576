// The stream delay: packets and the requests to start and stop the type wait in a time-stamped
// queue and are acted on once they are older than the delay.
#include "vuk-output-internal.hpp"
#include "encoders/vuk-encoder-internal.hpp"

namespace {

constexpr uint64_t ns_per_second = 1000000000ULL;

enum delay_item_kind : uint32_t { DELAY_PACKET = 0, DELAY_START = 1, DELAY_STOP = 2 };

struct delay_item {
	uint32_t kind;
	uint64_t timestamp;
	vuk_encoder_packet packet;
	bool has_timing;
	encoder_packet_timing timing;
};

void delay_queue_push(vuk_output *output, const delay_item &item)
{
	mutex_lock lock(&output->delay_mutex);
	circbuf_push_back(&output->delay_data, &item, sizeof(item));
}

delay_item control_item(delay_item_kind kind)
{
	delay_item item = {};
	item.kind = kind;
	item.timestamp = os_gettime_ns();
	return item;
}

} // namespace

// With both kinds of media the packets need interleaving; with one kind there is no order between
// kinds to keep.
vuk_encoder_packet_callback output_packet_receiver(const vuk_output *output)
{
	return output_has_video(output) && output_has_audio(output) ? interleave_packets : forward_encoded_packet;
}

// Queues a start request. With no delay running, it prepares the encoders and begins capture at
// once, so packets fill the queue while the type itself starts only when output_delay_process
// reaches the request. With a delay already running, the request just lines up behind what still
// waits.
bool output_delay_start(vuk_output *output)
{
	const delay_item start = control_item(DELAY_START);
	if (!output->delay_active) {
		if (output->active)
			return false;
		join_end_data_capture_thread(output);
		if (!vuk_output_can_begin_data_capture(output, 0) || !vuk_output_initialize_encoders(output, 0))
			return false;
	}
	// Queued before capture begins, so it lies ahead of the first packet and the type is started
	// before that packet is due.
	delay_queue_push(output, start);
	output->delay_restart_refs++;
	if (output->delay_active) {
		emit_output_signal(output, "starting");
		return true;
	}
	if (!vuk_output_begin_data_capture(output, 0)) {
		output_delay_clear(output);
		return false;
	}
	return true;
}

void output_delay_stop(vuk_output *output)
{
	delay_queue_push(output, control_item(DELAY_STOP));
}

void output_delay_packet_received(void *param, vuk_encoder_packet *packet, encoder_packet_timing *timing)
{
	vuk_output *output = static_cast<vuk_output *>(param);
	const uint64_t now = os_gettime_ns();
	output_delay_queue_packet(output, packet, timing, now);
	// Each arriving packet moves the queue on: items are handled one by one until the front one is
	// not yet due, measured against the same now.
	while (output_delay_process(output, now)) {
	}
}

void output_delay_queue_packet(vuk_output *output, const vuk_encoder_packet *packet,
			       const encoder_packet_timing *timing, uint64_t now)
{
	delay_item item = {};
	item.kind = DELAY_PACKET;
	item.timestamp = now;
	copy_encoder_packet(&item.packet, packet);
	if (timing) {
		item.has_timing = true;
		item.timing = *timing;
	}
	delay_queue_push(output, item);
}

bool output_delay_process(vuk_output *output, uint64_t now)
{
	const uint32_t flags = output->active_delay_flags;
	delay_item item;
	{
		mutex_lock lock(&output->delay_mutex);
		if (output->delay_data.size < sizeof(delay_item))
			return false;
		circbuf_peek_front(&output->delay_data, &item, sizeof(item));
		const uint64_t elapsed = now - item.timestamp;
		// While reconnecting nothing leaves, and the delay in force grows with the queue's age.
		if ((flags & 0xFF) && output->reconnecting) {
			// The front item's age becomes the delay in force, so packets queued during the outage
			// later leave at the pace they came in. A 20 second delay and a 5 second outage end at
			// about 25 seconds.
			output->active_delay_ns = elapsed;
			return false;
		}
		if (elapsed <= output->active_delay_ns)
			return false;
		// Popped under the lock but acted on after it, so the callback, start and stop run without
		// delay_mutex held.
		circbuf_pop_front(&output->delay_data, nullptr, sizeof(item));
	}
	switch (item.kind) {
	case DELAY_PACKET:
		// A packet that comes due when the delay is no longer capturing is not delivered, but it
		// is still released below.
		if (output->delay_active && output->delay_capturing)
			output->delay_callback(output, &item.packet, item.has_timing ? &item.timing : nullptr);
		vuk_encoder_packet_release(&item.packet);
		break;
	case DELAY_START:
		output_start_internal(output);
		break;
	default:
		// The stop carries the time it was requested, not the time it is handled.
		output_stop_internal(output, false, item.timestamp);
		break;
	}
	return true;
}

// Empties the queue without acting on it: start and stop requests vanish, and packets are released
// because the queue holds them.
void output_delay_clear(vuk_output *output)
{
	mutex_lock lock(&output->delay_mutex);
	while (output->delay_data.size >= sizeof(delay_item)) {
		delay_item item;
		circbuf_pop_front(&output->delay_data, &item, sizeof(item));
		if (item.kind == DELAY_PACKET)
			vuk_encoder_packet_release(&item.packet);
	}
	output->active_delay_ns = 0;
	output->delay_restart_refs = 0;
}

void vuk_output_set_delay(vuk_output *output, uint32_t delay_sec, uint32_t flags)
{
	if (!vuk_ptr_valid(output, "vuk_output_set_delay", "output"))
		return;
	if (!output_is_encoded(output)) {
		log_output_misuse(output, "vuk_output_set_delay", " raw");
		return;
	}
	// Only the setting changes here. arm_output_delay copies it into the active fields, so a delay
	// already running keeps its values.
	output->delay_sec = delay_sec;
	output->delay_flags = flags;
}

uint32_t vuk_output_get_delay(const vuk_output *output)
{
	return vuk_ptr_valid(output, "vuk_output_get_delay", "output") ? output->delay_sec : 0;
}

uint32_t vuk_output_get_active_delay(const vuk_output *output)
{
	if (!vuk_ptr_valid(output, "vuk_output_get_active_delay", "output"))
		return 0;
	// Whole seconds, rounded down: 2.9 seconds gives 2.
	return static_cast<uint32_t>(output->active_delay_ns / ns_per_second);
}

// Called when data capture begins for a delayed output: the encoders feed the queue from now on.
vuk_encoder_packet_callback arm_output_delay(vuk_output *output, vuk_encoder_packet_callback receiver)
{
	// Widened before multiplying, since 5 seconds in nanoseconds no longer fits 32 bits.
	output->active_delay_ns = static_cast<uint64_t>(output->delay_sec) * ns_per_second;
	output->active_delay_flags = output->delay_flags;
	output->delay_callback = receiver;
	output->delay_active = true;
	blog(LOG_INFO, "Output '%s': %u second delay active, preserve on disconnect is %s", output->context.name,
	     output->delay_sec, (output->delay_flags & VUK_OUTPUT_DELAY_PRESERVE) ? "on" : "off");
	// The encoders get this function in place of receiver, which output_delay_process then calls
	// for each packet that comes due.
	return output_delay_packet_received;
}
