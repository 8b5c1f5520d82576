// The test page: which stages run in which order, how a run is cancelled and entered again, and the
// results it shows and fits to the service.
#include "wizard-fixture.hpp"

#include "app/flow-timings.hpp"
#include "common/locale-string.hpp"
#include "wizards/auto-config-test-page.hpp"

#include "libvuk/log-capture.hpp"
#include "libvuk/util/calldata.h"
#include "libvuk/util/signal.h"
#include "support/wait-until.hpp"

#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>

#include <atomic>
#include <string>
#include <vector>

namespace {

using TestUse = AutoConfig::WizardUse;
using TestEncoder = AutoConfig::EncoderKind;

// A raw output whose start succeeds without ever sending data, so it never becomes active.
std::atomic<int> idleOutputStarts{0};

// Registers the output type that the software encoder test starts. Its callbacks are lambdas
// without captures, as plain function pointers are needed, so the start count lives in a global.
// It is atomic because a start can come from another thread than the one that checks it.
void RegisterIdleOutputType()
{
	vuk_output_info info = {};
	info.id = "null_output";
	info.flags = VUK_OUTPUT_VIDEO;
	info.get_name = [](void *) { return "Idle"; };
	// Hands the output itself back as the instance data, so the stop callback can reach it without
	// any state of its own.
	info.create = [](vuk_data *, vuk_output *output) -> void * { return output; };
	info.destroy = [](void *) {};
	info.start = [](void *) {
		idleOutputStarts++;
		return true;
	};
	// Never began data capture: its stop ends the run.
	info.stop = [](void *data, uint64_t) { vuk_output_end_data_capture(static_cast<vuk_output *>(data)); };
	info.raw_video = [](void *, video_data *) {};
	vuk_register_output(&info);
}

// A stream output that connects at once and answers a stop only when it is forced, as one whose
// connection hangs while it sends what is left.
std::atomic<int> stuckOutputStarts{0};
std::atomic<int> stuckOutputForcedStops{0};

// Sends a signal that carries only the output, in the way an output reports its own events. The
// parameters are freed after the call, as the handlers have run by then.
void EmitOutputSignal(vuk_output *output, const char *name)
{
	calldata params;
	calldata_init(&params);
	calldata_set_ptr(&params, "output", output);
	signal_handler_signal(vuk_output_get_signal_handler(output), name, &params);
	calldata_free(&params);
}

// Registers a stream output that can be found by the RTMP and RTMPS protocols. Each start and each
// forced stop is counted, so the tests can tell a patient stop from a forced one.
void RegisterStuckStreamOutputType()
{
	vuk_output_info info = {};
	info.id = "rtmp_output";
	info.flags = VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED | VUK_OUTPUT_SERVICE;
	info.protocols = "RTMP;RTMPS";
	info.supported_video_codecs = "h264";
	info.supported_audio_codecs = "aac";
	info.get_name = [](void *) { return "Stuck"; };
	info.create = [](vuk_data *, vuk_output *output) -> void * { return output; };
	info.destroy = [](void *) {};
	info.start = [](void *data) {
		stuckOutputStarts++;
		// Reports the connection from inside the start call, without beginning any data capture,
		// so the bandwidth test goes on to measure at once.
		EmitOutputSignal(static_cast<vuk_output *>(data), "start");
		return true;
	};
	info.stop = [](void *data, uint64_t timestamp) {
		// A stop with a timestamp is ignored without any signal, so whoever waits for it runs into
		// the time limit. Only timestamp 0, the forced stop, ends the run.
		if (timestamp != 0)
			return;
		stuckOutputForcedStops++;
		vuk_output_end_data_capture(static_cast<vuk_output *>(data));
	};
	info.encoded_packet = [](void *, vuk_encoder_packet *) {};
	vuk_register_output(&info);
}

// Fixture for the test page in a wizard of its own. Counters and timings are shared by the whole
// process, so SetUp resets or saves them and TearDown puts the timings back.
class AutoConfigTesting : public WizardTest {
      protected:
	void SetUp() override
	{
		WizardTest::SetUp();
		idleOutputStarts = 0;
		stuckOutputStarts = 0;
		stuckOutputForcedStops = 0;
		savedTimings = Timings();
		wizard = MakeWizard();
		page = static_cast<AutoConfigTestPage *>(wizard->page(AutoConfig::TestPage));
	}
	void TearDown() override
	{
		// Destroyed before the timings return to normal, so a stage that is still running ends
		// under the values its test has set.
		wizard.reset();
		Timings() = savedTimings;
		WizardTest::TearDown();
	}

