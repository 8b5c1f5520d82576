// Drops whole runs of video up to a keyframe: a frame refers to the frames before it back to the last
// keyframe, so dropping from any frame to the next keyframe leaves nothing that refers to a gap.
#include "send-queue.hpp"

#include <algorithm>

// Keeps packets in arrival order, each with a reference of its own: push() takes it, pop() passes
// it to the caller, and dropping or clearing releases it. Lateness is the distance between decode
// times in the queue, and push() compares it with the threshold for each video frame that is no
// keyframe.
send_queue::~send_queue()
{
	clear();
}

void send_queue::restart(int64_t drop_threshold_usec)
{
	clear();
	threshold_usec = drop_threshold_usec;
	waiting_for_keyframe.clear();
	dropped = 0;
}

void send_queue::push(const vuk_encoder_packet &packet)
{
	if (packet.type == VUK_ENCODER_VIDEO && threshold_usec > 0) {
		const size_t track = packet.track_idx;
		if (track >= waiting_for_keyframe.size())
			waiting_for_keyframe.resize(track + 1, false);
		if (packet.keyframe) {
			waiting_for_keyframe[track] = false;
		} else {
			// Reaching the threshold is enough: at 700000, a frame at 1700000 is behind when the
			// oldest packet is at 1000000.
			const bool behind = !packets.empty() &&
					    packet.sys_dts_usec - packets.front().sys_dts_usec >= threshold_usec;
			if (behind && !waiting_for_keyframe[track]) {
				drop_queued_video(track);
				waiting_for_keyframe[track] = true;
			}
			if (waiting_for_keyframe[track]) {
				dropped++;
				return;
			}
		}
	}
	vuk_encoder_packet queued = {};
	vuk_encoder_packet_ref(&queued, const_cast<vuk_encoder_packet *>(&packet));
	packets.push_back(queued);
}

void send_queue::drop_queued_video(size_t track)
{
	std::deque<vuk_encoder_packet> kept;
	for (vuk_encoder_packet &queued : packets) {
		// Queued keyframes stay, since they refer to no other frame.
		if (queued.type == VUK_ENCODER_VIDEO && queued.track_idx == track && !queued.keyframe) {
			vuk_encoder_packet_release(&queued);
			dropped++;
		} else {
			// The copy carries the reference along, so nothing is released here.
			kept.push_back(queued);
		}
	}
	packets.swap(kept);
}

bool send_queue::pop(vuk_encoder_packet &packet)
{
	if (packets.empty())
		return false;
	packet = packets.front();
	packets.pop_front();
	return true;
}

void send_queue::clear()
{
	for (vuk_encoder_packet &packet : packets)
		vuk_encoder_packet_release(&packet);
	packets.clear();
}

int64_t send_queue::buffered_usec() const
{
	return packets.empty() ? 0 : packets.back().sys_dts_usec - packets.front().sys_dts_usec;
}

float send_queue::congestion() const
{
	if (threshold_usec <= 0)
		return 0.0f;
	// With 350000 queued against a threshold of 700000 this gives 0.5.
	return std::clamp(static_cast<float>(buffered_usec()) / static_cast<float>(threshold_usec), 0.0f, 1.0f);
}
