// A one-connection RTMP receiving end on a free loopback port: libavformat listens in a thread and
// reads the FLV it is sent, until the peer ends it or a set number of packets came; it may stop
// reading for a while, as a server behind a slow link does. Or it keeps the FLV bytes as they came,
// for tags that libavformat's demuxer does not read.
#pragma once

#include "platform/plugins/media-probe.hpp"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace plugin_test {

// A loopback TCP port that nothing listens on when the call returns.
uint16_t free_loopback_port();
// A socket listening on a free port of 127.0.0.1, which it fills in.
int loopback_listener_socket(uint16_t &port);
// A blocking socket connected to the port of 127.0.0.1, or -1 when nothing took the call.
int loopback_connection(uint16_t port);

class rtmp_receiver {
      public:
	// On a port of its own, or on the one given (a second end in place of a first one). Past
	// stall_after_packets it reads nothing more until resume_reading(), with a small receive buffer so
	// that the sender soon has to wait.
	explicit rtmp_receiver(size_t close_after_packets = std::numeric_limits<size_t>::max(), uint16_t port = 0,
			       size_t stall_after_packets = std::numeric_limits<size_t>::max());
	// Keeps the raw FLV bytes instead of reading packets.
	struct raw_flv_t {};
	static constexpr raw_flv_t raw_flv{};
	explicit rtmp_receiver(raw_flv_t);
	~rtmp_receiver();
	rtmp_receiver(const rtmp_receiver &) = delete;
	rtmp_receiver &operator=(const rtmp_receiver &) = delete;

	// The address a service is given: "rtmp://127.0.0.1:<port>/live".
	std::string server() const;
	uint16_t listening_port() const { return port; }
	// Waits (long) until the port takes connections; a connection before then would be refused.
	bool wait_listening() const;
	bool wait_for_packets(size_t count) const;
	// Waits (long) until the connection is over.
	bool wait_finished() const;
	void resume_reading();
	// What was read, by stream; whole once finished.
	probed_file received() const;
	// The FLV bytes received so far, in raw mode.
	std::vector<uint8_t> received_bytes() const;

      private:
	void receive();
	void receive_bytes();

	uint16_t port;
	size_t close_after;
	const size_t stall_after;
	std::atomic<bool> quit{false};
	bool reading_resumed = false;
	std::condition_variable resumed;
	std::atomic<bool> finished{false};
	std::atomic<size_t> packets{0};
	mutable std::mutex mutex;
	probed_file file;
	std::vector<uint8_t> bytes;
	std::thread thread;
};

} // namespace plugin_test
