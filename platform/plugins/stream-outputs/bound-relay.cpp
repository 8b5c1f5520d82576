// The relay's sockets: a connect from the bound address that a stop can interrupt, then one thread
// that carries the bytes both ways, reading a side only once what it sent before has gone on, so a
// slow server holds the client back as a direct connection would.
#include "bound-relay.hpp"

#include "libvuk/util/base.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// How often a blocked connect or flush asks the interrupt.
constexpr int interrupt_poll_ms = 100;
// A CONNECT request is a line and a few headers.
constexpr size_t max_tunnel_request = 8192;
// Must stay larger than what answer_tunnel() can gather, at most 8192 + 1024 = 9216 bytes, because
// relay_bytes() copies the bytes read past the request into a buffer of this size.
constexpr size_t relay_buffer_size = 64 * 1024;
// The blank line ends the headers; what follows it belongs to the stream.
constexpr char tunnel_answer[] = "HTTP/1.1 200 Connection established\r\n\r\n";

using addrinfo_list = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

addrinfo_list lookup_addresses(const char *host, const char *port, int family, int flags)
{
	addrinfo hints = {};
	hints.ai_family = family;
	hints.ai_socktype = SOCK_STREAM;
	hints.ai_flags = flags;
	addrinfo *found = nullptr;
	if (getaddrinfo(host, port, &hints, &found) != 0)
		found = nullptr;
	return addrinfo_list(found, freeaddrinfo);
}

const char *family_name(int family)
{
	return family == AF_INET ? "IPv4" : "IPv6";
}

// 0 once connected, else the errno of the failure; EINTR when the interrupt asked to stop.
int connect_interruptibly(int fd, const addrinfo &target, int (*interrupt)(void *), void *param)
{
	if (::connect(fd, target.ai_addr, target.ai_addrlen) == 0)
		return 0;
	if (errno != EINPROGRESS)
		return errno;
	// The connect goes on in the kernel, and the socket becomes writable when it succeeds or
	// fails. Waking every 100 ms bounds how long a stop has to wait.
	for (;;) {
		if (interrupt && interrupt(param))
			return EINTR;
		pollfd wait = {fd, POLLOUT, 0};
		const int ready = poll(&wait, 1, interrupt_poll_ms);
		if (ready < 0 && errno != EINTR)
			return errno;
		if (ready > 0)
			break;
	}
	// Writable does not mean connected; SO_ERROR holds the outcome, 0 for success.
	int error = 0;
	socklen_t length = sizeof(error);
	getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
	return error;
}

// A loopback listener for the one client; -1 when none could be made.
int listen_on_loopback(uint16_t &port)
{
	const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof(address);
	// The port was left at 0 for the kernel to choose; getsockname() then overwrites the address
	// with the one it picked.
	if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || listen(fd, 1) != 0 ||
	    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
		if (fd >= 0)
			close(fd);
		return -1;
	}
	port = ntohs(address.sin_port);
	return fd;
}

// The kernel's inode of the loopback TCP socket from local_port to remote_port, 0 when none is listed.
unsigned long loopback_socket_inode(uint16_t local_port, uint16_t remote_port)
{
	char local[16], remote[16];
	std::snprintf(local, sizeof(local), "0100007F:%04X", local_port);
	std::snprintf(remote, sizeof(remote), "0100007F:%04X", remote_port);
	std::ifstream table("/proc/net/tcp");
	std::string line;
	std::getline(table, line);
	while (std::getline(table, line)) {
		std::istringstream fields(line);
		std::string slot, from, to, state, queues, timer, retransmits, uid, timeout;
		unsigned long inode = 0;
		fields >> slot >> from >> to >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
		// Both ends of a loopback connection are in the table with the ports swapped; given the
		// caller's port as the local one, this finds the caller's entry and not the accepted one.
		if (from == local && to == remote)
			return inode;
	}
	return 0;
}

