// The road of a video frame through an encoder: the group, partner and pause waits, the encode call,
// the packet's timing, and its distribution to the receivers with the first keyframe's SEI bytes.
#include "vuk-encoder-internal.hpp"
#include "vuk-gpu-encode-internal.hpp"
#include "outputs/vuk-output-internal.hpp"
#include "util/profiler.h"

#include <cinttypes>

namespace {

// The bytes of a counted buffer follow its reference count.
int32_t *count_of(uint8_t *data)
{
	return reinterpret_cast<int32_t *>(data - sizeof(int32_t));
}

bool take_timing(vuk_encoder *encoder, int64_t pts, encoder_packet_timing *timing)
{
	// The caller holds the callbacks lock. The search runs from the newest entry, and a match is
	// removed so that it serves one packet only.
	auto &timings = encoder->packet_timings;
	for (auto it = timings.rbegin(); it != timings.rend(); ++it) {
		if (it->pts != pts)
			continue;
		*timing = *it;
		// A reverse iterator's base lies one element past the one it shows, so the next one's base
		// is the matched entry itself.
		timings.erase(std::next(it).base());
		return true;
	}
	return false;
}

void send_first_packet(vuk_encoder *encoder, vuk_encoder_receiver &receiver, vuk_encoder_packet *packet,
		       encoder_packet_timing *timing)
{
	// A receiver that joins in mid-stream gets nothing until a keyframe arrives, as a decoder
	// cannot start on other frames. Its flag stays false, so the next packet is tried again.
	if (!packet->keyframe)
		return;
	uint8_t *sei = nullptr;
	size_t sei_size = 0;
	if (encoder->info.get_sei_data && encoder->info.get_sei_data(encoder->context.data, &sei, &sei_size) && sei &&
	    sei_size) {
		// The SEI bytes go in front of the picture: 40 bytes and a 1000-byte packet make 1040.
		// This buffer has no reference count and is freed right after the call, so a receiver that
		// keeps the packet must copy it, not reference it.
		uint8_t *data = static_cast<uint8_t *>(bmalloc(sei_size + packet->size));
		memcpy(data, sei, sei_size);
		memcpy(data + sei_size, packet->data, packet->size);
		vuk_encoder_packet first = *packet;
		first.data = data;
		first.size = sei_size + packet->size;
		receiver.new_packet(receiver.param, &first, timing);
		bfree(data);
	} else {
		receiver.new_packet(receiver.param, packet, timing);
	}
	receiver.sent_first_packet = true;
}

void distribute(vuk_encoder *encoder, vuk_encoder_packet *packet)
{
	const bool video = encoder->orig_info.type == VUK_ENCODER_VIDEO;
	// The denominator divides below, so a zero must not get further.
	if (!packet->timebase_den) {
		blog(LOG_WARNING, "encoder '%s': Dropped a packet without a time base", encoder->context.name);
		return;
	}
	if (video && !encoder->first_received) {
		// The first packet's decode time can be negative when frames are reordered: dts -1001 at
		// 30000 ticks a second gives -33366 microseconds.
		encoder->first_dts_usec = packet->dts * 1000000 / packet->timebase_den;
		encoder->first_received = true;
	}
	// Subtracting the first decode time puts the first video packet exactly at start_ts. With a
	// start of 5000000 microseconds and a first time of -33366, a packet with dts 0 lands at
	// 5033366.
	packet->dts_usec = packet->dts * 1000000 / packet->timebase_den +
			   static_cast<int64_t>(encoder->start_ts / 1000) - encoder->first_dts_usec;
	{
		mutex_lock lock(&encoder->pause.mutex);
		// The system time adds the paused time back. The offset is in nanoseconds and is read
		// under the pause lock.
		packet->sys_dts_usec = packet->dts_usec + static_cast<int64_t>(encoder->pause.ts_offset / 1000);
	}

	encoder_packet_timing found = {};
	encoder_packet_timing *timing = nullptr;
	// Held through the callbacks; the mutex is recursive, so a callback may take it again on this
	// thread.
	mutex_lock lock(&encoder->callbacks_mutex);
	if (video) {
		if (take_timing(encoder, packet->pts, &found))
			timing = &found;
		else
			blog(LOG_DEBUG, "%s: Encoder packet timing for PTS %" PRId64 " not found",
			     "send_off_encoder_packet", packet->pts);
	}
	for (auto receiver = encoder->receivers.rbegin(); receiver != encoder->receivers.rend(); ++receiver) {
		profile_start("send_packet");
		if (video && !receiver->sent_first_packet)
			send_first_packet(encoder, *receiver, packet, timing);
		else
			receiver->new_packet(receiver->param, packet, timing);
		profile_end("send_packet");
	}
	if (video)
		encoder->encoded_frames++;
}

} // namespace