	// Runs the page's queued slots until the run finished or failed.
	bool WaitForEnd()
	{
		// The page learns of results through queued slots, so events have to be processed while
		// waiting or the end would never show. An error view ends the wait with true as well,
		// which is why tests expecting success check isComplete afterwards.
		return vuk_test::wait_until([&]() {
			QCoreApplication::processEvents();
			return page->isComplete() || View() == 2;
		});
	}
	// In these tests view 0 is the running progress, 1 the results and 2 the error.
	int View() const { return page->findChild<QStackedWidget *>("stackedWidget")->currentIndex(); }
	// The label must exist under this object name, because the search result is used without a
	// check.
	QString Text(const char *label) const { return page->findChild<QLabel *>(label)->text(); }

	// The result rows as "key text: value".
	std::vector<std::string> Rows() const
	{
		auto *finish = page->findChild<QWidget *>("finishPage");
		// Relies on the results being the second item of the finish page's layout. If that item is
		// no form layout the cast gives null and the list comes back empty, so a comparison fails
		// instead of crashing.
		auto *results = qobject_cast<QFormLayout *>(finish->layout()->itemAt(1)->layout());
		std::vector<std::string> rows;
		for (int row = 0; results && row < results->rowCount(); row++) {
			// Each row needs a label and a field that are both plain labels; a row spanning both
			// columns would break this.
			auto *label = qobject_cast<QLabel *>(results->itemAt(row, QFormLayout::LabelRole)->widget());
			auto *value = qobject_cast<QLabel *>(results->itemAt(row, QFormLayout::FieldRole)->widget());
			rows.push_back((label->text() + ": " + value->text()).toStdString());
		}
		return rows;
	}

	// Sets all three flags together: hardware is present, it is NVENC, and it is preferred. The
	// stream encoder is then picked without encoding anything, so tests using this need no output
	// type.
	void PreferNvenc()
	{
		wizard->hasHardwareEncoder = true;
		wizard->hasNvenc = true;
		wizard->preferHardwareEncoder = true;
	}

	FlowTimings savedTimings;
	std::unique_ptr<AutoConfig> wizard;
	AutoConfigTestPage *page = nullptr;
};

// Counts whole texts that are equal, not texts containing the line, so the constants below carry
// their line breaks too.
size_t Count(const std::vector<std::string> &lines, const std::string &line)
{
	return size_t(std::count(lines.begin(), lines.end(), line));
}

const std::string commencing = "\n==== Auto-config wizard testing commencing ======\n";
const std::string stopping = "\n==== Auto-config wizard testing stopping ========\n";

} // namespace

TEST_F(AutoConfigTesting, TheVirtualCameraRunsNoTestAndShowsTheBaseSize)
{
	log_capture log;
	wizard->wizardUse = TestUse::VirtualCamera;
	wizard->baseCX = 1600;
	wizard->baseCY = 900;
	// No waiting follows, since without a stage to run the page is complete when this call
	// returns.
	page->initializePage();
	EXPECT_TRUE(page->isComplete());
	EXPECT_EQ(View(), 1);
	EXPECT_EQ(wizard->outputCX, 1600);
	EXPECT_EQ(wizard->outputCY, 900);
	EXPECT_EQ(wizard->fpsNum, 30);
	EXPECT_EQ(wizard->fpsDen, 1);
	EXPECT_EQ(Rows(),
		  (std::vector<std::string>{"Recording Quality: Same as stream", "Base (Canvas) Resolution: 1600x900",
					    "Output (Scaled) Resolution: 1600x900", "FPS: 30"}));
	EXPECT_EQ(Count(log.texts(LOG_INFO), commencing), 0u);
	// Destroying the wizard is the moment at which a run that had started would log its stopping
	// line.
	wizard.reset();
	EXPECT_EQ(Count(log.texts(LOG_INFO), stopping), 0u) << "no run ever started";
}

