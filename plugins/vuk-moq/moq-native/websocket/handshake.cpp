// The WebSocket opening handshake as texts: the client's key and request, the accept value, the
// HTTP head both sides read, the check of the server's answer and the server's answers.
#include "moq-native/websocket/handshake.hpp"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <algorithm>
#include <cctype>

namespace moq_native {

namespace {

// Builds and checks the HTTP exchange that turns a byte stream into a WebSocket connection. On the
// client side websocket_client_handshake creates a key, sends the request, reads the head of the
// answer and checks it against that same key. On the server side websocket_switching_response
// derives its accept value with the same function the client checks with. Bytes read past the head
// are handed back, since they already belong to the frames.
std::string base64(const uint8_t *data, size_t size)
{
	// gnutls_datum_t has no const pointer, hence the cast; the input is only read. The library
	// allocates the output, so it is copied and then released with gnutls_free. A failed encoding
	// gives an empty text.
	gnutls_datum_t in{const_cast<uint8_t *>(data), static_cast<unsigned>(size)};
	gnutls_datum_t out{};
	if (gnutls_base64_encode2(&in, &out) < 0)
		return {};
	std::string text(reinterpret_cast<const char *>(out.data), out.size);
	gnutls_free(out.data);
	return text;
}

bool equal_without_case(std::string_view a, std::string_view b)
{
	// Comparing the sizes first keeps std::equal from running past the end of b. The casts matter
	// because std::tolower is undefined for negative char values.
	return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
		       return std::tolower(static_cast<unsigned char>(x)) ==
			      std::tolower(static_cast<unsigned char>(y));
	       });
}

std::string_view trim(std::string_view text)
{
	// Moves the ends of the view without copying, so the result lives no longer than the caller's
	// text. A text of blanks alone becomes empty.
	while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
		text.remove_prefix(1);
	while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
		text.remove_suffix(1);
	return text;
}

} // namespace

std::string websocket_key()
{
	// 16 random bytes become 24 base64 characters.
	uint8_t nonce[16];
	gnutls_rnd(GNUTLS_RND_NONCE, nonce, sizeof nonce);
	return base64(nonce, sizeof nonce);
}

std::string websocket_accept_value(std::string_view key)
{
	// The WebSocket standard fixes this suffix. It is joined to the key as sent, still in base64,
	// and the 20-byte SHA-1 digest becomes 28 characters.
	const std::string input = std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
	uint8_t digest[20];
	gnutls_hash_fast(GNUTLS_DIG_SHA1, input.data(), input.size(), digest);
	return base64(digest, sizeof digest);
}

