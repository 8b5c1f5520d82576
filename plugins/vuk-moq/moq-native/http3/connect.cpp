// The extended CONNECT request and its answer.
#include "moq-native/http3/connect.hpp"

#include "moq-native/http3/frame.hpp"
#include "moq-native/http3/qpack.hpp"

#include <algorithm>

namespace moq_native {

std::string connect_authority(const Url &url)
{
	// A colon in the host marks an IPv6 address, and the brackets keep its colons apart from the
	// port's: host ::1 with port 4443 gives "[::1]:4443".
	std::string authority = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
	if (url.port)
		authority += ":" + std::to_string(*url.port);
	return authority;
}

std::string connect_path(const Url &url)
{
	// The query is stored without its question mark: an empty path with query "a=1" gives "/?a=1".
	std::string path = url.path.empty() ? "/" : url.path;
	if (!url.query.empty())
		path += "?" + url.query;
	return path;
}

std::vector<Http3Header> webtransport_connect_request(const Url &url)
{
	// The :protocol field is what makes this CONNECT an extended one. The scheme is https whatever
	// scheme the URL has.
	return {{":method", "CONNECT"},
		{":protocol", "webtransport"},
		{":scheme", "https"},
		{":authority", connect_authority(url)},
		{":path", connect_path(url)}};
}

bool allows_extended_connect(const std::vector<Http3Setting> &settings)
{
	// The first entry with this id decides, and a peer that never sends it counts as not allowing
	// extended CONNECT.
	for (const auto &setting : settings)
		if (setting.id == http3::setting_enable_connect_protocol)
			return setting.value == 1;
	return false;
}

moq_lite::Result<uint16_t, std::string> response_status(const std::vector<Http3Header> &headers)
{
	const std::string *status = find_header(headers, ":status");
	if (!status)
		return std::string("response without :status");
	// With exactly three digits stoi cannot throw and the result, at most 999, fits the return
	// type. "20" and "+20" are both refused.
	if (status->size() != 3 ||
	    !std::all_of(status->begin(), status->end(), [](char c) { return c >= '0' && c <= '9'; }))
		return "malformed :status \"" + *status + "\"";
	return static_cast<uint16_t>(std::stoi(*status));
}

// A 1xx answer is an interim one in HTTP, with the final response still to come.
bool is_informational(uint16_t status)
{
	return status >= 100 && status < 200;
}

bool is_success(uint16_t status)
{
	return status >= 200 && status < 300;
}

bool is_webtransport_request(const std::vector<Http3Header> &headers)
{
	const std::string *method = find_header(headers, ":method");
	const std::string *protocol = find_header(headers, ":protocol");
	// find_header gives null for a missing field, so both are tested before use; the values are
	// compared with case.
	return method && *method == "CONNECT" && protocol && *protocol == "webtransport";
}

std::vector<Http3Header> connect_response(uint16_t status)
{
	return {{":status", std::to_string(status)}};
}

} // namespace moq_native
