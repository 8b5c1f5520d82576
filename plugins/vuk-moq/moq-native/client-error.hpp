// An error of the QUIC and TLS client: a fixed message and, where there is one, its cause.
#pragma once

#include <string>

namespace moq_native {

struct ClientError {
	std::string message;
	std::string cause;

	// "message: cause", or the message alone.
	std::string text() const { return cause.empty() ? message : message + ": " + cause; }
};

} // namespace moq_native
