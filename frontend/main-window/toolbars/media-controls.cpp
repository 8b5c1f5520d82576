// Media transport: commands go to the core, which runs them on its next video tick; the source's
// media signals bring the shown state back, queued to the UI thread.
#include "main-window/toolbars/media-controls.hpp"

#include "app/vuk-app.hpp"
#include "common/locale-string.hpp"
#include "common/style-classes.hpp"

#include "libvuk/util/calldata.h"

#include "ui_MediaControls.h"

#include <QAction>
#include <QCursor>
#include <QToolTip>

#include <cstring>

namespace {

// About 62 slider updates a second while timed media plays.
constexpr int PositionIntervalMs = 16;
// Limits dragging to at most ten seeks a second, however fast the slider moves.
constexpr int ScrubIntervalMs = 100;

// Truncates to whole seconds: 3725000 ms is 3725 s, so 1 hour, 62 - 60 = 2 minutes and 5 seconds,
// shown as "01:02:05".
QString format_time(int64_t ms)
{
	const int seconds = int(ms / 1000);
	const int hours = seconds / 3600;
	const int minutes = seconds / 60 - hours * 60;
	return QString::asprintf("%02d:%02d:%02d", hours, minutes, seconds % 60);
}

bool is_finished(vuk_media_state state)
{
	return state == VUK_MEDIA_STATE_NONE || state == VUK_MEDIA_STATE_STOPPED || state == VUK_MEDIA_STATE_ENDED;
}

// Each media signal asks for one slot of the widget, queued when it comes from a core thread.
template <const char *slot> void invoke_slot(void *data, calldata *)
{
	// The slot is looked up by name at run time, so renaming one of these slots compiles without
	// its string but then no longer runs.
	QMetaObject::invokeMethod(static_cast<QObject *>(data), slot, Qt::AutoConnection);
}

// Named arrays because a string literal cannot be a template argument for a pointer parameter.
constexpr char playing_slot[] = "SetPlayingState";
constexpr char paused_slot[] = "SetPausedState";
constexpr char restart_slot[] = "SetRestartState";
constexpr char counter_slot[] = "UpdateSlideCounter";

struct MediaSignalSlot {
	const char *signal;
	signal_callback callback;
};

// Restarted media counts as playing, and stopped and ended media both offer a restart. Next and
// previous leave the play state alone and only refresh the slide number.
constexpr MediaSignalSlot media_signal_slots[] = {
	{"media_play", invoke_slot<playing_slot>},    {"media_pause", invoke_slot<paused_slot>},
	{"media_restart", invoke_slot<playing_slot>}, {"media_stopped", invoke_slot<restart_slot>},
	{"media_started", invoke_slot<playing_slot>}, {"media_ended", invoke_slot<restart_slot>},
	{"media_next", invoke_slot<counter_slot>},    {"media_previous", invoke_slot<counter_slot>},
};

} // namespace

// Wires the slider, two timers and the keyboard shortcuts to this widget. The position timer moves
// the slider along with playback, while the scrub timer sends seeks during a drag; the two take
// turns, so playback does not pull the slider away from the user.
MediaControls::MediaControls(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::MediaControls>())
{
	ui->setupUi(this);
	setFocusPolicy(Qt::StrongFocus);
	showRemaining = config_get_bool(App()->GetUserConfig(), "BasicWindow", "MediaControlsCountdownTimer");

	connect(&positionTimer, &QTimer::timeout, this, &MediaControls::SetSliderPosition);
	connect(&scrubTimer, &QTimer::timeout, this, &MediaControls::SeekTimerCallback);
	connect(ui->slider, &AbsoluteSlider::sliderPressed, this, &MediaControls::AbsoluteSliderClicked);
	connect(ui->slider, &AbsoluteSlider::sliderReleased, this, &MediaControls::AbsoluteSliderReleased);
	connect(ui->slider, &AbsoluteSlider::sliderMoved, this, &MediaControls::AbsoluteSliderMoved);
	connect(ui->slider, &AbsoluteSlider::absoluteSliderHovered, this, &MediaControls::AbsoluteSliderHovered);

	const std::pair<QKeySequence, std::function<void()>> shortcuts[] = {
		{QKeySequence("R"), [this] { RestartMedia(); }},
		{QKeySequence(Qt::Key_Right), [this] { MoveSliderFoward(5); }},
		{QKeySequence(Qt::Key_Left), [this] { MoveSliderBackwards(5); }},
		{QKeySequence(Qt::Key_Space), [this] { on_playPauseButton_clicked(); }},
	};
	for (const auto &[keys, run] : shortcuts) {
		auto *action = new QAction(this);
		action->setShortcut(keys);
		connect(action, &QAction::triggered, this, run);
		// A QAction's shortcut works only once the action belongs to a widget.
		addAction(action);
	}
}

