// HTTP requests against a loopback server: the header frame, methods and bodies, failures,
// the signature header, the time limit and the abort flag.
#include "app/remote-request.hpp"
#include "app/remote-text.hpp"

#include "app/time-texts.hpp"
#include "libvuk/log-capture.hpp"
#include "support/frontend/loopback-http-server.hpp"
#include "support/wait-until.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

namespace {

// Sends real HTTP requests to a loopback server and checks both what arrived there and what came
// back. A test sets the answer with Respond before it sends, then looks at the recorded requests.
// RemoteTextThread reports through a signal, which Collect stores here under the mutex because the
// handler runs on the worker thread; FetchRemoteFile hands back its results directly. Both obey
// one global abort flag, which TearDown clears so that it does not fail the requests of later
// tests.
struct ThreadResult {
	std::mutex mutex;
	int count = 0;
	QString text;
	QString error;
};

class RemoteText : public ::testing::Test {
      protected:
	// Runs once before the first test, so libcurl is set up before any request thread exists.
	static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_ALL); }
	void TearDown() override { SetRemoteRequestsAborted(false); }

	// Collects the thread's results on its own thread.
	static void Collect(RemoteTextThread &thread, ThreadResult &result)
	{
		// The thread object belongs to the test's thread, so a queued signal would need an event
		// loop there, and RunThread only blocks in wait. The direct connection calls the handler
		// where the signal is sent. It holds result by reference, so result must live until the
		// thread has ended.
		QObject::connect(
			&thread, &RemoteTextThread::Result, &thread,
			[&](const QString &text, const QString &error) {
				std::lock_guard<std::mutex> lock(result.mutex);
				result.count++;
				result.text = text;
				result.error = error;
			},
			Qt::DirectConnection);
	}
	// Runs the thread to its end and collects its one result.
	void RunThread(RemoteTextThread &thread, ThreadResult &result)
	{
		// Connected before the start, since a quick answer could otherwise be reported before
		// anyone listens.
		Collect(thread, result);
		thread.start();
		// Once wait has returned true the worker is finished, which is why the tests read the
		// result without taking the mutex.
		ASSERT_TRUE(thread.wait(QDeadlineTimer(std::chrono::milliseconds(vuk_test::wait_deadline))));
	}

	LoopbackHttpServer server;
};

const std::string user_agent = "vuk-basic " + GetVersionString(true);

} // namespace

TEST_F(RemoteText, ThreadPostsWithTheUserAgentFirstThenTheContentTypeThenExtraLines)
{
	// The last field is false for an answer that completes; the tests of stalled transfers set it
	// to true.
	server.Respond({200, {"Content-Type: application/json"}, "{\"url\":\"x\"}", false});
	RemoteTextThread thread(server.Url("/logs/upload"), "text/plain", "crash text");
	thread.extraHeaders = {"X-One: 1", "X-Two: 2"};
	ThreadResult result;
	RunThread(thread, result);

	EXPECT_EQ(result.count, 1);
	EXPECT_EQ(result.text, "{\"url\":\"x\"}");
	EXPECT_EQ(result.error, "");
	ASSERT_EQ(server.Requests().size(), 1u);
	const RecordedRequest request = server.Requests()[0];
	EXPECT_EQ(request.method, "POST");
	EXPECT_EQ(request.target, "/logs/upload");
	EXPECT_EQ(request.body, "crash text");
	EXPECT_EQ(request.Header("User-Agent"), user_agent);
	EXPECT_EQ(request.Header("Content-Type"), "text/plain");
	// Positions are compared because the order of the lines is part of what is promised, not only
	// their presence.
	EXPECT_LT(request.HeaderIndex("User-Agent"), request.HeaderIndex("Content-Type"));
	EXPECT_LT(request.HeaderIndex("Content-Type"), request.HeaderIndex("X-One"));
	EXPECT_LT(request.HeaderIndex("X-One"), request.HeaderIndex("X-Two"));
	// The ending has 16 characters; the size is checked first, as size() - 16 would wrap around on
	// a shorter text.
	EXPECT_TRUE(user_agent.size() > std::string(" (64-bit, linux)").size() &&
		    user_agent.compare(user_agent.size() - 16, 16, " (64-bit, linux)") == 0)
		<< user_agent;
}

