// The certificate pin, its interplay with verification off, and the key log.
#include "moq-native/tls/attempt.hpp"

#include "test-certificates.hpp"
#include "tls-handshake.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using moq_native::certificate_fingerprint;
using moq_native::TlsAttempt;
using moq_native::TlsConfig;

namespace {

// Runs TLS handshakes through a TlsAttempt to check its certificate pin and its key log. The
// self-signed certificate and the CA with its leaf are made once for the suite, while each test
// gets its own directory with the CA in root.pem. The configs trust only that CA, so the leaf
// passes for localhost and the self-signed certificate needs a matching pin. Tests read the
// client's return code and verify_failure(), which tells a pin mismatch from other failures.
// SSLKEYLOGFILE belongs to the whole process and is cleared around each test.
class TlsAttemptTest : public ::testing::Test {
      protected:
	static void SetUpTestSuite()
	{
		self_signed = new TestCertificate(make_self_signed_certificate());
		authority = new TestAuthority(make_test_authority());
	}
	static void TearDownTestSuite()
	{
		delete self_signed;
		delete authority;
	}

	void SetUp() override
	{
		// Process id and test name keep runs at the same time out of each other's directories.
		directory = std::filesystem::temp_directory_path() /
			    ("moq-native-attempt-" + std::to_string(getpid()) + "-" +
			     ::testing::UnitTest::GetInstance()->current_test_info()->name());
		std::filesystem::create_directories(directory);
		root_file = (directory / "root.pem").string();
		std::ofstream(root_file) << authority->ca.certificate_pem;
		unsetenv("SSLKEYLOGFILE");
	}
	void TearDown() override
	{
		unsetenv("SSLKEYLOGFILE");
		std::filesystem::remove_all(directory);
	}

	std::shared_ptr<const TlsConfig> config(std::optional<bool> disable_verify = std::nullopt)
	{
		auto built = TlsConfig::build({root_file}, disable_verify);
		// ASSERT cannot be used here, as it returns without a value.
		EXPECT_TRUE(built);
		return built.value();
	}

