// The properties view's row for frame rates, and how the chosen rate or option is stored.
#include "dialogs/vuk-properties-view.hpp"

#include "dialogs/frame-rate-property-widget.hpp"
#include "dialogs/properties-widget-info.hpp"
#include "common/spin-boxes.hpp"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QStackedWidget>

#include <climits>
#include <cstring>

// Builds the frame rate row from the stored setting and, after an edit, writes the chosen rate or
// option back. BuildFrameRateRow reads both stored forms, creates the widget and connects its
// combos and boxes to the row's WidgetInfo. StoreFrameRate hands the current mode's tag to
// store_frame_rate, which compares with the stored value before writing and then brings the other
// rate page in line. Both halves share the widget's syncing flag: while it is set, signals caused
// by that alignment report no control change.
VUKPropertiesView::RowParts VUKPropertiesView::BuildFrameRateRow(vuk_property *property, QFormLayout *layout)
{
	const char *name = vuk_property_name(property);
	const bool enabled = vuk_property_enabled(property);
	vuk_data_item *item = vuk_data_item_byname(settingsData, name);
	const char *storedOption = nullptr;
	// The two stored forms are read by separate calls: this one fetches only the option name, the
	// next only the fraction, and its result decides whether storedFps is set at all.
	vuk_data_item_get_frames_per_second(item, nullptr, &storedOption);
	media_frames_per_second fps{};
	std::optional<media_frames_per_second> storedFps;
	if (vuk_data_item_get_frames_per_second(item, &fps, nullptr))
		storedFps = fps;

	std::vector<frame_rate_range> ranges;
	const size_t count = vuk_property_frame_rate_fps_ranges_count(property);
	for (size_t i = 0; i < count; ++i)
		ranges.emplace_back(vuk_property_frame_rate_fps_range_min(property, i),
				    vuk_property_frame_rate_fps_range_max(property, i));

	// The row comes first because the widget's constructor is given its warning flag.
	RowParts row;
	auto *widget =
		new VUKFrameRatePropertyWidget(property, row.warning, storedOption, storedFps, std::move(ranges));
	WidgetInfo *info = AddController(property, widget);
	const QString tip = PropertyToolTip(property);
	widget->setToolTip(tip);
	widget->settingName = name;
	widget->settingsRef = settingsData;

	for (QWidget *control :
	     std::initializer_list<QWidget *>{widget->modeCombo, widget->commonRateCombo, widget->rangeCombo,
					      widget->numeratorBox, widget->denominatorBox})
		control->setEnabled(enabled);

	row.label = MakeRowLabel(property);
	widget->rowLabel = row.label;
	layout->addRow(row.label, widget);

	widget->UpdateFrameRateLabels();
	widget->modePages->setToolTip(tip);
	widget->modeCombo->setToolTip(tip);

	// There may be more modes than pages, so the index is capped at the last page: with 3 pages,
	// mode index 4 shows page 2. The page follows even while syncing; only the label update and
	// the report are held back.
	connect(widget->modeCombo, &QComboBox::currentIndexChanged, info, [widget, info](int index) {
		widget->modePages->setCurrentIndex(std::min(index, widget->modePages->count() - 1));
		if (widget->syncing)
			return;
		widget->UpdateFrameRateLabels();
		info->ControlChanged();
	});
	connect(widget->commonRateCombo, &QComboBox::currentIndexChanged, info, [widget, info] {
		if (!widget->syncing)
			info->ControlChanged();
	});
	// Picking a range refreshes the labels but reports no change, as the range is not part of the
	// stored fraction.
	connect(widget->rangeCombo, &QComboBox::currentIndexChanged, info, [widget] {
		if (!widget->syncing)
			widget->UpdateFrameRateLabels();
	});
	for (SpinBoxIgnoreScroll *box : {widget->numeratorBox, widget->denominatorBox})
		connect(box, &QSpinBox::valueChanged, info, [widget, info] {
			if (!widget->syncing)
				info->ControlChanged();
		});

	// The item is held until here because storedOption, read from it, goes to the widget's
	// constructor above.
	vuk_data_item_release(&item);
	return row;
}

