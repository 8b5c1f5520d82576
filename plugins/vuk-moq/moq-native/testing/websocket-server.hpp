// The server side of a WebSocket connection, for the test relay: reading an HTTP request head,
// telling a WebSocket upgrade apart, and accepting it into a framing session in server role.
#pragma once

#include "moq-lite/result.hpp"
#include "moq-lite/runtime/task.hpp"
#include "moq-lite/transport/session.hpp"
#include "moq-native/websocket/byte-stream.hpp"
#include "moq-native/websocket/handshake.hpp"
#include "moq-native/websocket/session.hpp"

#include <gnutls/gnutls.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moq_native {

struct HttpRequest {
	std::string method;
	std::string target; // path and query as sent
	HttpHead head;
	std::vector<uint8_t> rest; // bytes read after the head

	std::optional<std::string> header(std::string_view name) const { return head.header(name); }
};

// Reads up to the end of the head (at most 16 KiB); an error for a stream that ends first or a
// start line that is not "METHOD target HTTP/1.x".
moq_lite::Task<moq_lite::Result<HttpRequest, std::string>> read_http_request(ByteStream &stream);

// A GET with "Upgrade: websocket", a "Connection" naming upgrade, version 13 and a key.
bool is_websocket_upgrade(const HttpRequest &request);

// Answers 101 with the key's Sec-WebSocket-Accept (400 for a request that is no upgrade, and an
// error) and gives the framing session in server role over the stream.
moq_lite::Task<moq_lite::Result<std::shared_ptr<moq_lite::Session>, std::string>>
websocket_accept(std::unique_ptr<ByteStream> stream, HttpRequest request, WebSocketSessionOptions options = {});

// Reads the request and accepts it: for a server that takes nothing but WebSocket upgrades. With
// credentials the TLS server handshake comes first.
moq_lite::Task<moq_lite::Result<std::shared_ptr<moq_lite::Session>, std::string>>
websocket_upgrade(std::unique_ptr<ByteStream> stream, WebSocketSessionOptions options = {},
		  gnutls_certificate_credentials_t credentials = nullptr);

} // namespace moq_native