	static TestCertificate *self_signed;
	static TestAuthority *authority;
	std::filesystem::path directory;
	std::string root_file;
};

TestCertificate *TlsAttemptTest::self_signed = nullptr;
TestAuthority *TlsAttemptTest::authority = nullptr;

TEST_F(TlsAttemptTest, PinAcceptsTheMatchingCertificateWhateverItsName)
{
	// Neither the name nor the issuer would pass: the certificate is for localhost and signed by
	// itself. The pin alone decides.
	TlsAttempt attempt(config(), "example.com",
			   certificate_fingerprint(self_signed->der.data(), self_signed->der.size()), false);
	EXPECT_EQ(tls_handshake(attempt, self_signed->certificate_pem, self_signed->key_pem).client_rc, 0);
	EXPECT_EQ(attempt.verify_failure(), "");
}

TEST_F(TlsAttemptTest, PinRefusesAnotherCertificateEvenATrustedOne)
{
	// The server shows the leaf, which the configured root would accept for localhost, while the
	// pin is that of the self-signed certificate.
	TlsAttempt attempt(config(), "localhost",
			   certificate_fingerprint(self_signed->der.data(), self_signed->der.size()), false);
	EXPECT_NE(tls_handshake(attempt, authority->leaf.certificate_pem, authority->leaf.key_pem).client_rc, 0);
	EXPECT_EQ(attempt.verify_failure(), "fingerprint mismatch");
}

TEST_F(TlsAttemptTest, PinHashesOnlyTheLeafOfAChain)
{
	const auto pin = certificate_fingerprint(authority->leaf.der.data(), authority->leaf.der.size());
	TlsAttempt attempt(config(), "localhost", pin, false);
	// The server sends the leaf followed by the CA; a hash over both would not match the pin.
	EXPECT_EQ(tls_handshake(attempt, authority->leaf.certificate_pem + authority->ca.certificate_pem,
				authority->leaf.key_pem)
			  .client_rc,
		  0);
}

TEST_F(TlsAttemptTest, PinStillHoldsWithVerificationOff)
{
	const auto disabled = config(true);
	TlsAttempt matching(disabled, "localhost",
			    certificate_fingerprint(self_signed->der.data(), self_signed->der.size()), false);
	EXPECT_EQ(tls_handshake(matching, self_signed->certificate_pem, self_signed->key_pem).client_rc, 0);
	TlsAttempt other(disabled, "localhost",
			 certificate_fingerprint(self_signed->der.data(), self_signed->der.size()), false);
	EXPECT_NE(tls_handshake(other, authority->leaf.certificate_pem, authority->leaf.key_pem).client_rc, 0);
	EXPECT_EQ(other.verify_failure(), "fingerprint mismatch");
}

TEST_F(TlsAttemptTest, PinDoesNotExcuseAServerWithoutTheKey)
{
	// The pinned certificate, with the handshake signed by another key.
	const TestCertificate impostor = make_self_signed_certificate();
	const auto pin = certificate_fingerprint(self_signed->der.data(), self_signed->der.size());
	// The same pin and settings first succeed with the right key, so the failure below can only
	// come from the other key.
	TlsAttempt honest(config(true), "localhost", pin, false);
	ASSERT_EQ(tls_handshake(honest, self_signed->certificate_pem, self_signed->key_pem).client_rc, 0);
	TlsAttempt attempt(config(true), "localhost", pin, false);
	const auto outcome = tls_handshake(attempt, self_signed->certificate_pem, impostor.key_pem);
	EXPECT_EQ(outcome.client_rc, GNUTLS_E_PK_SIG_VERIFY_FAILED) << gnutls_strerror(outcome.client_rc);
	// The pin matched, so no mismatch is recorded; the handshake failed on the server's signature.
	EXPECT_EQ(attempt.verify_failure(), "");
}

TEST_F(TlsAttemptTest, EmptyPinMatchesNoCertificate)
{
	// An empty vector is a pin that is present, unlike nullopt. If it counted as no pin,
	// verification being off would let this certificate through.
	TlsAttempt attempt(config(true), "localhost", std::vector<uint8_t>{}, false);
	EXPECT_NE(tls_handshake(attempt, self_signed->certificate_pem, self_signed->key_pem).client_rc, 0);
	EXPECT_EQ(attempt.verify_failure(), "fingerprint mismatch");
}

TEST_F(TlsAttemptTest, KeyLogAppendsTheTrafficSecretsToAPrivateFile)
{
	const auto path = directory / "keys.log";
	// The earlier line would be lost if the log truncated the file. The temporary stream closes at
	// the end of the statement, so the line is on disk before the attempt starts.
	std::ofstream(path) << "earlier line\n";
	chmod(path.c_str(), 0600);
	setenv("SSLKEYLOGFILE", path.c_str(), 1);
	TlsAttempt attempt(config(), "localhost", std::nullopt, true);
	ASSERT_EQ(tls_handshake(attempt, authority->leaf.certificate_pem, authority->leaf.key_pem).client_rc, 0);

	// The attempt is still alive here, so the secrets must already have reached the file and not
	// wait for its destruction.
	std::ifstream file(path);
	std::string line;
	ASSERT_TRUE(std::getline(file, line));
	EXPECT_EQ(line, "earlier line");
	std::vector<std::string> labels;
	while (std::getline(file, line)) {
		std::istringstream fields(line);
		std::string label, random, secret;
		fields >> label >> random >> secret;
		// The client random is 32 bytes, hence 64 hex digits. A secret is as long as the suite's
		// hash: 64 digits with SHA-256, 96 with SHA-384.
		EXPECT_EQ(random.size(), 64u) << line;
		EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos) << line;
		EXPECT_GE(secret.size(), 64u) << line;
		labels.push_back(label);
	}
	for (const char *label : {"CLIENT_HANDSHAKE_TRAFFIC_SECRET", "SERVER_HANDSHAKE_TRAFFIC_SECRET",
				  "CLIENT_TRAFFIC_SECRET_0", "SERVER_TRAFFIC_SECRET_0"})
		EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
}

TEST_F(TlsAttemptTest, KeyLogCreatesItsFileReadableByTheOwnerOnly)
{
	const auto path = directory / "new-keys.log";
	setenv("SSLKEYLOGFILE", path.c_str(), 1);
	// With no umask the mode checked below must come from the creating call itself. The umask
	// belongs to the process, so it is put back right after construction.
	const mode_t saved = umask(0);
	TlsAttempt attempt(config(), "localhost", std::nullopt, true);
	umask(saved);
	ASSERT_EQ(tls_handshake(attempt, authority->leaf.certificate_pem, authority->leaf.key_pem).client_rc, 0);
	struct stat info {};
	ASSERT_EQ(stat(path.c_str(), &info), 0);
	EXPECT_EQ(info.st_mode & 0777, 0600u);
	EXPECT_GT(info.st_size, 0);
}

TEST_F(TlsAttemptTest, KeyLogWritesNothingWhenUnsetOrNotAsked)
{
	// Asked for, but SetUp has cleared the variable, so there is no path to write to.
	TlsAttempt unset(config(), "localhost", std::nullopt, true);
	ASSERT_EQ(tls_handshake(unset, authority->leaf.certificate_pem, authority->leaf.key_pem).client_rc, 0);

	const auto path = directory / "keys.log";
	setenv("SSLKEYLOGFILE", path.c_str(), 1);
	TlsAttempt not_asked(config(), "localhost", std::nullopt, false);
	ASSERT_EQ(tls_handshake(not_asked, authority->leaf.certificate_pem, authority->leaf.key_pem).client_rc, 0);
	EXPECT_FALSE(std::filesystem::exists(path));
	// A single entry also shows that the first attempt left no log under some other name here.
	EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory), {}), 1); // root.pem only
}

} // namespace
