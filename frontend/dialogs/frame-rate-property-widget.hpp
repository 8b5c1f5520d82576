// The editor of a frame-rate property: a common rate, an exact fraction within the allowed
// ranges, or one of the property's named options, with the resulting rate and frame interval.
#pragma once

#include "libvuk/vuk.h"

#include <QMetaType>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QStackedWidget;
class SpinBoxIgnoreScroll;

using media_frames_per_second = frame_rate_fraction;
using frame_rate_range = std::pair<media_frames_per_second, media_frames_per_second>;

// Item data of the mode combo box.
struct frame_rate_tag {
	enum Kind { simple = 0, rational = 1, option = 2 };
	Kind kind = simple;
	const char *optionName = nullptr; // borrowed from the property, options only
};

Q_DECLARE_METATYPE(frame_rate_tag)
Q_DECLARE_METATYPE(media_frames_per_second)

bool FrameRateValid(const media_frames_per_second &fps);
bool FrameRateEqual(const media_frames_per_second &a, const media_frames_per_second &b);
bool FrameRateInRange(const media_frames_per_second &fps, const frame_rate_range &range);

class VUKFrameRatePropertyWidget : public QWidget {
	Q_OBJECT

      public:
	// Builds the mode choice and the pages; warning is raised when nothing matches the stored value.
	VUKFrameRatePropertyWidget(vuk_property *property, bool &warning, const char *storedOption,
				   std::optional<media_frames_per_second> storedFps,
				   std::vector<frame_rate_range> ranges);

	void UpdateMinMaxLabels();
	void UpdateFrameRateLabels();
	bool InSomeRange(const media_frames_per_second &fps) const;

	std::vector<frame_rate_range> rangeList;
	QComboBox *modeCombo = nullptr;
	QStackedWidget *modePages = nullptr;
	QWidget *infoBox = nullptr;
	QLabel *rateLabel = nullptr;
	QLabel *intervalLabel = nullptr;
	QLabel *minRateLabel = nullptr;
	QLabel *maxRateLabel = nullptr;
	QComboBox *commonRateCombo = nullptr;
	QComboBox *rangeCombo = nullptr;
	SpinBoxIgnoreScroll *numeratorBox = nullptr;
	SpinBoxIgnoreScroll *denominatorBox = nullptr;
	bool syncing = false;
	const char *settingName = nullptr;
	vuk_data *settingsRef = nullptr;
	QLabel *rowLabel = nullptr;

      private:
	QWidget *CreateCommonRatePage(std::optional<media_frames_per_second> storedFps, bool &matched);
	QWidget *CreateRationalPage(std::optional<media_frames_per_second> storedFps, bool &matched);
};