TEST_F(RemoteText, ThreadWithoutBodyOrContentTypeSendsAPlainGet)
{
	server.Respond({200, {}, "hello", false});
	RemoteTextThread thread(server.Url("/doc.json"));
	ThreadResult result;
	RunThread(thread, result);
	EXPECT_EQ(result.text, "hello");
	ASSERT_EQ(server.Requests().size(), 1u);
	const RecordedRequest request = server.Requests()[0];
	EXPECT_EQ(request.method, "GET");
	EXPECT_FALSE(request.HasHeader("Content-Type"));
	EXPECT_EQ(request.body, "");
}

TEST_F(RemoteText, ThreadReportsAnHttpErrorWithAnEmptyTextAndAWarning)
{
	server.Respond({404, {}, "missing", false});
	log_capture log;
	RemoteTextThread thread(server.Url("/gone"));
	ThreadResult result;
	RunThread(thread, result);
	EXPECT_EQ(result.count, 1);
	// The server's body "missing" must not reach the receiver as if it were the document.
	EXPECT_EQ(result.text, "");
	EXPECT_EQ(result.error, "The requested URL returned error: 404");
	EXPECT_EQ(log.texts(LOG_WARNING),
		  std::vector<std::string>{
			  "RemoteTextThread: HTTP request failed. The requested URL returned error: 404"});
}

// A null body means that none was given; the sent_ members are what the server must have received.
struct MethodCase {
	const char *method;
	const char *body;
	const char *sent_method;
	const char *sent_body;
};

TEST_F(RemoteText, FunctionChoosesMethodAndBody)
{
	// A body decides over the method: with one, both "" and "GET" go out as POST, while PUT stays
	// PUT. Without one, POST sends "{}" and DELETE sends nothing.
	const MethodCase cases[] = {
		{"", nullptr, "GET", ""},       {"GET", nullptr, "GET", ""},     {"POST", nullptr, "POST", "{}"},
		{"POST", "[1]", "POST", "[1]"}, {"PUT", "abc", "PUT", "abc"},    {"DELETE", nullptr, "DELETE", ""},
		{"", "plain", "POST", "plain"}, {"GET", "kept", "POST", "kept"},
	};
	size_t index = 0;
	for (const MethodCase &c : cases) {
		server.Respond({200, {}, "ok", false});
		std::string response, error;
		long code = 0;
		EXPECT_TRUE(FetchRemoteFile(server.Url("/m").c_str(), response, error, &code, nullptr, c.method, c.body,
					    {}, nullptr, 0))
			<< c.method << " " << error;
		EXPECT_EQ(response, "ok");
		EXPECT_EQ(code, 200);
		// Exactly one more request per case, so a repeated or lost request shows up here, and
		// back() below is the one for this case.
		ASSERT_EQ(server.Requests().size(), ++index);
		const RecordedRequest request = server.Requests().back();
		EXPECT_EQ(request.method, c.sent_method) << "method \"" << c.method << "\"";
		EXPECT_EQ(request.body, c.sent_body) << "method \"" << c.method << "\"";
		EXPECT_FALSE(request.HasHeader("Content-Type"));
		EXPECT_EQ(request.HeaderIndex("User-Agent") >= 0, true);
	}
}

TEST_F(RemoteText, FunctionFailsOnAnHttpErrorAndStillGivesTheCode)
{
	server.Respond({404, {}, "missing", false});
	std::string response, error;
	long code = 0;
	EXPECT_FALSE(FetchRemoteFile(server.Url("/gone").c_str(), response, error, &code, "application/json", "GET",
				     nullptr, {"X-Extra: 1"}, nullptr, 0));
	// The status is handed out on failure too, so a caller can tell a 404 from a failed
	// connection.
	EXPECT_EQ(code, 404);
	EXPECT_EQ(error, "The requested URL returned error: 404");
	const RecordedRequest request = server.Requests().at(0);
	EXPECT_EQ(request.Header("Content-Type"), "application/json");
	EXPECT_LT(request.HeaderIndex("Content-Type"), request.HeaderIndex("X-Extra"));
}

struct SignatureCase {
	std::vector<std::string> headers;
	std::string expected;
};

