// The meter's levels from the core's audio thread, their ballistics, and its cached background and
// bars.
#include "mixer/volume-meter.hpp"

#include "app/vuk-app.hpp"
#include "libvuk/util/platform.h"
#include "libvuk/vuk.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Time for the whole meter comes from this clock. receiveLevels stamps arriving levels with it,
// and paintEvent subtracts those stamps and its own last paint time to get seconds, so the value
// has to be in nanoseconds.
MeterClock meter_clock = os_gettime_ns;
// One timer drives the meters together. It is owned by qApp, and the QPointer turns null when the
// application object goes, so a later meter makes a new timer instead of using a dead one.
QPointer<QTimer> meter_redraw_timer;

// The order is shared with meter_default_colors, written and effective: 0 to 2 are the background
// zones (nominal, warning, error), 3 to 5 the same zones of the moving bar.
const char *const meter_override_keys[6] = {"MixerGreen",       "MixerYellow",       "MixerRed",
					    "MixerGreenActive", "MixerYellowActive", "MixerRedActive"};
const QColor meter_default_colors[6] = {{38, 127, 38}, {127, 127, 38}, {127, 38, 38},
					{76, 255, 76}, {255, 255, 76}, {255, 76, 76}};

// Levels far outside the bar, and NaN, must not wrap around into a visible length.
int meter_saturate(float x)
{
	if (std::isnan(x) || x < -2147483648.0f)
		return INT_MIN;
	// 2147483648 is the first float past the int range, and casting it or anything larger to int
	// is undefined, hence >= here and a plain < at the lower end.
	if (x >= 2147483648.0f)
		return INT_MAX;
	return static_cast<int>(x);
}

// Callers subtract a saturated int from a length in 64 bits, because 300 - INT_MIN would overflow
// an int; this brings the result back into range.
int meter_clamp_to_int(int64_t value)
{
	return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

void meter_levels_received(void *param, const float magnitude[MAX_AUDIO_CHANNELS], const float peak[MAX_AUDIO_CHANNELS],
			   const float inputPeak[MAX_AUDIO_CHANNELS])
{
	static_cast<VolumeMeter *>(param)->receiveLevels(magnitude, peak, inputPeak);
}

// The signal may arrive on a thread other than the meter's, so the call is queued to the meter's
// own thread. It looks the slot up by its text name, so renaming the slot means changing the
// string too.
void meter_source_destroyed(void *param, calldata *)
{
	QMetaObject::invokeMethod(static_cast<VolumeMeter *>(param), "handleSourceDestroyed", Qt::QueuedConnection);
}

} // namespace

void VolumeMeter::SetClock(MeterClock clock)
{
	// Passing null restores the real clock.
	meter_clock = clock ? clock : os_gettime_ns;
}

uint64_t VolumeMeter::Now()
{
	return meter_clock();
}

QTimer *VolumeMeter::RedrawTimer()
{
	return meter_redraw_timer;
}

VolumeMeter::VolumeMeter(QWidget *parent, vuk_source *source)
    : QWidget(parent), weakSource(VUKWeakSourceAutoRelease(vuk_source_get_weak_source(source)).Get()),
      coreMeter(vuk_volmeter_create(VUK_FADER_LOG))
{
	// Qt does not erase the widget before painting, so paintEvent has to cover it, which it does
	// by drawing the cached background first.
	setAttribute(Qt::WA_OpaquePaintEvent);
	setAttribute(Qt::WA_TransparentForMouseEvents);
	setFocusPolicy(Qt::NoFocus);
	std::copy(std::begin(meter_default_colors), std::end(meter_default_colors), effective);
	std::fill(std::begin(peakHoldTime), std::end(peakHoldTime), 0);
	std::fill(std::begin(inputPeakHoldTime), std::end(inputPeakHoldTime), 0);
	std::fill(std::begin(latestMagnitude), std::end(latestMagnitude), NoSignal);
	std::fill(std::begin(latestPeak), std::end(latestPeak), NoSignal);
	std::fill(std::begin(latestInputPeak), std::end(latestInputPeak), NoSignal);
	// The level arrays must hold values before the callback below is registered, since
	// receiveLevels compares new levels with the old ones.
	clearLevels();

	if (audio_t *audio = vuk_get_audio())
		outputChannels = static_cast<int>(audio_output_get_channels(audio));
	vuk_volmeter_add_callback(coreMeter, meter_levels_received, this);
	vuk_volmeter_attach_source(coreMeter, source);
	destroySignal.Connect(vuk_source_get_signal_handler(source), "destroy", meter_source_destroyed, this);
	relayout();

	if (!meter_redraw_timer) {
		meter_redraw_timer = new QTimer(qApp);
		meter_redraw_timer->setTimerType(Qt::PreciseTimer);
		// A 16 ms period gives about 62 ticks a second.
		meter_redraw_timer->start(16);
	}
	connect(meter_redraw_timer, &QTimer::timeout, this, &VolumeMeter::redrawTick);
	if (VUKApp *app = App())
		connect(app, &VUKApp::StyleChanged, this, &VolumeMeter::relayout);
}

