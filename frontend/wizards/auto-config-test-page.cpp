// The test page's stage machine, its views and the finished results; the stages themselves run
// on the page's worker thread.
#include "wizards/auto-config-test-page.hpp"

#include "common/locale-string.hpp"
#include "common/text-widgets.hpp"
#include "wizards/auto-config.hpp"

#include "libvuk/util/base.h"
#include "libvuk/util/bmem.h"
#include "libvuk/vuk.h"

#include "ui_AutoConfigTestPage.h"

#include <QFormLayout>
#include <QLabel>
#include <QMetaObject>

#include <cstdlib>

using EncoderKind = AutoConfigState::EncoderKind;

// SameAsStream has no encoder name of its own and shows the "Stream" quality text instead.
QString EncoderDisplayName(EncoderKind kind)
{
	switch (kind) {
	case EncoderKind::X264:
		return LocaleString("Basic.Settings.Output.Simple.Encoder.Software");
	case EncoderKind::Nvenc:
		return LocaleString("Basic.Settings.Output.Simple.Encoder.Hardware.NVENC.H264");
	case EncoderKind::Qsv:
		return LocaleString("Basic.Settings.Output.Simple.Encoder.Hardware.QSV.H264");
	case EncoderKind::Amd:
		return LocaleString("Basic.Settings.Output.Simple.Encoder.Hardware.AMD.H264");
	case EncoderKind::SameAsStream:
		break;
	}
	return LocaleString("Basic.Settings.Output.Simple.RecordingQuality.Stream");
}

// The denominator must not be 0. A fractional rate gets two decimals, so 30000/1001 shows as
// 29.97, while 60/1 shows as 60.
QString FrameRateText(int32_t fpsNum, int32_t fpsDen)
{
	const double fps = double(fpsNum) / double(fpsDen);
	return fpsDen > 1 ? QString::number(fps, 'f', 2) : QString::number(fps, 'g', 2);
}

AutoConfigTestPage::AutoConfigTestPage() : ui(std::make_unique<Ui::AutoConfigTestPage>())
{
	ui->setupUi(this);
	setTitle(LocaleString("Basic.AutoConfig.TestPage"));
	setSubTitle(LocaleString("Basic.AutoConfig.TestPage.SubTitle.Testing"));
	// On a commit page Next becomes Commit, and QWizard doesn't let the user come back once it is
	// pressed.
	setCommitPage(true);
}

// The worker uses this page, and destroying a std::thread that is still joinable ends the program,
// so it is joined first. The closing log line appears only if the opening one did.
AutoConfigTestPage::~AutoConfigTestPage()
{
	StopTestThread();
	if (started)
		blog(LOG_INFO, "\n==== Auto-config wizard testing stopping ========\n");
}

AutoConfig *AutoConfigTestPage::Wizard() const
{
	return static_cast<AutoConfig *>(wizard());
}

bool AutoConfigTestPage::isComplete() const
{
	return stage == TestStage::Finished;
}

// Calls a slot by name on the page's own thread: queued when called from the worker, direct when
// already there. The name is looked up at run time, so renaming a slot still compiles but its
// calls then fail.
void AutoConfigTestPage::Invoke(const char *slot)
{
	QMetaObject::invokeMethod(this, slot, Qt::AutoConnection);
}

void AutoConfigTestPage::InvokeWithText(const char *slot, const QString &text)
{
	QMetaObject::invokeMethod(this, slot, Qt::AutoConnection, Q_ARG(QString, text));
}

void AutoConfigTestPage::InvokeProgress(int percentage)
{
	// "Progress" must match the slot's name and its int parameter.
	QMetaObject::invokeMethod(this, "Progress", Qt::AutoConnection, Q_ARG(int, percentage));
}

// Does nothing when no thread was started or it was already joined. cancel stays true afterwards,
// until initializePage clears it.
void AutoConfigTestPage::StopTestThread()
{
	if (!testThread.joinable())
		return;
	{
		// Setting the flag under the lock keeps a worker from missing the wake-up between its
		// check and its wait. The lock is released before the join, because a waiting worker needs
		// the mutex to wake.
		std::lock_guard lock(testMutex);
		cancel = true;
		testCondition.notify_one();
	}
	testThread.join();
}