// Whether the caller's end of the connection is a socket of this process: the listener is on
// loopback, where any local program could call it first.
bool called_from_this_process(int connection, uint16_t listening_port)
{
	sockaddr_in peer = {};
	socklen_t length = sizeof(peer);
	if (getpeername(connection, reinterpret_cast<sockaddr *>(&peer), &length) != 0 || peer.sin_family != AF_INET)
		return false;
	const unsigned long inode = loopback_socket_inode(ntohs(peer.sin_port), listening_port);
	if (!inode)
		return false;
	// An open socket appears under /proc/self/fd as a link to socket:[inode], so finding that text
	// shows that this process holds the descriptor.
	const std::string wanted = "socket:[" + std::to_string(inode) + "]";
	std::error_code error;
	for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
		std::error_code unreadable;
		if (std::filesystem::read_symlink(entry.path(), unreadable).string() == wanted)
			return true;
	}
	return false;
}

// Bytes on their way from one socket to the other.
struct relay_direction {
	relay_direction(int from_fd, int to_fd) : from(from_fd), to(to_fd), buffer(relay_buffer_size) {}

	int from;
	int to;
	// Bytes from begin up to end are still to be sent. The buffer is refilled from its start once
	// it is empty, so no bytes are shifted within it.
	std::vector<char> buffer;
	size_t begin = 0, end = 0;
	// Set when the sender has closed its side; shut follows once the buffer has drained and the
	// receiver has been told.
	bool from_ended = false;
	bool shut = false;

	bool pending() const { return begin < end; }
	bool wants_read() const { return !pending() && !from_ended; }
};

// False when the direction failed; a read of 0 ends its side.
bool move_bytes(relay_direction &direction, short from_events, short to_events)
{
	if (direction.pending() && (to_events & (POLLOUT | POLLERR | POLLHUP))) {
		const ssize_t sent = send(direction.to, direction.buffer.data() + direction.begin,
					  direction.end - direction.begin, MSG_NOSIGNAL);
		if (sent < 0 && errno != EAGAIN && errno != EINTR)
			return false;
		// A partial send keeps the rest: of 1000 bytes with 400 sent, begin moves to 400 and 600
		// remain for later rounds.
		if (sent > 0)
			direction.begin += static_cast<size_t>(sent);
	}
	if (direction.wants_read() && (from_events & (POLLIN | POLLERR | POLLHUP))) {
		const ssize_t received = recv(direction.from, direction.buffer.data(), direction.buffer.size(), 0);
		if (received < 0 && errno != EAGAIN && errno != EINTR)
			return false;
		if (received == 0)
			direction.from_ended = true;
		if (received > 0) {
			direction.begin = 0;
			direction.end = static_cast<size_t>(received);
		}
	} else if (!direction.wants_read() && (from_events & (POLLERR | POLLNVAL))) {
		// With no read due, recv() would not report the broken socket and the poll could keep
		// waking for it.
		return false;
	}
	// The end is passed on after the last buffered byte, so the receiver gets everything first;
	// the other direction keeps running.
	if (direction.from_ended && !direction.pending() && !direction.shut) {
		shutdown(direction.to, SHUT_WR);
		direction.shut = true;
	}
	return true;
}

} // namespace

