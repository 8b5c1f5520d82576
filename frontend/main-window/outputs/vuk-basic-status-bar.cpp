// The status bar's fields, its one-second refresh while an output runs, the reconnect messages and
// the main window's saved-file messages.
#include "main-window/outputs/vuk-basic-status-bar.hpp"

#include "common/locale-string.hpp"
#include "libvuk/util/platform.h"
#include "libvuk/vuk-video.h"
#include "main-window/outputs/basic-output-handler.hpp"
#include "main-window/frontend-api/output-flags.hpp"
#include "main-window/outputs/status-bar-widget.hpp"
#include "main-window/vuk-basic.hpp"
#include "vuk-frontend-api.h"

#include "ui_StatusBarWidget.h"
#include "ui_VUKBasic.h"

#include <QIcon>
#include <QTimer>

#include <algorithm>
#include <numeric>

namespace {

// A stream quiet for longer sends nothing the viewers can see: its network icon says so.
constexpr int32_t longest_healthy_silence_seconds = 5;

// Going through QIcon renders the SVG at 16 by 16 instead of its natural size.
QPixmap status_pixmap(const QString &path)
{
	return QIcon(path).pixmap(16, 16);
}

// The inactive variants follow the theme.
QPixmap themed_status_pixmap(const char *file)
{
	// The dark files are found through a Qt search path, the others in the embedded resources, so
	// both sets need the same file names.
	const QString prefix =
		vuk_frontend_is_theme_dark() ? QStringLiteral("theme:Dark/") : QStringLiteral(":/res/images/");
	return status_pixmap(prefix + QString::fromUtf8(file));
}

// Hours are not wrapped into days. 3725 seconds give 1 hour, 62 - 60 = 2 minutes and 3725 % 60 = 5
// seconds, so 01:02:05.
QString clock_text(int32_t seconds)
{
	const int32_t hours = seconds / 3600;
	const int32_t minutes = seconds / 60 - hours * 60;
	return QString::asprintf("%02d:%02d:%02d", hours, minutes, seconds % 60);
}

QString dropped_frames_text(const QString &dropped, const QString &percent)
{
	return LocaleString("DroppedFrames").arg(dropped, percent);
}

} // namespace

// Loads only the pixmaps that are the same in either theme; UpdateIcons fetches the rest. The
// labels start in the idle state that DeactivateOutputs later restores.
VUKBasicStatusBar::VUKBasicStatusBar(QWidget *parent)
    : QStatusBar(parent), excellentPixmap(status_pixmap(":/res/images/network-excellent.svg")),
      goodPixmap(status_pixmap(":/res/images/network-good.svg")),
      mediocrePixmap(status_pixmap(":/res/images/network-mediocre.svg")),
      badPixmap(status_pixmap(":/res/images/network-bad.svg")),
      recordingActivePixmap(status_pixmap(":/res/images/recording-active.svg")),
      recordingPausePixmap(status_pixmap(":/res/images/recording-pause.svg")),
      streamingActivePixmap(status_pixmap(":/res/images/streaming-active.svg"))
{
	// Matches the size test in RefreshNetworkState: at most four samples are held, so the vector
	// never has to reallocate.
	congestionSamples.reserve(4);

	statusWidget = new StatusBarWidget(this);
	Ui::StatusBarWidget &form = *statusWidget->ui;
	form.delayInfo->setText("");
	form.droppedFrames->setText(dropped_frames_text("0", "0.0"));
	form.statusIcon->setPixmap(inactivePixmap);
	form.streamIcon->setPixmap(streamingInactivePixmap);
	form.recordIcon->setPixmap(recordingInactivePixmap);
	form.streamTime->setDisabled(true);
	form.recordTime->setDisabled(true);
	form.delayFrame->hide();
	form.issuesFrame->hide();
	form.kbps->hide();

	addPermanentWidget(statusWidget, 1);
	setMinimumHeight(statusWidget->height());

	// The inactive pixmaps were still empty when set above. This call loads them and puts them on
	// the labels whose output is not running; each style change repeats it.
	UpdateIcons();
	connect(App(), &VUKApp::StyleChanged, this, &VUKBasicStatusBar::UpdateIcons);

	messageTimer = new QTimer(this);
	messageTimer->setObjectName("messageTimer");
	messageTimer->setSingleShot(true);
	connect(messageTimer.data(), &QTimer::timeout, this, &VUKBasicStatusBar::clearMessage);
	clearMessage();
}

