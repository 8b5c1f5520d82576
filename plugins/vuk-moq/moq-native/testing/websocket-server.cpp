// The server side of a WebSocket connection, for the test relay: reading an HTTP request head,
// telling a WebSocket upgrade apart, and accepting it into a framing session in server role.
#include "moq-native/testing/websocket-server.hpp"

#include "moq-native/websocket/tls-stream.hpp"

namespace moq_native {

namespace {

// The subprotocol under which browsers' clients offer this framing.
constexpr std::string_view websocket_framing_subprotocol = "webtransport";

// The span only borrows the text, so whatever is passed in has to stay alive until the write using
// it has finished.
std::span<const uint8_t> bytes_of(std::string_view text)
{
	return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

} // namespace

// The task keeps a reference to the stream, so the caller must keep the stream alive and in place
// until the task completes.
moq_lite::Task<moq_lite::Result<HttpRequest, std::string>> read_http_request(ByteStream &stream)
{
	auto reading = read_http_head(stream);
	auto read = co_await std::move(reading);
	if (!read)
		co_return moq_lite::failure(std::move(read).error());
	HttpRequest request;
	request.head = std::move(read.value().head);
	request.rest = std::move(read.value().rest);
	// Viewed only after the head has been moved into the request, so the view refers to the line
	// where it now lives.
	const std::string_view line = request.head.start_line;
	const size_t first = line.find(' ');
	const size_t last = line.rfind(' ');
	// The first and last spaces delimit the target, so a line with fewer than two spaces is
	// refused. For "GET /a HTTP/1.1" they are at 3 and 6: the method is the 3 characters before,
	// the target the 6 - 3 - 1 = 2 characters "/a" between.
	if (first == std::string_view::npos || first == last || !line.substr(last + 1).starts_with("HTTP/1."))
		co_return moq_lite::failure("malformed request line: " + std::string(line));
	request.method = std::string(line.substr(0, first));
	request.target = std::string(line.substr(first + 1, last - first - 1));
	co_return request;
}

bool is_websocket_upgrade(const HttpRequest &request)
{
	const auto upgrade = request.header("Upgrade");
	const auto connection = request.header("Connection");
	const auto version = request.header("Sec-WebSocket-Version");
	const auto key = request.header("Sec-WebSocket-Key");
	// Each optional is tested before it is dereferenced, and a missing version compares unequal to
	// "13", so an absent header simply gives false.
	return request.method == "GET" && upgrade && header_has_token(*upgrade, "websocket") && connection &&
	       header_has_token(*connection, "upgrade") && version == "13" && key && !key->empty();
}

moq_lite::Task<moq_lite::Result<std::shared_ptr<moq_lite::Session>, std::string>>
websocket_accept(std::unique_ptr<ByteStream> stream, HttpRequest request, WebSocketSessionOptions options)
{
	// Checked here even if the caller has done so: the key is dereferenced further down without
	// another test.
	if (!is_websocket_upgrade(request)) {
		static constexpr std::string_view refusal =
			"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
		auto refusing = stream->write_all(bytes_of(refusal));
		// Whether the refusal reached the client makes no difference, since the call ends in the
		// same error.
		auto refused = co_await std::move(refusing);
		(void)refused;
		stream->close();
		co_return moq_lite::failure(std::string("not a WebSocket upgrade"));
	}
	// Browsers' clients fail when the answer names none of the subprotocols they offered; a client
	// that offers nothing gets none.
	const auto offered = request.header("Sec-WebSocket-Protocol");
	const std::string_view subprotocol = offered && header_has_token(*offered, websocket_framing_subprotocol)
						     ? websocket_framing_subprotocol
						     : "";
	// Kept in a named local because the write below sees only a view of it and may suspend before
	// all bytes are out.
	const std::string answer = websocket_switching_response(*request.header("Sec-WebSocket-Key"), subprotocol);
	auto writing = stream->write_all(bytes_of(answer));
	auto written = co_await std::move(writing);
	if (!written)
		co_return moq_lite::failure(std::move(written).error());
	// Bytes that arrived behind the request head already belong to the framing, so they go to the
	// session with the stream; dropping them would lose the start of the client's data.
	co_return websocket_session(std::move(stream), WebSocketRole::Server, std::move(request.rest), options);
}

moq_lite::Task<moq_lite::Result<std::shared_ptr<moq_lite::Session>, std::string>>
websocket_upgrade(std::unique_ptr<ByteStream> stream, WebSocketSessionOptions options,
		  gnutls_certificate_credentials_t credentials)
{
	if (credentials) {
		auto securing = tls_server_stream(std::move(stream), credentials);
		auto secured = co_await std::move(securing);
		if (!secured)
			co_return moq_lite::failure(std::move(secured).error());
		// The TLS stream has taken over the plain one and now stands in its place, so the steps
		// below are the same with and without credentials.
		stream = std::move(secured).value();
	}
	// This read only borrows the stream; it must be finished before ownership moves on to
	// websocket_accept.
	auto reading = read_http_request(*stream);
	auto request = co_await std::move(reading);
	if (!request)
		co_return moq_lite::failure(std::move(request).error());
	auto accepting = websocket_accept(std::move(stream), std::move(request).value(), options);
	co_return co_await std::move(accepting);
}

} // namespace moq_native
