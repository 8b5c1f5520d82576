/*
 * Checks the header lists with which a WebTransport session is opened over HTTP/3, without any
 * connection. The client's side is covered from a parsed URL to the CONNECT request and from the
 * answer's headers to a status number. The server's side is tied to it by feeding that same
 * request to the check that recognises it.
 */
#include "moq-native/http3/connect.hpp"

#include <gtest/gtest.h>

using namespace moq_native;

TEST(Http3Connect, RequestHoldsTheUrlsAuthorityAndPath)
{
	struct Case {
		const char *url;
		const char *authority;
		const char *path;
	};
	// A missing path becomes "/", the query stays and the fragment goes. An IPv6 host keeps its
	// brackets, and a port written out stays even when it is 443.
	const Case cases[] = {
		{"https://relay.example:4443/anon?jwt=x&y=1", "relay.example:4443", "/anon?jwt=x&y=1"},
		{"https://relay.example", "relay.example", "/"},
		{"https://[::1]:4443/a/b", "[::1]:4443", "/a/b"},
		{"https://[2001:db8::1]/", "[2001:db8::1]", "/"},
		{"https://127.0.0.1:443/x#fragment", "127.0.0.1:443", "/x"},
	};
	for (const auto &c : cases) {
		auto url = parse_url(c.url);
		ASSERT_TRUE(url) << c.url;
		const std::vector<Http3Header> expected = {{":method", "CONNECT"},
							   {":protocol", "webtransport"},
							   {":scheme", "https"},
							   {":authority", c.authority},
							   {":path", c.path}};
		// The vectors are compared in order, so a request with the same fields in another order
		// fails too.
		EXPECT_EQ(webtransport_connect_request(*url), expected) << c.url;
	}
}

TEST(Http3Connect, ExtendedConnectNeedsSettingEightAtOne)
{
	// The setting is found behind another one, and a value of 2 counts as little as 0 or a missing
	// setting.
	EXPECT_TRUE(allows_extended_connect({{0x33, 1}, {0x08, 1}}));
	EXPECT_FALSE(allows_extended_connect({{0x33, 1}}));
	EXPECT_FALSE(allows_extended_connect({{0x08, 0}}));
	EXPECT_FALSE(allows_extended_connect({{0x08, 2}}));
}

TEST(Http3Connect, ResponseStatusIsThreeDigits)
{
	struct Case {
		std::vector<Http3Header> headers;
		int status; // -1: refused
	};
	// "+20" has three characters and would pass a lenient number parser, so each character has to
	// be a digit.
	const Case cases[] = {
		{{{":status", "200"}}, 200}, {{{":status", "204"}}, 204}, {{{":status", "404"}}, 404},
		{{{":status", "103"}}, 103}, {{{"server", "x"}}, -1},     {{{":status", "20"}}, -1},
		{{{":status", "2x0"}}, -1},  {{{":status", "+20"}}, -1},
	};
	for (const auto &c : cases) {
		auto status = response_status(c.headers);
		if (c.status < 0)
			EXPECT_FALSE(status) << c.headers[0].value;
		else
			EXPECT_EQ(status.value(), c.status);
	}
	EXPECT_TRUE(is_success(200));
	EXPECT_TRUE(is_success(299));
	EXPECT_FALSE(is_success(300));
	EXPECT_FALSE(is_success(199));
	EXPECT_TRUE(is_informational(100));
}

TEST(Http3Connect, ServerTellsWebTransportRequests)
{
	EXPECT_TRUE(is_webtransport_request(webtransport_connect_request(*parse_url("https://h/"))));
	// Both fields are needed: the right protocol with GET is refused, and so is CONNECT with
	// another protocol or none.
	EXPECT_FALSE(is_webtransport_request({{":method", "GET"}, {":protocol", "webtransport"}}));
	EXPECT_FALSE(is_webtransport_request({{":method", "CONNECT"}, {":protocol", "websocket"}}));
	EXPECT_FALSE(is_webtransport_request({{":method", "CONNECT"}}));
	EXPECT_EQ(connect_response(200), (std::vector<Http3Header>{{":status", "200"}}));
}
