// The extended CONNECT that opens a WebTransport session: the request for a URL, the check of
// the answer, and the server's view of both.
#pragma once

#include "moq-lite/result.hpp"
#include "moq-native/quic/target.hpp"
#include "moq-native/webtransport/set-up.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace moq_native {

// host[:port], an IPv6 address in brackets; the port only when the URL names one.
std::string connect_authority(const Url &url);
// path?query, "/" for an empty path.
std::string connect_path(const Url &url);
std::vector<Http3Header> webtransport_connect_request(const Url &url);

// The peer's SETTINGS allow extended CONNECT (0x08 = 1).
bool allows_extended_connect(const std::vector<Http3Setting> &settings);

// The status of a response header block; refused when it has none or it is not three digits.
moq_lite::Result<uint16_t, std::string> response_status(const std::vector<Http3Header> &headers);
bool is_informational(uint16_t status);
bool is_success(uint16_t status);
// A CONNECT with :protocol webtransport.
bool is_webtransport_request(const std::vector<Http3Header> &headers);
std::vector<Http3Header> connect_response(uint16_t status);

} // namespace moq_native
