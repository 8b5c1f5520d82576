// An HTTP server on 127.0.0.1 that plays a network stream going down and coming back: it refuses
// every request until given bytes to serve, serves them to one connection, then drops it.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

enum class stream_drop {
	// The connection closes after the bytes, with no end marked in the stream.
	close,
	// Chunked transfer, ended with its last chunk: a stream that ends as it should.
	end_cleanly,
	// The connection stays open and nothing more comes.
	go_silent,
};

class loopback_stream_server {
      public:
	loopback_stream_server();
	~loopback_stream_server();
	loopback_stream_server(const loopback_stream_server &) = delete;
	loopback_stream_server &operator=(const loopback_stream_server &) = delete;

	std::string url() const;
	// The next connection gets these bytes and then the drop; the ones after it are refused again.
	void serve_next(std::string bytes, stream_drop drop);
	// From now on every request is taken and never answered.
	void answer_nothing();
	int connections() const { return accepted.load(); }

      private:
	struct reply {
		std::string bytes;
		stream_drop drop = stream_drop::close;
	};

	void accept_connections();
	void handle(int connection, std::optional<reply> plan, bool answer);
	bool read_request(int connection);
	bool send_all(int connection, const std::string &bytes);
	void wait_for_peer_to_close(int connection);
	bool wait_for(int connection, short events);

	int listener = -1;
	int stop_pipe[2] = {-1, -1};
	int port = 0;
	std::atomic<int> accepted{0};
	std::mutex mutex;
	std::optional<reply> next_reply;
	bool answering = true;
	std::vector<std::thread> handlers;
	std::thread acceptor;
};
