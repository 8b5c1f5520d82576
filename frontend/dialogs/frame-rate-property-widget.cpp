// Building the frame-rate editor's pages from the property's ranges and options, and its labels.
#include "dialogs/frame-rate-property-widget.hpp"

#include "common/locale-string.hpp"
#include "common/spin-boxes.hpp"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Builds a frame-rate editor with a mode list and one page for each kind of value: common rates, a
// free fraction, and a blank page for the property's named options. The constructor moves the
// ranges into rangeList first, because both rate pages are filled from it, and then selects the
// mode that fits the stored value. The label updates run separately and read the rate from the
// settings, not from the editor's boxes. In a range, first is the lowest rate and second the
// highest.
struct CommonRate {
	const char *label;
	media_frames_per_second fps;
};

// Must stay in falling order: the page's entries are collected in this order, and
// insert_range_endpoint relies on it to find its place.
const CommonRate common_rates[] = {
	{"240", {240, 1}},         {"144", {144, 1}},        {"120", {120, 1}}, {"119.88", {120000, 1001}},
	{"60", {60, 1}},           {"59.94", {60000, 1001}}, {"50", {50, 1}},   {"48", {48, 1}},
	{"30", {30, 1}},           {"29.97", {30000, 1001}}, {"25", {25, 1}},   {"24", {24, 1}},
	{"23.976", {24000, 1001}},
};

struct RateEntry {
	QString label; // empty for a range endpoint
	media_frames_per_second fps;
};

double rate_of(const media_frames_per_second &fps)
{
	return double(fps.numerator) / double(fps.denominator);
}

double interval_of(const media_frames_per_second &fps)
{
	return double(fps.denominator) / double(fps.numerator);
}

bool interval_close(const media_frames_per_second &endpoint, double interval)
{
	// The tolerance is relative, 1 part in 100000. 59940/1000 differs from 60000/1001 by about 1
	// in a million and passes; 60/1 differs by 1 in 1000 and does not. An endpoint with a zero
	// part gives 0, infinity or NaN here and never passes.
	return std::fabs(interval_of(endpoint) - interval) < interval * 1e-5;
}

// The list runs from the highest rate down; an endpoint within 0.01 fps of an entry is a duplicate.
void insert_range_endpoint(std::vector<RateEntry> &entries, const media_frames_per_second &endpoint)
{
	const double rate = rate_of(endpoint);
	size_t position = 0;
	// Stops at the first entry that is not faster than the endpoint: with 60 and 30 listed, 45
	// stops at 30 and goes in before it. The test inside the loop catches a duplicate just above
	// the endpoint.
	while (position < entries.size() && rate_of(entries[position].fps) > rate) {
		if (std::fabs(rate_of(entries[position].fps) - rate) < 0.01)
			return;
		++position;
	}
	// Catches a duplicate at or just below the endpoint, which ends the loop before its own test:
	// 59.945 stops at the 59.94 entry and is dropped.
	if (position < entries.size() && std::fabs(rate_of(entries[position].fps) - rate) < 0.01)
		return;
	entries.insert(entries.begin() + std::ptrdiff_t(position), {QString(), endpoint});
}

QLabel *make_info_label(const QString &text, QLayout *layout)
{
	auto *label = new QLabel(text);
	layout->addWidget(label);
	return label;
}

} // namespace

bool FrameRateValid(const media_frames_per_second &fps)
{
	return fps.numerator != 0 && fps.denominator != 0;
}

bool FrameRateEqual(const media_frames_per_second &a, const media_frames_per_second &b)
{
	// Compares the parts, not the ratio: 60/1 and 120/2 are different here.
	return a.numerator == b.numerator && a.denominator == b.denominator;
}

bool FrameRateInRange(const media_frames_per_second &fps, const frame_rate_range &range)
{
	if (!FrameRateValid(fps) || !FrameRateValid(range.first) || !FrameRateValid(range.second))
		return false;
	const double interval = interval_of(fps);
	// A higher rate has a shorter interval, so the bounds swap: 30 fps in 1 to 60 is 0.033 s,
	// between 0.017 s and 1 s. The check above keeps zero parts out of these divisions.
	return interval >= interval_of(range.second) && interval <= interval_of(range.first);
}