TEST_F(AutoConfigTesting, StreamingWithHardwareRunsBothEncoderStagesAndFitsTheService)
{
	log_capture log;
	PreferNvenc();
	wizard->serviceName = "YouTube";
	wizard->serverName = "Primary";
	wizard->baseCX = 640;
	wizard->baseCY = 360;
	// Above the 6000 that YouTube allows, so the final value shows that the limit was applied.
	wizard->videoBitrate = 8000;
	page->initializePage();
	ASSERT_TRUE(WaitForEnd());
	ASSERT_TRUE(page->isComplete());
	EXPECT_EQ(wizard->streamEncoderKind, TestEncoder::Nvenc);
	EXPECT_EQ(wizard->recordEncoderKind, TestEncoder::Nvenc);
	EXPECT_EQ(wizard->recordQuality, AutoConfig::RecordQuality::Small);
	// The estimate picks 640x360 at 60; the service lists 854x480 as the nearest size and allows
	// 30 frames and 6000 kbit/s at most.
	EXPECT_EQ(wizard->outputCX, 854);
	EXPECT_EQ(wizard->outputCY, 480);
	EXPECT_EQ(wizard->fpsNum, 30);
	EXPECT_EQ(wizard->fpsDen, 1);
	EXPECT_EQ(wizard->videoBitrate, 6000);
	EXPECT_EQ(wizard->serverName, "Primary") << "no bandwidth test ran";
	EXPECT_EQ(Rows(), (std::vector<std::string>{"Service: YouTube", "Server: Primary", "Multitrack Video: No",
						    "Video Bitrate: 6000", "Streaming Encoder: Hardware (NVENC, H.264)",
						    "Recording Encoder: Hardware (NVENC, H.264)",
						    "Recording Quality: High Quality, Medium File Size",
						    "Base (Canvas) Resolution: 640x360",
						    "Output (Scaled) Resolution: 854x480", "FPS: 30"}));
	// Two stages ran, yet the opening line is logged once for the page and not once per stage.
	EXPECT_EQ(Count(log.texts(LOG_INFO), commencing), 1u);
}

TEST_F(AutoConfigTesting, OnlyTheForcedCandidateLeftStillSnapsToTheService)
{
	PreferNvenc();
	wizard->serviceName = "YouTube";
	wizard->serverName = "rtmp://mine.test";
	wizard->customService = true;
	wizard->fixedFpsNum = 30;
	wizard->fixedFpsDen = 1;
	// A 1000x600 canvas at 240 lines gives 1000 * 240 / 600 = 400, the width expected below. The
	// bitrate of 300 is too low for the larger candidates, and the fixed rate rules out other
	// frame rates.
	wizard->baseCX = 1000;
	wizard->baseCY = 600;
	wizard->videoBitrate = 300;
	page->initializePage();
	ASSERT_TRUE(WaitForEnd());
	EXPECT_EQ(Rows().front(), "Server: rtmp://mine.test") << "a custom service has no service row";
	EXPECT_EQ(wizard->outputCX, 400) << "a custom service lists no sizes";

	// The same inputs run again as a listed service. Going back in between is what lets the page
	// start over, and the different width then comes from the service's size list alone.
	wizard->customService = false;
	page->cleanupPage();
	page->initializePage();
	ASSERT_TRUE(WaitForEnd());
	// Only the forced 240 line passes (400x240); 854x480 is the nearest size the service lists.
	EXPECT_EQ(wizard->outputCX, 854);
	EXPECT_EQ(wizard->outputCY, 480);
	EXPECT_EQ(Rows().front(), "Service: YouTube") << "the old rows are gone";
}

