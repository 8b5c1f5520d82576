// The packets a stream output has yet to send, measured in media time. Past the drop threshold each
// video track waits for its own next keyframe (what is queued and what comes), so a slow link lags by
// a bounded time instead of a growing one; audio is never dropped.
#pragma once

#include "libvuk/vuk.h"

#include <cstdint>
#include <deque>
#include <vector>

class send_queue {
      public:
	send_queue() = default;
	send_queue(const send_queue &) = delete;
	send_queue &operator=(const send_queue &) = delete;
	~send_queue();

	// A new run: nothing queued, nothing dropped; a threshold of 0 never drops.
	void restart(int64_t drop_threshold_usec);
	// Takes a reference to the packet unless it is dropped.
	void push(const vuk_encoder_packet &packet);
	// The oldest packet, whose reference the caller releases; false when none is queued.
	bool pop(vuk_encoder_packet &packet);
	bool empty() const { return packets.empty(); }
	// Releases what is queued; the count of dropped frames stays for the run's statistics.
	void clear();

	// The media time between the oldest queued packet and the newest one.
	int64_t buffered_usec() const;
	int dropped_frames() const { return dropped; }
	// How full the queue is against the drop threshold, 0 to 1; 0 when it never drops.
	float congestion() const;

      private:
	void drop_queued_video(size_t track);

	std::deque<vuk_encoder_packet> packets;
	int64_t threshold_usec = 0;
	// By video track: a rendition's keyframe says nothing of the frames of another.
	std::vector<bool> waiting_for_keyframe;
	int dropped = 0;
};
