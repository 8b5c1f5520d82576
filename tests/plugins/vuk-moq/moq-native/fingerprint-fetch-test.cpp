// Fetching the fingerprint: the address asked, the reply forms, statuses, redirects, the proxy, the
// time limit, and that the transfer neither blocks the runtime nor outlives its task.
#include "moq-native/client/fingerprint-fetch.hpp"

#include "fingerprint-responder.hpp"
#include "quic-server.hpp"
#include "moq-lite/log/capture.hpp"
#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/race.hpp"
#include "support/open-descriptors.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace moq_native;
using namespace std::chrono_literals;

namespace {

// Gives each test its own runtime and local HTTP responder, and an environment without proxy
// settings.
class FingerprintFetchTest : public ::testing::Test {
      protected:
	void SetUp() override
	{
		// Proxy variables of the surrounding shell would send the requests elsewhere, so both
		// spellings are removed before each test.
		for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
			unsetenv(name);
	}
	// The default path carries a query with a token, so tests can show that neither is passed on
	// to the fingerprint request.
	Url relay(const std::string &path = "/room?jwt=secret")
	{
		return *parse_url("http://127.0.0.1:" + std::to_string(responder.port()) + path);
	}
	// Runs the fetch to its end on the test's thread and returns either the decoded bytes or the
	// client error.
	moq_lite::Result<std::vector<uint8_t>, ClientError>
	fetch(Url url, std::chrono::milliseconds limit = fingerprint_fetch_limit)
	{
		return runtime.block_on(fetch_fingerprint(std::move(url), limit));
	}
	moq_lite::Runtime runtime;
	FingerprintResponder responder;
};

using vuk_test::open_descriptors;

TEST_F(FingerprintFetchTest, AsksTheFixedPathWithoutQueryAfterTheWarning)
{
	// Surrounding whitespace and upper-case digits are accepted: 64 times 'A' decodes to 32 bytes
	// of 0xaa.
	responder.set_reply(200, "  " + std::string(64, 'A') + "\n");
	moq_lite::log::Capture capture;
	auto pin = fetch(relay());
	ASSERT_TRUE(pin) << pin.error().text();
	EXPECT_EQ(pin.value(), std::vector<uint8_t>(32, 0xaa));
	EXPECT_EQ(responder.requests(), std::vector<std::string>{"GET /certificate.sha256 HTTP/1.1"});
	const auto warnings = capture.find("performing insecure HTTP request for certificate");
	ASSERT_EQ(warnings.size(), 1u);
	EXPECT_EQ(warnings[0].field("url"),
		  "http://127.0.0.1:" + std::to_string(responder.port()) + "/certificate.sha256");
}

TEST_F(FingerprintFetchTest, ReadsTheReplyInItsCharset)
{
	struct Case {
		std::string body;
		std::string headers;
	};
	// The length is given because the text contains NUL bytes, at which a plain literal would end.
	// It is "aBcd" and a newline in UTF-16LE, five characters of two bytes.
	const std::string wide("a\0B\0c\0d\0\n\0", 10);
	// The encoding comes from the charset in the header, then from a byte order mark, and is
	// otherwise UTF-8. In the last case the trailing bytes are a no-break space, which is trimmed
	// like other whitespace.
	const Case cases[] = {
		{wide, "Content-Type: text/plain; charset=utf-16le\r\n"},
		{"\xff\xfe" + wide, "Content-Type: text/plain\r\n"},
		{"aBcd\xc2\xa0", ""},
	};
	for (const auto &c : cases) {
		responder.set_reply(200, c.body, c.headers);
		auto pin = fetch(relay());
		ASSERT_TRUE(pin) << c.headers << pin.error().text();
		EXPECT_EQ(pin.value(), (std::vector<uint8_t>{0xab, 0xcd})) << c.headers;
	}
	// Read as UTF-8, wide characters hold NUL bytes, which are no digits.
	responder.set_reply(200, wide);
	auto narrow = fetch(relay());
	ASSERT_FALSE(narrow);
	EXPECT_EQ(narrow.error().message, "invalid fingerprint");
}

TEST_F(FingerprintFetchTest, ResolvesHostNames)
{
	responder.set_reply(200, "abcd");
	auto pin = fetch(*parse_url("http://localhost:" + std::to_string(responder.port()) + "/room"));
	ASSERT_TRUE(pin) << pin.error().text();
	EXPECT_EQ(pin.value(), (std::vector<uint8_t>{0xab, 0xcd}));
}

TEST_F(FingerprintFetchTest, ReportsEachKindOfFailure)
{
	struct Case {
		int status;
		std::string body;
		std::string message;
	};
	// The 500 case has a valid body, so the status alone must fail it. Colons, a 0x prefix and an
	// odd number of digits are rejected, and one byte above the limit is a read failure although
	// all are digits.
	const Case cases[] = {
		{404, "", "fingerprint request failed"},
		{500, "00", "fingerprint request failed"},
		{200, "00:11", "invalid fingerprint"},
		{200, "0x0011", "invalid fingerprint"},
		{200, "001", "invalid fingerprint"},
		{200, std::string(fingerprint_body_limit + 1, '0'), "failed to read fingerprint"},
	};
	for (const auto &c : cases) {
		responder.set_reply(c.status, c.body);
		auto pin = fetch(relay());
		ASSERT_FALSE(pin) << c.status << " " << c.body.substr(0, 10);
		EXPECT_EQ(pin.error().message, c.message) << c.status << " " << c.body.substr(0, 10);
	}
	// An empty body is no error: it decodes to an empty fingerprint.
	responder.set_reply(200, "");
	auto empty = fetch(relay());
	ASSERT_TRUE(empty);
	EXPECT_TRUE(empty.value().empty());
}

TEST_F(FingerprintFetchTest, NoServerMeansNoFingerprint)
{
	// Relies on nothing listening on port 1 of the loopback address, so the connection is refused.
	auto pin = fetch(*parse_url("http://127.0.0.1:1/"));
	ASSERT_FALSE(pin);
	EXPECT_EQ(pin.error().message, "failed to fetch fingerprint");
}

TEST_F(FingerprintFetchTest, FollowsRedirects)
{
	FingerprintResponder target;
	target.set_reply(200, "0102");
	// The redirect leads to another port and path, and the new path is requested as given, without
	// putting the fixed one in its place.
	responder.set_reply(302, "", "Location: http://127.0.0.1:" + std::to_string(target.port()) + "/moved\r\n");
	auto pin = fetch(relay());
	ASSERT_TRUE(pin) << pin.error().text();
	EXPECT_EQ(pin.value(), (std::vector<uint8_t>{1, 2}));
	EXPECT_EQ(target.requests(), std::vector<std::string>{"GET /moved HTTP/1.1"});
}

TEST_F(FingerprintFetchTest, UsesTheUpperCaseHttpProxy)
{
	responder.set_reply(200, "ff");
	setenv("HTTP_PROXY", ("http://127.0.0.1:" + std::to_string(responder.port())).c_str(), 1);
	// Names under .invalid never resolve, so the answer can only have come through the proxy,
	// which receives the full address in the request line.
	auto pin = fetch(*parse_url("http://relay.invalid:4443/room"));
	// Removed before the assertions, since a failing ASSERT returns at once and would leave the
	// variable set for the rest of the process.
	unsetenv("HTTP_PROXY");
	ASSERT_TRUE(pin) << pin.error().text();
	EXPECT_EQ(responder.requests(),
		  std::vector<std::string>{"GET http://relay.invalid:4443/certificate.sha256 HTTP/1.1"});
}

TEST_F(FingerprintFetchTest, NoProxyBypassesTheUpperCaseHttpProxy)
{
	responder.set_reply(200, "ff");
	setenv("HTTP_PROXY", ("http://127.0.0.1:" + std::to_string(responder.port())).c_str(), 1);
	// With the host exempted the fetch goes direct and fails on the name, and the proxy sees no
	// request.
	setenv("NO_PROXY", "relay.invalid", 1);
	auto pin = fetch(*parse_url("http://relay.invalid:4443/room"));
	unsetenv("HTTP_PROXY");
	unsetenv("NO_PROXY");
	ASSERT_FALSE(pin);
	EXPECT_EQ(pin.error().message, "failed to fetch fingerprint");
	EXPECT_TRUE(responder.requests().empty());
}

TEST_F(FingerprintFetchTest, SilentServerRunsIntoTheLimit)
{
	responder.set_silent(true);
	const auto start = std::chrono::steady_clock::now();
	auto pin = fetch(relay(), 300ms);
	const auto waited = std::chrono::steady_clock::now() - start;
	ASSERT_FALSE(pin);
	EXPECT_EQ(pin.error().message, "failed to fetch fingerprint");
	// The lower bound shows that the fetch used its whole limit and did not give up early.
	EXPECT_GE(waited, 300ms);
	// Ended by the limit, with room for a busy machine, not by the server.
	EXPECT_LT(waited, vuk_test::wait_deadline);
}

} // namespace

