// The multitrack output over the stand-in encoders and the tests' stream output: preparation from
// a custom or downloaded configuration, start, stream dump, stop, and the user's boxes.
#include "multitrack-fixture.hpp"

#include "libvuk/log-capture.hpp"
#include "libvuk/vuk-output.h"
#include "libvuk/vuk-service.h"
#include "main-window/multitrack/multitrack-video-error.hpp"
#include "main-window/multitrack/multitrack-video-output.hpp"
#include "support/frontend/loopback-http-server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Two renditions of different size and frame rate: 128x72 at 30 and 64x36 at 15. The endpoint's
// "authentication" value takes the place of the user's key, which the first streaming test checks.
const char *const two_renditions =
	R"({"meta":{"service":"IVS","schema_version":"2025-01-25","config_id":"custom-id"},)"
	R"("ingest_endpoints":[{"protocol":"RTMP","url_template":"rtmp://custom/app/{stream_key}","authentication":"custom-secret"}],)"
	R"("encoder_configurations":[)"
	R"({"type":"vuk_x264","width":128,"height":72,"framerate":{"numerator":30,"denominator":1},"settings":{"bitrate":300,"preset":"ultrafast","keyint_sec":1}},)"
	R"({"type":"vuk_x264","width":64,"height":36,"framerate":{"numerator":15,"denominator":1},"settings":{"bitrate":100,"preset":"ultrafast","keyint_sec":1}}],)"
	R"("audio_configurations":{"live":[{"codec":"aac","track_id":1,"channels":2,"settings":{"bitrate":128}}]}})";

// Differs from two_renditions where the tests need to tell them apart: another server and
// config_id, no "authentication", so the user's key stays in use, and a single encoder, so a
// second video track can only come from the custom configuration.
const char *const downloaded_answer =
	R"({"meta":{"service":"IVS","schema_version":"2025-01-25","config_id":"server-id"},)"
	R"("ingest_endpoints":[{"protocol":"RTMP","url_template":"rtmp://server/app/{stream_key}"}],)"
	R"("encoder_configurations":[{"type":"vuk_x264","width":32,"height":18}],)"
	R"("audio_configurations":{"live":[{"codec":"aac","track_id":1,"channels":2,"settings":{}}]}})";

bool Contains(const std::vector<std::string> &lines, const std::string &part)
{
	return std::any_of(lines.begin(), lines.end(),
			   [&](const std::string &line) { return line.find(part) != std::string::npos; });
}

class MultitrackOutput : public MultitrackTest {
      protected:
	void SetUp() override
	{
		MultitrackTest::SetUp();
		parent = std::make_unique<QWidget>();
		RegisterTestStreamOutput();
		LoadModule("media-encoders");
		LoadModule("rtmp-services");
		LoadModule("file-outputs");
		// The window comes last, once the output type and the modules are there for it to use.
		OpenWindow();
	}
	// The multitrack output goes first, while the service, the parent widget and the window still
	// exist. Events it posted are then delivered before any of those are released.
	void TearDown() override
	{
		output.reset();
		QCoreApplication::sendPostedEvents();
		vuk_service_release(service);
		parent.reset();
		MultitrackTest::TearDown();
	}

