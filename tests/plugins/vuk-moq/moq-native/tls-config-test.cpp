// Trust anchors from files, from SSL_CERT_FILE, and switching verification off.
#include "moq-native/tls/config.hpp"

#include "moq-lite/log/capture.hpp"
#include "test-certificates.hpp"
#include "tls-handshake.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using moq_native::TlsAttempt;
using moq_native::TlsConfig;

namespace {

// Checks where TlsConfig takes its trust anchors from and what handshakes then accept. A test
// writes PEM text from two authorities into its own directory and builds a config from those
// paths, or from the environment when the list is empty. It then looks at the root count, the
// error or the captured log, and at accepts(), which runs a whole handshake. The SSL_CERT
// variables belong to the process, so they are set just before build() and cleared straight after
// it. A log capture has to be in place before the build whose events it should hold.
class TlsConfigTest : public ::testing::Test {
      protected:
	static void SetUpTestSuite()
	{
		// Both CAs carry the same name and differ in their keys, so telling them apart rests on
		// the signature.
		authority = new TestAuthority(make_test_authority());
		other = new TestAuthority(make_test_authority());
	}
	static void TearDownTestSuite()
	{
		delete authority;
		delete other;
	}

	void SetUp() override
	{
		directory = std::filesystem::temp_directory_path() /
			    ("moq-native-tls-" + std::to_string(getpid()) + "-" +
			     ::testing::UnitTest::GetInstance()->current_test_info()->name());
		std::filesystem::create_directories(directory);
	}
	void TearDown() override { std::filesystem::remove_all(directory); }

	std::string write(const std::string &name, const std::string &contents)
	{
		// The name may contain a subdirectory, which must exist already because the stream does
		// not create it.
		const auto path = directory / name;
		std::ofstream(path, std::ios::binary) << contents;
		return path.string();
	}

	// Whether a client trusting these roots accepts the leaf of the given authority for localhost.
	bool accepts(const std::shared_ptr<const TlsConfig> &config, const TestAuthority &server,
		     const std::string &host = "localhost")
	{
		// Each handshake gets a fresh attempt without pin or key log. Any failure gives false, so
		// a refusal does not tell its reason.
		TlsAttempt attempt(config, host, std::nullopt, false);
		return tls_handshake(attempt, server.leaf.certificate_pem, server.leaf.key_pem).client_rc == 0;
	}

