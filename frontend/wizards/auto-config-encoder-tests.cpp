// The streaming- and recording-encoder stages: real encodes with the software encoder at falling
// resolutions, or an estimate for a hardware encoder.
#include "wizards/auto-config-test-page.hpp"

#include "app/flow-timings.hpp"
#include "common/locale-string.hpp"
#include "wizards/auto-config.hpp"
#include "wizards/test-video-scope.hpp"

#include "libvuk/util/platform.h"
#include "libvuk/util/signal.h"
#include "libvuk/vuk.h"

using EncoderKind = AutoConfigState::EncoderKind;
using WizardUse = AutoConfigState::WizardUse;

namespace {

void WriteResolution(AutoConfigState &state, const ResolutionResult &chosen)
{
	state.outputCX = chosen.cx;
	state.outputCY = chosen.cy;
	state.fpsNum = chosen.fpsNum;
	state.fpsDen = chosen.fpsDen;
}

} // namespace

// One software test: its encoders, output and the results of the candidates so far.
struct SoftwareTest {
	// Declared first and therefore destroyed last, after the destructor body has released the
	// output and encoders that used the test video.
	TestVideoScope scope;
	vuk_encoder *video = nullptr;
	vuk_encoder *audio = nullptr;
	vuk_output *output = nullptr;
	vuk_data *videoSettings = nullptr;
	vuk_data *audioSettings = nullptr;
	TestBaseSize base = {};
	// In pixels per second; TryResolution skips candidates above it unless they are forced.
	int64_t pixelRateLimit = 0;
	size_t candidateCount = 0;
	size_t candidateTotal = 0;
	std::vector<ResolutionResult> results;

	SoftwareTest() = default;
	// The destructor releases the raw pointers, so a copy would release them a second time.
	SoftwareTest(const SoftwareTest &) = delete;
	SoftwareTest &operator=(const SoftwareTest &) = delete;
	~SoftwareTest()
	{
		vuk_output_release(output);
		vuk_encoder_release(video);
		vuk_encoder_release(audio);
		vuk_data_release(videoSettings);
		vuk_data_release(audioSettings);
	}
};

// The data pointer is the OutputWatch given when the signal was connected. Changing the flags
// under testMutex keeps the waiting thread from missing the change between its check and its
// sleep.
void AutoConfigTestPage::OutputStarted(void *data, calldata *)
{
	auto *watch = static_cast<OutputWatch *>(data);
	std::lock_guard lock(watch->page->testMutex);
	watch->connected = true;
	watch->stopped = false;
	watch->page->testCondition.notify_one();
}

void AutoConfigTestPage::OutputStopped(void *data, calldata *)
{
	auto *watch = static_cast<OutputWatch *>(data);
	std::lock_guard lock(watch->page->testMutex);
	// Clearing this makes a connection that drops before the waiting thread wakes count as never
	// connected.
	watch->connected = false;
	watch->stopped = true;
	watch->page->testCondition.notify_one();
}

void AutoConfigTestPage::OutputDeactivated(void *data, calldata *)
{
	auto *watch = static_cast<OutputWatch *>(data);
	std::lock_guard lock(watch->page->testMutex);
	watch->deactivated = true;
	watch->page->testCondition.notify_one();
}

void AutoConfigTestPage::EstimateHardwareResolution()
{
	AutoConfig *wiz = Wizard();
	// The leading colons pick the free function; without them the name would find this method. An
	// empty result leaves the wizard's size and rate alone.
	if (const auto chosen = ::EstimateHardwareResolution(*wiz, os_get_physical_cores())) {
		WriteResolution(*wiz, *chosen);
	}
}

