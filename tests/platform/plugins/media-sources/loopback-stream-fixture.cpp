// The loopback stream server: one thread accepts, one thread per connection answers it; a pipe
// that becomes readable at the end wakes every wait of theirs.
#include "platform/plugins/media-sources/loopback-stream.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

// Port 0 in the address lets the system pick a free port, which getsockname then reads back. The
// acceptor thread starts last because it uses the pipe and the listener at once.
loopback_stream_server::loopback_stream_server()
{
	if (pipe(stop_pipe) != 0)
		std::perror("loopback_stream_server: pipe");
	listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof(address);
	if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || listen(listener, 8) != 0 ||
	    getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
		std::perror("loopback_stream_server: listen");
	port = ntohs(address.sin_port);
	acceptor = std::thread(&loopback_stream_server::accept_connections, this);
}

// The byte is never read, so the pipe stays readable and ends every present and later wait. The
// acceptor is joined first because it adds to handlers; the descriptors close only when no thread
// can still use them.
loopback_stream_server::~loopback_stream_server()
{
	const char stop = 1;
	if (write(stop_pipe[1], &stop, 1) != 1)
		std::perror("loopback_stream_server: write");
	acceptor.join();
	for (std::thread &handler : handlers)
		handler.join();
	close(listener);
	close(stop_pipe[0]);
	close(stop_pipe[1]);
}

std::string loopback_stream_server::url() const
{
	return "http://127.0.0.1:" + std::to_string(port) + "/stream.ts";
}

void loopback_stream_server::serve_next(std::string bytes, stream_drop drop)
{
	std::lock_guard lock(mutex);
	// Replaces a reply that no connection has taken yet.
	next_reply = reply{std::move(bytes), drop};
}

void loopback_stream_server::answer_nothing()
{
	std::lock_guard lock(mutex);
	answering = false;
}

// False when the server is ending.
bool loopback_stream_server::wait_for(int connection, short events)
{
	pollfd watched[2] = {{connection, events, 0}, {stop_pipe[0], POLLIN, 0}};
	// A poll cut short by a signal returns a negative value and is simply repeated.
	while (poll(watched, 2, -1) < 0) {
	}
	// The end of the server wins even when the connection is ready too.
	return !(watched[1].revents & POLLIN);
}

void loopback_stream_server::accept_connections()
{
	while (wait_for(listener, POLLIN)) {
		const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
		if (connection < 0)
			continue;
		// Counted before the request is read, so refused and unanswered connections count as well.
		accepted++;
		std::lock_guard lock(mutex);
		std::optional<reply> plan = std::move(next_reply);
		// Moving from an optional leaves it holding a moved-from value. Without the reset the next
		// connection would be served that instead of the 503.
		next_reply.reset();
		// The answering flag is copied here, so answer_nothing does not reach connections already
		// accepted.
		handlers.emplace_back(&loopback_stream_server::handle, this, connection, std::move(plan), answering);
	}
}

bool loopback_stream_server::read_request(int connection)
{
	std::string request;
	char buffer[1024];
	// Searches all that has come so far, since the blank line ending the request can be split
	// between two reads.
	while (request.find("\r\n\r\n") == std::string::npos) {
		if (!wait_for(connection, POLLIN))
			return false;
		const ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
		if (got <= 0)
			return false;
		request.append(buffer, size_t(got));
	}
	return true;
}

bool loopback_stream_server::send_all(int connection, const std::string &bytes)
{
	size_t sent = 0;
	while (sent < bytes.size()) {
		if (!wait_for(connection, POLLOUT))
			return false;
		// A send may take only part of the bytes, hence the running offset. MSG_NOSIGNAL turns a
		// peer that has gone into an error return instead of a signal that would end the process.
		const ssize_t done = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
		if (done < 0)
			return false;
		sent += size_t(done);
	}
	return true;
}

// A close with the peer's bytes unread would reset the connection and could lose what was sent.
void loopback_stream_server::wait_for_peer_to_close(int connection)
{
	char buffer[256];
	while (wait_for(connection, POLLIN) && recv(connection, buffer, sizeof(buffer), 0) > 0) {
	}
}

void loopback_stream_server::handle(int connection, std::optional<reply> plan, bool answer)
{
	if (!read_request(connection) || !answer) {
		wait_for_peer_to_close(connection);
		close(connection);
		return;
	}
	if (!plan) {
		send_all(connection,
			 "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
		shutdown(connection, SHUT_WR);
		wait_for_peer_to_close(connection);
		close(connection);
		return;
	}
	const bool chunked = plan->drop == stream_drop::end_cleanly;
	std::string head = "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nConnection: close\r\n";
	if (chunked)
		head += "Transfer-Encoding: chunked\r\n";
	head += "\r\n";
	std::string body = plan->bytes;
	if (chunked) {
		char size[32];
		// A chunk starts with its length in hexadecimal: 1316 bytes are announced as 524. The
		// zero-length chunk appended below marks the end of the body.
		std::snprintf(size, sizeof(size), "%zx\r\n", body.size());
		body = size + body + "\r\n0\r\n\r\n";
	}
	// Closing only the sending side lets the peer read everything and then see the end. For
	// go_silent it stays open, so the peer just waits.
	if (send_all(connection, head + body) && plan->drop != stream_drop::go_silent)
		shutdown(connection, SHUT_WR);
	wait_for_peer_to_close(connection);
	close(connection);
}
