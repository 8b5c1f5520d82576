// The addresses the stream outputs make from a server and a key, and what their log lines show.
#include "platform/plugins/stream-outputs/stream-address.hpp"

#include <gtest/gtest.h>

namespace {

TEST(StreamAddress, JoinsTheKeyAsTheLastPathPart)
{
	struct join_case {
		const char *server, *key, *joined;
	};
	const join_case cases[] = {
		{"rtmp://host/app", "key", "rtmp://host/app/key"},
		{"rtmp://host/app/", "key", "rtmp://host/app/key"},
		{"rtmp://host/app", "", "rtmp://host/app"},
		{"rtmp://host/app", "key?bandwidthtest", "rtmp://host/app/key?bandwidthtest"},
		{"https://host/upload?cid={stream_key}&file=out.m3u8", "k1",
		 "https://host/upload?cid=k1&file=out.m3u8"},
	};
	for (const join_case &c : cases)
		EXPECT_EQ(join_server_and_key(c.server, c.key), c.joined) << c.server << " + " << c.key;
}

TEST(StreamAddress, GivesSrtTheKeyAsItsStreamId)
{
	EXPECT_EQ(srt_address_with_key("srt://host:9000", "k1"), "srt://host:9000?streamid=k1");
	EXPECT_EQ(srt_address_with_key("srt://host:9000?latency=200", "k1"), "srt://host:9000?latency=200&streamid=k1");
	EXPECT_EQ(srt_address_with_key("srt://host:9000?streamid=mine", "k1"), "srt://host:9000?streamid=mine");
	EXPECT_EQ(srt_address_with_key("srt://host:9000", ""), "srt://host:9000");
}

TEST(StreamAddress, LogsAUrlOnlyUpToItsHost)
{
	struct log_case {
		const char *url, *logged;
	};
	const log_case cases[] = {
		{"/home/me/Videos/a.avi", "/home/me/Videos/a.avi"},
		{"rtmp://host:1935/app/secret", "rtmp://host:1935"},
		{"srt://user:pass@host:9000?streamid=secret", "srt://host:9000"},
		{"udp://[::1]:5000", "udp://[::1]:5000"},
	};
	for (const log_case &c : cases)
		EXPECT_EQ(address_for_log(c.url), c.logged) << c.url;
}

TEST(StreamAddress, PinsALiteralHostToItsFamilyOnly)
{
	const resolved_address any = resolve_in_family("rtmp://127.0.0.1:1935/app/key", ip_family::any);
	ASSERT_TRUE(any.ok);
	EXPECT_EQ(any.url, "rtmp://127.0.0.1:1935/app/key");
	EXPECT_TRUE(any.called_url.empty());

	const resolved_address v4 = resolve_in_family("rtmp://127.0.0.1:1935/app/key", ip_family::ipv4);
	ASSERT_TRUE(v4.ok);
	EXPECT_EQ(v4.url, "rtmp://127.0.0.1:1935/app/key");

	const resolved_address v6 = resolve_in_family("rtmp://[::1]:1935/app/key", ip_family::ipv6);
	ASSERT_TRUE(v6.ok);
	EXPECT_EQ(v6.url, "rtmp://[::1]:1935/app/key");

	EXPECT_FALSE(resolve_in_family("rtmp://127.0.0.1:1935/app/key", ip_family::ipv6).ok);
	EXPECT_FALSE(resolve_in_family("rtmp://[::1]:1935/app/key", ip_family::ipv4).ok);
	EXPECT_FALSE(resolve_in_family("no address", ip_family::ipv4).ok);
}

TEST(StreamAddress, ReplacesOnlyTheHostAndPort)
{
	struct endpoint_case {
		const char *url, *host, *port, *replaced;
	};
	const endpoint_case cases[] = {
		{"rtmp://live.example.com/app/key", "live.example.com", "", "rtmp://127.0.0.1:5000/app/key"},
		{"rtmp://user@host:1935/app/key?x=1", "host", "1935", "rtmp://user@127.0.0.1:5000/app/key?x=1"},
		{"rtmps://[::1]:443/app", "::1", "443", "rtmps://127.0.0.1:5000/app"},
	};
	for (const endpoint_case &c : cases) {
		const url_endpoint endpoint = endpoint_of(c.url);
		ASSERT_TRUE(endpoint.ok) << c.url;
		EXPECT_EQ(endpoint.host, c.host) << c.url;
		EXPECT_EQ(endpoint.port, c.port) << c.url;
		EXPECT_EQ(with_endpoint(c.url, "127.0.0.1", "5000"), c.replaced);
	}
	EXPECT_EQ(with_endpoint("rtmp://host/app", "::1", ""), "rtmp://[::1]/app");
	EXPECT_FALSE(endpoint_of("no address").ok);
}

TEST(StreamAddress, ReadsTheFamilySetting)
{
	EXPECT_EQ(ip_family_of("IPv4"), ip_family::ipv4);
	EXPECT_EQ(ip_family_of("IPv6"), ip_family::ipv6);
	EXPECT_EQ(ip_family_of("IPv4+IPv6"), ip_family::any);
	EXPECT_EQ(ip_family_of(""), ip_family::any);
}

} // namespace