// Encodes one candidate for a limited time and records it if the encoder kept up. True means go on
// with the next one, also after a skipped or too slow candidate; false ends the whole test, on
// cancel or when the output does not start.
bool AutoConfigTestPage::TryResolution(const ResolutionCandidate &candidate, SoftwareTest &test)
{
	AutoConfig *wiz = Wizard();
	test.candidateCount++;
	// Skipped candidates count too, so the bar still reaches 100: the third of eight shows 37.
	InvokeProgress(int(test.candidateCount * 100 / test.candidateTotal));

	const auto frame = ResolveCandidate(candidate, test.base, *wiz, test.results.size());
	if (!frame)
		return true;
	// Divided as doubles, because 60000/1001 in integers would give 59 instead of about 59.94.
	const double fps = double(frame->fpsNum) / double(frame->fpsDen);
	if (!candidate.force) {
		// Recording has no upload limit to respect, so only the pixel rate can rule out a
		// candidate there.
		if (wiz->wizardUse != WizardUse::Recording &&
		    int32_t(EstimateRequiredBitrate(frame->cx, frame->cy, frame->fpsNum, frame->fpsDen)) >
			    wiz->videoBitrate)
			return true;
		// For example, 1920 x 1080 at 60 frames a second needs 124,416,000 pixels per second.
		if (double(frame->cx) * double(frame->cy) * fps > double(test.pixelRateLimit))
			return true;
	}

	test.scope.ResetVideo(frame->cx, frame->cy, frame->fpsNum, frame->fpsDen);
	// The encoders are bound again for each candidate, after the reset, so that they take the
	// video of the new size and rate.
	vuk_encoder_set_video(test.video, vuk_get_video());
	vuk_encoder_set_audio(test.audio, vuk_get_audio());
	// The output is an encoded one: its media come through the encoders, so it takes no pipes itself.
	vuk_encoder_update(test.video, test.videoSettings);

	InvokeWithText("UpdateMessage", LocaleString("Basic.AutoConfig.TestPage.TestingRes.Resolution")
						.arg(frame->cx)
						.arg(frame->cy)
						.arg(FrameRateText(frame->fpsNum, frame->fpsDen)));

	OutputWatch watch{this};
	signal_handler *outputSignals = vuk_output_get_signal_handler(test.output);
	signal_handler_connect(outputSignals, "deactivate", OutputDeactivated, &watch);
	signal_handler_connect(outputSignals, "stop", OutputStopped, &watch);

	std::unique_lock lock(testMutex);
	// Every return after the signals are connected goes through here with the lock held. It
	// unlocks first, since a running handler may be waiting for testMutex, and disconnects before
	// the local watch disappears.
	const auto leave = [&](bool result) {
		lock.unlock();
		signal_handler_disconnect(outputSignals, "deactivate", OutputDeactivated, &watch);
		signal_handler_disconnect(outputSignals, "stop", OutputStopped, &watch);
		return result;
	};
	if (cancel)
		return leave(false);
	// Outputs may signal from inside their start and stop calls, on this thread.
	lock.unlock();
	const bool started = vuk_output_start(test.output);
	lock.lock();
	if (!started) {
		InvokeWithText("Failure", LocaleString("Basic.AutoConfig.TestPage.TestingRes.Fail"));
		return leave(false);
	}
	// Normally runs for the full time; a cancel or an early deactivation cuts it short.
	testCondition.wait_for(lock, Timings().wizardResolutionTest, [&]() { return cancel || watch.deactivated; });
	lock.unlock();
	vuk_output_stop(test.output);
	lock.lock();
	// One that never began data capture sends no deactivation, and may end its run after the stop
	// returned: its stop signal says so.
	testCondition.wait(lock,
			   [&]() { return watch.deactivated || watch.stopped || !vuk_output_active(test.output); });

	// Ten skipped frames still pass and eleven do not; a forced candidate is recorded whatever the
	// count, so slow machines can get a result too.
	if (candidate.force || video_output_get_skipped_frames(vuk_get_video()) <= 10)
		test.results.push_back(*frame);
	return leave(!cancel);
}