namespace {

// Puts the rational page on the first range holding the rate; an invalid rate clears the boxes.
void align_rational_page(VUKFrameRatePropertyWidget *widget, const media_frames_per_second &fps)
{
	if (!FrameRateValid(fps)) {
		widget->numeratorBox->setValue(0);
		widget->denominatorBox->setValue(0);
		return;
	}
	// Each combo entry holds an index into rangeList, checked against its size before use. If no
	// range holds the rate, the selected range stays and the boxes are still set below.
	for (int i = 0; i < widget->rangeCombo->count(); ++i) {
		const qulonglong index = widget->rangeCombo->itemData(i).toULongLong();
		if (index < widget->rangeList.size() && FrameRateInRange(fps, widget->rangeList[index])) {
			widget->rangeCombo->setCurrentIndex(i);
			break;
		}
	}
	// The boxes take int while the rate's parts are uint32_t, so large parts are capped:
	// 4000000000 becomes 2147483647 instead of turning negative.
	widget->numeratorBox->setValue(int(std::min<uint32_t>(fps.numerator, INT_MAX)));
	widget->denominatorBox->setValue(int(std::min<uint32_t>(fps.denominator, INT_MAX)));
}

// Selects the common rate equal to the fraction, or the empty entry when there is none.
void select_common_rate(VUKFrameRatePropertyWidget *widget, const media_frames_per_second &fps)
{
	int found = 0;
	if (FrameRateValid(fps)) {
		for (int i = 0; i < widget->commonRateCombo->count(); ++i) {
			if (FrameRateEqual(widget->commonRateCombo->itemData(i).value<media_frames_per_second>(),
					   fps)) {
				found = i;
				break;
			}
		}
	}
	widget->commonRateCombo->setCurrentIndex(found);
}

// Returns true when it has written to the item, false when the setting was left alone. The item is
// passed by address because the setter takes it that way, so the caller must release the pointer
// it finds there afterwards.
bool store_frame_rate(VUKFrameRatePropertyWidget *widget, vuk_data_item **item, const frame_rate_tag &tag)
{
	const char *storedOption = nullptr;
	const bool hasOption = vuk_data_item_get_frames_per_second(*item, nullptr, &storedOption);
	media_frames_per_second stored{};
	const bool hasFps = vuk_data_item_get_frames_per_second(*item, &stored, nullptr);

	switch (tag.kind) {
	case frame_rate_tag::simple: {
		// An entry whose data is not a rate stores nothing.
		const QVariant data = widget->commonRateCombo->currentData();
		if (!data.canConvert<media_frames_per_second>())
			return false;
		const auto fps = data.value<media_frames_per_second>();
		if (hasFps && FrameRateEqual(fps, stored))
			return false;
		vuk_data_item_set_frames_per_second(item, fps, nullptr);
		align_rational_page(widget, fps);
		return true;
	}
	case frame_rate_tag::rational: {
		const media_frames_per_second fps{uint32_t(widget->numeratorBox->value()),
						  uint32_t(widget->denominatorBox->value())};
		// Only a valid fraction can count as unchanged: 30/1 in the boxes over a stored 30/1 ends
		// here, while an invalid fraction goes on to be written.
		if (hasFps && FrameRateValid(fps) && FrameRateEqual(fps, stored))
			return false;
		vuk_data_item_set_frames_per_second(item, fps, nullptr);
		select_common_rate(widget, fps);
		return true;
	}
	case frame_rate_tag::option:
		if (tag.optionName && hasOption && storedOption && strcmp(tag.optionName, storedOption) == 0)
			return false;
		// An option carries no fraction, so 0/0 goes with its name.
		vuk_data_item_set_frames_per_second(item, {0, 0}, tag.optionName);
		return true;
	}
	return false;
}

} // namespace

bool WidgetInfo::StoreFrameRate(const char *name)
{
	auto *rateWidget = qobject_cast<VUKFrameRatePropertyWidget *>(widget);
	if (!rateWidget)
		return false;
	const QVariant tag = rateWidget->modeCombo->currentData();
	if (!tag.canConvert<frame_rate_tag>())
		return false;

	// Set after the early returns, so none of them can leave it on. Without it, the setValue and
	// setCurrentIndex calls in the helpers would report further changes in the middle of this
	// store.
	rateWidget->syncing = true;
	vuk_data *settings = view->settingsData;
	if (!vuk_data_has_user_value(settings, name))
		vuk_data_set_obj(settings, name, nullptr);
	vuk_data_item *item = vuk_data_item_byname(settings, name);
	const bool stored = store_frame_rate(rateWidget, &item, tag.value<frame_rate_tag>());
	if (stored)
		rateWidget->UpdateFrameRateLabels();
	vuk_data_item_release(&item);
	rateWidget->syncing = false;
	return stored;
}