// The connections go first: their callbacks name the bar.
VUKBasicStatusBar::~VUKBasicStatusBar()
{
	streamSignals.clear();
}

// The cast gives null for a missing parent or one of another type, so callers test the result
// before using it.
VUKBasic *VUKBasicStatusBar::MainWindow() const
{
	return qobject_cast<VUKBasic *>(parent());
}

// Hides the non-virtual QStatusBar function of the same name, so it takes effect only when called
// through this class. Stopping the timer first keeps the timeout of an earlier message from
// erasing this one; a timeout of 0 leaves the text until it is replaced or cleared.
void VUKBasicStatusBar::showMessage(const QString &message, int timeout)
{
	messageTimer->stop();
	statusWidget->ui->message->setText(message);
	if (timeout != 0)
		messageTimer->start(timeout);
}

void VUKBasicStatusBar::clearMessage()
{
	statusWidget->ui->message->setText("");
}

void VUKBasicStatusBar::ShowLastingMessage(const QString &message)
{
	// Without the stop, a pending showMessage timeout, such as the 4000 ms of the resource
	// warning, would blank this text.
	messageTimer->stop();
	statusWidget->ui->message->setText(message);
}

void VUKBasic::ShowStatusBarMessage(const QString &message)
{
	ui->statusbar->clearMessage();
	ui->statusbar->showMessage(message, 10000);
}

// Treats the stream as running from the start of its delay, so the clock and the countdown run
// during it. The strong reference lasts only for this call; the bar keeps a weak one and so does
// not keep the output alive.
void VUKBasicStatusBar::OnStreamDelayStarting(int seconds)
{
	VUKBasic *main = MainWindow();
	if (!main || !main->outputHandler)
		return;
	const OutputOfCall output(vuk_frontend_get_streaming_output());
	streamWeakOutput = WeakOutput(output ? vuk_output_get_weak_output(output) : nullptr);
	delayStartingSeconds = delayTotalSeconds = seconds;
	RefreshDelayText();
	ActivateOutputs();
}

void VUKBasicStatusBar::OnStreamDelayStopping(int seconds)
{
	delayStoppingSeconds = delayTotalSeconds = seconds;
	RefreshDelayText();
}

// The two connections last until OnStreamStopped or the destructor clears them. The byte count
// restarts at zero with the current time, so the first bitrate is measured from this moment.
void VUKBasicStatusBar::OnStreamStarted(vuk_output *output)
{
	streamWeakOutput = WeakOutput(vuk_output_get_weak_output(output));
	signal_handler *handler = vuk_output_get_signal_handler(output);
	streamSignals.emplace_back(handler, "reconnect", OnOutputReconnect, this);
	streamSignals.emplace_back(handler, "reconnect_success", OnOutputReconnectSuccess, this);
	reconnectAttempts = 0;
	prevTotalBytes = 0;
	prevSampleTimeNs = os_gettime_ns();
	lastSentBytes = 0;
	secondsWithoutData = 0;
	ActivateOutputs();
}

// With no stream recorded, a stop leaves the bar alone. The weak reference must be emptied before
// DeactivateOutputs, which reads it to decide which fields to reset.
void VUKBasicStatusBar::OnStreamStopped()
{
	if (!streamWeakOutput)
		return;
	streamSignals.clear();
	ResetReconnectState();
	streamWeakOutput = WeakOutput();
	clearMessage();
	DeactivateOutputs();
}

void VUKBasicStatusBar::OnRecordingStarted()
{
	const OutputOfCall output(vuk_frontend_get_recording_output());
	recordWeakOutput = WeakOutput(output ? vuk_output_get_weak_output(output) : nullptr);
	ActivateOutputs();
}

void VUKBasicStatusBar::OnRecordingStopped()
{
	recordWeakOutput = WeakOutput();
	DeactivateOutputs();
}

void VUKBasicStatusBar::OnRecordingPaused()
{
	if (recordWeakOutput) {
		statusWidget->ui->recordIcon->setPixmap(recordingPausePixmap);
		// Makes the next tick show the inactive variant, so the blinking begins with a visible
		// change.
		pauseBlinkOn = true;
	}
	ShowRecordTime();
}

void VUKBasicStatusBar::OnRecordingUnpaused()
{
	if (recordWeakOutput)
		statusWidget->ui->recordIcon->setPixmap(recordingActivePixmap);
	ShowRecordTime();
}