// Builds one set of encoders and one output, tries the candidates in order and writes the chosen
// result to the wizard. On false nothing has been written, and the calling stage returns without
// invoking NextStage.
bool AutoConfigTestPage::RunSoftwareEncoderTest()
{
	AutoConfig *wiz = Wizard();
	SoftwareTest test;
	InvokeWithText("UpdateMessage", QString());

	test.videoSettings = vuk_data_create();
	test.audioSettings = vuk_data_create();
	vuk_data_set_int(test.audioSettings, "bitrate", 32);
	// The load follows the intended use: constant quality for recording, constant bitrate at the
	// wizard's current video bitrate otherwise.
	if (wiz->wizardUse == WizardUse::Recording) {
		vuk_data_set_int(test.videoSettings, "crf", 20);
		vuk_data_set_string(test.videoSettings, "rate_control", "CRF");
		vuk_data_set_string(test.videoSettings, "profile", "high");
	} else {
		vuk_data_set_int(test.videoSettings, "keyint_sec", 2);
		vuk_data_set_int(test.videoSettings, "bitrate", wiz->videoBitrate);
		vuk_data_set_string(test.videoSettings, "rate_control", "CBR");
		vuk_data_set_string(test.videoSettings, "profile", "main");
	}
	vuk_data_set_string(test.videoSettings, "preset", "veryfast");

	test.video = vuk_video_encoder_create("vuk_x264", "test_x264", nullptr, nullptr);
	test.audio = vuk_audio_encoder_create("ffmpeg_aac", "test_aac", nullptr, 0, nullptr);
	test.output = vuk_output_create("null_output", "null", nullptr, nullptr);
	vuk_encoder_update(test.video, test.videoSettings);
	vuk_encoder_update(test.audio, test.audioSettings);
	vuk_output_set_video_encoder(test.output, test.video);
	vuk_output_set_audio_encoder(test.output, test.audio, 0);

	test.base = TestBaseSizeOf(wiz->baseCX, wiz->baseCY);
	test.pixelRateLimit = SoftwarePixelRateLimit(os_get_physical_cores(), os_get_logical_cores());
	const std::vector<ResolutionCandidate> candidates = ResolutionCandidates(wiz->fixedFpsNum && wiz->fixedFpsDen);
	// Must be set before the loop, because TryResolution divides by it.
	test.candidateTotal = candidates.size();
	for (const ResolutionCandidate &candidate : candidates)
		if (!TryResolution(candidate, test))
			return false;

	// Without any result the output size and rate keep their values.
	if (const auto chosen = ChooseResolution(test.results, *wiz)) {
		WriteResolution(*wiz, *chosen);
		int32_t bitrate = SoftwareResultBitrate(*chosen);
		// Other encoders than x264 get 14 percent more: 5000 becomes 5700.
		if (wiz->streamEncoderKind != EncoderKind::X264)
			bitrate = bitrate * 114 / 100;
		// Has to run before the bitrate is lowered below, so that multitrack keeps the higher
		// value as its maximum.
		if (wiz->tryMultitrack && wiz->multitrackEnabled && !wiz->multitrackMaxBitrate)
			wiz->multitrackMaxBitrate = wiz->videoBitrate;
		// The result can only lower the bitrate: with 6000 set, 5700 replaces it and 7000 does
		// not.
		if (bitrate < wiz->videoBitrate)
			wiz->videoBitrate = bitrate;
	}
	// Set even when no candidate passed, so the recording stage does not repeat the test.
	softwareTested = true;
	return true;
}

void AutoConfigTestPage::RunStreamingEncoderStage()
{
	AutoConfig *wiz = Wizard();
	const bool hardwareChosen = wiz->preferHardwareEncoder && wiz->hasHardwareEncoder;
	if (!hardwareChosen && !RunSoftwareEncoderTest())
		return;

	// Without a software test, hardware was both preferred and present, so AMD is what remains
	// once the other two are ruled out.
	if (softwareTested)
		wiz->streamEncoderKind = EncoderKind::X264;
	else if (wiz->hasNvenc)
		wiz->streamEncoderKind = EncoderKind::Nvenc;
	else if (wiz->hasQsv)
		wiz->streamEncoderKind = EncoderKind::Qsv;
	else
		wiz->streamEncoderKind = EncoderKind::Amd;

	if (wiz->preferHardwareEncoder && !softwareTested && wiz->hasHardwareEncoder)
		EstimateHardwareResolution();
	Invoke("NextStage");
}

void AutoConfigTestPage::RunRecordingEncoderStage()
{
	AutoConfig *wiz = Wizard();
	// Tests only when there is no hardware encoder and the streaming stage has not already done
	// the work.
	if (!wiz->hasHardwareEncoder && !softwareTested && !RunSoftwareEncoderTest())
		return;

	if (wiz->wizardUse == WizardUse::Recording && wiz->hasHardwareEncoder)
		EstimateHardwareResolution();

	wiz->recordQuality = AutoConfig::RecordQuality::Small;
	if (!wiz->hasHardwareEncoder)
		wiz->recordEncoderKind = EncoderKind::X264;
	else if (wiz->hasNvenc)
		wiz->recordEncoderKind = EncoderKind::Nvenc;
	else if (wiz->hasQsv)
		wiz->recordEncoderKind = EncoderKind::Qsv;
	else
		wiz->recordEncoderKind = EncoderKind::Amd;

	// Beside a stream, only NVENC keeps an encoder of its own for recording. A machine with just
	// QSV is first given Qsv above and then switched here to share the stream's encoder and
	// quality.
	if (wiz->recordEncoderKind != EncoderKind::Nvenc && wiz->wizardUse != WizardUse::Recording) {
		wiz->recordEncoderKind = EncoderKind::SameAsStream;
		wiz->recordQuality = AutoConfig::RecordQuality::Stream;
	}
	Invoke("NextStage");
}
