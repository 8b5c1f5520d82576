// Both output modes start a stream through the multitrack step: the multitrack output carries it
// when the configuration is good, and the mode's own output does when the user takes the fallback.
#include "multitrack-fixture.hpp"

#include "libvuk/vuk-output.h"
#include "main-window/outputs/basic-output-handler.hpp"
#include "main-window/multitrack/multitrack-video-output.hpp"
#include "support/frontend/loopback-http-server.hpp"
#include "vuk-frontend-api.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using OutputOfCall = VUKOwnedRef<vuk_output, vuk_output_release>;

struct ModeCase {
	const char *mode;
	const char *streamOutputName; // of the mode's own single-track output
};

// The first string is both the value written to the profile's Mode key and the label in failure
// messages.
const ModeCase modes[] = {{"Simple", "simple_stream"}, {"Advanced", "adv_stream"}};

class MultitrackStreamStart : public MultitrackTest {
      protected:
	void SetUp() override
	{
		MultitrackTest::SetUp();
		RegisterTestStreamOutput();
		// This is the encoder type that own_multitrack_config names, so its video track can be
		// created without a real encoder.
		RegisterIdleEncoderType("test_h264", VUK_ENCODER_VIDEO, "h264");
		LoadModule("rtmp-services");
		LoadModule("media-encoders");
		LoadModule("file-outputs");
	}

	// A window of the mode with multitrack video on, streaming to a custom server.
	void Open(const ModeCase &mode, const std::string &serviceExtra, bool ownConfig)
	{
		// The old window is destroyed first. OpenWindow's assignment alone would construct the new
		// window while the previous mode's window was still alive.
		window.reset();
		OpenWindow(std::string("[Output]\nMode=") + mode.mode +
			   "\n[Stream1]\nEnableMultitrackVideo=true\n"
			   "[AdvOut]\nEncoder=vuk_x264\nAudioEncoder=ffmpeg_aac\nRecAudioEncoder=ffmpeg_aac\n");
		// serviceExtra is pasted straight after the key's value, so it must be empty or begin with
		// a comma. The closing braces end "settings" and then the whole object.
		WriteFile(studio_config / "basic/profiles/Test/service.json",
			  R"({"type":"rtmp_custom","settings":{"server":"rtmp://user/app","key":"user-key")" +
				  serviceExtra + "}}");
		ASSERT_TRUE(window->InitService());
		if (ownConfig) {
			config_set_bool(window->Config(), "Stream1", "MultitrackVideoConfigOverrideEnabled", true);
			// The override is stored as a JSON object whose "text" member holds the configuration
			// as a string. Building it with the JSON library escapes the inner quotes.
			config_set_string(window->Config(), "Stream1", "MultitrackVideoConfigOverride",
					  nlohmann::json{{"text", own_multitrack_config}}.dump().c_str());
		}
		// The service and the override are in place before the output handler is made anew, so it
		// is built for the mode and settings of this case.
		window->ResetOutputs();
		ASSERT_NE(window->outputHandler, nullptr) << mode.mode;
		ASSERT_NE(window->outputHandler->multitrackVideo, nullptr) << mode.mode;
	}

	// Starts and waits until the window saw the stream live.
	void StartAndWait(const char *mode)
	{
		// The spy is connected before the start, so a signal sent during StartStreaming is counted
		// too.
		QSignalSpy started(window.get(), &VUKBasic::StreamingStarted);
		window->StartStreaming();
		ASSERT_TRUE(WaitWithEvents([&] { return started.count() == 1; })) << mode;
	}

	void StopAndWait(const char *mode)
	{
		QSignalSpy stopped(window.get(), &VUKBasic::StreamingStopped);
		window->StopStreaming();
		// Waits for both the signal and the inactive state, so the next start or the next Open
		// meets a window that has finished streaming.
		ASSERT_TRUE(WaitWithEvents([&] { return stopped.count() == 1 && !window->StreamingActive(); })) << mode;
	}
};

