// Joins servers and keys, and pins an address's host to one address family before connecting.
#include "stream-address.hpp"

#include "libvuk/util/url-for-log.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <memory>

namespace {

// Builds the addresses a stream connects to and the texts logged about them. split_url() cuts an
// address into four parts that give the original again when joined, with brackets put back around
// an IPv6 host. Resolving, reading the endpoint and replacing it all go through this split, so
// they agree on what the host is, and an address without "://" or without a host is refused by
// each in its own way.
struct url_parts {
	std::string scheme; // with "://" and any user part
	std::string host;   // without brackets
	std::string port;   // with its ':' or empty
	std::string rest;   // from the first '/', '?' or '#' after the host
};

bool split_url(const std::string &url, url_parts &parts)
{
	const size_t scheme_end = url.find("://");
	if (scheme_end == std::string::npos)
		return false;
	parts.scheme = url.substr(0, scheme_end + 3);
	const size_t authority = scheme_end + 3;
	const size_t path = url.find_first_of("/?#", authority);
	std::string host_port = url.substr(authority, path == std::string::npos ? std::string::npos : path - authority);
	parts.rest = path == std::string::npos ? std::string() : url.substr(path);
	// The last '@' is taken, so a user part may contain one itself. It moves to the scheme with
	// its '@', which keeps it in the address when the host is replaced.
	if (const size_t at = host_port.rfind('@'); at != std::string::npos) {
		parts.scheme += host_port.substr(0, at + 1);
		host_port.erase(0, at + 1);
	}
	// An IPv6 host has colons of its own, so its port is looked for only after the bracket:
	// "[a:b]:1935" gives the host "a:b" and the port ":1935".
	if (!host_port.empty() && host_port.front() == '[') {
		const size_t close = host_port.find(']');
		if (close == std::string::npos)
			return false;
		parts.host = host_port.substr(1, close - 1);
		parts.port = host_port.substr(close + 1);
	} else {
		const size_t colon = host_port.find(':');
		parts.host = host_port.substr(0, colon);
		parts.port = colon == std::string::npos ? std::string() : host_port.substr(colon);
	}
	return !parts.host.empty();
}

std::string bracketed(const std::string &host)
{
	return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

} // namespace

// The key replaces the first placeholder, even when the key is empty. Otherwise it follows after
// exactly one added '/' unless the server already ends in one: "server/app" and "k" give
// "server/app/k".
std::string join_server_and_key(const std::string &server, const std::string &key)
{
	static const std::string placeholder = "{stream_key}";
	if (const size_t at = server.find(placeholder); at != std::string::npos)
		return std::string(server).replace(at, placeholder.size(), key);
	if (key.empty())
		return server;
	if (!server.empty() && server.back() == '/')
		return server + key;
	return server + "/" + key;
}

std::string srt_address_with_key(const std::string &server, const std::string &key)
{
	// A streamid already in the address wins over the key.
	if (key.empty() || server.find("streamid=") != std::string::npos)
		return server;
	return server + (server.find('?') == std::string::npos ? "?" : "&") + "streamid=" + key;
}

ip_family ip_family_of(const std::string &setting)
{
	if (setting == "IPv4")
		return ip_family::ipv4;
	if (setting == "IPv6")
		return ip_family::ipv6;
	// Any other text, the empty one included, leaves the family open.
	return ip_family::any;
}

// For a fixed family the host is looked up and replaced by the first address found, while
// called_url keeps the address as given. With any family nothing is looked up and called_url stays
// empty, which tells the caller that the host was not replaced.
resolved_address resolve_in_family(const std::string &url, ip_family family)
{
	resolved_address resolved;
	if (family == ip_family::any) {
		resolved.ok = true;
		resolved.url = url;
		return resolved;
	}
	url_parts parts;
	if (!split_url(url, parts)) {
		resolved.error = "the address has no host";
		return resolved;
	}
	addrinfo hints = {};
	hints.ai_family = family == ip_family::ipv4 ? AF_INET : AF_INET6;
	hints.ai_socktype = SOCK_STREAM;
	addrinfo *found = nullptr;
	const int result = getaddrinfo(parts.host.c_str(), nullptr, &hints, &found);
	// Frees the list on every return below; a null pointer from a failed lookup is not passed to
	// freeaddrinfo.
	std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, freeaddrinfo);
	if (result != 0 || !found) {
		// Appended piece by piece: GCC 12 takes the chained temporaries for an overflow at -O2.
		resolved.error = "no ";
		resolved.error += family == ip_family::ipv4 ? "IPv4" : "IPv6";
		resolved.error += " address for the host: ";
		resolved.error += gai_strerror(result);
		return resolved;
	}
	char text[INET6_ADDRSTRLEN] = {};
	const void *address =
		family == ip_family::ipv4
			? static_cast<const void *>(&reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr)
			: static_cast<const void *>(&reinterpret_cast<sockaddr_in6 *>(found->ai_addr)->sin6_addr);
	inet_ntop(hints.ai_family, address, text, sizeof(text));
	resolved.ok = true;
	resolved.url = parts.scheme + bracketed(text) + parts.port + parts.rest;
	resolved.called_url = url;
	return resolved;
}

std::string address_for_log(const std::string &url)
{
	// A stream key travels in the path, so the server's part alone is left.
	const std::string safe = url_text_for_log(url);
	const size_t scheme_end = safe.find("://");
	if (scheme_end == std::string::npos)
		return safe;
	// The search starts behind "://" so its slashes don't count; without a later '/' the whole
	// text is kept.
	return safe.substr(0, safe.find('/', scheme_end + 3));
}

url_endpoint endpoint_of(const std::string &url)
{
	url_endpoint endpoint;
	url_parts parts;
	if (!split_url(url, parts))
		return endpoint;
	endpoint.ok = true;
	endpoint.host = parts.host;
	// The split keeps the ':' with the port, and callers get the number alone or an empty string.
	endpoint.port = parts.port.empty() ? std::string() : parts.port.substr(1);
	return endpoint;
}

std::string with_endpoint(const std::string &url, const std::string &host, const std::string &port)
{
	url_parts parts;
	// An address that can't be split comes back unchanged.
	if (!split_url(url, parts))
		return url;
	// An empty port leaves out the ':' too, so the old port is not kept.
	return parts.scheme + bracketed(host) + (port.empty() ? std::string() : ":" + port) + parts.rest;
}