TEST_F(AutoConfigTesting, RecordingRunsOnlyTheRecordingStage)
{
	wizard->wizardUse = TestUse::Recording;
	// The preference for hardware is not set here, so the recording stage takes available hardware
	// without it.
	wizard->hasHardwareEncoder = true;
	wizard->hasQsv = true;
	wizard->baseCX = 1280;
	wizard->baseCY = 720;
	page->initializePage();
	ASSERT_TRUE(WaitForEnd());
	ASSERT_TRUE(page->isComplete());
	EXPECT_EQ(wizard->streamEncoderKind, TestEncoder::X264) << "not written";
	EXPECT_EQ(wizard->recordEncoderKind, TestEncoder::Qsv);
	EXPECT_EQ(wizard->recordQuality, AutoConfig::RecordQuality::Small);
	EXPECT_EQ(wizard->outputCY, 720);
	// As the first row this also shows that no service, server or streaming rows come before it.
	EXPECT_EQ(Rows().front(), "Recording Encoder: Hardware (QSV, H.264)");
}

TEST_F(AutoConfigTesting, TheBandwidthTestRunsFirstAndFailsWithoutAnOutput)
{
	wizard->runBandwidthTest = true;
	wizard->serviceName = "YouTube";
	page->initializePage();
	ASSERT_TRUE(WaitForEnd());
	EXPECT_EQ(View(), 2);
	// The label still shows the bandwidth text after the failure, so no later stage has started.
	EXPECT_EQ(Text("progressLabel"), "Performing bandwidth test, this may take a few minutes...");
	EXPECT_EQ(Text("errorLabel"), "No output for the protocol of this service was found");
	EXPECT_FALSE(page->isComplete());
}

TEST_F(AutoConfigTesting, AStreamOutputThatNeverStopsIsForcedAndTheTestEnds)
{
	log_capture log;
	// Must happen before the page is entered, because the bandwidth stage looks for an output for
	// the URL's protocol.
	RegisterStuckStreamOutputType();
	// All three waits end at once, so the test reaches the forced stop without delay.
	Timings().wizardBandwidthSettle = std::chrono::milliseconds(0);
	Timings().wizardBandwidthMeasure = std::chrono::milliseconds(0);
	Timings().wizardBandwidthStop = std::chrono::milliseconds(0);
	wizard->runBandwidthTest = true;
	wizard->customService = true;
	wizard->serverUrl = "rtmp://a.test/live";
	page->initializePage();
	ASSERT_TRUE(WaitForEnd());
	EXPECT_EQ(stuckOutputStarts, 1);
	// One forced stop for one start: the time limit ran out and the stop was then forced exactly
	// once.
	EXPECT_EQ(stuckOutputForcedStops, 1);
	EXPECT_EQ(View(), 2);
	EXPECT_EQ(Text("errorLabel"), LocaleString("Basic.AutoConfig.TestPage.TestingBandwidth.ConnectFailed"))
		<< "a server whose output did not stop gives no measurement";
	EXPECT_EQ(Count(log.texts(LOG_WARNING),
			"Bandwidth test: the output for 'rtmp://a.test/live' did not stop in time"),
		  1u);
}

TEST_F(AutoConfigTesting, GoingBackEndsABandwidthTestWaitingForItsOutputToStop)
{
	RegisterStuckStreamOutputType();
	Timings().wizardBandwidthSettle = std::chrono::milliseconds(0);
	Timings().wizardBandwidthMeasure = std::chrono::milliseconds(0);
	// Far longer than the test may take. If cancelling did not cut this wait short, the test would
	// hang rather than pass slowly.
	Timings().wizardBandwidthStop = std::chrono::minutes(30);
	wizard->runBandwidthTest = true;
	wizard->serviceName = "YouTube";
	page->initializePage();
	const QString measuring = LocaleString("Basic.AutoConfig.TestPage.TestingBandwidth.Server").arg("Primary");
	// Waits until the page names the server being measured, so the cancel meets a stage at work.
	// The text is set by a queued slot and needs the events processed.
	ASSERT_TRUE(vuk_test::wait_until([&]() {
		QCoreApplication::processEvents();
		return Text("subProgressLabel") == measuring;
	}));
	page->cleanupPage();
	// Delivers whatever the cancelled stage had queued. Only after that do the checks below prove
	// that such late results no longer change the page.
	QCoreApplication::processEvents();
	EXPECT_EQ(stuckOutputStarts, 1);
	EXPECT_EQ(stuckOutputForcedStops, 1) << "the cancel forces the stop";
	EXPECT_FALSE(page->isComplete());
	EXPECT_EQ(View(), 0) << "a cancelled stage ends silently";
}