// Core threads: only the call carries over to the UI thread.
void VUKBasicStatusBar::OnOutputReconnect(void *data, calldata *params)
{
	const int seconds = int(calldata_int(params, "timeout_sec"));
	// The slot is looked up by name at run time, so Reconnect must stay invokable with exactly one
	// int. Called from another thread, this queues the call with its own copy of the seconds.
	QMetaObject::invokeMethod(static_cast<VUKBasicStatusBar *>(data), "Reconnect", Q_ARG(int, seconds));
}

void VUKBasicStatusBar::OnOutputReconnectSuccess(void *data, calldata *)
{
	QMetaObject::invokeMethod(static_cast<VUKBasicStatusBar *>(data), "ReconnectSuccess");
}

// Runs at each start. A recording that joins a running stream finds the refresh already on, so the
// timer, the frame baselines and the stream's clock carry on and only the widgets are switched.
void VUKBasicStatusBar::ActivateOutputs()
{
	Ui::StatusBarWidget &form = *statusWidget->ui;
	if (!refreshActive) {
		refreshTimer = new QTimer(this);
		refreshTimer->setObjectName("refreshTimer");
		connect(refreshTimer.data(), &QTimer::timeout, this, &VUKBasicStatusBar::UpdateStatusBar);
		video_t *video = vuk_get_video();
		// Baselines for the running video totals, so UpdateStatusBar judges only the frames since
		// the refresh began.
		startSkippedFrames = int32_t(video_output_get_skipped_frames(video));
		startTotalFrames = int32_t(video_output_get_total_frames(video));
		streamSeconds = recordSeconds = lastSkippedFrames = 0;
		refreshTimer->start(1000);
		refreshActive = true;
		if (streamWeakOutput)
			form.statusIcon->setPixmap(inactivePixmap);
	}
	if (streamWeakOutput) {
		form.streamIcon->setPixmap(streamingActivePixmap);
		form.streamTime->setEnabled(true);
		form.issuesFrame->show();
		form.kbps->show();
		firstCongestionUpdate = true;
	}
	if (recordWeakOutput) {
		form.recordIcon->setPixmap(recordingActivePixmap);
		form.recordTime->setEnabled(true);
	}
}

// Each output's fields are judged by its own weak reference, so the end of a recording leaves a
// running stream's fields as they are.
void VUKBasicStatusBar::DeactivateOutputs()
{
	VUKBasic *main = MainWindow();
	if (!main)
		return;
	Ui::StatusBarWidget &form = *statusWidget->ui;
	if (!streamWeakOutput) {
		form.streamTime->setText("00:00:00");
		form.streamTime->setDisabled(true);
		form.streamIcon->setPixmap(streamingInactivePixmap);
		form.statusIcon->setPixmap(inactivePixmap);
		form.delayFrame->hide();
		form.issuesFrame->hide();
		form.kbps->hide();
		streamSeconds = 0;
		congestionSamples.clear();
		streamDisconnected = firstCongestionUpdate = false;
	}
	if (!recordWeakOutput) {
		form.recordTime->setText("00:00:00");
		form.recordTime->setDisabled(true);
		form.recordIcon->setPixmap(recordingInactivePixmap);
		recordSeconds = 0;
	}
	// The refresh ends only with the last output.
	if (main->outputHandler && !main->outputHandler->Active()) {
		// The QPointer turns null by itself here, and the cleared refreshActive makes the next
		// ActivateOutputs build a new timer.
		delete refreshTimer;
		form.delayInfo->setText("");
		form.droppedFrames->setText(dropped_frames_text("0", "0.0"));
		form.kbps->setText("0 kbps");
		delayTotalSeconds = delayStartingSeconds = delayStoppingSeconds = reconnectCountdown = 0;
		refreshActive = false;
		overloadNotify = true;
		form.statusIcon->setPixmap(inactivePixmap);
	}
}