	static TestAuthority *authority;
	static TestAuthority *other;
	std::filesystem::path directory;
};

TestAuthority *TlsConfigTest::authority = nullptr;
TestAuthority *TlsConfigTest::other = nullptr;

TEST_F(TlsConfigTest, TrustsTheCertificateAfterAKey)
{
	// The key's PEM block comes first and has to be skipped, not taken for the end of the search
	// or an error.
	const auto path = write("roots.pem", authority->ca.key_pem + authority->ca.certificate_pem);
	auto config = TlsConfig::build({path}, std::nullopt);
	ASSERT_TRUE(config) << config.error().text();
	EXPECT_EQ(config.value()->root_count(), 1u);
	EXPECT_TRUE(accepts(config.value(), *authority));
}

TEST_F(TlsConfigTest, TrustsOnlyTheFirstCertificateOfAFile)
{
	// A file named directly gives one root even when it holds two, unlike the bundle in
	// SSL_CERT_FILE, from which both are taken.
	const auto path = write("roots.pem", other->ca.certificate_pem + authority->ca.certificate_pem);
	auto config = TlsConfig::build({path}, std::nullopt);
	ASSERT_TRUE(config) << config.error().text();
	EXPECT_TRUE(accepts(config.value(), *other));
	EXPECT_FALSE(accepts(config.value(), *authority));
}

TEST_F(TlsConfigTest, ReportsFilesThatGiveNoRoot)
{
	struct Case {
		std::string contents;
		std::string message;
		bool create;
	};
	// The first 100 characters keep the BEGIN line and the start of the body but no END line, so a
	// certificate was begun and cannot be read.
	const std::string truncated = authority->ca.certificate_pem.substr(0, 100);
	// A file without a certificate block gives "no roots found", a path that cannot be opened has
	// its own message, and a block that is begun but does not decode is a read failure.
	const Case cases[] = {
		{authority->ca.key_pem, "no roots found", true},
		{"", "no roots found", true},
		{"", "failed to open root cert file", false},
		{truncated, "failed to read root cert", true},
		{"-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n", "failed to read root cert", true},
	};
	int index = 0;
	for (const auto &c : cases) {
		// Every case has its own file name, so the one that is not created cannot find a file left
		// by another.
		const std::string name = "case-" + std::to_string(index++) + ".pem";
		const std::string path = c.create ? write(name, c.contents) : (directory / name).string();
		auto config = TlsConfig::build({path}, std::nullopt);
		ASSERT_FALSE(config) << name;
		EXPECT_EQ(config.error().message, c.message) << name;
	}
}

TEST_F(TlsConfigTest, OpenFailureCarriesTheSystemError)
{
	auto config = TlsConfig::build({(directory / "absent.pem").string()}, std::nullopt);
	ASSERT_FALSE(config);
	// text() appends the cause to the message, while the cases above compare the message alone.
	EXPECT_EQ(config.error().text(), "failed to open root cert file: No such file or directory");
}

TEST_F(TlsConfigTest, ReadsTheSystemRootsFromSslCertFile)
{
	const auto path = write("bundle.pem", other->ca.certificate_pem + authority->ca.certificate_pem);
	setenv("SSL_CERT_FILE", path.c_str(), 1);
	// With the directory variable cleared, the count of 2 can only come from the bundle.
	unsetenv("SSL_CERT_DIR");
	auto config = TlsConfig::build({}, std::nullopt);
	// Cleared before the first ASSERT, which could otherwise return and leave the variable set for
	// later tests.
	unsetenv("SSL_CERT_FILE");
	ASSERT_TRUE(config) << config.error().text();
	EXPECT_EQ(config.value()->root_count(), 2u);
	EXPECT_TRUE(accepts(config.value(), *authority));
	EXPECT_TRUE(accepts(config.value(), *other));
}

TEST_F(TlsConfigTest, ReadsEveryDirectoryOfSslCertDir)
{
	std::filesystem::create_directories(directory / "a");
	std::filesystem::create_directories(directory / "b");
	write("a/one.pem", authority->ca.certificate_pem);
	write("b/two.pem", other->ca.certificate_pem);
	// The missing directory stands between the two good ones, so reading has to go on past it to
	// reach the second root. It costs the one warning counted below.
	const std::string dirs =
		(directory / "a").string() + ":" + (directory / "missing").string() + ":" + (directory / "b").string();
	unsetenv("SSL_CERT_FILE");
	setenv("SSL_CERT_DIR", dirs.c_str(), 1);
	moq_lite::log::Capture capture;
	auto config = TlsConfig::build({}, std::nullopt);
	unsetenv("SSL_CERT_DIR");
	ASSERT_TRUE(config) << config.error().text();
	EXPECT_EQ(config.value()->root_count(), 2u);
	EXPECT_EQ(capture.count("failed to load root cert"), 1u);
	EXPECT_TRUE(accepts(config.value(), *authority));
	EXPECT_TRUE(accepts(config.value(), *other));
}

TEST_F(TlsConfigTest, RefusesAWrongNameAndAnUnknownAuthority)
{
	auto config = TlsConfig::build({write("root.pem", authority->ca.certificate_pem)}, std::nullopt);
	ASSERT_TRUE(config);
	// One config is used three times, changing one thing at a time: first the right name and
	// authority, then a wrong name, then an unknown authority.
	EXPECT_TRUE(accepts(config.value(), *authority, "localhost"));
	EXPECT_FALSE(accepts(config.value(), *authority, "example.com"));
	EXPECT_FALSE(accepts(config.value(), *other, "localhost"));
}

TEST_F(TlsConfigTest, MatchesAddressLiteralsWithoutSendingAName)
{
	auto config = TlsConfig::build({write("root.pem", authority->ca.certificate_pem)}, std::nullopt);
	ASSERT_TRUE(config);
	// The leaf lists both addresses as address names, which is what they are matched against. The
	// server name extension of TLS carries only DNS names, so the server must see none.
	for (const char *host : {"127.0.0.1", "::1"}) {
		TlsAttempt attempt(config.value(), host, std::nullopt, false);
		const auto outcome = tls_handshake(attempt, authority->leaf.certificate_pem, authority->leaf.key_pem);
		EXPECT_EQ(outcome.client_rc, 0) << host << ": " << gnutls_strerror(outcome.client_rc);
		EXPECT_EQ(outcome.server_name, "") << host;
	}
	TlsAttempt named(config.value(), "localhost", std::nullopt, false);
	EXPECT_EQ(tls_handshake(named, authority->leaf.certificate_pem, authority->leaf.key_pem).server_name,
		  "localhost");
	// This address is not in the leaf, which shows that literals are compared and not just let
	// through.
	TlsAttempt wrong(config.value(), "127.0.0.2", std::nullopt, false);
	EXPECT_NE(tls_handshake(wrong, authority->leaf.certificate_pem, authority->leaf.key_pem).client_rc, 0);
}

TEST_F(TlsConfigTest, AcceptsAnyCertificateWithVerificationOffWarningOnce)
{
	moq_lite::log::Capture capture;
	// The root given is not the issuer of either server below, so only the switch can explain that
	// they are accepted.
	auto config = TlsConfig::build({write("root.pem", other->ca.certificate_pem)}, true);
	ASSERT_TRUE(config);
	const TestCertificate self_signed = make_self_signed_certificate();
	TlsAttempt attempt(config.value(), "example.com", std::nullopt, false);
	EXPECT_EQ(tls_handshake(attempt, self_signed.certificate_pem, self_signed.key_pem).client_rc, 0);
	// Wrong both in name and in authority. It is also the second handshake with this config, and
	// the log must still hold a single warning.
	EXPECT_TRUE(accepts(config.value(), *authority, "example.com"));
	const std::string disabled =
		"TLS server certificate verification is disabled; A man-in-the-middle attack is possible.";
	const auto warnings = capture.find(disabled);
	ASSERT_EQ(warnings.size(), 1u);
	EXPECT_EQ(warnings[0].target, "moq_native::client");
	EXPECT_EQ(warnings[0].level, moq_lite::log::Level::Warn);

	// Emptied so that the count at the end covers only the second build, where an explicit false
	// keeps verification on.
	capture.clear();
	auto verifying = TlsConfig::build({write("root.pem", other->ca.certificate_pem)}, false);
	ASSERT_TRUE(verifying);
	EXPECT_FALSE(accepts(verifying.value(), *authority));
	EXPECT_EQ(capture.count(disabled), 0u);
}

TEST_F(TlsConfigTest, SendsGnutlsLogsToTheSinkOnlyWhenLetThrough)
{
	const auto path = write("root.pem", authority->ca.certificate_pem);
	{
		// The inner scope ends the filtered capture before the unfiltered one below starts. At
		// level Info no event of GnuTLS may come through.
		moq_lite::log::Filter quiet(moq_lite::log::Level::Info);
		moq_lite::log::Capture capture(quiet);
		auto config = TlsConfig::build({path}, std::nullopt);
		ASSERT_TRUE(config);
		EXPECT_TRUE(accepts(config.value(), *authority));
		for (const auto &event : capture.events())
			EXPECT_NE(event.target, "gnutls") << event.message;
	}
	moq_lite::log::Capture capture;
	auto config = TlsConfig::build({path}, std::nullopt);
	ASSERT_TRUE(config);
	EXPECT_TRUE(accepts(config.value(), *authority));
	size_t gnutls_events = 0;
	for (const auto &event : capture.events())
		if (event.target == "gnutls") {
			++gnutls_events;
			// GnuTLS ends its log lines with a newline, which must be gone by the time they reach
			// the sink.
			EXPECT_FALSE(event.message.ends_with('\n'));
		}
	// Without this the loop would also pass if no GnuTLS event had arrived at all.
	EXPECT_GT(gnutls_events, 0u);
}

TEST_F(TlsConfigTest, NegotiatesOnlyTls13InSuiteOrder)
{
	auto config = TlsConfig::build({write("root.pem", authority->ca.certificate_pem)}, std::nullopt);
	ASSERT_TRUE(config);
	// The server offers nothing but TLS 1.2, so the two sides share no version and the handshake
	// has to fail.
	TlsAttempt only_12(config.value(), "localhost", std::nullopt, false);
	EXPECT_NE(tls_handshake(only_12, authority->leaf.certificate_pem, authority->leaf.key_pem,
				"NORMAL:-VERS-ALL:+VERS-TLS1.2")
			  .client_rc,
		  0);
	// A server preferring its own order shows that every suite is offered; one following the
	// client's picks the client's first.
	TlsAttempt attempt(config.value(), "localhost", std::nullopt, false);
	// With %SERVER_PRECEDENCE the server takes the first suite of its own list that the client
	// offers, here CHACHA20-POLY1305.
	const auto outcome = tls_handshake(attempt, authority->leaf.certificate_pem, authority->leaf.key_pem,
					   "NORMAL:%SERVER_PRECEDENCE:-CIPHER-ALL:+CHACHA20-POLY1305:+AES-128-GCM:"
					   "+AES-256-GCM");
	ASSERT_EQ(outcome.client_rc, 0);
	EXPECT_EQ(outcome.cipher, "CHACHA20-POLY1305");
	// The server's list is the same, with AES-256-GCM last. That it is chosen all the same shows
	// that the client puts it first.
	TlsAttempt client_order(config.value(), "localhost", std::nullopt, false);
	EXPECT_EQ(tls_handshake(client_order, authority->leaf.certificate_pem, authority->leaf.key_pem,
				"NORMAL:-CIPHER-ALL:+CHACHA20-POLY1305:+AES-128-GCM:+AES-256-GCM")
			  .cipher,
		  "AES-256-GCM");
}

} // namespace
