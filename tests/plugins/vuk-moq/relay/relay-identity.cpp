// The relay's certificates come from the tests' certificate maker; this file turns them into GnuTLS
// credentials and the files and digests that clients check them with.
#include "relay/relay-identity.hpp"

#include "moq-native/test-certificates.hpp"

#include <gnutls/crypto.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

namespace moq_test_relay {

namespace {

// Borrows the string's memory without a copy, so the string must outlive the datum. The const_cast
// is needed because the GnuTLS type has a non-const pointer.
gnutls_datum_t datum(const std::string &text)
{
	return {reinterpret_cast<unsigned char *>(const_cast<char *>(text.data())), static_cast<unsigned>(text.size())};
}

std::string write_roots(const std::string &pem)
{
	std::string path = (std::filesystem::temp_directory_path() / "vuk-moq-test-relay-XXXXXX").string();
	// mkstemp replaces the six X's in place, so path holds the real file name from here on.
	const int fd = mkstemp(path.data());
	if (fd < 0)
		throw std::runtime_error("cannot create the relay's roots file");
	// A short write counts as a failure, since a truncated PEM file would be useless to a client.
	const bool written = ::write(fd, pem.data(), pem.size()) == static_cast<ssize_t>(pem.size());
	::close(fd);
	if (!written) {
		std::filesystem::remove(path);
		throw std::runtime_error("cannot write the relay's roots file");
	}
	return path;
}

} // namespace

std::string sha256_hex(const std::vector<uint8_t> &bytes)
{
	unsigned char digest[32];
	gnutls_hash_fast(GNUTLS_DIG_SHA256, bytes.data(), bytes.size(), digest);
	static const char digits[] = "0123456789abcdef";
	std::string hex;
	for (unsigned char byte : digest) {
		// High half first: the byte 0x0a gives "0a". The 32 bytes become 64 characters.
		hex.push_back(digits[byte >> 4]);
		hex.push_back(digits[byte & 15]);
	}
	return hex;
}

RelayIdentity::RelayIdentity(bool wrong)
{
	// The roots file, DER and fingerprint come from this authority in both modes. Only the pair
	// given to TLS changes, so with `wrong` what is announced and what is presented disagree.
	const TestAuthority announced = make_test_authority();
	const TestCertificate presented = wrong ? make_test_authority().leaf : announced.leaf;
	if (gnutls_certificate_allocate_credentials(&credentials_) < 0)
		throw std::runtime_error("cannot allocate the relay's credentials");
	gnutls_datum_t chain = datum(presented.certificate_pem);
	gnutls_datum_t key = datum(presented.key_pem);
	const int rc = gnutls_certificate_set_x509_key_mem(credentials_, &chain, &key, GNUTLS_X509_FMT_PEM);
	if (rc < 0) {
		// The destructor does not run when a constructor throws, so the credentials have to be
		// freed here.
		gnutls_certificate_free_credentials(credentials_);
		throw std::runtime_error(std::string("cannot load the relay's certificate: ") + gnutls_strerror(rc));
	}
	certificate_der_ = announced.leaf.der;
	fingerprint_ = sha256_hex(certificate_der_);
	roots_file_ = write_roots(announced.ca.certificate_pem);
}

RelayIdentity::~RelayIdentity()
{
	std::error_code ignored;
	// The error_code overload keeps a file that cannot be removed from throwing out of the
	// destructor.
	std::filesystem::remove(roots_file_, ignored);
	gnutls_certificate_free_credentials(credentials_);
}

} // namespace moq_test_relay