	// An empty URL leaves the setting out altogether, so preparation has no address to ask. The
	// fixture owns the created service and releases it in TearDown; a test that calls this again
	// must release the old one first, because the pointer is overwritten.
	void MakeService(const std::string &configUrl)
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "server", "rtmp://user/app");
		vuk_data_set_string(settings, "key", "user-key");
		if (!configUrl.empty())
			vuk_data_set_string(settings, "multitrack_video_configuration_url", configUrl.c_str());
		service = vuk_service_create("rtmp_custom", "user service", settings, nullptr);
		vuk_data_release(settings);
	}

	// Turns the thrown error into a value. An empty result means that PrepareStreaming returned
	// normally, so tests write ASSERT_FALSE(Prepare(...)) for success. Other exception types pass
	// through and fail the test.
	std::optional<MultitrackVideoError> Prepare(std::optional<std::string> custom, vuk_data *dump = nullptr,
						    std::optional<QString> extraCanvas = {})
	{
		try {
			output->PrepareStreaming(parent.get(), "Custom", service, std::nullopt, "user-key",
						 "ffmpeg_aac", std::nullopt, std::nullopt, std::move(custom), dump, 0,
						 std::nullopt, std::nullopt, std::move(extraCanvas));
		} catch (const MultitrackVideoError &error) {
			return error;
		}
		return std::nullopt;
	}

	// Returns a borrowed pointer, or null when nothing is prepared. The mutex covers only the
	// lookup, so the pointer must not be used once the output's current stream may have been
	// dropped.
	vuk_output *CurrentOutput()
	{
		std::lock_guard lock(output->currentMutex);
		return output->current ? output->current->output.Get() : nullptr;
	}

	// Needs a prepared stream, since current is used unchecked. The returned string is built
	// before the settings reference is released.
	std::string CurrentServiceSetting(const char *name)
	{
		std::lock_guard lock(output->currentMutex);
		VUKDataAutoRelease settings = vuk_service_get_settings(output->current->service);
		return vuk_data_get_string(settings, name);
	}

	std::unique_ptr<QWidget> parent;
	vuk_service *service = nullptr;
	std::unique_ptr<MultitrackVideoOutput> output = std::make_unique<MultitrackVideoOutput>();
	LoopbackHttpServer server;
};

TEST_F(MultitrackOutput, StreamsEveryRenditionAndDumpsTheSameStreamUntilStopped)
{
	MakeService("");
	const std::filesystem::path dump_path = root / "dump.mp4";
	VUKDataAutoRelease dump = vuk_data_create();
	vuk_data_set_string(dump, "path", dump_path.c_str());
	vuk_data_set_bool(dump, "use_mp4", true);
	// Capture begins before preparation, so the recording's start and stop messages both fall into
	// it.
	log_capture log;

	ASSERT_FALSE(Prepare(std::string(two_renditions), dump));
	// The service has no configuration URL, so the custom text alone must be enough and the server
	// is never asked.
	EXPECT_TRUE(server.Requests().empty());
	ASSERT_NE(CurrentOutput(), nullptr);
	{
		std::lock_guard lock(output->streamDumpMutex);
		ASSERT_TRUE(output->currentStreamDump);
	}
	EXPECT_EQ(CurrentServiceSetting("server"), "rtmp://custom/app");
	// The key is the endpoint's authentication value followed by the configuration's id:
	// "custom-secret" and "custom-id" give "custom-secret?clientConfigId=custom-id".
	EXPECT_EQ(CurrentServiceSetting("key"), "custom-secret?clientConfigId=custom-id");
	EXPECT_FALSE(output->restartOnError);

	// No window drives this stream, so the test starts the output and reports the start itself.
	// restartOnError is false after preparation, turns true with the start and goes back to false
	// on StopStreaming.
	ASSERT_TRUE(vuk_output_start(CurrentOutput()));
	output->StartedStreaming();
	StreamSink &sink = TestStreamSink();
	// More than three packets on both video tracks and on the audio track show a continuing
	// stream, not just a first packet. The configuration's audio track_id 1 arrives here as index
	// 0.
	EXPECT_TRUE(WaitWithEvents(
		[&] { return sink.VideoPackets(0) > 3 && sink.VideoPackets(1) > 3 && sink.AudioPackets(0) > 3; }));
	EXPECT_TRUE(output->restartOnError);
	EXPECT_EQ(sink.server, "rtmp://custom/app");
	EXPECT_TRUE(Contains(log.texts(LOG_INFO), "MultitrackVideoOutput: starting recording"));
	EXPECT_FALSE(Contains(log.texts(LOG_INFO), "starting recording failed"));

	output->StopStreaming();
	EXPECT_FALSE(output->restartOnError);
	// The stream and its dump are released separately, so the wait covers both. Only then is the
	// dump file's size looked at.
	EXPECT_TRUE(WaitWithEvents([&] {
		std::lock_guard current_lock(output->currentMutex);
		std::lock_guard dump_lock(output->streamDumpMutex);
		return !output->current && !output->currentStreamDump;
	}));
	// Delivers what is still queued before the log is checked for the end of the recording.
	QCoreApplication::sendPostedEvents();
	EXPECT_TRUE(Contains(log.texts(LOG_INFO), "MultitrackVideoOutput: recording stopped"));
	EXPECT_GT(std::filesystem::file_size(dump_path), 0u);

	// Released, so the next preparation builds everything anew.
	ASSERT_FALSE(Prepare(std::string(two_renditions)));
	EXPECT_NE(CurrentOutput(), nullptr);
}

