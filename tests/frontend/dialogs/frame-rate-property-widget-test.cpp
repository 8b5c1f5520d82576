// The frame-rate row: the common rates offered for the property's ranges, the page chosen for
// the stored value, and what switching modes and editing stores.
#include "dialogs/frame-rate-property-widget.hpp"
#include "common/spin-boxes.hpp"
#include "frontend/dialogs/vuk-properties-view-fixture.hpp"

#include <QComboBox>
#include <QStackedWidget>
#include <nlohmann/json.hpp>

namespace {

using Range = std::pair<frame_rate_fraction, frame_rate_fraction>;

// Opens a properties view with a single frame-rate property and checks the row built for it. What
// a test puts into the settings before opening decides the page, the combo entries and the error
// mark. Edits made through the combos and number boxes travel back into the settings, where they
// are read as JSON text. The count of changes from the base fixture shows that bringing one
// control in line with another does not store a second time.
class FrameRatePropertyWidgetTest : public PropertiesViewTest {
      protected:
	void OpenRates(std::vector<Range> ranges, std::vector<std::pair<const char *, const char *>> options = {})
	{
		// Captures copies, so the callback does not depend on the arguments outliving this call.
		Open([ranges, options](vuk_properties *props) {
			vuk_property *rate = vuk_properties_add_frame_rate(props, "fps", "Frame rate");
			for (const Range &range : ranges)
				vuk_property_frame_rate_fps_range_add(rate, range.first, range.second);
			for (const auto &option : options)
				vuk_property_frame_rate_option_add(rate, option.first, option.second);
		});
		// Looked up anew on each call, since a test may open several views in turn.
		widget = Find<VUKFrameRatePropertyWidget>();
		ASSERT_NE(widget, nullptr);
	}
	// Includes the leading empty entry, so a position in this list is also an index in the combo.
	QStringList CommonTexts() const
	{
		QStringList texts;
		for (int i = 0; i < widget->commonRateCombo->count(); ++i)
			texts << widget->commonRateCombo->itemText(i);
		return texts;
	}
	// "numerator/denominator", "option name", or empty when nothing is stored.
	std::string Stored() const
	{
		const nlohmann::json all = nlohmann::json::parse(vuk_data_get_json(settings));
		if (!all.contains("fps"))
			return "";
		const nlohmann::json &fps = all["fps"];
		// An option is reported in preference to a fraction, so its name is what a test sees even
		// if numbers are stored beside it.
		if (fps.contains("option"))
			return "option " + fps["option"].get<std::string>();
		// Read as double and cast to an integer, so that 60 prints as "60" and not with decimals.
		return std::to_string((unsigned long long)fps["numerator"].get<double>()) + "/" +
		       std::to_string((unsigned long long)fps["denominator"].get<double>());
	}
	void StoreFps(frame_rate_fraction fps) { vuk_data_set_frames_per_second(settings, "fps", fps, nullptr); }
	QLabel *RowLabel() const { return widget->rowLabel; }

