// Host, port, protocol and fingerprint address of a QUIC attempt, from the relay URL.
#include "moq-native/quic/target.hpp"

#include <gtest/gtest.h>

using namespace moq_native;

// Checks the steps from a relay URL to what a QUIC attempt needs. parse_url splits the text, and
// quic_alpn, quic_host, quic_port and fingerprint_url each derive one value from the result or
// refuse it. A URL may therefore parse and still fail later, as one with an empty host does in
// quic_host.
TEST(QuicTarget, ParsesHostsPortsAndPaths)
{
	struct Case {
		std::string text;
		std::string scheme;
		std::string host;
		std::optional<uint16_t> port;
		std::string path;
		std::string query;
	};
	// The scheme comes out in lower case, user and fragment are dropped, an IPv6 host loses its
	// brackets and a missing path reads as "/".
	const Case cases[] = {
		{"https://relay.example.com/anon", "https", "relay.example.com", std::nullopt, "/anon", ""},
		{"HTTP://relay.example.com:4443/a/b?jwt=x#frag", "http", "relay.example.com", 4443, "/a/b", "jwt=x"},
		{"moql://127.0.0.1", "moql", "127.0.0.1", std::nullopt, "/", ""},
		{"moqt://[::1]:9000/x", "moqt", "::1", 9000, "/x", ""},
		{"https://user@host:1/", "https", "host", 1, "/", ""},
		{"https:///path", "https", "", std::nullopt, "/path", ""},
	};
	for (const auto &c : cases) {
		const auto url = parse_url(c.text);
		ASSERT_TRUE(url) << c.text;
		EXPECT_EQ(url->scheme, c.scheme) << c.text;
		EXPECT_EQ(url->host, c.host) << c.text;
		EXPECT_EQ(url->port, c.port) << c.text;
		EXPECT_EQ(url->path, c.path) << c.text;
		EXPECT_EQ(url->query, c.query) << c.text;
	}
	// In order: no scheme, an empty one, one starting with a digit, a port above 65535, a port
	// that is no number, an unclosed bracket, and text straight after the bracket.
	for (const char *bad : {"relay.example.com", "://host", "1http://host", "https://host:99999", "https://host:x",
				"https://[::1", "https://[::1]x"})
		EXPECT_FALSE(parse_url(bad)) << bad;
}

TEST(QuicTarget, PicksOneProtocolPerScheme)
{
	EXPECT_EQ(quic_alpn("https").value(), "h3");
	EXPECT_EQ(quic_alpn("moql").value(), "moql");
	EXPECT_EQ(quic_alpn("moqt").value(), "moq-00");
	for (const char *scheme : {"ws", "wss", "ftp", "http"}) {
		const auto alpn = quic_alpn(scheme);
		ASSERT_FALSE(alpn) << scheme;
		EXPECT_EQ(alpn.error().message, "url scheme must be 'http', 'https', or 'moql'");
	}
}

TEST(QuicTarget, DefaultsToPort443AndNeedsAHost)
{
	EXPECT_EQ(quic_port(*parse_url("http://relay.example.com/")), 443);
	EXPECT_EQ(quic_port(*parse_url("moql://relay.example.com:4443/")), 4443);
	const auto missing = quic_host(*parse_url("https:///anon"));
	ASSERT_FALSE(missing);
	EXPECT_EQ(missing.error().message, "invalid DNS name");
	EXPECT_EQ(quic_host(*parse_url("https://[::1]:1/")).value(), "::1");
}

TEST(QuicTarget, FetchesTheFingerprintFromTheSameOriginWithoutQuery)
{
	EXPECT_EQ(fingerprint_url(*parse_url("http://relay.example.com:4443/room/a?jwt=secret#x")).text(),
		  "http://relay.example.com:4443/certificate.sha256");
	// The brackets return in the text, and a port the URL did not give stays out of it.
	EXPECT_EQ(fingerprint_url(*parse_url("http://[::1]/")).text(), "http://[::1]/certificate.sha256");
	EXPECT_EQ(fingerprint_url(*parse_url("http://localhost")).text(), "http://localhost/certificate.sha256");
}
