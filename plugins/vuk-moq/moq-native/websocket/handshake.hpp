// The WebSocket opening handshake as texts: the client's key and request, the accept value, the
// HTTP head both sides read, the check of the server's answer and the server's answers.
#pragma once

#include "moq-lite/result.hpp"
#include "moq-lite/runtime/task.hpp"
#include "moq-native/quic/target.hpp"
#include "moq-native/websocket/byte-stream.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace moq_native {

// Sixteen fresh random bytes in base64.
std::string websocket_key();
// base64(SHA-1(key + the protocol's GUID)).
std::string websocket_accept_value(std::string_view key);

// The GET for the URL's path and query, with no subprotocol.
std::string websocket_request(const Url &url, std::string_view key);

// A start line and its headers.
struct HttpHead {
	std::string start_line;
	std::vector<std::pair<std::string, std::string>> headers; // names as sent

	// The first header of that name, compared without case.
	std::optional<std::string> header(std::string_view name) const;
};

// The head's text up to its blank line (excluded); nothing for text that is not a head.
std::optional<HttpHead> parse_http_head(std::string_view text);

// A head read off a stream, and the bytes read past it.
struct HttpHeadRead {
	HttpHead head;
	std::vector<uint8_t> rest;
};

inline constexpr size_t http_head_limit = 16 * 1024;

// Reads until the blank line, at most http_head_limit bytes.
moq_lite::Task<moq_lite::Result<HttpHeadRead, std::string>> read_http_head(ByteStream &stream);

// A 101 whose Sec-WebSocket-Accept matches the key, else why not.
moq_lite::Result<void, std::string> check_websocket_response(const HttpHead &response, std::string_view key);

// Sends the request and checks the answer: the bytes read past the answer's head, or why it failed.
moq_lite::Task<moq_lite::Result<std::vector<uint8_t>, std::string>> websocket_client_handshake(ByteStream &stream,
											       const Url &url);

// The server's 101 for a client's key, naming the subprotocol it selected when it selected one.
std::string websocket_switching_response(std::string_view key, std::string_view subprotocol = {});

// Contains the token, compared without case, in a comma-separated list.
bool header_has_token(std::string_view value, std::string_view token);

} // namespace moq_native