bool VUKFrameRatePropertyWidget::InSomeRange(const media_frames_per_second &fps) const
{
	for (const frame_rate_range &range : rangeList)
		if (FrameRateInRange(fps, range))
			return true;
	return false;
}

// Selects the mode in a fixed order: a stored option found by name, then a rate on the common
// page, then a rate inside a range. If none fits, it sets warning to true; it never sets it to
// false, so the caller must initialise it.
VUKFrameRatePropertyWidget::VUKFrameRatePropertyWidget(vuk_property *property, bool &warning, const char *storedOption,
						       std::optional<media_frames_per_second> storedFps,
						       std::vector<frame_rate_range> ranges)
    : rangeList(std::move(ranges))
{
	auto *layout = new QHBoxLayout();
	layout->setContentsMargins(0, 0, 0, 0);

	const QString tip = QString::fromUtf8(vuk_property_long_description(property));
	// Simple and rational must stay items 0 and 1, because the code below uses the same numbers
	// for these modes and their pages.
	modeCombo = new QComboBox();
	modeCombo->addItem(LocaleString("Basic.PropertiesView.FPS.Simple"),
			   QVariant::fromValue(frame_rate_tag{frame_rate_tag::simple}));
	modeCombo->addItem(LocaleString("Basic.PropertiesView.FPS.Rational"),
			   QVariant::fromValue(frame_rate_tag{frame_rate_tag::rational}));
	modeCombo->setToolTip(tip);

	bool optionFound = false;
	const size_t options = vuk_property_frame_rate_options_count(property);
	if (options)
		modeCombo->insertSeparator(modeCombo->count());
	for (size_t i = 0; i < options; ++i) {
		// The name goes into the item's tag, while the user sees the description. The separator
		// takes an index too, so the item just added is found by count() - 1.
		const char *name = vuk_property_frame_rate_option_name(property, i);
		modeCombo->addItem(QString::fromUtf8(vuk_property_frame_rate_option_description(property, i)),
				   QVariant::fromValue(frame_rate_tag{frame_rate_tag::option, name}));
		if (name && storedOption && strcmp(name, storedOption) == 0) {
			modeCombo->setCurrentIndex(modeCombo->count() - 1);
			optionFound = true;
		}
	}
	layout->addWidget(modeCombo, 0, Qt::AlignTop);

	modePages = new QStackedWidget();
	bool selected = false;
	bool commonMatched = false;
	// The page is built even when an option was found, since the mode can be changed later; a
	// match then does not decide the mode.
	modePages->addWidget(CreateCommonRatePage(storedFps, commonMatched));
	if (!optionFound && commonMatched) {
		modePages->setCurrentIndex(0);
		modeCombo->setCurrentIndex(0);
		selected = true;
	}
	bool rationalMatched = false;
	modePages->addWidget(CreateRationalPage(storedFps, rationalMatched));
	if (!optionFound && !selected && rationalMatched) {
		modePages->setCurrentIndex(1);
		modeCombo->setCurrentIndex(1);
		selected = true;
	}
	// Page 2 is blank and shared by the options, which have nothing to edit.
	modePages->addWidget(new QWidget());
	if (optionFound) {
		modePages->setCurrentIndex(2);
	} else if (!selected) {
		// A stored rate outside the ranges opens the rational page, where its own numbers stand in
		// the boxes. With no stored rate the common page opens on its blank entry.
		const int page = storedFps ? 1 : 0;
		modePages->setCurrentIndex(page);
		modeCombo->setCurrentIndex(page);
		warning = true;
	}
	layout->addWidget(modePages, 0, Qt::AlignTop);

	infoBox = new QWidget();
	infoBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
	auto *infoLayout = new QVBoxLayout(infoBox);
	infoLayout->setContentsMargins(0, 0, 0, 0);
	// The texts here are placeholders until UpdateFrameRateLabels fills them in.
	rateLabel = make_info_label("FPS: 22", infoLayout);
	intervalLabel = make_info_label(QString::fromUtf8("Frame Interval: 0.123\u00a0ms"), infoLayout);
	minRateLabel = make_info_label("Min FPS: 1/1", infoLayout);
	maxRateLabel = make_info_label("Max FPS: 2/1", infoLayout);
	// The bounds stay hidden until UpdateMinMaxLabels finds the rational mode with a range
	// selected.
	for (QLabel *bound : {minRateLabel, maxRateLabel}) {
		bound->setHidden(true);
		bound->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
	}
	layout->addWidget(infoBox, 0, Qt::AlignTop);
	setLayout(layout);
}

