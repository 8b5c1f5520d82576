// What a QUIC connection keeps of one stream: bytes waiting to be sent or acknowledged, bytes
// received and not yet read, and how each direction ended.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace moq_native {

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
	bool fin_requested = false;
	bool fin_sent = false;
	std::optional<uint64_t> reset_code;   // we reset it
	std::optional<uint64_t> stopped_code; // the peer asked us to stop
	bool write_shut = false;              // it did, and its code is not known yet

	// Receive side.
	std::deque<uint8_t> received;
	bool fin_received = false;
	std::optional<uint64_t> peer_reset_code;
	bool stop_sent = false;
	uint64_t stop_code = 0;

	bool closed = false;
	uint64_t close_code = 0;
	bool released = false;     // waits for the close before it is forgotten
	bool change_noted = false; // listed among the changed streams

	bool has_unsent() const
	{
		return !reset_code && !stopped_code && !write_shut &&
		       (send_chunk < chunks.size() || (fin_requested && !fin_sent));
	}
	bool writable() const { return !fin_requested && !reset_code && !stopped_code && !write_shut && !closed; }
	bool stopped_by_peer() const { return stopped_code || write_shut; }
};

} // namespace moq_native