VolumeMeter::~VolumeMeter()
{
	// The audio thread must be done with this meter before anything of it goes.
	vuk_volmeter_remove_callback(coreMeter, meter_levels_received, this);
	vuk_volmeter_detach_source(coreMeter);
	destroySignal.Disconnect();
	// Destroyed last, because the two calls above still need the core meter.
	vuk_volmeter_destroy(coreMeter);
}

void VolumeMeter::handleSourceDestroyed()
{
	deleteLater();
}

// Keeps what the theme wrote apart from what is drawn, so the property reads back the theme's
// value even while the user's override colours are in force.
void VolumeMeter::writeThemeColor(int index, const QColor &color)
{
	written[index] = color;
	config_t *user = App() ? App()->GetUserConfig() : nullptr;
	if (user && config_get_bool(user, "Accessibility", "OverrideColors")) {
		const int64_t packed = config_get_int(user, "Accessibility", meter_override_keys[index]);
		// Red sits in the lowest byte: 255 gives pure red and 65280 (0xff00) pure green.
		effective[index] = QColor(packed & 0xff, (packed >> 8) & 0xff, (packed >> 16) & 0xff, 255);
	} else {
		// A colour never written by a theme reads back invalid; drawing keeps the default then.
		effective[index] = color.isValid() ? color : meter_default_colors[index];
	}
}

void VolumeMeter::setVertical(bool newVertical)
{
	if (vertical == newVertical)
		return;
	vertical = newVertical;
	relayout();
}

void VolumeMeter::setMuted(bool newMuted)
{
	muted = newMuted;
}

void VolumeMeter::setUseDisabledColors(bool useDisabled)
{
	if (useDisabledColors == useDisabled)
		return;
	useDisabledColors = useDisabled;
	rebuildBackground(true);
}

void VolumeMeter::setPeakMeterType(enum vuk_peak_meter_type type)
{
	vuk_volmeter_set_peak_meter_type(coreMeter, type);
	const bool truePeak = type == TRUE_PEAK_METER;
	warningDb = truePeak ? -13.0 : -20.0;
	errorDb = truePeak ? -2.0 : -9.0;
	// The zones are painted into the cached background, so new limits need a forced rebuild
	// although the size is unchanged.
	rebuildBackground(true);
}

void VolumeMeter::receiveLevels(const float magnitude[MaxChannels], const float peak[MaxChannels],
				const float inputPeak[MaxChannels])
{
	const uint64_t now = Now();
	{
		std::lock_guard lock(dataMutex);
		lastLevelsTime = now;
		std::copy(magnitude, magnitude + MaxChannels, latestMagnitude);
		std::copy(peak, peak + MaxChannels, latestPeak);
		std::copy(inputPeak, inputPeak + MaxChannels, latestInputPeak);
	}
	// Zero seconds means that new levels can raise the peak at once but do not make it fall; the
	// fall is left to paintEvent, which knows the time since the last paint.
	applyBallistics(now, 0.0);
}

void VolumeMeter::applyBallistics(uint64_t now, double seconds)
{
	std::lock_guard lock(dataMutex);
	for (int channel = 0; channel < MaxChannels; channel++)
		applyChannelBallistics(channel, now, seconds);
}

