// One connection attempt's TLS side: the server name, the verifier (the standard one, the pin, or
// none) and the key log, installed into the attempt's GnuTLS client session.
#pragma once

#include "moq-native/tls/key-log.hpp"
#include "moq-native/tls/config.hpp"

#include <gnutls/gnutls.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace moq_native {

// The SHA-256 of the certificate's DER bytes.
std::vector<uint8_t> certificate_fingerprint(const uint8_t *der, size_t size);

class TlsAttempt {
      public:
	// A pin replaces whichever verifier the configuration has; the key log is for QUIC attempts.
	TlsAttempt(std::shared_ptr<const TlsConfig> config, std::string host,
		   std::optional<std::vector<uint8_t>> fingerprint, bool key_log);
	TlsAttempt(const TlsAttempt &) = delete;
	TlsAttempt &operator=(const TlsAttempt &) = delete;

	// Sets priorities, credentials, server name, verifier and key log on a client session, which
	// must not outlive this attempt. ALPN is the caller's.
	moq_lite::Result<bool, ClientError> install(gnutls_session_t session);

	// Why the verifier refused the server's certificate, if it did ("fingerprint mismatch").
	const std::string &verify_failure() const { return verify_failure_; }

      private:
	static int verify(gnutls_session_t session);
	static int write_key(gnutls_session_t session, const char *label, const gnutls_datum_t *secret);
	int verify_pin(gnutls_session_t session);

	std::shared_ptr<const TlsConfig> config_;
	std::string host_;
	bool host_is_address_ = false;
	std::optional<std::vector<uint8_t>> fingerprint_;
	std::unique_ptr<KeyLog> key_log_;
	std::string verify_failure_;
};

} // namespace moq_native
