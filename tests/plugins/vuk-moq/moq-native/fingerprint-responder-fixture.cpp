// A "/certificate.sha256" responder on 127.0.0.1 with a settable status and body, or silent.
#include "fingerprint-responder.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

FingerprintResponder::FingerprintResponder(uint16_t port)
{
	listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	address.sin_port = htons(port);
	// Another program may hold the port asked for: then the responder serves nothing and says 0.
	if (bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
	    listen(listener_, 16) != 0) {
		close(listener_);
		listener_ = -1;
		return;
	}
	socklen_t size = sizeof address;
	getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size);
	port_ = ntohs(address.sin_port);
	// The thread starts last, so serve() finds listener_ and port_ already set. When bind or
	// listen failed it was not started at all, which is why the destructor asks joinable() first.
	thread_ = std::thread([this] { serve(); });
}

FingerprintResponder::~FingerprintResponder()
{
	// The order matters: the flag ends the loop in serve(), the join waits for it, and the
	// listener closes after that, so the thread doesn't poll a closed descriptor.
	stopping_ = true;
	if (thread_.joinable())
		thread_.join();
	if (listener_ >= 0)
		close(listener_);
}

void FingerprintResponder::set_reply(int status, std::string body, std::string headers)
{
	std::lock_guard lock(mutex_);
	status_ = status;
	body_ = std::move(body);
	headers_ = std::move(headers);
}

std::vector<std::string> FingerprintResponder::requests() const
{
	std::lock_guard lock(mutex_);
	return requests_;
}

void FingerprintResponder::serve()
{
	std::vector<int> silent_clients;
	while (!stopping_) {
		pollfd waiting{listener_, POLLIN, 0};
		// The 20 ms limit lets the loop look at stopping_ again without a client. While accepting_
		// is off, a waiting connection makes poll return at once, so the sleep below keeps the
		// loop from spinning.
		if (poll(&waiting, 1, 20) <= 0 || !accepting_) {
			if (!accepting_)
				usleep(20'000);
			continue;
		}
		const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
		if (client < 0)
			continue;
		std::string request;
		char buffer[4096];
		while (request.find("\r\n\r\n") == std::string::npos) {
			pollfd readable{client, POLLIN, 0};
			if (poll(&readable, 1, 1000) <= 0)
				break;
			const ssize_t n = read(client, buffer, sizeof buffer);
			if (n <= 0)
				break;
			request.append(buffer, static_cast<size_t>(n));
		}
		std::string reply;
		{
			std::lock_guard lock(mutex_);
			// Without a line break find gives npos, and the whole text received is recorded, which
			// is empty for a client that sent nothing.
			requests_.push_back(request.substr(0, request.find("\r\n")));
			reply = "HTTP/1.1 " + std::to_string(status_) +
				" Reply\r\nContent-Length: " + std::to_string(body_.size()) +
				"\r\nConnection: close\r\n" + headers_ + "\r\n" + body_;
		}
		if (silent_) {
			// Kept open until the thread ends, so the client sees neither a reply nor a close.
			silent_clients.push_back(client);
			continue;
		}
		(void)!write(client, reply.data(), reply.size());
		close(client);
	}
	for (int client : silent_clients)
		close(client);
}
