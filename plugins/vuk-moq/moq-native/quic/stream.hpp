// What a QUIC connection keeps of one stream: bytes waiting to be sent or acknowledged, bytes
// received and not yet read, and how each direction ended.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace moq_native {

// Bytes received and not yet read: one vector and a read position. What was read is dropped once
// it is the larger part, so the buffer settles at a stream's working size instead of taking memory
// from the allocator for every datagram.
class ReceivedBytes {
      public:
	bool empty() const { return read_ == bytes_.size(); }
	size_t size() const { return bytes_.size() - read_; }
	void clear()
	{
		bytes_.clear();
		read_ = 0;
	}
	void append(const uint8_t *data, size_t size) { bytes_.insert(bytes_.end(), data, data + size); }
	// Moves at most `max` bytes from the front to `out`; their count.
	size_t take(uint8_t *out, size_t max)
	{
		const size_t count = std::min(max, size());
		std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(read_), count, out);
		read_ += count;
		if (read_ == bytes_.size())
			clear();
		else if (read_ > bytes_.size() / 2)
			compact();
		return count;
	}

      private:
	void compact()
	{
		bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(read_));
		read_ = 0;
	}

	std::vector<uint8_t> bytes_;
	size_t read_ = 0;
};

struct QuicStream {
	int64_t id = 0;
	uint8_t priority = 0;
	bool remote = false;
	bool bidirectional = false;

	// Send side, in chunks that never move: ngtcp2 keeps pointing at sent bytes until they are
	// acknowledged. `acked_in_front` bytes of the first chunk are acknowledged already; sending
	// goes on at `send_offset` in chunk `send_chunk`.
	std::deque<std::string> chunks;
	size_t acked_in_front = 0;
	size_t send_chunk = 0;
	size_t send_offset = 0;
	size_t buffered = 0; // unacknowledged bytes, sent or not
	uint64_t last_turn = 0;
	// Bytes of its opening that went out, up to quic_opening_bytes: a header written in several
	// chunks is opened only once all of it went.
	size_t opening_sent = 0;
	bool fin_requested = false;
	bool fin_sent = false;
	std::optional<uint64_t> reset_code;   // we reset it
	std::optional<uint64_t> stopped_code; // the peer asked us to stop
	bool write_shut = false;              // it did, and its code is not known yet

	// Receive side.
	ReceivedBytes received;
	bool fin_received = false;
	std::optional<uint64_t> peer_reset_code;
	bool stop_sent = false;
	uint64_t stop_code = 0;

	bool closed = false;
	uint64_t close_code = 0;
	bool released = false;     // waits for the close before it is forgotten
	bool change_noted = false; // listed among the changed streams
	bool queued = false;       // listed among the streams with something to send

	bool has_unsent() const
	{
		return !reset_code && !stopped_code && !write_shut &&
		       (send_chunk < chunks.size() || (fin_requested && !fin_sent));
	}
	bool writable() const { return !fin_requested && !reset_code && !stopped_code && !write_shut && !closed; }
	bool stopped_by_peer() const { return stopped_code || write_shut; }
};

} // namespace moq_native