// Moves one channel's shown values towards its latest levels. The caller must hold dataMutex.
void VolumeMeter::applyChannelBallistics(int c, uint64_t now, double seconds)
{
	const float p = latestPeak[c];
	float &s = shownPeak[c];
	if (p >= s || std::isnan(s)) {
		s = p;
	} else {
		// At 11.76 dB per second, a peak shown at -10 with a latest level of -60 stands at -15.88
		// after half a second.
		const float fallen = s - static_cast<float>(seconds * peakFallRate);
		const float low = (p <= 0.0f || std::isnan(p)) ? p : 0.0f;
		// The falling peak stops at the latest level and is capped at 0 dB. If the latest level is
		// NaN, the comparison is false and the plain fall is used.
		s = fallen > 0.0f ? 0.0f : (low > fallen ? low : fallen);
	}

	// A held value is replaced by an equal or higher level, when it is not finite, or once it is
	// older than the limit. An equal level renews the time, so a steady tone keeps its hold.
	auto hold = [now](float level, float &held, uint64_t &since, double limit) {
		if (level >= held || !std::isfinite(held) || static_cast<double>(now - since) * 1e-9 > limit) {
			held = level;
			since = now;
		}
	};
	hold(p, shownPeakHold[c], peakHoldTime[c], peakHoldSeconds);
	hold(latestInputPeak[c], shownInputPeakHold[c], inputPeakHoldTime[c], inputPeakHoldSeconds);

	float &m = shownMagnitude[c];
	if (!std::isfinite(m)) {
		m = latestMagnitude[c];
	} else {
		// Moves a share of the distance that grows with elapsed time: after 16 ms the share is
		// 0.016 / 0.3 * 0.99, about 0.053, so -40 heading for -20 becomes about -38.9.
		const float moved = m + static_cast<float>((seconds / magnitudeSmoothingTime) *
							   static_cast<double>(latestMagnitude[c] - m) * 0.99);
		// Keeps the result within -60 to 0 dB. The floor must stay the first argument of std::max:
		// a latest level of -inf times zero seconds gives NaN, and std::max then returns its first
		// argument.
		m = moved > 0.0f ? 0.0f : std::max(static_cast<float>(scaleFloorDb), moved);
	}
}

void VolumeMeter::clearLevels()
{
	std::lock_guard lock(dataMutex);
	clearLevelsLocked();
}

// For callers that already hold dataMutex, such as relayout; the mutex is not recursive, so
// calling clearLevels there would deadlock.
void VolumeMeter::clearLevelsLocked()
{
	lastLevelsTime = 0;
	for (float *levels : {latestMagnitude, latestPeak, latestInputPeak, shownMagnitude, shownPeak, shownPeakHold,
			      shownInputPeakHold})
		std::fill(levels, levels + MaxChannels, NoSignal);
	std::fill(std::begin(peakHoldTime), std::end(peakHoldTime), 0);
	std::fill(std::begin(inputPeakHoldTime), std::end(inputPeakHoldTime), 0);
}

VolumeMeter::ChannelState VolumeMeter::shownChannel(int channel) const
{
	// The lock makes the four values belong to the same update. The channel must be below
	// MaxChannels.
	std::lock_guard lock(dataMutex);
	return {shownMagnitude[channel], shownPeak[channel], shownPeakHold[channel], shownInputPeakHold[channel]};
}

void VolumeMeter::relayout()
{
	std::lock_guard lock(dataMutex);
	// No channels are known until the first redrawTick, so this guards the division. Two channels
	// give 22 / 2 = 11, clamped to 6 pixels; eight give 2, raised to 3.
	if (shownChannels != 0)
		barThickness = std::clamp(22 / shownChannels, 3, 6);
	tickFont = font();
	tickFont.setPointSizeF(QFontInfo(font()).pointSizeF() * tickFontScale);
	// A sample wider than the real labels, with a space on both sides; sizeHint multiplies its
	// size by the number of labels.
	tickTextRect = QFontMetrics(tickFont).boundingRect(QStringLiteral(" -88 "));
	rebuildBackground(false);
	clearLevelsLocked();
	updateGeometry();
}

int VolumeMeter::barLength() const
{
	// The five pixels left out hold the 3 pixel input indicator and a 2 pixel gap.
	return (vertical ? height() : width()) - 5;
}

// Maps 0 dB to the full length and -60 to zero. With a length of 300 the scale is -5 pixels per
// dB, so -20 dB gives 300 - 100 = 200. Levels above 0 exceed the length and NoSignal comes out
// negative, so callers limit or test the result.
int VolumeMeter::lengthOf(double db, int length) const
{
	const double pixelsPerDb = length / scaleFloorDb;
	return meter_clamp_to_int(static_cast<int64_t>(length) - meter_saturate(static_cast<float>(pixelsPerDb * db)));
}

QRect VolumeMeter::barRect(int offset, int length) const
{
	// Vertical bars grow upwards from barLength(), horizontal ones to the right from x = 5.
	if (vertical)
		return QRect(offset, barLength() - length, barThickness, length);
	return QRect(5, offset, length, barThickness);
}