namespace {

// Where an H.264 SEI message of unregistered user data with this UUID starts, or npos.
size_t SeiMessageAt(const std::vector<uint8_t> &frame, const std::vector<uint8_t> &uuid)
{
	// A four-byte start code, then NAL unit type 6 (SEI) and payload type 5 (unregistered user
	// data).
	std::vector<uint8_t> start = {0, 0, 0, 1, 0x06, 0x05};
	// One payload size byte stands between this prefix and the UUID, hence the + 1. With a 16-byte
	// UUID a match needs 6 + 1 + 16 = 23 bytes, and the UUID of a message at 0 begins at byte 7.
	// Adding on the left instead of subtracting from frame.size() keeps a short or empty frame
	// from wrapping around; it yields npos. Payload sizes of 255 and more take further size bytes
	// and would not be found.
	for (size_t at = 0; at + start.size() + 1 + uuid.size() <= frame.size(); at++) {
		if (std::equal(start.begin(), start.end(), frame.begin() + long(at)) &&
		    std::equal(uuid.begin(), uuid.end(), frame.begin() + long(at + start.size() + 1)))
			return at;
	}
	return std::string::npos;
}

} // namespace

// Looks for three SEI messages, by UUID and in a fixed order, in the newest keyframe of each
// track. It runs two streams on the same MultitrackVideoOutput, so metrics attached only for the
// first stream would be noticed.
TEST_F(MultitrackOutput, EveryRenditionsKeyframesCarryTheBroadcastMetricsWhileStreaming)
{
	const std::vector<uint8_t> timestamps = {0x0A, 0xEC, 0xFF, 0xE7, 0x52, 0x72, 0x4E, 0x2F,
						 0xA6, 0x2F, 0xD1, 0x9C, 0xD6, 0x1A, 0x93, 0xB5};
	const std::vector<uint8_t> program = {0xCA, 0x60, 0xE7, 0x1C, 0x6A, 0x8B, 0x43, 0x88,
					      0xA3, 0x77, 0x15, 0x1D, 0xF7, 0xBF, 0x8A, 0xC2};
	const std::vector<uint8_t> rendition = {0xF1, 0xFB, 0xC1, 0xD5, 0x10, 0x1E, 0x4F, 0xB5,
						0xA6, 0x1E, 0xB8, 0xCE, 0x3C, 0x07, 0xB8, 0xC0};
	MakeService("");
	StreamSink &sink = TestStreamSink();
	for (int stream = 0; stream < 2; stream++) {
		{
			// Without this the wait below could be satisfied by frames left from the previous
			// stream.
			std::lock_guard lock(sink.mutex);
			sink.keyframes.clear();
			sink.otherFrames.clear();
		}
		ASSERT_FALSE(Prepare(std::string(two_renditions)));
		ASSERT_TRUE(vuk_output_start(CurrentOutput()));
		ASSERT_TRUE(WaitWithEvents([&] {
			std::lock_guard lock(sink.mutex);
			// One keyframe from each of the two renditions, and an ordinary frame of track 0 for
			// the opposite check.
			return sink.keyframes.size() == 2 && sink.otherFrames.count(0);
		})) << "stream "
		    << stream << ": " << sink.VideoPackets(0) << " and " << sink.VideoPackets(1) << " video packets, "
		    << sink.AudioPackets(0) << " audio packets";
		{
			// The output is still streaming, so the frames are examined under the lock that the
			// packet callback takes.
			std::lock_guard lock(sink.mutex);
			for (const auto &[track, frame] : sink.keyframes) {
				const size_t first = SeiMessageAt(frame, timestamps);
				const size_t second = SeiMessageAt(frame, program);
				const size_t third = SeiMessageAt(frame, rendition);
				ASSERT_NE(first, std::string::npos) << "track " << track << ", stream " << stream;
				// npos is the largest size_t, so a missing second message passes this line but
				// fails the next, where npos would have to be less than third. A missing third
				// message would pass both and has its own check.
				EXPECT_LT(first, second) << "track " << track;
				EXPECT_LT(second, third) << "track " << track;
				EXPECT_NE(third, std::string::npos) << "track " << track;
				// In H.264, 0x80 is the stop bit and padding that close an SEI unit. As the last
				// byte it shows that the messages stand behind the picture data.
				EXPECT_EQ(frame.back(), 0x80) << "the rendition counts end the keyframe";
			}
			EXPECT_EQ(SeiMessageAt(sink.otherFrames[0], timestamps), std::string::npos)
				<< "only keyframes carry the metrics";
		}
		// The stop takes the metrics away with the output; the next stream's output gets its own.
		output->StopStreaming();
		// Preparation does nothing while a stream is still current, so the next round has to wait
		// for its release.
		ASSERT_TRUE(WaitWithEvents([&] {
			std::lock_guard current_lock(output->currentMutex);
			return !output->current;
		}));
	}
}

