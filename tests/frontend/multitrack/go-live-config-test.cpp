// Reading the configuration answer: which members are needed, which fall back, how enumerations
// and numbers are read, and what the answer's status makes of the start.
#include "multitrack-fixture.hpp"

#include "main-window/multitrack/go-live-api-errors.hpp"
#include "main-window/multitrack/go-live-config.hpp"
#include "main-window/multitrack/multitrack-video-error.hpp"

#include "support/wait-until.hpp"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace {

using nlohmann::json;

// Checks how the text of a go-live answer becomes a GoLiveConfig, how that record is written back
// as JSON, and whether its status lets the start go on, asks the user or raises an error. Read
// parses the text and then converts it, so a json::exception from either step reaches the test.
// Answer puts the members under test next to a valid meta, so a refusal comes from those members.
// The status tests pass the raw JSON together with the converted record, queue the user's reply
// beforehand and inspect the recorded boxes afterwards.
GoLiveConfig Read(const std::string &text)
{
	return ParseGoLiveJson(text).get<GoLiveConfig>();
}

const char *const meta = R"("meta":{"service":"IVS","schema_version":"2025-01-25","config_id":"cfg-1"})";

std::string Answer(const std::string &members)
{
	// The comma appears only when there is something to join, so members must bring none at either
	// end: an empty text gives an object with meta alone.
	return std::string("{") + meta + (members.empty() ? "" : "," + members) + "}";
}

TEST(GoLiveConfigReading, AnEmptyObjectReadsAsDefaults)
{
	// A meta that is absent as a whole falls back to empty strings, while one that is present
	// without config_id is refused in the next test.
	const GoLiveConfig config = Read("{}");
	EXPECT_EQ(config.meta.config_id, "");
	EXPECT_FALSE(config.status);
	EXPECT_TRUE(config.ingest_endpoints.empty());
	EXPECT_TRUE(config.encoder_configurations.empty());
	EXPECT_TRUE(config.audio_configurations.live.empty());
	EXPECT_FALSE(config.audio_configurations.vod);
}

TEST(GoLiveConfigReading, RefusesAnswersThatBreakARule)
{
	// The first three are valid JSON but no objects, and the next two are broken text. The others
	// are refused for one member: a needed one left out, a wrong type, or null where a list must
	// stand. In the last one the brackets balance, so its syntax is not the reason.
	const std::string refused[] = {
		"[]",
		"\"text\"",
		"null",
		"",
		"{",
		R"({"meta":{"service":"IVS","schema_version":"1"}})",
		R"({"meta":{"service":"IVS","schema_version":"1","config_id":7}})",
		Answer(R"("ingest_endpoints":null)"),
		Answer(R"("ingest_endpoints":[{"protocol":5}])"),
		Answer(R"("ingest_endpoints":[7])"),
		Answer(R"("encoder_configurations":[{"width":"1280"}])"),
		Answer(R"("encoder_configurations":[{"framerate":{"numerator":30}}])"),
		Answer(R"("encoder_configurations":{})"),
		Answer(R"("audio_configurations":{"live":[{"codec":"aac","track_id":1,"channels":2}]}})"),
		Answer(R"("audio_configurations":{"live":null})"),
		Answer(R"("status":[])"),
		Answer(R"("status":{"html_en_us":3})"),
		// Deeper than any record goes.
		Answer(R"("encoder_configurations":[{"settings":)" + std::string(100, '[') + std::string(100, ']') +
		       "}]"),
	};
	// The common base class is enough here, because the library derives both its parse errors and
	// its type and lookup errors from it.
	for (const std::string &text : refused)
		EXPECT_THROW(Read(text), json::exception) << text;
}