void VolumeMeter::rebuildBackground(bool force)
{
	const qreal dpr = devicePixelRatioF();
	const QSize pixels(static_cast<int>(std::round(width() * dpr)), static_cast<int>(std::round(height() * dpr)));
	// Without force, the cache is kept while its pixel size still matches, and nothing is built
	// for an empty widget or before the channel count is known.
	if (!force && (width() < 1 || height() < 1 || (backgroundCache.size() == pixels && !backgroundCache.isNull()) ||
		       shownChannels <= 0))
		return;

	backgroundCache = QPixmap(pixels);
	if (pixels.isEmpty())
		return;
	// Lets the painter below work in widget coordinates: a width of 200 at ratio 1.5 is backed by
	// 300 pixels.
	backgroundCache.setDevicePixelRatio(dpr);
	backgroundCache.fill(palette().color(QPalette::Window));

	QPainter painter(&backgroundCache);
	const int scaleStart = (barThickness + 1) * shownChannels;
	const QFontMetrics metrics(tickFont);
	const int capHeight = metrics.capHeight();
	painter.setFont(tickFont);
	painter.setPen(majorTickColor);
	for (int i = 0; i >= scaleFloorDb; i -= 6) {
		const QString text = QString::number(i);
		if (vertical) {
			const int y = static_cast<int>(i * (height() - 6) / scaleFloorDb);
			painter.drawText(scaleStart + (i == 0 ? 9 : 7), y + (i == 0 ? capHeight : capHeight / 2), text);
			painter.drawLine(scaleStart - 1, y, scaleStart + 1, y);
		} else {
			const int x = static_cast<int>(width() - i * (width() - 6) / scaleFloorDb - 1.0);
			const int textWidth = metrics.boundingRect(text).width();
			// The 0 label ends at its tick so that it stays inside the right edge; the others are
			// centred on theirs, but not pushed past the left edge.
			painter.drawText(i == 0 ? x - textWidth : std::max(0, x - textWidth / 2),
					 scaleStart + 3 + capHeight, text);
			painter.drawLine(x, scaleStart - 1, x, scaleStart + 1);
		}
	}

	const bool disabled = muted || useDisabledColors;
	const QColor &nominal = disabled ? backgroundNominalColorDisabled : effective[0];
	const QColor &warning = disabled ? backgroundWarningColorDisabled : effective[1];
	const QColor &error = disabled ? backgroundErrorColorDisabled : effective[2];
	const int length = barLength();
	for (int channel = 0; channel < shownChannels; channel++) {
		const int offset = (barThickness + 1) * channel;
		// Painted from longest to shortest: the whole bar in the error colour, then the shorter
		// warning and nominal parts over it, leaving three adjoining zones.
		painter.fillRect(barRect(offset, length), error);
		painter.fillRect(barRect(offset, lengthOf(errorDb, length)), warning);
		painter.fillRect(barRect(offset, lengthOf(warningDb, length)), nominal);
	}
}

