// Where a QUIC attempt goes for a relay URL: host, port, application protocol, and for "http"
// the address of the certificate fingerprint.
#include "moq-native/quic/target.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace moq_native {

namespace {

bool valid_scheme(std::string_view scheme)
{
	// The first character has to be a letter, so "" and "1http" are refused; digits, "+", "-" and
	// "." may only follow.
	if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front())))
		return false;
	return std::all_of(scheme.begin(), scheme.end(), [](char c) {
		return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
	});
}

} // namespace

std::string Url::text() const
{
	std::string out = scheme + "://";
	// A colon in the host means an IPv6 address, whose brackets parse_url took off. Without them
	// "::1" and port 443 would run together as "::1:443" instead of "[::1]:443".
	out += host.find(':') != std::string::npos ? "[" + host + "]" : host;
	if (port)
		out += ":" + std::to_string(*port);
	out += path;
	if (!query.empty())
		out += "?" + query;
	if (!fragment.empty())
		out += "#" + fragment;
	return out;
}

std::optional<Url> parse_url(std::string_view text)
{
	const size_t colon = text.find("://");
	if (colon == std::string_view::npos || !valid_scheme(text.substr(0, colon)))
		return std::nullopt;
	Url url;
	url.scheme = std::string(text.substr(0, colon));
	// Lower case here lets quic_alpn compare schemes exactly. The lambda takes an unsigned char
	// because tolower is undefined for negative values.
	std::transform(url.scheme.begin(), url.scheme.end(), url.scheme.begin(),
		       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
	std::string_view rest = text.substr(colon + 3);
	// The fragment is cut off first, then the query, and only then is the path looked for, because
	// each may contain the marks of the later steps: "h?a=/b#c?d" gives fragment "c?d", query
	// "a=/b", host "h" and path "/".
	if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
		url.fragment = std::string(rest.substr(hash + 1));
		rest = rest.substr(0, hash);
	}
	if (const size_t question = rest.find('?'); question != std::string_view::npos) {
		url.query = std::string(rest.substr(question + 1));
		rest = rest.substr(0, question);
	}
	const size_t slash = rest.find('/');
	std::string_view authority = rest.substr(0, slash);
	url.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
	// The last "@" ends the user part, which is dropped: text() does not give it back.
	if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
		authority = authority.substr(at + 1);

	std::string_view port_text;
	if (authority.starts_with('[')) {
		const size_t close = authority.find(']');
		if (close == std::string_view::npos)
			return std::nullopt;
		url.host = std::string(authority.substr(1, close - 1));
		const std::string_view after = authority.substr(close + 1);
		// After the bracket only a port or the end may follow, so "[::1]x" is refused.
		if (!after.empty() && !after.starts_with(':'))
			return std::nullopt;
		if (!after.empty())
			port_text = after.substr(1);
	} else {
		// The first colon splits, so an IPv6 address without brackets fails below: "fe80::1"
		// leaves ":1" as its port, which is no number.
		const size_t port_colon = authority.find(':');
		url.host = std::string(authority.substr(0, port_colon));
		if (port_colon != std::string_view::npos)
			port_text = authority.substr(port_colon + 1);
	}
	// "host:" with nothing after the colon counts as having no port.
	if (!port_text.empty()) {
		unsigned value = 0;
		const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
		// The end check refuses trailing text such as "80a", and the range check comes before the
		// narrowing cast, which would turn 65536 into 0.
		if (error != std::errc() || end != port_text.data() + port_text.size() || value > 65535)
			return std::nullopt;
		url.port = static_cast<uint16_t>(value);
	}
	return url;
}

moq_lite::Result<std::string, ClientError> quic_host(const Url &url)
{
	if (url.host.empty())
		return moq_lite::failure(ClientError{"invalid DNS name", ""});
	return url.host;
}

uint16_t quic_port(const Url &url)
{
	return url.port.value_or(443);
}

moq_lite::Result<std::string, ClientError> quic_alpn(std::string_view scheme)
{
	if (scheme == "https")
		return std::string("h3");
	if (scheme == "moql")
		return std::string("moql");
	if (scheme == "moqt")
		return std::string("moq-00");
	return moq_lite::failure(ClientError{"url scheme must be 'http', 'https', or 'moql'", ""});
}

Url fingerprint_url(const Url &url)
{
	Url fetch = url;
	fetch.path = "/certificate.sha256";
	fetch.query.clear();
	fetch.fragment.clear();
	return fetch;
}

} // namespace moq_native
