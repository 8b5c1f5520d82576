// The opening handshake: the accept value, the request for a URL, the checks of the answer, and
// the server's side telling an upgrade apart.
#include "moq-native/websocket/handshake.hpp"

#include "moq-native/testing/websocket-server.hpp"

#include <gtest/gtest.h>

using moq_native::check_websocket_response;
using moq_native::parse_http_head;
using moq_native::Url;

namespace {

// Checks the opening handshake on plain strings, without a socket: the client's key, request and
// check of the answer, and the server's test for an upgrade. Heads are turned into a start line
// and headers by parse_http_head before either check sees them. The key that goes into the request
// is also needed to judge the answer, since the accept value is computed from it.
TEST(WebSocketHandshake, ComputesTheAcceptValue)
{
	EXPECT_EQ(moq_native::websocket_accept_value("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketHandshake, KeysAreFreshSixteenByteNonces)
{
	const std::string first = moq_native::websocket_key();
	// Sixteen bytes in Base64 take six groups of four characters, padding included, which makes
	// 24.
	EXPECT_EQ(first.size(), 24u);
	EXPECT_NE(first, moq_native::websocket_key());
}

TEST(WebSocketHandshake, RequestsThePathAndQueryWithoutSubprotocol)
{
	struct Case {
		Url url;
		std::string start;
	};
	// The rows show that a port is written only if the URL has one, even when it is 80, that an
	// IPv6 host gets brackets, that the fragment is dropped, and that an empty path becomes "/".
	const Case cases[] = {
		{{"wss", "relay.example", std::nullopt, "/anon", "jwt=abc", ""},
		 "GET /anon?jwt=abc HTTP/1.1\r\nHost: relay.example\r\n"},
		{{"ws", "::1", 4443, "/", "", "frag"}, "GET / HTTP/1.1\r\nHost: [::1]:4443\r\n"},
		{{"ws", "10.0.0.1", 80, "", "", ""}, "GET / HTTP/1.1\r\nHost: 10.0.0.1:80\r\n"},
	};
	for (const auto &c : cases) {
		const std::string request = moq_native::websocket_request(c.url, "a2V5");
		// The whole text is compared, so the order of the headers and the blank line at the end
		// are fixed too.
		EXPECT_EQ(request, c.start + "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: a2V5\r\n"
					     "Sec-WebSocket-Version: 13\r\n\r\n");
		EXPECT_EQ(request.find("Sec-WebSocket-Protocol"), std::string::npos);
	}
}

TEST(WebSocketHandshake, ChecksTheStatusUpgradeAndAccept)
{
	const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
	struct Case {
		std::string head;
		std::string error; // empty: accepted
	};
	// The second row differs in letter case, reason phrase and a Connection list, and must still
	// pass. A missing accept value gives the same error as a wrong one. The heads stop before the
	// blank line.
	const Case cases[] = {
		{"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
		 "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=",
		 ""},
		{"HTTP/1.1 101 OK\r\nupgrade: WebSocket\r\nconnection: keep-alive, upgrade\r\n"
		 "sec-websocket-accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=",
		 ""},
		{"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
		 "Sec-WebSocket-Accept: AAAAAAAAAAAAAAAAAAAAAAAAAAA=",
		 "invalid Sec-WebSocket-Accept"},
		{"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade",
		 "invalid Sec-WebSocket-Accept"},
		{"HTTP/1.1 200 OK\r\nContent-Length: 0", "unexpected HTTP response: HTTP/1.1 200 OK"},
		{"HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\n"
		 "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=",
		 "missing or invalid Upgrade header"},
	};
	for (const auto &c : cases) {
		auto head = parse_http_head(c.head);
		ASSERT_TRUE(head) << c.head;
		auto checked = check_websocket_response(*head, key);
		// Success is mapped to an empty string so that it can be compared with the table's error
		// column.
		EXPECT_EQ(checked ? std::string() : checked.error(), c.error) << c.head;
	}
}

TEST(WebSocketHandshake, TellsAnUpgradeFromAPlainRequest)
{
	// Builds the parsed request from a head. The parse result is dereferenced unchecked, so
	// callers must pass a well-formed head; the method is the text before the first space.
	const auto request = [](std::string head) {
		moq_native::HttpRequest parsed;
		parsed.head = *parse_http_head(head);
		parsed.method = head.substr(0, head.find(' '));
		return parsed;
	};
	EXPECT_TRUE(moq_native::is_websocket_upgrade(
		request("GET /x HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
			"a2V5\r\nSec-WebSocket-Version: 13")));
	EXPECT_FALSE(moq_native::is_websocket_upgrade(request("GET /certificate.sha256 HTTP/1.1\r\nHost: x")));
	// Differs from the accepted request only in the version, so that alone must cause the refusal.
	EXPECT_FALSE(moq_native::is_websocket_upgrade(
		request("GET /x HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
			"a2V5\r\nSec-WebSocket-Version: 8")));
}

TEST(WebSocketHandshake, RefusesMalformedHeads)
{
	EXPECT_FALSE(parse_http_head(""));
	// The second line has no colon and so is not a header.
	EXPECT_FALSE(parse_http_head("HTTP/1.1 101\r\nno colon here"));
	auto head = parse_http_head("GET / HTTP/1.1\r\nX-Spaced:   value  ");
	ASSERT_TRUE(head);
	// Blanks around the value are trimmed, and the name is found regardless of case.
	EXPECT_EQ(head->header("x-spaced"), "value");
}

} // namespace