// QWizard calls this when the page is entered going forward, so it must undo what an earlier visit
// left: the stage, the cancel flag and the result rows.
void AutoConfigTestPage::initializePage()
{
	AutoConfig *wiz = Wizard();
	// Nothing is measured for the virtual camera: the output takes the base size at 30/1, and
	// NextStage goes straight to the results.
	if (wiz->wizardUse == AutoConfig::WizardUse::VirtualCamera) {
		wiz->outputCX = wiz->baseCX;
		wiz->outputCY = wiz->baseCY;
		wiz->fpsNum = 30;
		wiz->fpsDen = 1;
		stage = TestStage::Finished;
	} else {
		stage = TestStage::Starting;
	}
	setSubTitle(LocaleString("Basic.AutoConfig.TestPage.SubTitle.Testing"));
	softwareTested = false;
	cancel = false;

	if (resultsLayout)
		DeleteLayoutContents(resultsLayout);
	resultsLayout = new QFormLayout();
	resultsLayout->setContentsMargins(0, 0, 0, 0);
	ui->finishPageLayout->insertLayout(1, resultsLayout);

	// Index 0 holds the progress view, 1 the results and 2 the error message.
	ui->stackedWidget->setCurrentIndex(0);
	NextStage();
}

// Called by QWizard when the user goes back; the tests must not go on writing to the wizard's
// state while earlier pages edit it.
void AutoConfigTestPage::cleanupPage()
{
	StopTestThread();
}

// Moves the stage machine one step. stage names the test last started, and the switch picks its
// successor. It touches widgets and joins the worker, so it must run on the page's thread; a
// worker has to reach it through Invoke.
void AutoConfigTestPage::NextStage()
{
	// Assigning to a joinable std::thread ends the program, so the finished worker is joined
	// before another starts.
	if (testThread.joinable())
		testThread.join();
	// Checked after the join, so a call still queued when the tests were stopped starts nothing.
	if (cancel)
		return;
	ui->subProgressLabel->clear();

	AutoConfig *wiz = Wizard();
	if (stage == TestStage::Starting) {
		if (!started) {
			blog(LOG_INFO, "\n==== Auto-config wizard testing commencing ======\n");
			started = true;
		}
		// Skips tests by naming the stage before the wanted one. Recording sets StreamingEncoder,
		// so the switch starts the recording test; streaming without a bandwidth test sets
		// BandwidthTest, so it starts with the stream encoder.
		if (wiz->wizardUse != AutoConfig::WizardUse::Streaming)
			stage = TestStage::StreamingEncoder;
		else if (!wiz->runBandwidthTest)
			stage = TestStage::BandwidthTest;
	}

	switch (stage) {
	case TestStage::Starting:
		stage = TestStage::BandwidthTest;
		ui->progressLabel->setText(LocaleString("Basic.AutoConfig.TestPage.TestingBandwidth"));
		testThread = std::thread([this]() { RunBandwidthTest(); });
		break;
	case TestStage::BandwidthTest:
		stage = TestStage::StreamingEncoder;
		ui->progressLabel->setText(LocaleString("Basic.AutoConfig.TestPage.TestingStreamEncoder"));
		testThread = std::thread([this]() { RunStreamingEncoderStage(); });
		break;
	case TestStage::StreamingEncoder:
		stage = TestStage::RecordingEncoder;
		ui->progressLabel->setText(LocaleString("Basic.AutoConfig.TestPage.TestingRecordingEncoder"));
		testThread = std::thread([this]() { RunRecordingEncoderStage(); });
		break;
	// Reached after the last test, or at once for the virtual camera. completeChanged makes
	// QWizard ask isComplete again, which is now true.
	case TestStage::RecordingEncoder:
	case TestStage::Finished:
		stage = TestStage::Finished;
		ShowResults();
		emit completeChanged();
		break;
	}
}

void AutoConfigTestPage::UpdateMessage(QString message)
{
	ui->subProgressLabel->setText(message);
}

// stage is left short of Finished, so the page stays incomplete and the wizard can't go on.
void AutoConfigTestPage::Failure(QString message)
{
	ui->errorLabel->setText(message);
	ui->stackedWidget->setCurrentIndex(2);
}

void AutoConfigTestPage::Progress(int percentage)
{
	ui->progressBar->setValue(percentage);
}

QLabel *AutoConfigTestPage::MakeLocaleLabel(const char *key)
{
	return new QLabel(LocaleString(key), this);
}

void AutoConfigTestPage::AddResultRow(const char *key, const QString &value)
{
	resultsLayout->addRow(MakeLocaleLabel(key), new QLabel(value, this));
}