// Connects outward from the given address first, then opens the loopback listener and hands all
// descriptors to a new relay, whose thread carries the stream. Null means no relay:
// address_missing or text tells why, and an interrupted attempt sets neither.
std::unique_ptr<bound_relay> bound_relay::connect(const relay_request &request, relay_failure &failure)
{
	const addrinfo_list local =
		lookup_addresses(request.local_address.c_str(), nullptr, AF_UNSPEC, AI_NUMERICHOST | AI_PASSIVE);
	if (!local) {
		failure.address_missing = true;
		return nullptr;
	}
	// The local address fixes the family for the lookup and sockets below, as a socket bound to
	// one family cannot reach the other.
	const int family = local->ai_family;
	if ((request.family == ip_family::ipv4 && family != AF_INET) ||
	    (request.family == ip_family::ipv6 && family != AF_INET6)) {
		failure.text =
			"the address to send from, " + request.local_address + ", is not of the chosen IP family";
		return nullptr;
	}
	const addrinfo_list targets = lookup_addresses(request.host.c_str(), request.port.c_str(), family, 0);
	if (!targets) {
		// Appended in place: GCC 12 warns falsely on a chain of temporaries (-Warray-bounds).
		failure.text = "no ";
		failure.text += family_name(family);
		failure.text += " address for ";
		failure.text += request.host;
		return nullptr;
	}
	int connect_error = 0;
	for (const addrinfo *target = targets.get(); target; target = target->ai_next) {
		const int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
		if (fd < 0) {
			connect_error = errno;
			continue;
		}
		// No service was given in the local lookup, so the source port is 0 and the kernel picks
		// it. A failure here ends the attempt, since the next target would use the same address.
		if (bind(fd, local->ai_addr, local->ai_addrlen) != 0) {
			// The address went with its interface, or was never this machine's.
			const int bind_error = errno;
			close(fd);
			failure.address_missing = bind_error == EADDRNOTAVAIL || bind_error == EINVAL;
			if (!failure.address_missing)
				failure.text = "could not send from " + request.local_address + ": " +
					       std::strerror(bind_error);
			return nullptr;
		}
		if (request.send_buffer_bytes > 0)
			setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &request.send_buffer_bytes,
				   sizeof(request.send_buffer_bytes));
		connect_error = connect_interruptibly(fd, *target, request.interrupt, request.interrupt_param);
		if (connect_error == EINTR) {
			close(fd);
			return nullptr;
		}
		if (connect_error) {
			close(fd);
			continue;
		}
		uint16_t port = 0;
		const int listening = listen_on_loopback(port);
		const int wake = listening < 0 ? -1 : eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
		if (wake < 0) {
			connect_error = errno;
			for (const int opened : {fd, listening})
				if (opened >= 0)
					close(opened);
			break;
		}
		return std::unique_ptr<bound_relay>(new bound_relay(fd, listening, wake, port, request));
	}
	failure.text = "could not connect to " + request.host + " from " + request.local_address + ": " +
		       std::strerror(connect_error ? connect_error : ECONNREFUSED);
	return nullptr;
}

// The thread starts inside the initialiser list, so it has to be initialised after the members
// that run() reads, which it may do at once.
bound_relay::bound_relay(int outgoing, int listening, int wake, uint16_t port, const relay_request &request)
    : outgoing_fd(outgoing), listening_fd(listening), wake_fd(wake), listening_port(port), tunnel(request.tunnel),
      interrupt(request.interrupt), interrupt_param(request.interrupt_param), thread([this] { run(); })
{
}

// The order matters: quit and the wake end the thread's wait, and wake_fd stays open until the
// join because the thread polls it. run() closes the other descriptors.
bound_relay::~bound_relay()
{
	quit = true;
	const uint64_t one = 1;
	if (write(wake_fd, &one, sizeof(one)) < 0)
		blog(LOG_WARNING, "Could not wake the stream's relay: %s", std::strerror(errno));
	thread.join();
	close(wake_fd);
}

bool bound_relay::interrupted() const
{
	return interrupt && interrupt(interrupt_param);
}

// True once the client has ended its side and the relay has handed its last bytes to the outgoing
// socket; the server may not have received them yet. The wait runs in short steps because the
// interrupt is a function to ask and does not signal the condition variable.
bool bound_relay::wait_flushed(std::chrono::milliseconds timeout)
{
	const auto deadline = std::chrono::steady_clock::now() + timeout;
	std::unique_lock lock(mutex);
	while (!flushed && !ended && !interrupted() && std::chrono::steady_clock::now() < deadline)
		changed.wait_for(lock, std::chrono::milliseconds(interrupt_poll_ms));
	return flushed;
}

