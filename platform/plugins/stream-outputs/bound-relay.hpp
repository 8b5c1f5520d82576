// A loopback relay for a stream's one connection, opened from a chosen local address: libavformat's
// TCP here always lets the system pick the address, so it connects to the relay instead. For TLS the
// relay answers as an HTTP proxy (CONNECT), so the TLS session still names the server's host.
#pragma once

#include "stream-address.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct relay_request {
	std::string local_address;
	std::string host;
	std::string port;
	ip_family family = ip_family::any;
	// The client asks for the connection with an HTTP CONNECT first.
	bool tunnel = false;
	// The outgoing socket's send buffer, 0 for the system's.
	int send_buffer_bytes = 0;
	// Asked while connecting or flushing blocks: non-zero gives up.
	int (*interrupt)(void *param) = nullptr;
	void *interrupt_param = nullptr;
};

// Why no relay came: the local address is not this machine's, or another failure that the text
// names; neither, when the interrupt asked to stop.
struct relay_failure {
	bool address_missing = false;
	std::string text;
};

class bound_relay {
      public:
	// Connects from the local address to the host; null when that cannot be done.
	static std::unique_ptr<bound_relay> connect(const relay_request &request, relay_failure &failure);
	~bound_relay();
	bound_relay(const bound_relay &) = delete;
	bound_relay &operator=(const bound_relay &) = delete;

	// The loopback port the client connects to.
	uint16_t port() const { return listening_port; }
	// Waits until what the client sent before it closed its side has gone out; false when the
	// interrupt, the timeout or a failure came first.
	bool wait_flushed(std::chrono::milliseconds timeout);

      private:
	bound_relay(int outgoing, int listening, int wake, uint16_t port, const relay_request &request);
	void run();
	bool accept_client();
	bool answer_tunnel();
	void relay_bytes();
	bool interrupted() const;

	int outgoing_fd;
	int listening_fd;
	int client_fd = -1;
	int wake_fd;
	uint16_t listening_port;
	bool tunnel;
	int (*interrupt)(void *param);
	void *interrupt_param;
	// Bytes after the client's CONNECT request, already meant for the server.
	std::string early_bytes;

	std::atomic<bool> quit{false};
	std::mutex mutex;
	std::condition_variable changed;
	bool flushed = false;
	bool ended = false;
	std::thread thread;
};
