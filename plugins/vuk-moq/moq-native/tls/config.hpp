// The base TLS client configuration every connection attempt starts from: TLS 1.3 only, the trust
// anchors, and whether server certificates are verified.
#pragma once

#include "moq-lite/result.hpp"
#include "moq-native/client-error.hpp"

#include <gnutls/gnutls.h>

#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace moq_native {

// TLS 1.3 only; suites and groups in order of preference. QUIC forbids the compatibility mode.
inline constexpr const char *tls_priorities =
	"NONE:+VERS-TLS1.3:+AES-256-GCM:+AES-128-GCM:+CHACHA20-POLY1305:+AEAD:+GROUP-X25519:"
	"+GROUP-SECP256R1:+GROUP-SECP384R1:+SIGN-ALL:+CTYPE-X509:+COMP-NULL:%DISABLE_TLS13_COMPAT_MODE";

// Adds one DER certificate as a trust anchor and counts it; "failed to add root cert" when refused.
std::optional<ClientError> add_root(gnutls_certificate_credentials_t credentials, const std::vector<uint8_t> &der,
				    size_t &count);

class TlsConfig {
      public:
	// Trust anchors from the files given (the first certificate of each), else the system store.
	static moq_lite::Result<std::shared_ptr<const TlsConfig>, ClientError>
	build(const std::vector<std::string> &roots, std::optional<bool> disable_verify);

	~TlsConfig();
	TlsConfig(const TlsConfig &) = delete;
	TlsConfig &operator=(const TlsConfig &) = delete;

	gnutls_certificate_credentials_t credentials() const { return credentials_; }
	gnutls_priority_t priorities() const { return priorities_; }
	bool verify_disabled() const { return verify_disabled_; }
	size_t root_count() const { return root_count_; }

      private:
	TlsConfig() = default;
	gnutls_certificate_credentials_t credentials_ = nullptr;
	gnutls_priority_t priorities_ = nullptr;
	bool verify_disabled_ = false;
	size_t root_count_ = 0;
};

} // namespace moq_native