// With both a URL and a custom configuration, the download is still made: it supplies server, key
// and config_id, while the custom text supplies the encoders.
TEST_F(MultitrackOutput, TakesTheEncodersFromTheCustomConfigurationAndTheIngestFromTheService)
{
	MakeService(server.Url("/go-live"));
	server.Respond({200, {}, downloaded_answer});
	log_capture log;
	ASSERT_FALSE(Prepare(std::string(two_renditions)));
	ASSERT_EQ(server.Requests().size(), 1u);

	// The downloaded answer has one encoder, so a second one at index 1 proves that the custom
	// configuration was used.
	EXPECT_NE(vuk_output_get_video_encoder2(CurrentOutput(), 1), nullptr);
	EXPECT_EQ(CurrentServiceSetting("server"), "rtmp://server/app");
	// The answer carries no authentication, so the user's own key stays and only the server's id
	// is appended. The custom configuration's "custom-secret" is not used.
	EXPECT_EQ(CurrentServiceSetting("key"), "user-key?clientConfigId=server-id");

	const std::vector<std::string> info = log.texts(LOG_INFO);
	EXPECT_TRUE(Contains(info, "Using config_id from go live config with custom config: server-id"));
	EXPECT_TRUE(Contains(info, "Enhanced broadcasting config_id: 'server-id'"));
	EXPECT_TRUE(Contains(info, "Using custom go live config: "));
	// The custom configuration is written to the log with its authentication value replaced. The
	// next check makes sure that the value does not appear in another info line either.
	EXPECT_TRUE(Contains(info, "\"authentication\": \"CENSORED\""));
	EXPECT_FALSE(Contains(info, "custom-secret"));
	EXPECT_TRUE(Contains(
		info, "Preparing enhanced broadcasting stream for:\n    custom config:  Yes\n    config url:     " +
			      server.Url("/go-live")));
}

TEST_F(MultitrackOutput, APreparedStreamIsNotPreparedAgain)
{
	MakeService("");
	ASSERT_FALSE(Prepare(std::string(two_renditions)));
	vuk_output *first = CurrentOutput();
	// Made after the first preparation, so it holds only what the second one logs.
	log_capture log;
	// Preparing twice is no error: the call returns normally, logs a warning and leaves the
	// existing output in place.
	EXPECT_FALSE(Prepare(std::string(two_renditions)));
	EXPECT_EQ(CurrentOutput(), first);
	EXPECT_EQ(log.texts(LOG_WARNING),
		  std::vector<std::string>{"Tried to prepare multitrack video output while it's already active"});
}