// The order matters: RefreshSendingState counts the silence and TickStreamTime may mark the stream
// as disconnected, and RefreshNetworkState then uses both in the same tick.
void VUKBasicStatusBar::UpdateStatusBar()
{
	VUKBasic *main = MainWindow();
	Ui::StatusBarWidget &form = *statusWidget->ui;

	RefreshBitrate();
	RefreshSendingState();
	if (streamWeakOutput)
		TickStreamTime();
	if (recordWeakOutput) {
		if (OutputFlags().recordingPaused) {
			form.recordIcon->setPixmap(pauseBlinkOn ? recordingPauseInactivePixmap : recordingPausePixmap);
			pauseBlinkOn = !pauseBlinkOn;
		} else {
			// Paused ticks are not counted, so the clock shows recorded time only.
			recordSeconds++;
			if (!form.recordTime->isEnabled())
				form.recordTime->setEnabled(true);
		}
		ShowRecordTime();
	}
	RefreshNetworkState();

	video_t *video = vuk_get_video();
	const int32_t skipped = int32_t(video_output_get_skipped_frames(video)) - startSkippedFrames;
	const int32_t total = int32_t(video_output_get_total_frames(video)) - startTotalFrames;
	// Warns when more than 10 frames were skipped since the last tick and the skipped share since
	// the refresh began is at least about 0.1 percent. Twelve new skips out of 1800 frames are
	// 0.67 percent and warn; out of 18000 they are 0.067 percent and do not.
	if (skipped - lastSkippedFrames > 10 && double(skipped) / double(total) * 100.0 >= double(0.1f)) {
		const QString text = LocaleString("HighResourceUsage");
		showMessage(text, 4000);
		if (main && !main->isVisible() && overloadNotify) {
			main->SysTrayNotify(text, QSystemTrayIcon::Warning);
			// Limits the tray to one warning until DeactivateOutputs sets the flag again with the
			// end of the last output.
			overloadNotify = false;
		}
	}
	lastSkippedFrames = skipped;
}

void VUKBasicStatusBar::RefreshBitrate()
{
	if (!streamWeakOutput)
		return;
	// The bitrate is sampled every other tick.
	if (++bitrateTick < 2)
		return;
	const OutputOfCall output(vuk_weak_output_get_output(streamWeakOutput));
	if (!output)
		return;
	const uint64_t total = vuk_output_get_total_bytes(output);
	const uint64_t now = os_gettime_ns();
	// A total below the previous one means the counter started over. The previous total is then
	// zeroed as well, because the unsigned subtraction below would otherwise wrap to a huge
	// figure.
	const uint64_t sent = total < prevTotalBytes ? 0 : total;
	if (sent == 0)
		prevTotalBytes = 0;
	// Dividing by the measured time keeps the figure right when ticks come late: 1,500,000 bytes
	// in 2 seconds are 12,000,000 bits, or 6000 kbps.
	const double kbitPerSecond =
		double(sent - prevTotalBytes) * 8.0 / (double(now - prevSampleTimeNs) / 1000000000.0) / 1000.0;

	QLabel *label = statusWidget->ui->kbps;
	label->setText(QString::number(kbitPerSecond, 'f', 0) + " kbps");
	// The label may grow but not shrink, so its neighbours do not shift with the number of digits.
	label->setMinimumWidth(label->width());
	if (label->isHidden())
		label->show();
	prevTotalBytes = sent;
	prevSampleTimeNs = now;
	bitrateTick = 0;
}

void VUKBasicStatusBar::RefreshSendingState()
{
	if (!streamWeakOutput)
		return;
	const OutputOfCall output(vuk_weak_output_get_output(streamWeakOutput));
	if (!output)
		return;
	const uint64_t total = vuk_output_get_total_bytes(output);
	if (total != lastSentBytes) {
		lastSentBytes = total;
		secondsWithoutData = 0;
	} else {
		secondsWithoutData++;
	}
}

void VUKBasicStatusBar::TickStreamTime()
{
	Ui::StatusBarWidget &form = *statusWidget->ui;
	streamSeconds++;
	form.streamTime->setText(clock_text(streamSeconds));
	if (streamWeakOutput && !form.streamTime->isEnabled())
		form.streamTime->setEnabled(true);

	// After a Reconnect with 2 seconds, the ticks show 2, then 1, then the attempting message,
	// which is repeated until a new wait begins or the attempts are reset.
	if (reconnectCountdown > 0) {
		ShowLastingMessage(
			LocaleString("Basic.StatusBar.Reconnecting")
				.arg(QString::number(reconnectAttempts), QString::number(reconnectCountdown)));
		streamDisconnected = true;
		form.statusIcon->setPixmap(disconnectedPixmap);
		// Samples from before the break must not enter the average taken after it.
		congestionSamples.clear();
		reconnectCountdown--;
	} else if (reconnectAttempts > 0) {
		ShowLastingMessage(
			LocaleString("Basic.StatusBar.AttemptingReconnect").arg(QString::number(reconnectAttempts)));
	}

	if (delayStoppingSeconds > 0 || delayStartingSeconds > 0) {
		if (delayStoppingSeconds > 0)
			delayStoppingSeconds--;
		if (delayStartingSeconds > 0)
			delayStartingSeconds--;
		RefreshDelayText();
	}
}

