// The go-live download against the loopback server: the address, the POST as sent, the censored
// log lines and the errors for each way the request or the answer can fail.
#include "multitrack-fixture.hpp"

#include "libvuk/log-capture.hpp"
#include "libvuk/vuk-service.h"
#include "main-window/multitrack/go-live-download.hpp"
#include "main-window/multitrack/multitrack-video-error.hpp"
#include "support/frontend/loopback-http-server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Runs DownloadGoLiveConfig against a local HTTP server and compares what was sent, logged,
// returned or raised. A test queues its reply with Respond, calls the fixture's Download, and then
// looks at the server's recorded requests and the captured log lines. Download turns a raised
// MultitrackVideoError into a return value, so an empty optional means success. The remaining
// tests cover where the address comes from and how keys are blanked out before logging.
const char *const good_answer =
	R"({"meta":{"service":"IVS","schema_version":"2025-01-25","config_id":"cfg-9"},)"
	R"("ingest_endpoints":[{"protocol":"RTMP","url_template":"rtmp://ingest/{stream_key}","authentication":"endpoint-key"}]})";

bool HasLine(const std::vector<std::string> &lines, const std::string &line)
{
	return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class GoLiveDownload : public MultitrackTest {
      protected:
	void SetUp() override
	{
		MultitrackTest::SetUp();
		parent = std::make_unique<QWidget>();
		LoadModule("rtmp-services");
	}

	// An empty url leaves the setting out altogether instead of storing an empty text. The caller
	// owns the returned service and must release it; the settings reference ends here.
	vuk_service *Service(const std::string &url)
	{
		vuk_data *settings = vuk_data_create();
		if (!url.empty())
			vuk_data_set_string(settings, "multitrack_video_configuration_url", url.c_str());
		vuk_service *service = vuk_service_create("rtmp_custom", "test", settings, nullptr);
		vuk_data_release(settings);
		return service;
	}

	// The arguments are fixed so that a second call describes the same request and can be compared
	// with the body the server received.
	GoLivePostData Post() { return ConstructGoLivePost("real-key", std::nullopt, std::nullopt, false, {}); }

	// The error raised, or none.
	std::optional<MultitrackVideoError> Download(const std::string &url, GoLiveConfig *config = nullptr)
	{
		// The caller's config is assigned only after the download has returned, so an error leaves
		// it as it was. Other exception types are not caught and fail the test.
		try {
			GoLiveConfig read = DownloadGoLiveConfig(parent.get(), url, Post(), "Enhanced");
			if (config)
				*config = read;
		} catch (const MultitrackVideoError &error) {
			return error;
		}
		return std::nullopt;
	}

	void TearDown() override
	{
		// Undoes SetUp in reverse: the widget goes before the base fixture takes down its own
		// part.
		parent.reset();
		MultitrackTest::TearDown();
	}

	std::unique_ptr<QWidget> parent;
	// GoogleTest makes a new fixture object for each test, so the list of recorded requests starts
	// empty.
	LoopbackHttpServer server;
};

TEST_F(GoLiveDownload, TakesTheServicesAddressAndLogsIt)
{
	log_capture log;
	vuk_service *service = Service("http://127.0.0.1:1/config");
	EXPECT_EQ(MultitrackVideoAutoConfigURL(service), "http://127.0.0.1:1/config");
	vuk_service_release(service);
	service = Service("");
	EXPECT_EQ(MultitrackVideoAutoConfigURL(service), "");
	vuk_service_release(service);
	// Comparing the whole list also proves that each lookup logs exactly one information line,
	// even when the address is empty.
	EXPECT_EQ(log.texts(LOG_INFO),
		  (std::vector<std::string>{"Go live URL: http://127.0.0.1:1/config", "Go live URL: "}));
}

TEST(ConfigUrlOverride, TakesTheArgumentAfterTheFirstOptionThatHasOne)
{
	// An option at the very end has no argument and yields nothing, the spelling must match in
	// case, and the first of two wins. The last case shows that the search begins at the first
	// entry and does not skip a program name.
	const std::pair<QStringList, std::optional<std::string>> cases[] = {
		{{"vuk64", "--config-url", "https://a"}, "https://a"},
		{{"vuk64", "--config-url", "https://a", "--config-url", "https://b"}, "https://a"},
		{{"vuk64", "--config-url"}, std::nullopt},
		{{"vuk64", "--CONFIG-URL", "https://a"}, std::nullopt},
		{{"vuk64"}, std::nullopt},
		{{"--config-url", "https://first"}, "https://first"},
	};
	for (const auto &[arguments, url] : cases)
		EXPECT_EQ(FindConfigUrlOverride(arguments), url) << arguments.join(' ').toStdString();
}

TEST_F(GoLiveDownload, WithoutAnAddressStopsWithoutAnyRequest)
{
	const std::optional<MultitrackVideoError> error = Download("");
	ASSERT_TRUE(error);
	EXPECT_EQ(error->kind, MultitrackVideoError::Critical);
	EXPECT_EQ(error->message, "No configuration URL available for the current service");
	EXPECT_TRUE(server.Requests().empty());
}

TEST_F(GoLiveDownload, RefusesAnAddressThatWouldSendTheKeyInClear)
{
	// The loopback server under a name, and addresses beyond this computer: none is asked.
	const std::string named =
		"http://localhost:" + server.Url("").substr(server.Url("").rfind(':') + 1) + "/go-live";
	// The first entry leads to the running server: its port is whatever follows the last colon of
	// Url(""). A request sent there would be recorded, so an empty list shows that the host name
	// alone was enough to refuse it.
	const std::string refused[] = {named, "http://192.0.2.1/go-live", "ftp://127.0.0.1/go-live",
				       "http://192.0.2.1/go-live?token=secret"};
	for (const std::string &url : refused) {
		const std::optional<MultitrackVideoError> error = Download(url);
		ASSERT_TRUE(error) << url;
		EXPECT_EQ(error->kind, MultitrackVideoError::Critical) << url;
		EXPECT_TRUE(error->message.startsWith("The configuration URL ")) << error->message.toStdString();
		// The last address carries a token in its query, which must not be repeated in a message
		// shown to the user.
		EXPECT_FALSE(error->message.contains("secret")) << error->message.toStdString();
	}
	EXPECT_TRUE(server.Requests().empty());
	// http to a loopback address literal still goes.
	server.Respond({200, {"Content-Type: application/json"}, good_answer});
	EXPECT_FALSE(Download(server.Url("/go-live")));
	EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(GoLiveDownload, PostsTheRequestAndLogsItCensored)
{
	server.Respond({200, {"Content-Type: application/json"}, good_answer});
	log_capture log;
	GoLiveConfig config;
	EXPECT_FALSE(Download(server.Url("/go-live"), &config));

	ASSERT_EQ(server.Requests().size(), 1u);
	const RecordedRequest request = server.Requests()[0];
	EXPECT_EQ(request.method, "POST");
	EXPECT_EQ(request.target, "/go-live");
	const json sent = json::parse(request.body);
	// The machine's free memory changes between two requests; the rest does not.
	json expected = Post();
	// Post() measured the memory a second time, so the value that was sent is copied over before
	// the comparison.
	expected["capabilities"]["memory"] = sent["capabilities"]["memory"];
	EXPECT_EQ(sent, expected) << request.body;
	EXPECT_EQ(sent["authentication"], "real-key");
	// Parsing and dumping again gives the same bytes only if the body was sent in compact form
	// with sorted keys.
	EXPECT_EQ(request.body, sent.dump());
	const int content_types =
		std::count_if(request.headers.begin(), request.headers.end(), [](const std::string &h) {
			// Header names ignore case in HTTP, so a second header in another spelling would be
			// counted too.
			return QString::fromStdString(h).startsWith("Content-Type:", Qt::CaseInsensitive);
		});
	EXPECT_EQ(content_types, 1);
	EXPECT_EQ(request.Header("Content-Type"), "application/json");

	json censored = sent;
	censored["authentication"] = "CENSORED";
	const std::vector<std::string> lines = log.texts(LOG_INFO);
	// The request is logged compactly and the answer with an indent of four; both must match as
	// whole lines.
	EXPECT_TRUE(HasLine(lines, "Go live POST data: " + censored.dump()));
	json answer = json::parse(good_answer);
	answer["ingest_endpoints"][0]["authentication"] = "CENSORED";
	EXPECT_TRUE(HasLine(lines, "Go live response data: " + answer.dump(4)));
	// Finding the censored line does not exclude another line with the key in it, so each captured
	// information line is searched.
	for (const std::string &line : lines)
		EXPECT_EQ(line.find("real-key"), std::string::npos) << line;

	// The configuration itself keeps the real values.
	EXPECT_EQ(config.meta.config_id, "cfg-9");
	ASSERT_EQ(config.ingest_endpoints.size(), 1u);
	EXPECT_EQ(config.ingest_endpoints[0].authentication, "endpoint-key");
}

TEST_F(GoLiveDownload, AFailedRequestOffersTheStreamWithoutMultitrack)
{
	server.Respond({500, {}, "broken"});
	// One byte over 1 MiB: the status is 200, yet the answer is refused for its size and reported
	// like the failed request before it.
	server.Respond({200, {}, std::string(1024 * 1024 + 1, ' ')});
	for (int attempt = 0; attempt < 2; attempt++) {
		const std::optional<MultitrackVideoError> error = Download(server.Url("/go-live"));
		ASSERT_TRUE(error);
		EXPECT_EQ(error->kind, MultitrackVideoError::Warning);
		EXPECT_TRUE(error->message.startsWith(QString::fromStdString(
			"Could not fetch config from " + server.Url("/go-live") + "<br><br>HTTP error: ")))
			<< error->message.toStdString();
		EXPECT_GT(error->message.size(), 0);
	}
	EXPECT_TRUE(Download(server.Url("/go-live")) ? true : false);
}

TEST_F(GoLiveDownload, AnUnreadableAnswerFallsBackNamingTheFeature)
{
	// The first two fail as JSON. The third parses but lacks config_id, so it fails in the
	// conversion; both ways end in the same message.
	const std::string answers[] = {"", "not json", R"({"meta":{"service":"IVS","schema_version":"2025-01-25"}})"};
	for (const std::string &answer : answers) {
		server.Respond({200, {}, answer});
		// A new capture for each answer, so that a line from an earlier round cannot satisfy the
		// check.
		log_capture log;
		const std::optional<MultitrackVideoError> error = Download(server.Url("/go-live"));
		ASSERT_TRUE(error) << answer;
		EXPECT_EQ(error->kind, MultitrackVideoError::Warning);
		EXPECT_EQ(error->message, "Starting the stream using Enhanced failed; do you want to retry using "
					  "single encode settings?");
		const std::vector<std::string> lines = log.texts(LOG_INFO);
		EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string &line) {
			// Searching backwards from position 0 can match only at the start, which makes this a
			// prefix test.
			return line.rfind("Failed to parse go live config: [json.exception.", 0) == 0;
		})) << answer;
	}
}

