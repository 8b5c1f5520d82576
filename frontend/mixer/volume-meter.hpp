// The level meter of one mixer strip: the core's levels of one source, smoothed with display
// ballistics and painted as one bar per channel over a cached scale and zone background.
#pragma once

#include "common/core-refs.hpp"
#include "common/vuk-signal.hpp"
#include "libvuk/vuk-audio-controls.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <mutex>

class QTimer;

// Where the meters read the time; tests replace it to step the ballistics.
using MeterClock = uint64_t (*)();

class VolumeMeter : public QWidget {
	Q_OBJECT
	Q_PROPERTY(QColor backgroundNominalColor READ getBackgroundNominalColor WRITE setBackgroundNominalColor
			   DESIGNABLE true)
	Q_PROPERTY(QColor backgroundWarningColor READ getBackgroundWarningColor WRITE setBackgroundWarningColor
			   DESIGNABLE true)
	Q_PROPERTY(
		QColor backgroundErrorColor READ getBackgroundErrorColor WRITE setBackgroundErrorColor DESIGNABLE true)
	Q_PROPERTY(QColor foregroundNominalColor READ getForegroundNominalColor WRITE setForegroundNominalColor
			   DESIGNABLE true)
	Q_PROPERTY(QColor foregroundWarningColor READ getForegroundWarningColor WRITE setForegroundWarningColor
			   DESIGNABLE true)
	Q_PROPERTY(
		QColor foregroundErrorColor READ getForegroundErrorColor WRITE setForegroundErrorColor DESIGNABLE true)
	Q_PROPERTY(QColor backgroundNominalColorDisabled MEMBER backgroundNominalColorDisabled DESIGNABLE true)
	Q_PROPERTY(QColor backgroundWarningColorDisabled MEMBER backgroundWarningColorDisabled DESIGNABLE true)
	Q_PROPERTY(QColor backgroundErrorColorDisabled MEMBER backgroundErrorColorDisabled DESIGNABLE true)
	Q_PROPERTY(QColor foregroundNominalColorDisabled MEMBER foregroundNominalColorDisabled DESIGNABLE true)
	Q_PROPERTY(QColor foregroundWarningColorDisabled MEMBER foregroundWarningColorDisabled DESIGNABLE true)
	Q_PROPERTY(QColor foregroundErrorColorDisabled MEMBER foregroundErrorColorDisabled DESIGNABLE true)
	Q_PROPERTY(QColor magnitudeColor MEMBER magnitudeColor DESIGNABLE true)
	Q_PROPERTY(QColor majorTickColor MEMBER majorTickColor DESIGNABLE true)
	Q_PROPERTY(QColor minorTickColor MEMBER minorTickColor DESIGNABLE true)

      public:
	static constexpr int MaxChannels = MAX_AUDIO_CHANNELS;
	// Finite, so that it saturates to an empty bar instead of poisoning the arithmetic.
	static constexpr float NoSignal = -3.4e38f;

	VolumeMeter(QWidget *parent, vuk_source *source);
	~VolumeMeter() override;

	static void SetClock(MeterClock clock);
	static uint64_t Now();
	// The timer that repaints every meter; made by the first meter.
	static QTimer *RedrawTimer();

	void setVertical(bool vertical);
	void setMuted(bool muted);
	void setUseDisabledColors(bool useDisabled);
	void setPeakMeterType(enum vuk_peak_meter_type type);
	void setPeakFallRate(double rate) { peakFallRate = rate; }
	void rebuildBackground(bool force);
	void relayout();
	void clearLevels();

	// The core's callback body: the latest levels in dB, 8 channels each.
	void receiveLevels(const float magnitude[MaxChannels], const float peak[MaxChannels],
			   const float inputPeak[MaxChannels]);
	void applyBallistics(uint64_t now, double seconds);

	// What a paint would draw, for the strip, the dock and the tests.
	struct ChannelState {
		float magnitude, peak, peakHold, inputPeakHold;
	};
	ChannelState shownChannel(int channel) const;
	int ShownChannels() const { return shownChannels; }
	int BarThickness() const { return barThickness; }
	double WarningDb() const { return warningDb; }
	double ErrorDb() const { return errorDb; }
	double PeakFallRate() const { return peakFallRate; }
	bool ClipLatched() const { return clipLatched; }
	bool Muted() const { return muted; }
	bool UsesDisabledColors() const { return useDisabledColors; }
	bool Vertical() const { return vertical; }
	const QPixmap &Background() const { return backgroundCache; }
	vuk_volmeter_t *CoreMeter() const { return coreMeter; }

