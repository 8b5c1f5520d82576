// A "/certificate.sha256" responder on 127.0.0.1 with a settable status and body, or silent.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FingerprintResponder {
      public:
	// On the given TCP port, or one the system picks; port() is 0 when the port was taken.
	explicit FingerprintResponder(uint16_t port = 0);
	~FingerprintResponder();

	uint16_t port() const { return port_; }
	// Raw extra header lines, e.g. "Location: http://...\r\n".
	void set_reply(int status, std::string body, std::string headers = "");
	// Accepts and reads but never answers.
	void set_silent(bool silent) { silent_ = silent; }
	// Leaves connections in the backlog: they are made, but nothing on this side holds them.
	void set_accepting(bool accepting) { accepting_ = accepting; }
	// The request lines received so far ("GET /certificate.sha256 HTTP/1.1").
	std::vector<std::string> requests() const;

      private:
	void serve();
	int listener_ = -1;
	uint16_t port_ = 0;
	std::atomic<bool> stopping_{false};
	std::atomic<bool> silent_{false};
	std::atomic<bool> accepting_{true};
	mutable std::mutex mutex_;
	int status_ = 200;
	std::string body_;
	std::string headers_;
	std::vector<std::string> requests_;
	std::thread thread_;
};