TEST(GoLiveConfigReading, ReadsAWholeAnswer)
{
	const GoLiveConfig config = Read(Answer(
		R"("status":{"result":"success","html_en_us":"<p>ok</p>"},)"
		R"("ingest_endpoints":[{"protocol":"RTMPS","url_template":"rtmps://ingest/app/{stream_key}","authentication":"k"},{"protocol":"RTMP","url_template":"rtmp://ingest/app/{stream_key}","authentication":null}],)"
		R"("encoder_configurations":[{"type":"vuk_x264","width":1280.9,"height":true,"framerate":{"numerator":60,"denominator":1},"gpu_scale_type":"VUK_SCALE_LANCZOS","colorspace":"VIDEO_CS_2100_PQ","range":"VIDEO_RANGE_FULL","format":"VIDEO_FORMAT_P010","settings":{"bitrate":6000},"canvas_index":1,"unknown":1},)"
		R"({"type":"vuk_x264","gpu_scale_type":"VUK_SCALE_SOMETHING","format":7,"colorspace":null}],)"
		R"("audio_configurations":{"live":[{"codec":"aac","track_id":1,"channels":2,"settings":{"bitrate":160}}],"vod":[]})"));

	EXPECT_EQ(config.meta.service, "IVS");
	EXPECT_EQ(config.meta.config_id, "cfg-1");
	ASSERT_TRUE(config.status);
	EXPECT_EQ(config.status->result, GoLiveStatusResult::Success);
	EXPECT_EQ(config.status->html_en_us, "<p>ok</p>");
	ASSERT_EQ(config.ingest_endpoints.size(), 2u);
	EXPECT_EQ(config.ingest_endpoints[0].authentication, "k");
	EXPECT_FALSE(config.ingest_endpoints[1].authentication);

	ASSERT_EQ(config.encoder_configurations.size(), 2u);
	const GoLiveVideoEncoderConfig &first = config.encoder_configurations[0];
	// Numbers are read leniently: 1280.9 loses its fraction and true counts as 1, whereas the
	// quoted "1280" in the refused list throws.
	EXPECT_EQ(first.width, 1280u);
	EXPECT_EQ(first.height, 1u);
	ASSERT_TRUE(first.framerate);
	EXPECT_EQ(first.framerate->numerator, 60u);
	EXPECT_EQ(first.gpu_scale_type, VUK_SCALE_LANCZOS);
	EXPECT_EQ(first.colorspace, VIDEO_CS_2100_PQ);
	EXPECT_EQ(first.range, VIDEO_RANGE_FULL);
	EXPECT_EQ(first.format, VIDEO_FORMAT_P010);
	EXPECT_EQ(first.settings, (json{{"bitrate", 6000}}));
	EXPECT_EQ(first.canvas_index, 1u);

	const GoLiveVideoEncoderConfig &second = config.encoder_configurations[1];
	// An unknown name and a value of the wrong type, here 7, fall back to a fixed enumerator
	// instead of throwing. An optional member such as colorspace stays unset when it is null or
	// absent.
	EXPECT_EQ(second.gpu_scale_type, VUK_SCALE_DISABLE);
	EXPECT_EQ(second.format, VIDEO_FORMAT_NONE);
	EXPECT_FALSE(second.colorspace);
	EXPECT_FALSE(second.range);
	EXPECT_FALSE(second.framerate);
	EXPECT_TRUE(second.settings.is_null());

	ASSERT_EQ(config.audio_configurations.live.size(), 1u);
	EXPECT_EQ(config.audio_configurations.live[0].channels, 2u);
	// An empty vod list and no vod list are different results: [] leaves the optional set, null
	// leaves it unset.
	ASSERT_TRUE(config.audio_configurations.vod);
	EXPECT_TRUE(config.audio_configurations.vod->empty());
	EXPECT_FALSE(Read(Answer(R"("audio_configurations":{"vod":null})")).audio_configurations.vod);
}

TEST(GoLiveConfigReading, CutsOutOfRangeNumbersToThirtyTwoBitsWithoutOverflow)
{
	// Whole numbers keep their low 32 bits, so 4294967297, which is 2^32 + 1, reads as 1. -2.5
	// first becomes -2 and then 0xfffffffe. The huge values come out as the low halves of the
	// largest and smallest signed 64-bit integers, since converting such a double directly would
	// be undefined.
	const std::pair<const char *, uint32_t> cases[] = {
		{"4294967297", 1u},     {"-1", 0xffffffffu}, {"-2.5", 0xfffffffeu},
		{"1e300", 0xffffffffu}, {"-1e300", 0u},      {"false", 0u},
	};
	for (const auto &[number, read] : cases)
		EXPECT_EQ(Read(Answer(std::string(R"("encoder_configurations":[{"width":)") + number + "}]"))
				  .encoder_configurations[0]
				  .width,
			  read)
			<< number;
}

TEST(GoLiveConfigWriting, WritesEnumerationsByNameAndAbsentValuesAsNull)
{
	GoLiveConfig config;
	GoLiveVideoEncoderConfig encoder;
	encoder.type = "vuk_x264";
	encoder.format = VIDEO_FORMAT_NV12;
	encoder.gpu_scale_type = VUK_SCALE_BILINEAR;
	config.encoder_configurations.push_back(encoder);
	const json written = config;
	// The constant object cannot gain a member through operator[], so the writer itself must have
	// put an explicit null here.
	EXPECT_TRUE(written["status"].is_null());
	EXPECT_EQ(written["encoder_configurations"][0]["format"], "VIDEO_FORMAT_NV12");
	EXPECT_EQ(written["encoder_configurations"][0]["gpu_scale_type"], "VUK_SCALE_BILINEAR");
	EXPECT_TRUE(written["encoder_configurations"][0]["range"].is_null());
	EXPECT_TRUE(written["audio_configurations"]["vod"].is_null());
	// The nulls written above must be acceptable to the reader too, or the round trip would throw.
	EXPECT_EQ(Read(written.dump()).encoder_configurations[0].format, VIDEO_FORMAT_NV12);
}

// One status and its outcome. When asks is true, text belongs to the box and a refusal raises
// Cancel with an empty message; otherwise text belongs to the error, if there is one.
struct StatusCase {
	std::string members;
	bool asks; // a warning box is shown
	QMessageBox::StandardButton answer;
	std::optional<int> kind; // the error raised, none when the configuration is used
	QString text;            // the box's text, or the error's message
};

class GoLiveStatusHandling : public MainWindowTest {};