std::string websocket_request(const Url &url, std::string_view key)
{
	// The request line needs a path: an empty one with the query "a=1" gives "/?a=1".
	std::string target = url.path.empty() ? "/" : url.path;
	if (!url.query.empty())
		target += "?" + url.query;
	// A colon in the host means an IPv6 address, which needs brackets to set it apart from the
	// port: "::1" with port 8080 gives "[::1]:8080".
	std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
	if (url.port)
		host += ":" + std::to_string(*url.port);
	return "GET " + target + " HTTP/1.1\r\nHost: " + host +
	       "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + std::string(key) +
	       "\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

std::optional<std::string> HttpHead::header(std::string_view name) const
{
	// The first match wins when a header is repeated.
	for (const auto &[key, value] : headers)
		if (equal_without_case(key, name))
			return value;
	return std::nullopt;
}

std::optional<HttpHead> parse_http_head(std::string_view text)
{
	HttpHead head;
	bool first = true;
	while (!text.empty()) {
		// read_http_head cuts the text before the final blank line, so the last line has no line
		// break; it then runs to the end of the text and finishes the loop.
		const size_t end = text.find("\r\n");
		const std::string_view line = text.substr(0, end);
		text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
		if (first) {
			if (line.empty())
				return std::nullopt;
			head.start_line = std::string(line);
			first = false;
			continue;
		}
		// Splits at the first colon, so "Host: a:80" keeps "a:80" as its value. A line without a
		// name spoils the whole head.
		const size_t colon = line.find(':');
		if (colon == std::string_view::npos || colon == 0)
			return std::nullopt;
		head.headers.emplace_back(std::string(line.substr(0, colon)),
					  std::string(trim(line.substr(colon + 1))));
	}
	if (first)
		return std::nullopt;
	return head;
}

moq_lite::Task<moq_lite::Result<HttpHeadRead, std::string>> read_http_head(ByteStream &stream)
{
	std::vector<uint8_t> received;
	uint8_t chunk[4096];
	size_t searched = 0;
	for (;;) {
		// Made anew in each round, because the insert below may move the bytes.
		const std::string_view text(reinterpret_cast<const char *>(received.data()), received.size());
		const size_t end = text.find("\r\n\r\n", searched);
		if (end != std::string_view::npos) {
			auto head = parse_http_head(text.substr(0, end));
			if (!head)
				co_return moq_lite::failure(std::string("malformed HTTP head"));
			std::vector<uint8_t> rest(received.begin() + static_cast<std::ptrdiff_t>(end + 4),
						  received.end());
			co_return HttpHeadRead{std::move(*head), std::move(rest)};
		}
		// Comes after the search, so a head that ends exactly at the limit still passes. It also
		// leaves room for at least one byte below, as read_some needs a span that is not empty.
		if (received.size() >= http_head_limit)
			co_return moq_lite::failure(std::string("HTTP head too large"));
		// The blank line may be split between reads, so the search steps back 3 bytes: after 100
		// bytes ending in "\r\n\r" it resumes at 97 and finds the end once "\n" arrives.
		searched = received.size() >= 3 ? received.size() - 3 : 0;
		const size_t room = std::min(sizeof chunk, http_head_limit - received.size());
		auto reading = stream.read_some(std::span(chunk, room));
		auto read = co_await std::move(reading);
		if (!read)
			co_return moq_lite::failure(std::move(read).error());
		if (read.value() == 0)
			co_return moq_lite::failure(std::string("connection closed during the HTTP head"));
		received.insert(received.end(), chunk, chunk + read.value());
	}
}

moq_lite::Result<void, std::string> check_websocket_response(const HttpHead &response, std::string_view key)
{
	// "HTTP/1.1 101 Switching Protocols"
	const std::string_view line = response.start_line;
	// Takes the three characters after the first space; a line without a space gives an empty
	// status and fails the test below.
	const size_t space = line.find(' ');
	const std::string_view status =
		space == std::string_view::npos ? std::string_view() : line.substr(space + 1, 3);
	if (!line.starts_with("HTTP/") || status != "101")
		return moq_lite::failure("unexpected HTTP response: " + std::string(line));
	const auto upgrade = response.header("Upgrade");
	if (!upgrade || !equal_without_case(*upgrade, "websocket"))
		return moq_lite::failure(std::string("missing or invalid Upgrade header"));
	// Connection may be a list such as "keep-alive, Upgrade", so one matching token is enough.
	const auto connection = response.header("Connection");
	if (!connection || !header_has_token(*connection, "upgrade"))
		return moq_lite::failure(std::string("missing or invalid Connection header"));
	// Compared exactly, since case matters in base64.
	const auto accept = response.header("Sec-WebSocket-Accept");
	if (!accept || *accept != websocket_accept_value(key))
		return moq_lite::failure(std::string("invalid Sec-WebSocket-Accept"));
	return {};
}

moq_lite::Task<moq_lite::Result<std::vector<uint8_t>, std::string>> websocket_client_handshake(ByteStream &stream,
											       const Url &url)
{
	// The key and the request stay in this frame while write_all refers to the bytes, and the key
	// is needed again for the check.
	const std::string key = websocket_key();
	const std::string request = websocket_request(url, key);
	auto writing = stream.write_all(std::span(reinterpret_cast<const uint8_t *>(request.data()), request.size()));
	auto written = co_await std::move(writing);
	if (!written)
		co_return moq_lite::failure(std::move(written).error());
	auto reading = read_http_head(stream);
	auto response = co_await std::move(reading);
	if (!response)
		co_return moq_lite::failure(std::move(response).error());
	auto checked = check_websocket_response(response.value().head, key);
	if (!checked)
		co_return moq_lite::failure(std::move(checked).error());
	co_return std::move(response.value().rest);
}

std::string websocket_switching_response(std::string_view key, std::string_view subprotocol)
{
	std::string response = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
			       "Upgrade\r\nSec-WebSocket-Accept: " +
			       websocket_accept_value(key) + "\r\n";
	// An empty subprotocol leaves the header out altogether.
	if (!subprotocol.empty())
		response += "Sec-WebSocket-Protocol: " + std::string(subprotocol) + "\r\n";
	return response + "\r\n";
}

bool header_has_token(std::string_view value, std::string_view token)
{
	while (!value.empty()) {
		// Without a further comma the piece runs to the end and the loop stops after it. For
		// "keep-alive, Upgrade" the second piece is " Upgrade", which matches once trimmed.
		const size_t comma = value.find(',');
		if (equal_without_case(trim(value.substr(0, comma)), token))
			return true;
		value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
	}
	return false;
}

} // namespace moq_native