QWidget *VUKFrameRatePropertyWidget::CreateCommonRatePage(std::optional<media_frames_per_second> storedFps,
							  bool &matched)
{
	auto *page = new QWidget();
	page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
	auto *layout = new QVBoxLayout(page);
	layout->setContentsMargins(0, 0, 0, 0);
	commonRateCombo = new QComboBox();
	// The blank first entry is what the combo shows when the stored rate matches nothing in the
	// list.
	commonRateCombo->addItem(QString(), QVariant::fromValue(media_frames_per_second{0, 0}));

	std::vector<RateEntry> entries;
	for (const CommonRate &common : common_rates) {
		const double interval = interval_of(common.fps);
		std::optional<media_frames_per_second> chosen;
		// A common rate inside a range is taken as it is and ends the search. Otherwise an
		// endpoint that nearly equals it stands in: with a maximum of 59940/1000, 60000/1001 is
		// slightly too fast, so "59.94" carries 59940/1000, a value the range accepts.
		for (const frame_rate_range &range : rangeList) {
			if (FrameRateInRange(common.fps, range)) {
				chosen = common.fps;
				break;
			}
			if (interval_close(range.second, interval))
				chosen = range.second;
			else if (interval_close(range.first, interval))
				chosen = range.first;
		}
		if (chosen)
			entries.push_back({QString::fromLatin1(common.label), *chosen});
	}
	for (const frame_rate_range &range : rangeList) {
		// An endpoint with a zero part has no usable rate to sort by.
		if (!FrameRateValid(range.first) || !FrameRateValid(range.second))
			continue;
		insert_range_endpoint(entries, range.first);
		insert_range_endpoint(entries, range.second);
	}

	for (const RateEntry &entry : entries) {
		const QString text = entry.label.isEmpty() ? QString("%1").arg(rate_of(entry.fps)) : entry.label;
		commonRateCombo->addItem(text, QVariant::fromValue(entry.fps));
		// Only an identical fraction matches. A stored 120/2 does not select "60", and if a range
		// holds it, the constructor opens the rational page instead.
		if (storedFps && FrameRateEqual(*storedFps, entry.fps)) {
			commonRateCombo->setCurrentIndex(commonRateCombo->count() - 1);
			matched = true;
		}
	}
	layout->addWidget(commonRateCombo, 0, Qt::AlignTop);
	return page;
}