TEST_F(GoLiveStatusHandling, TurnsTheStatusIntoUseQuestionsOrErrors)
{
	const QString retry = "<br><br>Do you want to continue streaming?";
	const QString missing = "Go live request returned an unspecified error";
	const std::string encoders = R"("encoder_configurations":[{"type":"x"}])";
	// No status, a null status and success go on silently. An unknown result is quoted as JSON
	// text, hence the inner quotes around pending and the bare null. A warning asks only if
	// encoder configurations came with it; without them there is nothing to continue with and it
	// is raised at once. An error is critical either way.
	const StatusCase cases[] = {
		{"", false, QMessageBox::NoButton, std::nullopt, ""},
		{R"("status":null)", false, QMessageBox::NoButton, std::nullopt, ""},
		{R"("status":{"result":"success"})", false, QMessageBox::NoButton, std::nullopt, ""},
		{R"("status":{"result":"pending"})", true, QMessageBox::Yes, std::nullopt,
		 "Received unknown status value '\"pending\"'" + retry},
		{R"("status":{})", true, QMessageBox::No, MultitrackVideoError::Cancel,
		 "Received unknown status value 'null'" + retry},
		{R"("status":{"result":"warning","html_en_us":"<b>slow</b>"},)" + encoders, true, QMessageBox::Yes,
		 std::nullopt, "<b>slow</b>" + retry},
		{R"("status":{"result":"warning","html_en_us":"<b>slow</b>"},)" + encoders, true, QMessageBox::No,
		 MultitrackVideoError::Cancel, "<b>slow</b>" + retry},
		{R"("status":{"result":"warning","html_en_us":"<b>slow</b>"})", false, QMessageBox::NoButton,
		 MultitrackVideoError::Warning, "<b>slow</b>"},
		{R"("status":{"result":"warning"})", false, QMessageBox::NoButton, MultitrackVideoError::Warning,
		 missing},
		{R"("status":{"result":"error","html_en_us":"<i>no</i>"},)" + encoders, false, QMessageBox::NoButton,
		 MultitrackVideoError::Critical, "<i>no</i>"},
		{R"("status":{"result":"error"})", false, QMessageBox::NoButton, MultitrackVideoError::Critical,
		 missing},
	};
	QWidget parent;
	for (const StatusCase &c : cases) {
		dialogs->boxes.clear();
		// Queued only when a box is expected, so that no unused answer is left over for a later
		// case.
		if (c.asks)
			dialogs->answers.push_back(c.answer);
		const json raw = ParseGoLiveJson(Answer(c.members));
		std::optional<MultitrackVideoError> error;
		try {
			HandleGoLiveApiErrors(&parent, raw, raw.get<GoLiveConfig>());
		} catch (const MultitrackVideoError &raised) {
			// Copied out of the handler so that the boxes can be checked first, whether or not
			// something was raised.
			error = raised;
		}
		ASSERT_EQ(dialogs->boxes.size(), c.asks ? 1u : 0u) << c.members;
		if (c.asks) {
			const RecordedBox &box = dialogs->boxes[0];
			EXPECT_EQ(box.icon, QMessageBox::Warning);
			EXPECT_EQ(box.title, "Warning");
			EXPECT_EQ(box.text, c.text) << c.members;
			EXPECT_EQ(box.textFormat, Qt::RichText);
			ASSERT_EQ(box.buttons.size(), 2u);
			EXPECT_EQ(box.buttons[0].first, QMessageBox::Yes);
			EXPECT_EQ(box.buttons[1].first, QMessageBox::No);
		}
		ASSERT_EQ(error.has_value(), c.kind.has_value()) << c.members;
		if (error) {
			EXPECT_EQ(error->kind, *c.kind) << c.members;
			EXPECT_EQ(error->message, c.asks ? QString() : c.text) << c.members;
		}
	}
}

TEST_F(GoLiveStatusHandling, AsksOnTheParentsThreadWhileAWorkerWaits)
{
	QWidget parent;
	// Queued before the worker starts, so the box finds its answer whenever it opens.
	dialogs->answers.push_back(QMessageBox::Yes);
	const json raw = ParseGoLiveJson(Answer(R"("status":{"result":"pending"})"));
	std::atomic<bool> done{false};
	std::atomic<bool> raised{false};
	std::thread worker([&] {
		// An exception that left the thread's function would end the whole process, so the outcome
		// is carried out in a flag.
		try {
			HandleGoLiveApiErrors(&parent, raw, raw.get<GoLiveConfig>());
		} catch (const MultitrackVideoError &) {
			raised = true;
		}
		done = true;
	});
	// The worker blocks until the box has been answered on this thread, so events must be
	// processed here. Joining straight away would leave both threads waiting for each other.
	EXPECT_TRUE(vuk_test::wait_until([&] {
		QCoreApplication::processEvents();
		return done.load();
	}));
	// The checks before this do not return early, because destroying a thread that was not joined
	// ends the process. The recorded boxes are read only after the join.
	worker.join();
	EXPECT_FALSE(raised);
	EXPECT_EQ(dialogs->boxes.size(), 1u);
}

} // namespace
