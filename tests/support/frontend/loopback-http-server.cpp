// One connection at a time is enough: every request of the program opens its own.
#include "support/frontend/loopback-http-server.hpp"

#include "support/wait-until.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Serves scripted HTTP answers to a test from one background thread. The constructor opens the
// listener and the stop pipe before it starts that thread, which takes one connection at a time:
// read a request, record it, take the next scripted answer, reply, close. The script and the
// recorded requests are shared with the test's thread under the mutex. Each wait for input also
// watches the stop pipe, so the destructor can end the thread while a client is idle.
const char *reason(int status)
{
	switch (status) {
	case 200:
		return "OK";
	case 404:
		return "Not Found";
	case 500:
		return "Internal Server Error";
	default:
		return "Status";
	}
}

// Waits for the connection or the stop pipe; false when the server stops.
bool wait_readable(int descriptor, int stop)
{
	pollfd fds[2] = {{descriptor, POLLIN, 0}, {stop, POLLIN, 0}};
	for (;;) {
		if (poll(fds, 2, -1) < 0)
			return false;
		// Stopping wins over pending data. The stop byte is never read, so every later wait
		// returns false too and Serve ends after ServeConnection has returned.
		if (fds[1].revents)
			return false;
		if (fds[0].revents)
			return true;
	}
}

void send_all(int descriptor, const std::string &data)
{
	size_t sent = 0;
	while (sent < data.size()) {
		// MSG_NOSIGNAL turns a client that has gone away into an error return instead of a SIGPIPE
		// that would end the test process.
		const ssize_t written = send(descriptor, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
		if (written <= 0)
			return;
		sent += static_cast<size_t>(written);
	}
}

} // namespace

std::string RecordedRequest::Header(const std::string &name) const
{
	const int index = HeaderIndex(name);
	if (index < 0)
		return {};
	const std::string &line = headers[static_cast<size_t>(index)];
	// For "Accept: x" and the name "Accept", start is 7, just past the colon, and moves to 8 past
	// the space.
	size_t start = name.size() + 1;
	while (start < line.size() && line[start] == ' ')
		start++;
	return line.substr(start);
}

bool RecordedRequest::HasHeader(const std::string &name) const
{
	return HeaderIndex(name) >= 0;
}

int RecordedRequest::HeaderIndex(const std::string &name) const
{
	// The size test keeps the index in range, and the colon test stops "Content" from matching
	// "Content-Length: 5".
	for (size_t i = 0; i < headers.size(); i++)
		if (headers[i].size() > name.size() && headers[i][name.size()] == ':' &&
		    strncasecmp(headers[i].c_str(), name.c_str(), name.size()) == 0)
			return static_cast<int>(i);
	return -1;
}

LoopbackHttpServer::LoopbackHttpServer()
{
	listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof(address);
	// The port is left at 0, so the system picks a free one; getsockname writes it back into
	// address.
	if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
	    listen(listener, 8) != 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0 ||
	    pipe2(stop_pipe, O_CLOEXEC) != 0)
		throw std::runtime_error("the loopback HTTP server could not listen");
	port = ntohs(address.sin_port);
	thread = std::thread([this]() { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
	const char stop = 1;
	(void)!write(stop_pipe[1], &stop, 1);
	// Joined before the descriptors are closed, because the thread still polls them until it ends.
	thread.join();
	close(listener);
	close(stop_pipe[0]);
	close(stop_pipe[1]);
}

std::string LoopbackHttpServer::Url(const std::string &path) const
{
	return "http://127.0.0.1:" + std::to_string(port) + path;
}

void LoopbackHttpServer::Respond(ScriptedResponse response)
{
	std::lock_guard<std::mutex> lock(mutex);
	script.push_back(std::move(response));
}

std::vector<RecordedRequest> LoopbackHttpServer::Requests() const
{
	std::lock_guard<std::mutex> lock(mutex);
	return requests;
}

bool LoopbackHttpServer::WaitForRequests(size_t count) const
{
	return vuk_test::wait_until([&]() { return Requests().size() >= count; });
}

void LoopbackHttpServer::Serve()
{
	while (wait_readable(listener, stop_pipe[0])) {
		const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
		if (connection < 0)
			continue;
		ServeConnection(connection);
		close(connection);
	}
}

void LoopbackHttpServer::ServeConnection(int connection)
{
	std::string data;
	size_t header_end = std::string::npos;
	char buffer[4096];
	while (header_end == std::string::npos) {
		if (!wait_readable(connection, stop_pipe[0]))
			return;
		const ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
		if (got <= 0)
			return;
		data.append(buffer, static_cast<size_t>(got));
		// Searches all the data again, since the blank line may be split between two reads.
		header_end = data.find("\r\n\r\n");
	}

	RecordedRequest request;
	size_t line_start = 0;
	bool first = true;
	while (line_start < header_end) {
		// Always finds an end: header_end is itself the line break of the last header line.
		const size_t line_end = data.find("\r\n", line_start);
		const std::string line = data.substr(line_start, line_end - line_start);
		line_start = line_end + 2;
		if (first) {
			const size_t space = line.find(' ');
			request.method = line.substr(0, space);
			// "GET /a HTTP/1.1" has spaces at 3 and 6, so two characters from 4 give "/a".
			request.target = line.substr(space + 1, line.rfind(' ') - space - 1);
			first = false;
		} else {
			request.headers.push_back(line);
		}
	}
	const size_t body_length =
		request.HasHeader("Content-Length") ? std::stoul(request.Header("Content-Length")) : 0;
	// The header reads may already have brought part of the body; the loop fetches the rest.
	request.body = data.substr(header_end + 4);
	while (request.body.size() < body_length) {
		if (!wait_readable(connection, stop_pipe[0]))
			return;
		const ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
		if (got <= 0)
			break;
		request.body.append(buffer, static_cast<size_t>(got));
	}

	ScriptedResponse response;
	{
		// Released before answering, so a stalled connection does not block Respond or Requests.
		std::lock_guard<std::mutex> lock(mutex);
		requests.push_back(request);
		if (!script.empty()) {
			response = std::move(script.front());
			script.pop_front();
		}
	}
	if (response.stall) {
		// Until the client gives up: a read of 0 or an error, or the server stopping.
		while (wait_readable(connection, stop_pipe[0]))
			if (recv(connection, buffer, sizeof(buffer), 0) <= 0)
				return;
		return;
	}

	std::string reply = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
	for (const std::string &line : response.headers)
		reply += line + "\r\n";
	reply += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
	reply += response.body;
	send_all(connection, reply);
}