TEST_F(MultitrackStreamStart, TheMultitrackOutputCarriesTheStreamInBothModes)
{
	for (const ModeCase &mode : modes) {
		Open(mode, "", true);
		// The sink is emptied once per test, not per mode, so the second mode begins with the
		// first mode's start already counted. The check below therefore compares against this
		// value.
		const int startsBefore = TestStreamSink().starts;
		StartAndWait(mode.mode);
		EXPECT_TRUE(window->outputHandler->multitrackVideoActive) << mode.mode;
		EXPECT_EQ(TestStreamSink().starts, startsBefore + 1) << mode.mode;
		// The frontend call hands over a reference, which this owner releases at the end of the
		// loop body.
		const OutputOfCall streaming(vuk_frontend_get_streaming_output());
		ASSERT_NE(streaming.Get(), nullptr) << mode.mode;
		EXPECT_STREQ(vuk_output_get_name(streaming), "rtmp multitrack video") << mode.mode;
		EXPECT_EQ(window->outputHandler->streamOutput.Get(), nullptr) << "no single-track output made";
		EXPECT_TRUE(dialogs->boxes.empty()) << mode.mode;

		StopAndWait(mode.mode);
		EXPECT_FALSE(window->outputHandler->multitrackVideoActive) << mode.mode;
	}
}

// With the server answering 500 and the user choosing Yes, each attempt must show exactly one
// warning and then go live on the mode's own output. Both modes run two attempts, so a fallback
// that worked only on a fresh output would fail.
TEST_F(MultitrackStreamStart, ARefusedConfigurationFallsBackToTheModesOwnOutputEachTime)
{
	LoopbackHttpServer server;
	// Begins with a comma because Open pastes it behind the "key" member of the service settings.
	const std::string urlSetting = R"(,"multitrack_video_configuration_url":")" + server.Url("/go-live") + "\"";
	for (const ModeCase &mode : modes) {
		Open(mode, urlSetting, false);
		// Twice: the second start reuses the output whose signals the multitrack attempt dropped.
		for (int attempt = 0; attempt < 2; attempt++) {
			// Each attempt gets its own answer from the server and from the user. Clearing the
			// boxes makes the count below cover this attempt alone.
			server.Respond({500, {}, "refused"});
			dialogs->boxes.clear();
			dialogs->answers = {QMessageBox::Yes};
			StartAndWait(mode.mode);
			ASSERT_EQ(dialogs->boxes.size(), 1u) << mode.mode;
			EXPECT_EQ(dialogs->boxes[0].icon, QMessageBox::Warning);
			EXPECT_FALSE(window->outputHandler->multitrackVideoActive) << mode.mode;
			EXPECT_STREQ(vuk_output_get_name(window->outputHandler->streamOutput), mode.streamOutputName);
			const OutputOfCall streaming(vuk_frontend_get_streaming_output());
			// Comparing pointers shows that the frontend reports this very output, not merely one
			// with the same name.
			EXPECT_EQ(streaming.Get(), window->outputHandler->streamOutput.Get()) << mode.mode;
			StopAndWait(mode.mode);
		}
	}
}

TEST_F(MultitrackStreamStart, DecliningTheFallbackStartsNoStream)
{
	LoopbackHttpServer server;
	Open(modes[0], R"(,"multitrack_video_configuration_url":")" + server.Url("/go-live") + "\"", false);
	server.Respond({500, {}, "refused"});
	// No answers the fallback question, and Ok closes the error box that follows it.
	dialogs->answers = {QMessageBox::No, QMessageBox::Ok};
	QSignalSpy stopped(window.get(), &VUKBasic::StreamingStopped);
	window->StartStreaming();
	// The stop signal is the end to wait for, although the stream never went live. The start count
	// can be compared with 0 because SetUp cleared it and this test makes one attempt only.
	ASSERT_TRUE(WaitWithEvents([&] { return stopped.count() == 1; }));
	EXPECT_FALSE(window->StreamingActive());
	EXPECT_EQ(TestStreamSink().starts, 0);
	ASSERT_EQ(dialogs->boxes.size(), 2u) << "the fallback question, then the start error";
	EXPECT_EQ(dialogs->boxes[1].icon, QMessageBox::Critical);
}

} // namespace
