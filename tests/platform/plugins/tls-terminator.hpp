// A TLS end on a free loopback port with a self-signed certificate: it takes connections, answers
// their handshakes and keeps every byte a client sends through them, answering nothing else.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace plugin_test {

class tls_terminator {
      public:
	tls_terminator();
	~tls_terminator();
	tls_terminator(const tls_terminator &) = delete;
	tls_terminator &operator=(const tls_terminator &) = delete;

	std::string address(const char *scheme, const char *path) const;
	// Connections taken, whether or not their handshake ended.
	int connections() const { return taken_connections; }
	// Every byte clients sent inside their sessions.
	std::string received() const;

      private:
	void serve();
	void serve_one(int connection);

	struct credentials;
	credentials *own;
	uint16_t port = 0;
	int listening = -1;
	std::atomic<bool> quit{false};
	std::atomic<int> taken_connections{0};
	mutable std::mutex mutex;
	std::string bytes;
	std::thread thread;
};

} // namespace plugin_test
