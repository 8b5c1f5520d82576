// What log lines keep of an address: the server and path, never a login, a token or a passphrase.
#include "libvuk/util/url-for-log.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlForLog, LeavesOutUserInfoQueryAndFragment)
{
	struct log_case {
		const char *url, *logged;
	};
	const log_case cases[] = {
		{"https://relay.test:4443/anon?jwt=secret-token", "https://relay.test:4443/anon"},
		{"rtsp://user:pass@127.0.0.1:554/cam", "rtsp://127.0.0.1:554/cam"},
		// A password may hold an '@' of its own.
		{"rtsp://user:p@ss@127.0.0.1/cam", "rtsp://127.0.0.1/cam"},
		{"srt://host:9000?passphrase=secret&streamid=key", "srt://host:9000"},
		{"http://host/page#access_token=secret", "http://host/page"},
		{"http://user@host?x=1#y", "http://host"},
		// An '@' in the path is no user-info.
		{"https://host/users/@me", "https://host/users/@me"},
		{"udp://[::1]:5000", "udp://[::1]:5000"},
		{"/home/me/Videos/a?b.mkv", "/home/me/Videos/a?b.mkv"},
		{"", ""},
	};
	for (const log_case &c : cases)
		EXPECT_EQ(url_text_for_log(c.url), c.logged) << c.url;
	EXPECT_EQ(url_for_log(nullptr), nullptr);
}

} // namespace
