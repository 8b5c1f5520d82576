// An error of the QUIC and TLS client: a fixed message and, where there is one, its cause.
#pragma once

#include <string>

namespace moq_native {

struct ClientError {
	std::string message;
	std::string cause;
	// The server's certificate failed verification or its pin: no other transport may stand in.
	bool peer_refused = false;

	// "message: cause", or the message alone.
	std::string text() const { return cause.empty() ? message : message + ": " + cause; }
};

} // namespace moq_native
