// The addresses the stream outputs send to, made from a service's server and stream key.
#pragma once

#include <string>

// The server with the key as its last path part; the server alone without a key. A server that
// carries the key elsewhere (an upload address's query) marks its place with "{stream_key}".
std::string join_server_and_key(const std::string &server, const std::string &key);

// An SRT address carries the key as its stream id.
std::string srt_address_with_key(const std::string &server, const std::string &key);

// Which address families a connection may use, from the output's "ip_family" setting.
enum class ip_family { any, ipv4, ipv6 };
ip_family ip_family_of(const std::string &setting);

// An RTMP address whose host is resolved within the family, and the address the server is told it
// was called by (the original one, so a server that checks its own name still sees it).
struct resolved_address {
	bool ok = false;
	std::string url;
	std::string called_url;
	std::string error;
};
resolved_address resolve_in_family(const std::string &url, ip_family family);

// A URL's host (without brackets) and port (without its ':', empty when the URL names none).
struct url_endpoint {
	bool ok = false;
	std::string host;
	std::string port;
};
url_endpoint endpoint_of(const std::string &url);
// The URL with its host and port replaced; an IPv6 host is bracketed.
std::string with_endpoint(const std::string &url, const std::string &host, const std::string &port);

// What a log line may show of an address: a path whole, a URL only up to its host (its path and
// query may hold a key).
std::string address_for_log(const std::string &url);