TEST_F(GoLiveDownload, AServerThatNeverAnswersTimesOut)
{
	// The final true sets this reply apart from the empty 200 answer above: it ends as a failed
	// fetch, not as an unreadable configuration.
	server.Respond({200, {}, "", true});
	const std::optional<MultitrackVideoError> error = Download(server.Url("/go-live"));
	ASSERT_TRUE(error);
	EXPECT_EQ(error->kind, MultitrackVideoError::Warning);
	EXPECT_TRUE(error->message.startsWith("Could not fetch config from "));
}

TEST_F(GoLiveDownload, AnErrorStatusPassesThroughAsCritical)
{
	// The transfer succeeds and the text is readable, so the error comes from the status inside.
	// It must arrive unchanged and not be turned into the offer to retry.
	server.Respond(
		{200,
		 {},
		 R"({"meta":{"service":"IVS","schema_version":"1","config_id":"c"},"status":{"result":"error","html_en_us":"Banned"}})"});
	const std::optional<MultitrackVideoError> error = Download(server.Url("/go-live"));
	ASSERT_TRUE(error);
	EXPECT_EQ(error->kind, MultitrackVideoError::Critical);
	EXPECT_EQ(error->message, "Banned");
}

TEST(CensorJson, ReplacesEveryStringAuthenticationAtAnyDepth)
{
	// Covers a direct member, one inside a list and one inside a nested list. The numeric
	// authentication stays 5, because only strings are replaced.
	json value = json::parse(
		R"({"authentication":"a","list":[{"authentication":"b"},[{"x":{"authentication":"c"}}]],"other":{"authentication":5}})");
	const json original = value;
	EXPECT_EQ(
		CensoredJson(value, false),
		R"({"authentication":"CENSORED","list":[{"authentication":"CENSORED"},[{"x":{"authentication":"CENSORED"}}]],"other":{"authentication":5}})");
	// The replacement works on a copy, so the caller can go on using the real values.
	EXPECT_EQ(value, original);
	EXPECT_EQ(CensoredJson(json{{"a", 1}}, true), "{\n    \"a\": 1\n}");
}

} // namespace