// The thread's body: one client, an optional tunnel handshake, then the relaying. Whichever stage
// fails, the descriptors are closed and ended is set, so that wait_flushed() does not sit out its
// timeout.
void bound_relay::run()
{
	if (accept_client() && (!tunnel || answer_tunnel()))
		relay_bytes();
	for (int *fd : {&listening_fd, &client_fd, &outgoing_fd})
		if (*fd >= 0) {
			close(*fd);
			*fd = -1;
		}
	std::lock_guard lock(mutex);
	ended = true;
	changed.notify_all();
}

bool bound_relay::accept_client()
{
	pollfd waits[2] = {{listening_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
	while (!quit) {
		if (poll(waits, 2, -1) < 0 && errno != EINTR)
			return false;
		if (waits[1].revents)
			return false;
		if (waits[0].revents) {
			client_fd = accept4(listening_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
			if (client_fd >= 0 && called_from_this_process(client_fd, listening_port))
				break;
			if (client_fd >= 0) {
				blog(LOG_WARNING, "The stream's relay refused a connection from another program");
				close(client_fd);
				client_fd = -1;
				continue;
			}
			if (errno != EAGAIN && errno != EINTR)
				return false;
		}
	}
	// The relay serves one client; closing the listener refuses later callers.
	close(listening_fd);
	listening_fd = -1;
	return client_fd >= 0;
}

// Reads an HTTP CONNECT request and answers it. The host it names is not looked at, because the
// outgoing connection already exists.
bool bound_relay::answer_tunnel()
{
	std::string request;
	pollfd waits[2] = {{client_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
	size_t header_end = std::string::npos;
	while (header_end == std::string::npos) {
		if (request.size() > max_tunnel_request || (poll(waits, 2, -1) < 0 && errno != EINTR) ||
		    waits[1].revents)
			return false;
		char chunk[1024];
		const ssize_t received = recv(client_fd, chunk, sizeof(chunk), 0);
		if (received == 0 || (received < 0 && errno != EAGAIN && errno != EINTR))
			return false;
		if (received > 0)
			request.append(chunk, static_cast<size_t>(received));
		// Searched over the whole text, since the blank line may be split between two reads.
		header_end = request.find("\r\n\r\n");
	}
	if (request.rfind("CONNECT ", 0) != 0) {
		blog(LOG_WARNING, "The stream's relay was asked for something other than a connection");
		return false;
	}
	// The client may have sent stream data right behind the request; relay_bytes() forwards it
	// first.
	early_bytes = request.substr(header_end + 4);
	// The answer is short enough for an empty socket buffer.
	return send(client_fd, tunnel_answer, sizeof(tunnel_answer) - 1, MSG_NOSIGNAL) ==
	       static_cast<ssize_t>(sizeof(tunnel_answer) - 1);
}

void bound_relay::relay_bytes()
{
	relay_direction up{client_fd, outgoing_fd};
	relay_direction down{outgoing_fd, client_fd};
	// Counting the early bytes as pending makes the first poll wait to send them before reading
	// more.
	std::memcpy(up.buffer.data(), early_bytes.data(), early_bytes.size());
	up.end = early_bytes.size();
	while (!quit && !(up.shut && down.shut)) {
		// A side with nothing to do is left out: a hung-up socket would wake the poll at once.
		const auto wait_for = [](int fd, const relay_direction &reading, const relay_direction &writing) {
			const short events = static_cast<short>((reading.wants_read() ? POLLIN : 0) |
								(writing.pending() ? POLLOUT : 0));
			return pollfd{events ? fd : -1, events, 0};
		};
		pollfd waits[3] = {
			wait_for(client_fd, up, down), wait_for(outgoing_fd, down, up), {wake_fd, POLLIN, 0}};
		if (poll(waits, 3, -1) < 0 && errno != EINTR)
			return;
		if (waits[2].revents)
			return;
		const bool was_shut = up.shut;
		if (!move_bytes(up, waits[0].revents, waits[1].revents) ||
		    !move_bytes(down, waits[1].revents, waits[0].revents))
			return;
		// Signalled once, when the upward direction closes; the loop goes on for what the server
		// still sends.
		if (up.shut && !was_shut) {
			std::lock_guard lock(mutex);
			flushed = true;
			changed.notify_all();
		}
	}
}