	VUKFrameRatePropertyWidget *widget = nullptr;
};

struct CommonRatesCase {
	std::vector<Range> ranges;
	QStringList texts;
	std::vector<frame_rate_fraction> fractions; // after the empty entry, when given
};

TEST_F(FrameRatePropertyWidgetTest, CommonRatesFollowTheRanges)
{
	// In the third case 30000/1001 is about 29.97003, just above the upper bound of 2997/100, so
	// the entry labelled 29.97 has to carry 2997/100 itself. With no range only the empty entry is
	// left.
	const CommonRatesCase cases[] = {
		{{{{1, 1}, {60, 1}}}, {"", "60", "59.94", "50", "48", "30", "29.97", "25", "24", "23.976", "1"}, {}},
		{{{{30000, 1001}, {30000, 1001}}}, {"", "29.97"}, {{30000, 1001}}},
		{{{{1, 1}, {2997, 100}}},
		 {"", "29.97", "25", "24", "23.976", "1"},
		 {{2997, 100}, {25, 1}, {24, 1}, {24000, 1001}, {1, 1}}},
		{{}, {""}, {}},
	};
	for (const CommonRatesCase &c : cases) {
		OpenRates(c.ranges);
		EXPECT_EQ(CommonTexts(), c.texts);
		for (size_t i = 0; i < c.fractions.size(); ++i) {
			// Entry 0 is the empty one, so the fractions start at 1.
			const auto fps = widget->commonRateCombo->itemData(int(i) + 1).value<frame_rate_fraction>();
			EXPECT_EQ(fps.numerator, c.fractions[i].numerator) << i;
			EXPECT_EQ(fps.denominator, c.fractions[i].denominator) << i;
		}
	}
}

TEST_F(FrameRatePropertyWidgetTest, StoredCommonRateShowsTheSimplePage)
{
	StoreFps({60, 1});
	OpenRates({{{1, 1}, {120, 1}}});
	EXPECT_EQ(widget->modeCombo->currentIndex(), 0);
	EXPECT_EQ(widget->modePages->currentIndex(), 0);
	EXPECT_EQ(widget->commonRateCombo->currentText(), "60");
	EXPECT_EQ(widget->rangeCombo->currentIndex(), 0);
	EXPECT_EQ(widget->rangeCombo->currentText(), "1 - 120");
	EXPECT_EQ(widget->rateLabel->text(), "FPS: 60");
	// 1000 / 60 to six significant digits is 16.6667, and a no-break space keeps the unit with the
	// number.
	EXPECT_EQ(widget->intervalLabel->text(), QString::fromUtf8("Frame Interval: 16.6667\u00a0ms"));
	EXPECT_TRUE(widget->minRateLabel->isHidden());
	// An empty object name and class mean that the row carries no error mark.
	EXPECT_EQ(RowLabel()->objectName(), "");
	EXPECT_EQ(RowLabel()->property("class").toString(), "");
}

TEST_F(FrameRatePropertyWidgetTest, FractionInARangeShowsTheRationalPageWithItsBounds)
{
	// 29.97 lies within the first range, but as the fraction 2997/100 it is not taken for a common
	// rate here, so the rational page opens with the bounds of that range.
	StoreFps({2997, 100});
	OpenRates({{{1, 1}, {30, 1}}, {{50, 1}, {60, 1}}});
	EXPECT_EQ(widget->modeCombo->currentIndex(), 1);
	EXPECT_EQ(widget->modePages->currentIndex(), 1);
	EXPECT_EQ(widget->numeratorBox->value(), 2997);
	EXPECT_EQ(widget->denominatorBox->value(), 100);
	EXPECT_EQ(widget->rateLabel->text(), "FPS: 29.97");
	EXPECT_FALSE(widget->minRateLabel->isHidden());
	EXPECT_EQ(widget->minRateLabel->text(), "Min FPS: 1/1");
	EXPECT_EQ(widget->maxRateLabel->text(), "Max FPS: 30/1");
	// The bounds follow the chosen range even though 29.97 lies outside it.
	widget->rangeCombo->setCurrentIndex(1);
	EXPECT_EQ(widget->minRateLabel->text(), "Min FPS: 50/1");
	EXPECT_EQ(changed, 0) << "choosing a range stores nothing";
}

TEST_F(FrameRatePropertyWidgetTest, UnmatchedFractionWarnsAndStaysUntouched)
{
	// Far above the upper bound of 60. The rational page shows with the error mark, but the stored
	// value is neither clamped nor replaced.
	StoreFps({1000, 1});
	OpenRates({{{1, 1}, {60, 1}}});
	EXPECT_EQ(widget->modePages->currentIndex(), 1);
	EXPECT_EQ(RowLabel()->objectName(), "errorLabel");
	EXPECT_EQ(RowLabel()->property("class").toString(), "text-danger");
	EXPECT_EQ(Stored(), "1000/1");
	EXPECT_EQ(changed, 0);
}

TEST_F(FrameRatePropertyWidgetTest, NothingStoredShowsTheSimplePageAsMissing)
{
	OpenRates({{{1, 1}, {60, 1}}});
	EXPECT_EQ(widget->modePages->currentIndex(), 0);
	EXPECT_EQ(RowLabel()->objectName(), "errorLabel");
	// With no rate there is nothing to compute, so the label is hidden instead of showing a zero.
	EXPECT_TRUE(widget->rateLabel->isHidden());
	EXPECT_EQ(RowLabel()->property("class").toString(), "text-danger");
}

TEST_F(FrameRatePropertyWidgetTest, ChoosingACommonRateStoresItAndAlignsTheRationalPage)
{
	StoreFps({60, 1});
	OpenRates({{{1, 1}, {60, 1}}});
	widget->commonRateCombo->setCurrentIndex(CommonTexts().indexOf("29.97"));
	// The label is rounded, but the exact fraction is stored.
	EXPECT_EQ(Stored(), "30000/1001");
	EXPECT_EQ(widget->numeratorBox->value(), 30000);
	EXPECT_EQ(widget->denominatorBox->value(), 1001);
	EXPECT_EQ(widget->rateLabel->text(), "FPS: 29.97");
	EXPECT_EQ(changed, 1) << "aligning the boxes stores nothing more";

	// The empty entry stores 0/0, which puts the row back into its error state.
	widget->commonRateCombo->setCurrentIndex(0);
	EXPECT_EQ(Stored(), "0/0");
	EXPECT_EQ(widget->numeratorBox->value(), 0);
	EXPECT_TRUE(widget->rateLabel->isHidden());
	EXPECT_EQ(RowLabel()->property("class").toString(), "text-danger");
}

TEST_F(FrameRatePropertyWidgetTest, RationalEditsStoreTheFractionAndSelectTheMatchingCommonRate)
{
	StoreFps({30, 1});
	OpenRates({{{1, 1}, {60, 1}}});
	// Only the page changes; the store count must stay at zero until a box is edited.
	widget->modeCombo->setCurrentIndex(1);
	EXPECT_EQ(widget->modePages->currentIndex(), 1);
	EXPECT_EQ(changed, 0) << "the boxes already show 30/1";
	widget->numeratorBox->setValue(25);
	EXPECT_EQ(Stored(), "25/1");
	EXPECT_EQ(widget->commonRateCombo->currentText(), "25");
	// 25/7 is about 3.57 and matches no common rate, so the combo falls back to its empty entry.
	widget->denominatorBox->setValue(7);
	EXPECT_EQ(Stored(), "25/7");
	EXPECT_EQ(widget->commonRateCombo->currentIndex(), 0);
	// One store for each box edit; moving the common rate combo along added none.
	EXPECT_EQ(changed, 2);
}

TEST_F(FrameRatePropertyWidgetTest, StoredOptionShowsTheEmptyPageAndRationalReplacesIt)
{
	vuk_data_set_frames_per_second(settings, "fps", {0, 0}, "match");
	OpenRates({{{1, 1}, {60, 1}}}, {{"match", "Match output"}, {"half", "Half"}});
	EXPECT_EQ(widget->modeCombo->currentText(), "Match output");
	// Both options share this page, as choosing "Half" shows below.
	EXPECT_EQ(widget->modePages->currentIndex(), 2);
	EXPECT_EQ(RowLabel()->objectName(), "");

	widget->modeCombo->setCurrentIndex(widget->modeCombo->findText("Half"));
	EXPECT_EQ(Stored(), "option half");
	EXPECT_EQ(widget->modePages->currentIndex(), 2);

	{
		// With their signals blocked the boxes take 24/1 without storing it. The blockers end with
		// this scope, so the later switch to the rational mode is what must replace the option.
		const QSignalBlocker numerator(widget->numeratorBox);
		const QSignalBlocker denominator(widget->denominatorBox);
		widget->numeratorBox->setValue(24);
		widget->denominatorBox->setValue(1);
	}
	widget->modeCombo->setCurrentIndex(1);
	EXPECT_EQ(Stored(), "24/1");
}

TEST_F(FrameRatePropertyWidgetTest, LabelsShowTheAutoselectRateOverTheStoredOne)
{
	StoreFps({30, 1});
	vuk_data_set_autoselect_frames_per_second(settings, "fps", {1, 1}, nullptr);
	OpenRates({{{1, 1}, {60, 1}}});
	// The labels use the autoselect rate, 1 FPS and so 1000 ms, while the combo keeps showing the
	// stored 30.
	EXPECT_EQ(widget->rateLabel->text(), "FPS: 1");
	EXPECT_EQ(widget->intervalLabel->text(), QString::fromUtf8("Frame Interval: 1000\u00a0ms"));
	EXPECT_EQ(widget->commonRateCombo->currentText(), "30");
}

TEST_F(FrameRatePropertyWidgetTest, RangeTextsAndBoundsUseSixSignificantDigits)
{
	StoreFps({60000, 1001});
	OpenRates({{{24000, 1001}, {60000, 1001}}});
	// 24000/1001 is 23.97602 and 60000/1001 is 59.94006; six digits give 23.9760, shown without
	// its trailing zero, and 59.9401.
	EXPECT_EQ(widget->rangeCombo->itemText(0), "23.976 - 59.9401");
	EXPECT_EQ(widget->rateLabel->text(), "FPS: 59.9401");
}

} // namespace