TEST_F(AutoConfigTesting, TheSoftwareTestFailsWhenTheOutputCannotStart)
{
	wizard->baseCX = 640;
	wizard->baseCY = 360;
	// This test registers no output type for the encoder test to start, which is what makes the
	// stage fail.
	page->initializePage();
	ASSERT_TRUE(WaitForEnd());
	EXPECT_EQ(View(), 2);
	EXPECT_EQ(Text("progressLabel"), "Testing stream encoder, this may take a minute...");
	EXPECT_EQ(Text("errorLabel"), "Failed to start encoder");
	EXPECT_FALSE(page->isComplete());
}

TEST_F(AutoConfigTesting, TheSoftwareTestChoosesFromTheCandidatesThatPassed)
{
	RegisterIdleOutputType();
	// Each candidate is judged as soon as its output has started, so three of them take almost no
	// time.
	Timings().wizardResolutionTest = std::chrono::milliseconds(0);
	wizard->baseCX = 640;
	wizard->baseCY = 360;
	wizard->videoBitrate = 2500;
	page->initializePage();
	ASSERT_TRUE(WaitForEnd());
	ASSERT_TRUE(page->isComplete());
	// 360 at 60 and 30 and 240 at 60 pass; nothing is encoded once three passed.
	EXPECT_EQ(idleOutputStarts, 3);
	EXPECT_EQ(wizard->outputCX, 640);
	EXPECT_EQ(wizard->outputCY, 360);
	EXPECT_EQ(wizard->fpsNum, 60);
	EXPECT_EQ(wizard->videoBitrate, 1350) << "lowered to what the picture needs";
	EXPECT_EQ(wizard->streamEncoderKind, TestEncoder::X264);
	EXPECT_EQ(wizard->recordEncoderKind, TestEncoder::SameAsStream);
	EXPECT_EQ(wizard->recordQuality, AutoConfig::RecordQuality::Stream);
	EXPECT_EQ(page->findChild<QProgressBar *>("progressBar")->value(), 100);
	EXPECT_EQ(idleOutputStarts, 3) << "the recording stage reuses the software test";
}

TEST_F(AutoConfigTesting, GoingBackCancelsTheRunAndEnteringAgainStartsAFreshOne)
{
	log_capture log;
	RegisterIdleOutputType();
	// The first candidate cannot finish by itself, which keeps the run at one start until it is
	// cancelled.
	Timings().wizardResolutionTest = std::chrono::minutes(30);
	wizard->baseCX = 640;
	wizard->baseCY = 360;
	page->initializePage();
	// Without this wait the cancel could come before the output started, and the count checked
	// below would be 0.
	ASSERT_TRUE(vuk_test::wait_until([]() { return idleOutputStarts == 1; }));
	page->cleanupPage();
	QCoreApplication::processEvents();
	EXPECT_FALSE(page->isComplete());
	EXPECT_EQ(View(), 0) << "a cancelled stage ends silently";
	// Still one start: the cancel ended the whole run and did not move on to the next candidate.
	EXPECT_EQ(idleOutputStarts, 1);

	page->initializePage();
	ASSERT_TRUE(vuk_test::wait_until([]() { return idleOutputStarts == 2; }));
	// The second run is still inside its 30 minute candidate, so the wizard has to cancel it while
	// being destroyed. The stopping line is logged by then.
	wizard.reset();
	EXPECT_EQ(Count(log.texts(LOG_INFO), commencing), 1u) << "once per page";
	EXPECT_EQ(Count(log.texts(LOG_INFO), stopping), 1u);
}

TEST(AutoConfigTexts, FrameRatesShowTwoDecimalsOnlyWhenFractional)
{
	EXPECT_EQ(FrameRateText(30000, 1001), "29.97");
	EXPECT_EQ(FrameRateText(60, 1), "60");
	// The denominator decides the format, not the value: 120/2 is exactly 60 but still gets two
	// decimals, while 60/1 gets none. The first case rounds 29.97003 to 29.97.
	EXPECT_EQ(FrameRateText(120, 2), "60.00");
}