// The connections go first: their callbacks point at this widget.
MediaControls::~MediaControls()
{
	mediaSignals.clear();
}

// Turns the weak reference into a strong one for the caller, or null once the source is gone;
// callers test the result each time instead of keeping it.
VUKSource MediaControls::GetSource() const
{
	VUKSourceAutoRelease strong = vuk_weak_source_get_source(source);
	return VUKSource(strong.Get());
}

void MediaControls::AttachSource(VUKSource newSource)
{
	// Dropped first so that the former source no longer drives this widget.
	mediaSignals.clear();
	if (!newSource) {
		source = nullptr;
	} else {
		VUKWeakSourceAutoRelease weak = vuk_source_get_weak_source(newSource);
		source = weak.Get();
		signal_handler_t *handler = vuk_source_get_signal_handler(newSource);
		for (const MediaSignalSlot &entry : media_signal_slots)
			mediaSignals.emplace_back(handler, entry.signal, entry.callback, this);
	}
	// Runs after connecting, so a state change that comes between the two steps still arrives as a
	// signal.
	SyncToSource();
}

void MediaControls::SyncToSource()
{
	VUKSource media = GetSource();
	// No source, or one without media controls: reset the display and hide the whole widget.
	if (!media || !(vuk_source_get_output_flags(media) & VUK_SOURCE_CONTROLLABLE_MEDIA)) {
		SetRestartState();
		setEnabled(false);
		hide();
		return;
	}
	setEnabled(true);
	show();
	const char *id = vuk_source_get_unversioned_id(media);
	ui->previousButton->setVisible(strcmp(id, "ffmpeg_source") != 0);
	ui->nextButton->setVisible(strcmp(id, "ffmpeg_source") != 0);
	// Set before the state calls below, which read it to choose between slide numbers and times.
	slideshowMode = strcmp(id, "slideshow") == 0;
	ui->slider->setVisible(!slideshowMode);
	ui->emptySpaceAgain->setVisible(slideshowMode);

	const vuk_media_state state = vuk_source_media_get_state(media);
	// Without an open file (none chosen, or one missing or unreadable) there is no time to show.
	const bool nothingOpen = state == VUK_MEDIA_STATE_NONE || state == VUK_MEDIA_STATE_ERROR;
	if (is_finished(state) || nothingOpen)
		SetRestartState();
	else if (state == VUK_MEDIA_STATE_PLAYING)
		SetPlayingState();
	else if (state == VUK_MEDIA_STATE_PAUSED)
		SetPausedState();

	// Follows the state call because SetRestartState writes placeholders; stopped media with a
	// file open then gets its real duration.
	if (slideshowMode)
		UpdateSlideCounter();
	else if (!nothingOpen)
		SetSliderPosition();
}

// Acts on the source's state at the time of the click, not on the icon shown. Stopped or ended
// media is restarted rather than resumed, and states not listed here are ignored.
void MediaControls::on_playPauseButton_clicked()
{
	VUKSource media = GetSource();
	if (!media)
		return;
	const vuk_media_state state = vuk_source_media_get_state(media);
	if (state == VUK_MEDIA_STATE_PLAYING)
		PauseMedia();
	else if (state == VUK_MEDIA_STATE_PAUSED)
		PlayMedia();
	else if (state == VUK_MEDIA_STATE_STOPPED || state == VUK_MEDIA_STATE_ENDED)
		vuk_source_media_restart(media);
}

void MediaControls::on_stopButton_clicked()
{
	StopMedia();
}

void MediaControls::on_nextButton_clicked()
{
	PlaylistNext();
}

