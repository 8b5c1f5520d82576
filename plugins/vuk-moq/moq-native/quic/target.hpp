// Where a QUIC attempt goes for a relay URL: host, port, application protocol, and for "http"
// the address of the certificate fingerprint.
#pragma once

#include "moq-lite/result.hpp"
#include "moq-native/client-error.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace moq_native {

struct Url {
	std::string scheme;
	std::string host; // as written, IPv6 addresses without their brackets
	std::optional<uint16_t> port;
	std::string path;
	std::string query;    // without "?", empty when none
	std::string fragment; // without "#", empty when none

	std::string text() const;
};

// "scheme://[user@]host[:port][/path][?query][#fragment]"; the scheme is lower-cased. Nothing
// for text that is not of that form.
std::optional<Url> parse_url(std::string_view text);

// The URL's host, or "invalid DNS name" when it has none.
moq_lite::Result<std::string, ClientError> quic_host(const Url &url);
// The explicit port, else 443 whatever the scheme.
uint16_t quic_port(const Url &url);
// "https" gives "h3", "moql" gives "moql", "moqt" gives "moq-00"; others fail.
moq_lite::Result<std::string, ClientError> quic_alpn(std::string_view scheme);
// The same scheme, host and port, path "/certificate.sha256", no query or fragment.
Url fingerprint_url(const Url &url);

} // namespace moq_native
