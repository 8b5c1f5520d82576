// What the test relay shows of itself over TLS: a certificate made at start under a test root, its
// fingerprint, and the roots file that lets a client trust it.
#pragma once

#include <gnutls/gnutls.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace moq_test_relay {

class RelayIdentity {
      public:
	// A root and a leaf for localhost, 127.0.0.1 and ::1; with `wrong`, TLS presents instead a leaf of
	// another root, which neither the roots file nor the fingerprint names. Throws when GnuTLS or
	// the temporary folder refuse.
	explicit RelayIdentity(bool wrong);
	~RelayIdentity();
	RelayIdentity(const RelayIdentity &) = delete;
	RelayIdentity &operator=(const RelayIdentity &) = delete;

	// The credentials TLS presents; they live as long as this identity.
	gnutls_certificate_credentials_t credentials() const { return credentials_; }
	// A PEM file holding the root that signed the announced certificate.
	const std::string &roots_file() const { return roots_file_; }
	// The announced certificate: its DER and the SHA-256 of that DER in lower-case hex.
	const std::vector<uint8_t> &certificate_der() const { return certificate_der_; }
	const std::string &fingerprint() const { return fingerprint_; }

      private:
	gnutls_certificate_credentials_t credentials_ = nullptr;
	std::string roots_file_;
	std::vector<uint8_t> certificate_der_;
	std::string fingerprint_;
};

// The SHA-256 of the bytes in lower-case hex.
std::string sha256_hex(const std::vector<uint8_t> &bytes);

} // namespace moq_test_relay