void MediaControls::on_previousButton_clicked()
{
	PlaylistPrevious();
}

void MediaControls::on_durationLabel_clicked()
{
	showRemaining = !showRemaining;
	config_set_bool(App()->GetUserConfig(), "BasicWindow", "MediaControlsCountdownTimer", showRemaining);
	VUKSource media = GetSource();
	// Paused media has no running position timer to redraw the labels, so the new form is shown
	// here.
	if (media && vuk_source_media_get_state(media) == VUK_MEDIA_STATE_PAUSED)
		SetSliderPosition();
}

// Starts a drag. Playing media is paused for its duration, and pausedBeforeSeek records whether
// the release should resume it.
void MediaControls::AbsoluteSliderClicked()
{
	VUKSource media = GetSource();
	const vuk_media_state state = media ? vuk_source_media_get_state(media) : VUK_MEDIA_STATE_NONE;
	if (state == VUK_MEDIA_STATE_PAUSED) {
		pausedBeforeSeek = true;
	} else if (state == VUK_MEDIA_STATE_PLAYING) {
		pausedBeforeSeek = false;
		PauseMedia();
		positionTimer.stop();
	}
	// Starting from the current value makes a plain click seek too, without any movement.
	pendingSeek = ui->slider->value();
	scrubTimer.start(ScrubIntervalMs);
}

void MediaControls::AbsoluteSliderReleased()
{
	if (scrubTimer.isActive()) {
		scrubTimer.stop();
		// The last tick may already have sent this position; only a newer one needs another seek.
		if (pendingSeek != appliedSeek)
			SeekTo(pendingSeek);
		UpdateLabels(pendingSeek);
		pendingSeek = -1;
		appliedSeek = -1;
	}
	// Media that was paused before the drag stays paused at its new position.
	if (!pausedBeforeSeek) {
		PlayMedia();
		if (!slideshowMode)
			StartPositionTimer();
	}
}

void MediaControls::AbsoluteSliderHovered(int val)
{
	QToolTip::showText(QCursor::pos(), format_time(SliderTime(val)), this);
}

void MediaControls::AbsoluteSliderMoved(int val)
{
	// The scrub timer runs only between press and release, so it doubles as the dragging flag.
	if (!scrubTimer.isActive())
		return;
	// Only noted here; the timer or the release does the seek, while the labels follow at once.
	pendingSeek = val;
	UpdateLabels(val);
}

void MediaControls::SetSliderPosition()
{
	VUKSource media = GetSource();
	const float duration = media ? float(vuk_source_media_get_duration(media)) : 0.0f;
	const float time = media ? float(vuk_source_media_get_time(media)) : 0.0f;
	// Unknown or zero duration maps to 0 instead of dividing by zero. With a slider maximum of
	// 1000, 30 s of 120 s gives 250.
	const int value = duration == 0.0f ? 0 : int(float(ui->slider->maximum()) * (time / duration));
	ui->slider->setValue(value);
	UpdateLabels(value);
}

void MediaControls::ShowPlayButtonState(const char *styleClass, const char *toolTipKey)
{
	ui->playPauseButton->setProperty("class", styleClass);
	// Qt does not reapply a style sheet when a dynamic property changes, so the new icon class
	// needs a repolish.
	RepolishWidget(ui->playPauseButton);
	ui->playPauseButton->setToolTip(LocaleString(toolTipKey));
}

void MediaControls::StartPositionTimer()
{
	// Calling start on a running QTimer would begin its interval again and delay the next update.
	if (!positionTimer.isActive())
		positionTimer.start(PositionIntervalMs);
}

// The button shows the action a click would take, so playing media gets the pause icon. Slideshows
// show a slide number, not a time, and need no position timer.
void MediaControls::SetPlayingState()
{
	ui->slider->setEnabled(true);
	ShowPlayButtonState("icon-media-pause", "ContextBar.MediaControls.PauseMedia");
	pausedBeforeSeek = false;
	UpdateSlideCounter();
	if (!slideshowMode)
		StartPositionTimer();
}

void MediaControls::SetPausedState()
{
	ShowPlayButtonState("icon-media-play", "ContextBar.MediaControls.PlayMedia");
	positionTimer.stop();
}