void VolumeMeter::paintEvent(QPaintEvent *)
{
	const uint64_t now = Now();
	// Using the real time since the last paint keeps the fall rate the same however often the
	// widget is repainted.
	applyBallistics(now, static_cast<double>(now - lastRedrawTime) * 1e-9);
	uint64_t levelsTime;
	{
		std::lock_guard lock(dataMutex);
		levelsTime = lastLevelsTime;
	}
	// After half a second without new levels, held peaks and bars are dropped together instead of
	// lingering for their hold times.
	const bool idle = static_cast<double>(now - levelsTime) * 1e-9 > 0.5;
	if (idle)
		clearLevels();

	const bool disabled = muted || useDisabledColors;
	const QColor &nominal = disabled ? foregroundNominalColorDisabled : effective[3];
	const QColor &warning = disabled ? foregroundWarningColorDisabled : effective[4];
	const QColor &error = disabled ? foregroundErrorColorDisabled : effective[5];

	QPainter painter(this);
	painter.drawPixmap(0, 0, backgroundCache);

	const int length = barLength();
	const double pixelsPerDb = length / scaleFloorDb;
	const int warnLen = lengthOf(warningDb, length);
	const int errLen = lengthOf(errorDb, length);
	const int clipLen = lengthOf(clipDb, length);
	for (int i = 0; i < shownChannels; i++) {
		// A single bar reads channel 2 when the output has more than two channels; otherwise bars
		// and channels match one to one.
		const int c = (shownChannels == 1 && outputChannels > 2) ? 2 : i;
		const int offset = (barThickness + 1) * i;
		int peakLen, holdRaw, magRaw;
		float inputPeak;
		{
			std::lock_guard lock(dataMutex);
			peakLen = lengthOf(shownPeak[c], length);
			holdRaw = meter_saturate(static_cast<float>(pixelsPerDb * shownPeakHold[c]));
			magRaw = meter_saturate(static_cast<float>(pixelsPerDb * shownMagnitude[c]));
			inputPeak = shownInputPeakHold[c];
		}
		const int holdLen = meter_clamp_to_int(static_cast<int64_t>(length) - holdRaw);
		const int magLen = meter_clamp_to_int(static_cast<int64_t>(length) - magRaw);

		const int barLen = clipLatched ? length : peakLen;
		if (barLen >= clipLen) {
			if (!clipLatched) {
				// The latch belongs to the whole meter: for a second after one channel clips, bars
				// are painted full length in the error colour. With this as context, the timer's
				// callback is dropped if the meter is destroyed first.
				QTimer::singleShot(1000, this, [this] { clipLatched = false; });
				clipLatched = true;
			}
			painter.fillRect(barRect(offset, length), error);
		} else {
			// The same overpainting as in the background. At length 300 with limits -20 and -9, a
			// level of -15 has length 225: warning is filled to 225, then nominal over it to 200.
			if (barLen > errLen)
				painter.fillRect(barRect(offset, std::min(barLen, length)), error);
			if (barLen > warnLen)
				painter.fillRect(barRect(offset, std::min(barLen, errLen)), warning);
			if (barLen > 5)
				painter.fillRect(barRect(offset, std::min(barLen, warnLen)), nominal);
		}

		if (holdLen - 3 > 0) {
			const QColor &color = holdLen >= errLen ? error : holdLen >= warnLen ? warning : nominal;
			// The mark is 3 pixels thick and ends at the held level. Vertically, holdRaw is
			// already the distance down from 0 dB; horizontally, the bar's offset of 5 minus 3
			// gives the 2.
			painter.fillRect(vertical ? QRect(offset, holdRaw - 3, barThickness, 3)
						  : QRect(holdLen + 2, offset, 3, barThickness),
					 color);
		}
		if (magLen - 3 >= 0)
			painter.fillRect(vertical ? QRect(offset, magRaw - 3, barThickness, 3)
						  : QRect(magLen + 2, offset, 3, barThickness),
					 magnitudeColor);

		if (!idle) {
			// Below -50 dB the indicator takes the dim background colour, then the active zone
			// colours in turn, and the clip colour from 0 dB up.
			const QColor &color = inputPeak < inputFloorDb ? effective[0]
					      : inputPeak < warningDb  ? effective[3]
					      : inputPeak < errorDb    ? effective[4]
					      : inputPeak < clipDb     ? effective[5]
								       : clipIndicatorColor;
			painter.fillRect(vertical ? QRect(offset, height() - 3, barThickness, 3)
						  : QRect(0, offset, 3, barThickness),
					 color);
		}
	}
	lastRedrawTime = now;
}

void VolumeMeter::redrawTick()
{
	int channels = vuk_volmeter_get_nr_channels(coreMeter);
	// The core reports no channels, so the count follows the audio output: one bar for mono, two
	// otherwise.
	if (channels == 0) {
		vuk_audio_info info = {};
		channels = vuk_get_audio_info(&info) && info.speakers == SPEAKERS_MONO ? 1 : 2;
	}
	// The first tick always lands here, since shownChannels starts at 0. Thickness, scale position
	// and size hint depend on the count, so the whole widget is laid out and repainted.
	if (channels != shownChannels) {
		shownChannels = channels;
		relayout();
		update();
		return;
	}
	const int scaleStart = (barThickness + 1) * shownChannels;
	QRect bars = rect();
	if (vertical)
		bars.setRight(bars.left() + scaleStart - 2);
	else
		bars.setBottom(bars.top() + scaleStart - 2);
	update(bars);
}

void VolumeMeter::resizeEvent(QResizeEvent *event)
{
	rebuildBackground(false);
	QWidget::resizeEvent(event);
}

QSize VolumeMeter::sizeHint() const
{
	// One label per 6 dB with both ends counted: 60 / 6 + 1 = 11, matching the loop in
	// rebuildBackground.
	const int labels = static_cast<int>(std::fabs(scaleFloorDb / 6.0) + 1.0);
	const int scaleStart = (barThickness + 1) * shownChannels;
	const int textWidth = tickTextRect.width();
	const int textHeight = tickTextRect.height();
	if (vertical)
		return QSize(textWidth + scaleStart + 11, static_cast<int>((labels * textHeight + 3) * 1.1));
	return QSize(static_cast<int>((labels * textWidth + 3) * 1.1), textHeight - 1 + scaleStart);
}

void VolumeMeter::mousePressEvent(QMouseEvent *event)
{
	setFocus(Qt::MouseFocusReason);
	event->accept();
}

void VolumeMeter::wheelEvent(QWheelEvent *event)
{
	// The wheel is passed to the widget that takes focus on the meter's behalf; without one
	// nothing happens.
	if (QWidget *proxy = focusProxy())
		QApplication::sendEvent(proxy, event);
}