// Not only a view: for streaming it first adjusts the wizard's resolution, frame rate and bitrate
// to the service, so the rows must be added after that.
void AutoConfigTestPage::ShowResults()
{
	AutoConfig *wiz = Wizard();
	ui->stackedWidget->setCurrentIndex(1);
	setSubTitle(LocaleString("Basic.AutoConfig.TestPage.SubTitle.Complete"));

	if (wiz->wizardUse == AutoConfig::WizardUse::Streaming) {
		vuk_data *serviceSettings = vuk_data_create();
		vuk_data_set_string(serviceSettings, "service", wiz->serviceName.c_str());
		vuk_service *service = vuk_service_create(wiz->customService ? "rtmp_custom" : "rtmp_common",
							  "temp_service", serviceSettings, nullptr);
		vuk_data *videoSettings = vuk_data_create();
		vuk_data_set_int(videoSettings, "bitrate", wiz->videoBitrate);

		// Taken before videoBitrate is replaced below by the service's limited value; a maximum
		// that is already set is kept.
		if (wiz->tryMultitrack && wiz->multitrackEnabled && !wiz->multitrackMaxBitrate)
			wiz->multitrackMaxBitrate = wiz->videoBitrate;
		vuk_service_update(service, serviceSettings);
		vuk_service_apply_encoder_settings(service, videoSettings, nullptr);

		vuk_service_resolution *resolutions = nullptr;
		size_t count = 0;
		if (service)
			vuk_service_get_supported_resolutions(service, &resolutions, &count);
		if (count) {
			int bestDistance = -1;
			for (size_t i = 0; i < count; i++) {
				const int distance = std::abs(resolutions[i].cx - wiz->outputCX) +
						     std::abs(resolutions[i].cy - wiz->outputCY);
				if (bestDistance < 0 || distance < bestDistance) {
					bestDistance = distance;
					wiz->outputCX = resolutions[i].cx;
					wiz->outputCY = resolutions[i].cy;
				}
			}
		}
		// The list the service filled in belongs to this code.
		bfree(resolutions);

		int maxFps = 0;
		if (service)
			vuk_service_get_max_fps(service, &maxFps);
		// A maximum of 0 means no limit. With a maximum of 30, 60/1 becomes 30/1, while 30000/1001
		// is below it and stays.
		if (maxFps && double(wiz->fpsNum) / double(wiz->fpsDen) > double(maxFps)) {
			wiz->fpsNum = maxFps;
			wiz->fpsDen = 1;
		}
		// Reads back the bitrate after the service had its chance to change it in videoSettings.
		wiz->videoBitrate = int32_t(vuk_data_get_int(videoSettings, "bitrate"));

		if (!wiz->customService)
			AddResultRow("Basic.AutoConfig.StreamPage.Service", QString::fromStdString(wiz->serviceName));
		AddResultRow("Basic.AutoConfig.StreamPage.Server", QString::fromStdString(wiz->serverName));
		AddResultRow("Basic.Settings.Stream.MultitrackVideoLabel",
			     LocaleString(wiz->multitrackEnabled ? "Yes" : "No"));
		// With multitrack on, the configuration decides these three values, so the measured ones
		// aren't shown.
		if (wiz->multitrackEnabled) {
			for (const char *key :
			     {"Basic.Settings.Output.VideoBitrate", "Basic.AutoConfig.TestPage.Result.StreamingEncoder",
			      "Basic.AutoConfig.TestPage.Result.StreamingResolution"})
				AddResultRow(key, LocaleString("Automatic"));
		} else {
			AddResultRow("Basic.Settings.Output.VideoBitrate", QString::number(wiz->videoBitrate));
			AddResultRow("Basic.AutoConfig.TestPage.Result.StreamingEncoder",
				     EncoderDisplayName(wiz->streamEncoderKind));
		}

		vuk_data_release(videoSettings);
		vuk_service_release(service);
		vuk_data_release(serviceSettings);
	}

	const bool small = wiz->recordQuality == AutoConfig::RecordQuality::Small;
	// With stream quality and the stream's encoder, this row would only repeat the quality row, so
	// it is left out.
	if (wiz->recordEncoderKind != EncoderKind::SameAsStream || small)
		AddResultRow("Basic.AutoConfig.TestPage.Result.RecordingEncoder",
			     EncoderDisplayName(wiz->recordEncoderKind));
	AddResultRow("Basic.Settings.Output.Simple.RecordingQuality",
		     LocaleString(small ? "Basic.Settings.Output.Simple.RecordingQuality.Small"
					: "Basic.Settings.Output.Simple.RecordingQuality.Stream"));
	AddResultRow("Basic.Settings.Video.BaseResolution", QStringLiteral("%1x%2").arg(wiz->baseCX).arg(wiz->baseCY));
	AddResultRow("Basic.Settings.Video.ScaledResolution",
		     QStringLiteral("%1x%2").arg(wiz->outputCX).arg(wiz->outputCY));
	AddResultRow("Basic.Settings.Video.FPS", FrameRateText(wiz->fpsNum, wiz->fpsDen));
}