TEST_F(RemoteText, FunctionTakesTheFirstSignatureHeaderInTheTwoExactForms)
{
	// Only the spellings "X-Signature" and "x-signature" count. In the fifth case the line in
	// capitals is passed over and the next one gives "low"; with two valid lines the first wins.
	const SignatureCase cases[] = {
		{{"X-Signature: abc"}, "abc"},
		{{"x-signature: low"}, "low"},
		{{"X-SIGNATURE: caps"}, "unchanged"},
		{{"X-Signature: first", "X-Signature: second"}, "first"},
		{{"X-SIGNATURE: caps", "x-signature: low"}, "low"},
		{{"X-Other: 1"}, "unchanged"},
	};
	for (const SignatureCase &c : cases) {
		server.Respond({200, c.headers, "body", false});
		// The starting value tells a signature that was not touched from one that was set to an
		// empty text.
		std::string response, error, signature = "unchanged";
		EXPECT_TRUE(FetchRemoteFile(server.Url("/s").c_str(), response, error, nullptr, nullptr, "", nullptr,
					    {}, &signature, 0));
		EXPECT_EQ(signature, c.expected) << c.headers[0];
	}
}

TEST_F(RemoteText, FunctionEndsAStalledTransferAtItsTimeLimit)
{
	// The server accepts the request but does not finish its answer, so only the limit of 5
	// seconds passed below can end the call.
	server.Respond({200, {}, "", true});
	std::string response, error;
	const auto start = std::chrono::steady_clock::now();
	EXPECT_FALSE(FetchRemoteFile(server.Url("/slow").c_str(), response, error, nullptr, nullptr, "", nullptr, {},
				     nullptr, 5));
	// The bound below is 4900 ms, 100 ms under the limit, which leaves room for small differences
	// between clocks.
	const auto elapsed = std::chrono::steady_clock::now() - start;
	// Only the slow side is open: the limit never ends a transfer early.
	EXPECT_GE(elapsed, std::chrono::milliseconds(4900));
	EXPECT_NE(error.find("timed out"), std::string::npos) << error;
}

TEST_F(RemoteText, AbortFlagEndsAStalledThreadAndFailsNewRequests)
{
	server.Respond({200, {}, "", true});
	RemoteTextThread thread(server.Url("/slow"));
	ThreadResult result;
	// RunThread would block until the end, but here the flag has to be set while the transfer is
	// under way.
	Collect(thread, result);
	log_capture log;
	thread.start();
	// Without this wait the flag could be set before the request went out, and the test would not
	// cover a running transfer.
	ASSERT_TRUE(server.WaitForRequests(1));
	SetRemoteRequestsAborted(true);
	ASSERT_TRUE(thread.wait(QDeadlineTimer(std::chrono::milliseconds(vuk_test::wait_deadline))));
	EXPECT_EQ(result.count, 1);
	EXPECT_EQ(result.text, "");
	EXPECT_FALSE(result.error.isEmpty());

	std::string response, error;
	EXPECT_FALSE(FetchRemoteFile(server.Url("/never").c_str(), response, error, nullptr, nullptr, "", nullptr, {},
				     nullptr, 0));
	EXPECT_EQ(error, curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK));
	// Still only the stalled request: the second call failed without reaching the server.
	EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(ServiceUrl, AllowsHttpsAndPlainHttpOnlyToLoopbackLiterals)
{
	// Plain http passes for 127.x.x.x and [::1] as written addresses. "localhost" is a name and is
	// refused, and so is another scheme even to a loopback address.
	const std::pair<const char *, bool> cases[] = {
		{"https://logs.example.net/logs/upload", true},
		{"http://127.0.0.1:8080/logs/upload", true},
		{"http://127.3.4.5/logs/upload", true},
		{"http://[::1]:99/logs/upload", true},
		{"http://logs.example.net/logs/upload", false},
		{"http://localhost/logs/upload", false},
		{"http://10.0.0.1/logs/upload", false},
		{"ftp://127.0.0.1/logs/upload", false},
		{"file:///etc/passwd", false},
		{"", false},
	};
	for (const auto &[url, allowed] : cases)
		EXPECT_EQ(IsAllowedServiceUrl(url), allowed) << url;
}