void VUKBasicStatusBar::ShowRecordTime()
{
	QString text = clock_text(recordSeconds);
	if (OutputFlags().recordingPaused)
		text += " (PAUSED)";
	statusWidget->ui->recordTime->setText(text);
}

void VUKBasicStatusBar::RefreshDelayText()
{
	if (delayTotalSeconds == 0)
		return;
	QString text;
	// The total stays fixed while the two countdowns run. With a total of 20, a stopping value of
	// 5 alone shows the stopping countdown; once both countdowns are 0 the plain delay of 20 is
	// shown.
	if (delayStartingSeconds == 0 && delayStoppingSeconds > 0)
		text = LocaleString("Basic.StatusBar.DelayStoppingIn").arg(delayStoppingSeconds);
	else if (delayStartingSeconds == 0)
		text = LocaleString("Basic.StatusBar.Delay").arg(delayTotalSeconds);
	else if (delayStoppingSeconds > 0)
		text = LocaleString("Basic.StatusBar.DelayStartingStoppingIn")
			       .arg(QString::number(delayStoppingSeconds), QString::number(delayStartingSeconds));
	else
		text = LocaleString("Basic.StatusBar.DelayStartingIn").arg(delayStartingSeconds);

	Ui::StatusBarWidget &form = *statusWidget->ui;
	if (form.delayFrame->isHidden())
		form.delayFrame->show();
	form.delayInfo->setText(text);
}

void VUKBasicStatusBar::RefreshNetworkState()
{
	if (!streamWeakOutput)
		return;
	const OutputOfCall output(vuk_weak_output_get_output(streamWeakOutput));
	if (!output)
		return;
	const int total = vuk_output_get_total_frames(output);
	if (total == 0)
		return;
	Ui::StatusBarWidget &form = *statusWidget->ui;
	const int dropped = vuk_output_get_frames_dropped(output);
	form.droppedFrames->setText(dropped_frames_text(
		QString::number(dropped), QString::number(double(dropped) / double(total) * 100.0, 'f', 1)));
	if (form.issuesFrame->isHidden())
		form.issuesFrame->show();

	const float congestion = vuk_output_get_congestion(output);
	// A rise counts at once and a fall is softened: going from 0.2 to 0.8 gives 0.8, from 0.8 to
	// 0.2 gives 0.5. The cap keeps the sample within the last quality step.
	const float sample = std::min(1.0f, std::max(congestion, (congestion + lastCongestion) / 2.0f));
	lastCongestion = congestion;
	// The dropped frames above are still updated while disconnected, but the icon stays as
	// TickStreamTime set it.
	if (streamDisconnected)
		return;
	// An output that sends nothing is not healthy, whatever its congestion says.
	if (secondsWithoutData >= longest_healthy_silence_seconds) {
		form.statusIcon->setPixmap(badPixmap);
		congestionSamples.clear();
		// Lets the first tick with data again set the icon from its own sample.
		firstCongestionUpdate = true;
		return;
	}

	float quality;
	// Four ticks fill the list; the fifth averages and empties it without adding its own sample,
	// so the icon normally changes every fifth tick. Only a first update shows its sample
	// directly. Samples of 0, 0.1, 0.3 and 0.4 average 0.2, which is the good icon.
	if (congestionSamples.size() < 4) {
		congestionSamples.push_back(sample);
		if (!firstCongestionUpdate)
			return;
		quality = sample;
	} else {
		quality = std::accumulate(congestionSamples.begin(), congestionSamples.end(), 0.0f) /
			  float(congestionSamples.size());
		congestionSamples.clear();
	}

	if (quality <= 0.0001f)
		form.statusIcon->setPixmap(excellentPixmap);
	else if (quality <= 0.3333f)
		form.statusIcon->setPixmap(goodPixmap);
	else if (quality <= 0.6667f)
		form.statusIcon->setPixmap(mediocrePixmap);
	else if (quality <= 1.0f)
		form.statusIcon->setPixmap(badPixmap);
	firstCongestionUpdate = false;
}