// One failing preparation and its expected error. An empty configUrl means a service without a
// URL, otherwise it is a path on the test server; an empty custom means that no custom text is
// given.
struct PreparationFailure {
	std::string configUrl;
	std::optional<std::string> custom;
	std::optional<QString> extraCanvas;
	int kind;
	QString message;
};

TEST_F(MultitrackOutput, FailsWithTheErrorThatNamesTheCause)
{
	const PreparationFailure cases[] = {
		{"", std::nullopt, std::nullopt, MultitrackVideoError::Critical,
		 "No configuration URL available for the current service"},
		{"", std::string("{not json"), std::nullopt, MultitrackVideoError::Critical, "Invalid custom config"},
		{"/go-live", std::string("{not json"), std::nullopt, MultitrackVideoError::Critical,
		 "Invalid custom config"},
		{"", std::string(two_renditions), QString("no-such-canvas"), MultitrackVideoError::Critical,
		 "The extra canvas set for the stream does not exist"},
	};
	for (const PreparationFailure &c : cases) {
		// Releases the previous round's service before MakeService overwrites the pointer.
		vuk_service_release(service);
		MakeService(c.configUrl.empty() ? "" : server.Url(c.configUrl));
		// The server's answer is a good one, so the failure in that case can come only from the
		// custom text.
		if (!c.configUrl.empty())
			server.Respond({200, {}, downloaded_answer});
		const std::optional<MultitrackVideoError> error = Prepare(c.custom, nullptr, c.extraCanvas);
		ASSERT_TRUE(error) << c.message.toStdString();
		EXPECT_EQ(error->kind, c.kind);
		EXPECT_EQ(error->message, c.message);
		// A failed preparation must leave no current output, or the next case would be taken for
		// an already prepared stream and return without an error.
		EXPECT_EQ(CurrentOutput(), nullptr);
	}
}

// Needs no core or window, because only the reconnect count is used. Code -3 is allowed five
// times, for attempts 0 to 4, and then refused until the count is set back to zero.
TEST(MultitrackReconnect, AllowsFiveReconnectsAfterAnInvalidStreamBetweenStarts)
{
	MultitrackVideoOutput output;
	for (int attempt = 0; attempt < 5; attempt++)
		EXPECT_TRUE(output.ReconnectAllowed(-3)) << attempt;
	// So many refusals also show that the count does not wrap: in an eight-bit counter that kept
	// rising, 300 steps would pass zero and allow reconnects again.
	for (int attempt = 0; attempt < 300; attempt++)
		EXPECT_FALSE(output.ReconnectAllowed(-3));
	// Another code is still allowed after the limit for -3 is used up.
	EXPECT_TRUE(output.ReconnectAllowed(-2));
	output.invalidStreamReconnects = 0;
	EXPECT_TRUE(output.ReconnectAllowed(-3));
}

class MultitrackBoxes : public MainWindowTest {};

