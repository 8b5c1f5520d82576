// The readiness of every QUIC endpoint's socket on one io_context, from one epoll set of its own
// that the io_context's reactor watches as a whole. Many endpoints on one thread (a client per
// subscription) get their datagrams at the same moments: one wake-up serves every socket that has
// some, where a wait of each socket's own would go through the reactor once per datagram and
// register the socket anew every time.
#pragma once

#include <asio/execution_context.hpp>
#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace moq_native::detail {

class SocketPoller : public asio::execution_context::service {
      public:
	using key_type = SocketPoller;
	static inline asio::execution_context::id id;

	// Readable: datagrams or an error are queued. Writable: the socket takes more again.
	struct Ready {
		bool readable = false;
		bool writable = false;
	};
	class Watcher {
	      public:
		virtual void on_socket_ready(Ready ready) = 0;

	      protected:
		~Watcher() = default;
	};

	explicit SocketPoller(asio::execution_context &context);
	// The io_context's own, made on first use.
	static SocketPoller &of(asio::io_context &io);

	// From any thread. The watcher hears on the io_context's thread, without the poller's lock, as
	// long as the socket is readable (and writable, while asked for) and the watcher lives; a remove
	// from another thread may cross a report on its way. The socket's key, 0 when the system refuses.
	uint64_t add(int socket, std::weak_ptr<Watcher> watcher);
	void remove(uint64_t key);
	// Whether writability is reported too, until the next call.
	void watch_writable(uint64_t key, bool watch);

      private:
	void shutdown() override;
	void wait();
	void on_ready();

	struct Socket {
		int fd;
		std::weak_ptr<Watcher> watcher;
	};
	asio::posix::stream_descriptor epoll_;
	std::mutex lock_;
	std::unordered_map<uint64_t, Socket> sockets_; // under the lock
	uint64_t next_key_ = 1;                        // under the lock
	bool waiting_ = false;                         // under the lock
	bool shut_ = false;                            // under the lock
};

} // namespace moq_native::detail