void VUKBasicStatusBar::Reconnect(int seconds)
{
	VUKBasic *main = MainWindow();
	// One warning for a series of attempts.
	if (reconnectAttempts == 0 && main)
		main->SysTrayNotify(LocaleString("Basic.SystemTray.Message.Reconnecting"), QSystemTrayIcon::Warning);
	reconnectCountdown = seconds;
	const OutputOfCall output(vuk_weak_output_get_output(streamWeakOutput));
	if (!output)
		return;
	delayTotalSeconds = int32_t(vuk_output_get_active_delay(output));
	RefreshDelayText();
	// Counted last, so the test above still sees 0 on the first attempt of a series.
	reconnectAttempts++;
}

void VUKBasicStatusBar::ReconnectSuccess()
{
	const QString text = LocaleString("Basic.StatusBar.ReconnectSuccessful");
	showMessage(text, 4000);
	if (VUKBasic *main = MainWindow())
		main->SysTrayNotify(text, QSystemTrayIcon::Information);
	// The reset zeroes the delay total, so it must come before the active delay is read back and
	// shown.
	ResetReconnectState();
	const OutputOfCall output(vuk_weak_output_get_output(streamWeakOutput));
	if (!output)
		return;
	delayTotalSeconds = int32_t(vuk_output_get_active_delay(output));
	RefreshDelayText();
	streamDisconnected = false;
	firstCongestionUpdate = true;
	// The outage's silence is over: the session just made has its own seconds to send.
	secondsWithoutData = 0;
}

// Serves both a successful reconnect and the end of the stream. From -1 the tick count passes 0
// and 1 and reaches 2 on the third tick, when the bitrate is measured from the zero bytes and the
// time set here.
void VUKBasicStatusBar::ResetReconnectState()
{
	reconnectAttempts = 0;
	reconnectCountdown = 0;
	// The first bitrate after a reconnect waits one tick more.
	bitrateTick = -1;
	prevTotalBytes = 0;
	prevSampleTimeNs = os_gettime_ns();
	delayTotalSeconds = 0;
}

void VUKBasicStatusBar::UpdateCPUUsage()
{
	VUKBasic *main = MainWindow();
	if (!main)
		return;
	QLabel *label = statusWidget->ui->cpuUsage;
	label->setText("CPU: " + QString::number(os_cpu_usage_info_query(main->cpuUsageInfo), 'f', 1) + "%");
	label->setMinimumWidth(label->width());
	UpdateCurrentFPS();
}

void VUKBasicStatusBar::UpdateCurrentFPS()
{
	// Zeroed first, so a query that fills nothing in leaves fps_den at 0 and the nominal rate at
	// 0.00. A rate of 30000 / 1001 shows as 29.97.
	vuk_video_info ovi = {};
	vuk_get_video_info(&ovi);
	// Without video there is no nominal rate to divide.
	const float nominal = ovi.fps_den ? float(ovi.fps_num) / float(ovi.fps_den) : 0.0f;
	QLabel *label = statusWidget->ui->fpsCurrent;
	label->setText(QString::asprintf("%.2f / %.2f FPS", vuk_get_active_fps(), double(nominal)));
	label->setMinimumWidth(label->width());
}

void VUKBasicStatusBar::UpdateIcons()
{
	disconnectedPixmap = themed_status_pixmap("network-disconnected.svg");
	inactivePixmap = themed_status_pixmap("network-inactive.svg");
	streamingInactivePixmap = themed_status_pixmap("streaming-inactive.svg");
	recordingInactivePixmap = themed_status_pixmap("recording-inactive.svg");
	recordingPauseInactivePixmap = themed_status_pixmap("recording-pause-inactive.svg");

	// During a stream only the disconnected icon is swapped, since the quality icons are the same
	// in either theme. A blinking pause icon takes its new pixmap on a later tick.
	Ui::StatusBarWidget &form = *statusWidget->ui;
	if (vuk_frontend_streaming_active()) {
		if (streamDisconnected)
			form.statusIcon->setPixmap(disconnectedPixmap);
	} else {
		form.streamIcon->setPixmap(streamingInactivePixmap);
		form.statusIcon->setPixmap(inactivePixmap);
	}
	if (!vuk_frontend_recording_active())
		form.recordIcon->setPixmap(recordingInactivePixmap);
}