void encoder_fail(vuk_encoder *encoder)
{
	{
		mutex_lock lock(&encoder->outputs_mutex);
		// Each output is stopped with the error before it gets the null packet, which is sent
		// under its interleave lock so that it cannot run into a normal delivery under that lock.
		for (vuk_output *output : encoder->outputs) {
			output_stop_on_encoder_error(output, VUK_OUTPUT_ENCODE_ERROR);
			mutex_lock interleave_lock(&output->interleaved_mutex);
			if (output->info.encoded_packet)
				output->info.encoded_packet(output->context.data, nullptr);
		}
	}
	mutex_lock lock(&encoder->callbacks_mutex);
	encoder->receivers.clear();
}

void send_off_encoder_packet(vuk_encoder *encoder, bool success, bool received, vuk_encoder_packet *packet)
{
	if (!success) {
		blog(LOG_ERROR, "Error encoding with encoder '%s'", encoder->context.name);
		// Taken before the outputs stop, so that their end-capture threads leave the connection, and
		// the instance, to this path; a stop already taking it down keeps it.
		const bool connected = take_encoder_connection(encoder);
		encoder_fail(encoder);
		if (connected)
			disconnect_encoder_media(encoder, false);
		return;
	}
	// Success without a packet is normal: an encoder may hold frames back before it returns the
	// first one.
	if (received)
		distribute(encoder, packet);
}

bool encoder_waits_for_group(vuk_encoder *encoder, uint64_t timestamp)
{
	vuk_encoder_group *group = encoder->encoder_group;
	// Only the first frame waits; once start_ts is set the group no longer matters to this
	// encoder.
	if (!group || encoder->start_ts)
		return false;
	mutex_lock lock(&group->mutex);
	// Later frames start it too: a member with a frame rate divisor can be handed frames that pass
	// over the stamped one, and would otherwise wait for good.
	return !group->start_timestamp || timestamp < group->start_timestamp;
}

bool encoder_waits_for_partners(vuk_encoder *encoder, uint64_t timestamp)
{
	// For video this turns true when the first packet is distributed, not when the first frame is
	// encoded, so the check goes on while the encoder still holds frames back.
	if (encoder->first_received)
		return false;
	// If a partner's first sound is dated 5000, a frame at 4000 is dropped and one at 5000 passes,
	// so the picture does not begin before the sound.
	for (vuk_weak_encoder *weak : encoder->partner_encoders) {
		vuk_encoder *partner = vuk_weak_encoder_get_encoder(weak);
		if (!partner)
			continue;
		// A partner with no sound yet does not hold the picture back: on a loaded machine its first
		// block can come seconds late, dated before this frame, and the frames until then were lost.
		const bool waits = partner->first_received && partner->first_audio_ts > timestamp;
		vuk_encoder_release(partner);
		if (waits)
			return true;
	}
	return false;
}

bool do_encode(vuk_encoder *encoder, encoder_raw_frame *frame, const uint64_t *frame_ts)
{
	if (!encoder->encode_profile_name)
		encoder->encode_profile_name = profile_store_name(vuk->name_store, "encode(%s)", encoder->context.name);
	profile_start("do_encode");
	vuk_encoder_packet packet = {};
	bool received = false;
	// The exchange clears the request before the update runs, so one that arrives during the
	// update is kept for the next frame.
	if (encoder->reconfigure_requested.exchange(false) && encoder->info.update)
		encoder->info.update(encoder->context.data, encoder->context.settings);
	// With divisor 2 a time base of 1/60 becomes 2/60, the length of one encoded frame.
	packet.timebase_num = static_cast<int32_t>(encoder->frame_rate_divisor * encoder->timebase_num);
	packet.timebase_den = static_cast<int32_t>(encoder->timebase_den);
	packet.encoder = encoder;

	const uint64_t request_time = os_gettime_ns();
	profile_start(encoder->encode_profile_name);
	const bool success = encoder->info.encode(encoder->context.data, frame, &packet, &received);
	profile_end(encoder->encode_profile_name);
	// Recorded before the packet is sent off, because distribute looks the entry up by pts and
	// this very frame may have produced the packet. A null frame_ts records nothing.
	if (frame_ts) {
		mutex_lock lock(&encoder->callbacks_mutex);
		encoder->packet_timings.push_back(
			{frame->pts, *frame_ts, request_time, success ? os_gettime_ns() : 0, 0});
	}
	send_off_encoder_packet(encoder, success, received, &packet);
	profile_end("do_encode");
	return success;
}