namespace {

// Counts once the transfer holds a descriptor more than before.
moq_lite::Task<void> count_descriptors_above(size_t before, size_t &count)
{
	// Finishing this wait is also what ends the race in the test below, at a moment when the
	// transfer is known to be open.
	auto opening = until([&] { return open_descriptors() > before; });
	co_await std::move(opening);
	count = open_descriptors();
}

TEST_F(FingerprintFetchTest, DroppedFetchLeavesNoSocketBehind)
{
	// The responder takes no connection, so the fetch stays in progress until it is dropped.
	responder.set_accepting(false);
	// The first transfer sets up what stays for the process: the reactor, the timers, libcurl.
	(void)fetch(*parse_url("http://127.0.0.1:1/"));
	// Counted after the warm-up fetch; otherwise descriptors that stay for good would look like
	// leaked ones.
	const size_t before = open_descriptors();
	const auto start = std::chrono::steady_clock::now();
	size_t during = 0;
	auto outcome = runtime.block_on(moq_lite::race(moq_lite::Order::Fixed, fetch_fingerprint(relay()),
						       count_descriptors_above(before, during)));
	// Index 1 is the counting task. The race then drops the unfinished fetch, which has to close
	// its socket and leave no task behind.
	EXPECT_EQ(outcome.index(), 1u);
	// Dropping ended it, not the fetch's own limit.
	EXPECT_LT(std::chrono::steady_clock::now() - start, fingerprint_fetch_limit);
	EXPECT_GT(during, before);
	EXPECT_EQ(open_descriptors(), before);
	EXPECT_EQ(runtime.live_tasks(), 0u);
}

// Sleeps in steps of 10 ms, each of which needs the runtime to come round again; ten of them take
// at least 100 ms.
moq_lite::Task<int> tick(int times)
{
	for (int i = 0; i < times; ++i) {
		auto sleeping = moq_lite::sleep_for(10ms);
		co_await std::move(sleeping);
	}
	co_return times;
}

TEST_F(FingerprintFetchTest, WaitingForTheServerLeavesTheRuntimeFree)
{
	responder.set_silent(true);
	const auto start = std::chrono::steady_clock::now();
	const std::chrono::milliseconds limit = vuk_test::wait_deadline;
	// The server never answers, so a fetch that blocked the runtime's thread would hold up the
	// ticks until its own limit. The ticks finishing first proves that it waits without blocking.
	auto outcome =
		runtime.block_on(moq_lite::race(moq_lite::Order::Fixed, fetch_fingerprint(relay(), limit), tick(10)));
	EXPECT_EQ(outcome.index(), 1u);
	EXPECT_LT(std::chrono::steady_clock::now() - start, limit);
}

} // namespace
