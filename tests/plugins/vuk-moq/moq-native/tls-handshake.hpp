// A TLS handshake over a socket pair between a client session set up by a TlsAttempt and a GnuTLS
// server presenting the given chain.
#pragma once

#include "moq-native/tls/attempt.hpp"

#include <string>

struct HandshakeOutcome {
	int client_rc = 0;
	int server_rc = 0;
	// The name the client sent, empty when none.
	std::string server_name;
	std::string cipher;
};

HandshakeOutcome tls_handshake(moq_native::TlsAttempt &attempt, const std::string &chain_pem,
			       const std::string &key_pem, const char *server_priorities = "NORMAL");