void receive_video(void *param, video_data *frame)
{
	vuk_encoder *encoder = static_cast<vuk_encoder *>(param);
	profile_start("receive_video");
	// The order counts: a frame held back by the group or a partner never reaches the pause check.
	if (!encoder_waits_for_group(encoder, frame->timestamp) &&
	    !encoder_waits_for_partners(encoder, frame->timestamp) &&
	    vuk_encoder_pause_passes(encoder, frame->timestamp)) {
		encoder_raw_frame raw = {};
		for (size_t plane = 0; plane < MAX_AV_PLANES; plane++) {
			raw.data[plane] = frame->data[plane];
			raw.linesize[plane] = frame->linesize[plane];
		}
		raw.frames = 1;
		raw.pts = encoder->next_pts;
		// Set before encoding, as distribute builds the packet times on it.
		if (!encoder->start_ts)
			encoder->start_ts = frame->timestamp;
		// With divisor 2 and a time base of 1001/30000 the frames get pts 0, 2002, 4004. A failed
		// frame does not advance it.
		if (do_encode(encoder, &raw, &frame->timestamp))
			encoder->next_pts += encoder->frame_rate_divisor * encoder->timebase_num;
	}
	profile_end("receive_video");
}

void vuk_encoder_packet_ref(vuk_encoder_packet *dst, vuk_encoder_packet *src)
{
	if (!src || !dst)
		return;
	// The data must come from copy_encoder_packet, since the count is expected in the four bytes
	// before it. Both packets then share one buffer, and each needs its own release.
	if (src->data)
		__atomic_add_fetch(count_of(src->data), 1, __ATOMIC_RELAXED);
	*dst = *src;
}

void vuk_encoder_packet_release(vuk_encoder_packet *packet)
{
	if (!packet)
		return;
	// Whoever brings the count to 0 frees the buffer, from the count's address because the
	// allocation begins there. Clearing the packet makes a second release of it harmless.
	if (packet->data && __atomic_sub_fetch(count_of(packet->data), 1, __ATOMIC_ACQ_REL) == 0)
		bfree(count_of(packet->data));
	*packet = {};
}

void copy_encoder_packet(vuk_encoder_packet *dst, const vuk_encoder_packet *src)
{
	*dst = *src;
	// The count sits in front of the bytes, so a 100-byte packet takes 104. It starts at 1, owned
	// by dst; an empty packet still gets a buffer, and the source is left alone.
	uint8_t *buffer = static_cast<uint8_t *>(bmalloc(src->size + sizeof(int32_t)));
	*reinterpret_cast<int32_t *>(buffer) = 1;
	dst->data = buffer + sizeof(int32_t);
	if (src->size)
		memcpy(dst->data, src->data, src->size);
}

uint32_t vuk_encoder_get_encoded_frames(const vuk_encoder *encoder)
{
	return vuk_ptr_valid(encoder, "vuk_encoder_get_encoded_frames", "encoder") ? encoder->encoded_frames : 0;
}

int64_t vuk_encoder_get_pause_offset(const vuk_encoder *encoder)
{
	return encoder ? static_cast<int64_t>(encoder->pause.ts_offset) : 0;
}

void encoder_add_output(vuk_encoder *encoder, vuk_output *output)
{
	mutex_lock lock(&encoder->outputs_mutex);
	// A plain pointer is kept, so the output must remove itself before it is freed. One added
	// twice has to be removed twice.
	encoder->outputs.push_back(output);
}

void encoder_remove_output(vuk_encoder *encoder, vuk_output *output)
{
	mutex_lock lock(&encoder->outputs_mutex);
	auto &outputs = encoder->outputs;
	auto it = std::find(outputs.begin(), outputs.end(), output);
	if (it != outputs.end())
		outputs.erase(it);
}

void encoder_add_partner(vuk_encoder *encoder, vuk_encoder *partner)
{
	// A weak reference does not keep the partner alive. encoder_shutdown releases the list
	// together with the instance, so partners have to be added again after it.
	encoder->partner_encoders.push_back(vuk_encoder_get_weak_encoder(partner));
}
