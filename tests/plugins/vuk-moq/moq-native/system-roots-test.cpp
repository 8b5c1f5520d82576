// The system's trust anchors: the store GnuTLS trusts, taken one certificate at a time, and a
// certificate the store refuses costing only itself.
#include "moq-native/tls/system-roots.hpp"

#include "moq-lite/log/capture.hpp"
#include "moq-native/tls/pem-reader.hpp"
#include "moq-native/tls/config.hpp"
#include "test-certificates.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace moq_native;

namespace {

// Checks the loading of system trust anchors in two ways. The first test gives add_system_roots a
// list with one unusable entry, using generated CAs turned from PEM into DER by way of a temporary
// file, and finds the single warning in the captured log. The second clears the environment
// variables and compares the certificates read from the system's store with the root count of a
// built TlsConfig.
std::vector<uint8_t> der_of(const std::string &pem)
{
	const auto path = std::filesystem::temp_directory_path() / ("moq-native-roots-" + std::to_string(getpid()));
	std::ofstream(path, std::ios::binary) << pem;
	auto der = read_first_certificate(path.string());
	std::filesystem::remove(path);
	return der ? der.value() : std::vector<uint8_t>{};
}

// Frees the credentials also when an ASSERT leaves the test early.
struct Credentials {
	Credentials() { gnutls_certificate_allocate_credentials(&handle); }
	~Credentials() { gnutls_certificate_free_credentials(handle); }
	gnutls_certificate_credentials_t handle = nullptr;
};

} // namespace

TEST(SystemRoots, ARefusedCertificateCostsOnlyItself)
{
	const TestAuthority first = make_test_authority();
	const TestAuthority second = make_test_authority();
	// The entry that must fail stands between two good ones, so a loop that stopped at it would
	// add 1 and not 2.
	const std::vector<std::vector<uint8_t>> certificates = {
		der_of(first.ca.certificate_pem), {0x30, 0x03, 0x02, 0x01, 0x00}, der_of(second.ca.certificate_pem)};
	Credentials credentials;
	moq_lite::log::Capture capture;
	EXPECT_EQ(add_system_roots(credentials.handle, certificates), 2u);
	const auto refused = capture.find("failed to add root cert");
	ASSERT_EQ(refused.size(), 1u);
	EXPECT_EQ(refused[0].level, moq_lite::log::Level::Warn);
	ASSERT_TRUE(refused[0].field("err"));
	EXPECT_FALSE(refused[0].field("err")->empty());
}

TEST(SystemRoots, WithoutVariablesEveryCertificateOfTheSystemStoreIsAddedOnItsOwn)
{
	unsetenv("SSL_CERT_FILE");
	unsetenv("SSL_CERT_DIR");
	const auto certificates = system_root_certificates();
	// This machine's store: the Debian bundle GnuTLS was built to read.
	if (std::filesystem::exists("/etc/ssl/certs/ca-certificates.crt")) {
		EXPECT_GT(certificates.size(), 10u);
	}
	// An empty list of root files makes the config read the system's store, so both counts come
	// from the same source.
	auto config = TlsConfig::build({}, std::nullopt);
	ASSERT_TRUE(config) << config.error().text();
	EXPECT_EQ(config.value()->root_count(), certificates.size());
}