	QColor getBackgroundNominalColor() const { return written[0]; }
	QColor getBackgroundWarningColor() const { return written[1]; }
	QColor getBackgroundErrorColor() const { return written[2]; }
	QColor getForegroundNominalColor() const { return written[3]; }
	QColor getForegroundWarningColor() const { return written[4]; }
	QColor getForegroundErrorColor() const { return written[5]; }
	void setBackgroundNominalColor(QColor color) { writeThemeColor(0, color); }
	void setBackgroundWarningColor(QColor color) { writeThemeColor(1, color); }
	void setBackgroundErrorColor(QColor color) { writeThemeColor(2, color); }
	void setForegroundNominalColor(QColor color) { writeThemeColor(3, color); }
	void setForegroundWarningColor(QColor color) { writeThemeColor(4, color); }
	void setForegroundErrorColor(QColor color) { writeThemeColor(5, color); }
	// The colour drawing uses for one of the six themable colours (order as above).
	QColor EffectiveColor(int index) const { return effective[index]; }

	QSize sizeHint() const override;
	QSize minimumSizeHint() const override { return sizeHint(); }

      public slots:
	void handleSourceDestroyed();
	void redrawTick();

      protected:
	void paintEvent(QPaintEvent *event) override;
	void resizeEvent(QResizeEvent *event) override;
	void mousePressEvent(QMouseEvent *event) override;
	void wheelEvent(QWheelEvent *event) override;

      private:
	void writeThemeColor(int index, const QColor &color);
	void applyChannelBallistics(int channel, uint64_t now, double seconds);
	// Bar length and its scale factor (pixels per dB, negative) for the current size.
	int barLength() const;
	int lengthOf(double db, int length) const;
	QRect barRect(int offset, int length) const;
	void clearLevelsLocked();

	VUKWeakSource weakSource;
	vuk_volmeter_t *coreMeter;
	VUKSignal destroySignal;
	mutable std::mutex dataMutex;
	uint64_t lastLevelsTime = 0;
	float latestMagnitude[MaxChannels];
	float latestPeak[MaxChannels];
	float latestInputPeak[MaxChannels];
	int shownChannels = 0;
	float shownMagnitude[MaxChannels];
	float shownPeak[MaxChannels];
	float shownPeakHold[MaxChannels];
	uint64_t peakHoldTime[MaxChannels];
	float shownInputPeakHold[MaxChannels];
	uint64_t inputPeakHoldTime[MaxChannels];
	QPixmap backgroundCache;
	QFont tickFont;
	QRect tickTextRect;
	// Written and effective values of the six themable colours.
	QColor written[6];
	QColor effective[6];
	QColor backgroundNominalColorDisabled{90, 90, 90};
	QColor backgroundWarningColorDisabled{117, 117, 117};
	QColor backgroundErrorColorDisabled{65, 65, 65};
	QColor foregroundNominalColorDisabled{163, 163, 163};
	QColor foregroundWarningColorDisabled{217, 217, 217};
	QColor foregroundErrorColorDisabled{113, 113, 113};
	QColor magnitudeColor{0, 0, 0};
	QColor majorTickColor{0, 0, 0};
	QColor minorTickColor{50, 50, 50};
	QColor clipIndicatorColor{255, 255, 255};
	int barThickness = 3;
	double tickFontScale = 0.8;
	double scaleFloorDb = -60.0;
	double warningDb = -20.0;
	double errorDb = -9.0;
	double clipDb = 0.0;
	double inputFloorDb = -50.0;
	double peakFallRate = 11.76;
	double magnitudeSmoothingTime = 0.3;
	double peakHoldSeconds = 20.0;
	double inputPeakHoldSeconds = 1.0;
	uint64_t lastRedrawTime = 0;
	int outputChannels = 0;
	bool clipLatched = false;
	bool vertical = false;
	bool muted = false;
	bool useDisabledColors = false;
};