QWidget *VUKFrameRatePropertyWidget::CreateRationalPage(std::optional<media_frames_per_second> storedFps, bool &matched)
{
	auto *page = new QWidget();
	page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
	auto *layout = new QFormLayout(page);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(4);

	rangeCombo = new QComboBox();
	for (size_t i = 0; i < rangeList.size(); ++i) {
		const frame_rate_range &range = rangeList[i];
		// The item's data is its position in rangeList, which UpdateMinMaxLabels uses to find the
		// range again.
		rangeCombo->addItem(QString("%1 - %2").arg(rate_of(range.first)).arg(rate_of(range.second)),
				    QVariant::fromValue<qulonglong>(i));
		// With overlapping ranges the last one that fits wins: 25 fps with 1 to 30 and 24 to 60
		// selects the second.
		if (storedFps && FrameRateInRange(*storedFps, range)) {
			rangeCombo->setCurrentIndex(int(i));
			matched = true;
		}
	}
	layout->addRow(new QLabel(LocaleString("Basic.PropertiesView.FPS.ValidFPSRanges")), rangeCombo);

	numeratorBox = new SpinBoxIgnoreScroll();
	denominatorBox = new SpinBoxIgnoreScroll();
	for (SpinBoxIgnoreScroll *box : {numeratorBox, denominatorBox}) {
		box->setFocusPolicy(Qt::StrongFocus);
		box->setRange(0, INT_MAX);
	}
	// The parts are unsigned 32-bit and the box holds an int, so a larger value is cut to INT_MAX
	// before the conversion. Without a stored rate both boxes show 0.
	numeratorBox->setValue(storedFps ? int(std::min<uint32_t>(storedFps->numerator, INT_MAX)) : 0);
	denominatorBox->setValue(storedFps ? int(std::min<uint32_t>(storedFps->denominator, INT_MAX)) : 0);
	layout->addRow(LocaleString("Basic.Settings.Video.Numerator"), numeratorBox);
	layout->addRow(LocaleString("Basic.Settings.Video.Denominator"), denominatorBox);
	return page;
}

void VUKFrameRatePropertyWidget::UpdateMinMaxLabels()
{
	const QVariant tag = modeCombo->currentData();
	const QVariant index = rangeCombo->currentData();
	// With no ranges the combo is empty and its data invalid, so the index is tested before it is
	// used. The labels give exact fractions where the combo shows decimals.
	if (tag.canConvert<frame_rate_tag>() && tag.value<frame_rate_tag>().kind == frame_rate_tag::rational &&
	    index.isValid() && index.toULongLong() < rangeList.size()) {
		const frame_rate_range &range = rangeList[index.toULongLong()];
		minRateLabel->setText(
			QString("Min FPS: %1/%2").arg(range.first.numerator).arg(range.first.denominator));
		maxRateLabel->setText(
			QString("Max FPS: %1/%2").arg(range.second.numerator).arg(range.second.denominator));
		minRateLabel->show();
		maxRateLabel->show();
	} else {
		minRateLabel->hide();
		maxRateLabel->hide();
	}
}

void VUKFrameRatePropertyWidget::UpdateFrameRateLabels()
{
	UpdateMinMaxLabels();
	// Expects settingsRef and settingName to be set already. The item is held until the release at
	// the end, so an early return added in between would have to release it too.
	vuk_data_item *item = vuk_data_item_byname(settingsRef, settingName);
	media_frames_per_second fps{};
	// The autoselect rate is asked for first; the ordinary one is read only if there is none.
	const bool hasFps = vuk_data_item_get_autoselect_frames_per_second(item, &fps, nullptr) ||
			    vuk_data_item_get_frames_per_second(item, &fps, nullptr);
	const char *option = nullptr;
	const bool hasOption = vuk_data_item_get_frames_per_second(item, nullptr, &option);

	if (hasFps) {
		rateLabel->show();
		intervalLabel->show();
		// The row is marked as wrong when the rate lies in no range, unless an option is set.
		// rowLabel may be null.
		if (rowLabel)
			rowLabel->setProperty("class", hasOption || InSomeRange(fps) ? "" : "text-danger");
		rateLabel->setText(QString("FPS: %1").arg(rate_of(fps)));
		// Intervals are in seconds, hence the 1000: 60000/1001 shows about 16.68 ms.
		intervalLabel->setText(QString::fromUtf8("Frame Interval: %1\u00a0ms").arg(interval_of(fps) * 1000));
	} else {
		rateLabel->hide();
		intervalLabel->hide();
		// With neither a rate nor an option the row is marked as well; with an option alone its
		// class is left as it was.
		if (!hasOption && rowLabel)
			rowLabel->setProperty("class", "text-danger");
	}
	vuk_data_item_release(&item);
}