TEST_F(MultitrackBoxes, ShowsEachKindOfErrorAsItsKindAsks)
{
	// Stays null, so the boxes are shown without a parent widget.
	std::unique_ptr<QWidget> parent;
	// Three answers for four calls, because the cancel kind returns false without showing a box.
	// True comes back only for a warning answered with Yes.
	dialogs->answers = {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No};
	EXPECT_FALSE(MultitrackVideoError::critical("<b>Stop</b>").ShowDialog(parent.get(), "Enhanced"));
	EXPECT_TRUE(MultitrackVideoError::warning("Slow").ShowDialog(parent.get(), "Enhanced"));
	EXPECT_FALSE(MultitrackVideoError::warning("Slow").ShowDialog(parent.get(), "Enhanced"));
	EXPECT_FALSE(MultitrackVideoError::cancel().ShowDialog(parent.get(), "Enhanced"));

	ASSERT_EQ(dialogs->boxes.size(), 3u);
	EXPECT_EQ(dialogs->boxes[0].icon, QMessageBox::Critical);
	EXPECT_EQ(dialogs->boxes[0].title, "Failed to start streaming");
	EXPECT_EQ(dialogs->boxes[0].text, "<b>Stop</b>");
	EXPECT_EQ(dialogs->boxes[0].textFormat, Qt::RichText);
	ASSERT_EQ(dialogs->boxes[0].buttons.size(), 1u);
	EXPECT_EQ(dialogs->boxes[1].icon, QMessageBox::Warning);
	EXPECT_EQ(dialogs->boxes[1].text, "Slow<br><br>Do you want to stream without Enhanced?");
	ASSERT_EQ(dialogs->boxes[1].buttons.size(), 2u);
	EXPECT_EQ(dialogs->boxes[1].buttons[0].second, "Yes");
	EXPECT_EQ(dialogs->boxes[1].roles[0], QMessageBox::YesRole);
	// Button texts and roles are recorded in the same order, so index 1 is the No button in both
	// lists.
	EXPECT_EQ(dialogs->boxes[1].roles[1], QMessageBox::NoRole);
}

TEST_F(MultitrackOutput, TurnsOffDynamicBitrateOrCancelsTheStart)
{
	MakeService("");
	config_t *profile = window->Config();
	bool dynamic = false;
	// With dynamic bitrate off there is nothing to ask: the start may go on and no box appears.
	EXPECT_TRUE(output->HandleIncompatibleSettings(parent.get(), profile, service, dynamic));
	EXPECT_TRUE(dialogs->boxes.empty());

	// The flag tells whether the answer also changes the profile. Ignore turns dynamic bitrate off
	// for this start only, while Apply stores the change as well.
	const std::pair<QMessageBox::StandardButton, bool> answers[] = {{QMessageBox::Ignore, false},
									{QMessageBox::Apply, true}};
	for (const auto &[answer, stored] : answers) {
		// Set again in each round so that both answers start from the same state, in the profile
		// and in the caller's variable.
		config_set_bool(profile, "Output", "DynamicBitrate", true);
		dynamic = true;
		dialogs->answers.push_back(answer);
		log_capture log;
		EXPECT_TRUE(output->HandleIncompatibleSettings(parent.get(), profile, service, dynamic));
		EXPECT_FALSE(dynamic);
		// The stored value was true before the call, so it stays true after Ignore and becomes
		// false after Apply.
		EXPECT_EQ(config_get_bool(profile, "Output", "DynamicBitrate"), !stored);
		EXPECT_TRUE(
			Contains(log.texts(LOG_INFO),
				 "(Basic.Settings.Output.DynamicBitrate.Beta, ); action taken: " +
					 std::string(stored ? "UpdateAndStartStreaming" : "DisableAndStartStreaming")));
	}
	// A reference into the list of boxes, used only up to the next dialog, since adding a box may
	// move the elements.
	const RecordedBox &box = dialogs->boxes.back();
	EXPECT_EQ(box.icon, QMessageBox::Critical);
	EXPECT_EQ(box.title, "Incompatible Settings");
	EXPECT_TRUE(box.text.contains(" 1. Dynamically change bitrate to manage congestion (Beta)\n"));
	EXPECT_TRUE(box.text.contains(" 1. [Settings → Advanced → Network]\n"));

	// Gives Cancel a prepared stream to drop. The call then returns false, leaves the caller's
	// flag untouched and releases the output, so no half-started stream remains.
	ASSERT_FALSE(Prepare(std::string(two_renditions)));
	dynamic = true;
	dialogs->answers.push_back(QMessageBox::Cancel);
	EXPECT_FALSE(output->HandleIncompatibleSettings(parent.get(), profile, service, dynamic));
	EXPECT_TRUE(dynamic);
	EXPECT_EQ(CurrentOutput(), nullptr);
}

} // namespace