void MediaControls::SetRestartState()
{
	ShowPlayButtonState("icon-media-restart", "ContextBar.MediaControls.RestartMedia");
	ui->slider->setValue(0);
	const QString empty = slideshowMode ? QStringLiteral("-") : QStringLiteral("--:--:--");
	ui->timerLabel->setText(empty);
	ui->durationLabel->setText(empty);
	ui->slider->setEnabled(false);
	positionTimer.stop();
}

// Holds a strong reference while the command runs and does nothing without a source.
void MediaControls::RunOnMedia(void (*command)(vuk_source *))
{
	if (VUKSource media = GetSource())
		command(media);
}

void MediaControls::RestartMedia()
{
	RunOnMedia(vuk_source_media_restart);
}

void MediaControls::StopMedia()
{
	RunOnMedia(vuk_source_media_stop);
}

void MediaControls::PlaylistNext()
{
	RunOnMedia(vuk_source_media_next);
}

void MediaControls::PlaylistPrevious()
{
	RunOnMedia(vuk_source_media_previous);
}

// The inverse of the mapping in SetSliderPosition: value 250 of 1000 in 120000 ms gives 30000 ms.
int64_t MediaControls::SliderTime(int val) const
{
	VUKSource media = GetSource();
	if (!media)
		return 0;
	const float duration = float(vuk_source_media_get_duration(media));
	return int64_t(float(val) / float(ui->slider->maximum()) * duration);
}

void MediaControls::SeekTo(int val)
{
	if (VUKSource media = GetSource())
		vuk_source_media_set_time(media, SliderTime(val));
}

// Sends a seek only if the slider has moved since the last one, so holding it still does not
// repeat the seek.
void MediaControls::SeekTimerCallback()
{
	if (pendingSeek == appliedSeek)
		return;
	SeekTo(pendingSeek);
	appliedSeek = pendingSeek;
}

void MediaControls::MoveSliderFoward(int seconds)
{
	VUKSource media = GetSource();
	if (!media)
		return;
	// Seconds become milliseconds; a negative count, as from MoveSliderBackwards, moves back.
	vuk_source_media_set_time(media, vuk_source_media_get_time(media) + int64_t(seconds) * 1000);
	SetSliderPosition();
}

void MediaControls::MoveSliderBackwards(int seconds)
{
	MoveSliderFoward(-seconds);
}

void MediaControls::UpdateSlideCounter()
{
	VUKSource media = GetSource();
	if (!slideshowMode || !media)
		return;
	calldata_t params = {};
	proc_handler_t *procedures = vuk_source_get_proc_handler(media);
	// Both procedures write into the same params, which are read before being freed.
	proc_handler_call(procedures, "current_index", &params);
	proc_handler_call(procedures, "total_files", &params);
	const int64_t current = calldata_int(&params, "current_index");
	const int64_t total = calldata_int(&params, "total_files");
	calldata_free(&params);

	if (total < 1) {
		ui->timerLabel->setText(QStringLiteral("-"));
		ui->durationLabel->setText(QStringLiteral("-"));
	} else {
		// The index counts from zero: index 0 of 5 files shows as 1 and 5.
		ui->timerLabel->setText(QString::number(current + 1));
		ui->durationLabel->setText(QString::number(total));
	}
}

// Takes a slider value, not a time, so a drag can preview a position before the seek. At 30 s of
// 120 s the right label reads "-00:01:30" when counting down, else "00:02:00".
void MediaControls::UpdateLabels(int val)
{
	VUKSource media = GetSource();
	const int64_t duration = media ? vuk_source_media_get_duration(media) : 0;
	const int64_t position = SliderTime(val);
	ui->timerLabel->setText(format_time(position));
	ui->durationLabel->setText(showRemaining ? QStringLiteral("-") + format_time(duration - position)
						 : format_time(duration));
}

// The flag means pause, hence false to play. The button changes only when the source's signal
// comes back.
void MediaControls::PlayMedia()
{
	if (VUKSource media = GetSource())
		vuk_source_media_play_pause(media, false);
}

void MediaControls::PauseMedia()
{
	if (VUKSource media = GetSource())
		vuk_source_media_play_pause(media, true);
}
