// The Video page: resolution texts, aspect ratios, the derived output sizes, the downscale filter
// and the frame rate, loaded and saved.
#include "settings-fixture.hpp"

#include "common/locale-string.hpp"
#include "settings/resolution-text.hpp"

#include <QLineEdit>

namespace {

// Runs the Video page against a profile that is filled first, then reads the widgets and, after
// Apply, the profile again. SetUp stores a 1920x1080 base and a 1280x720 output, so a test that
// needs other values writes them before OpenDialog, when the page reads them. Type changes a
// resolution box, from which the page derives aspect texts, output sizes and the state of the
// filter. Two tests at the start need no dialog and call the resolution text functions directly.
class VideoPage : public SettingsTest {
      protected:
	void SetUp() override
	{
		SettingsTest::SetUp();
		SetStoredSizes(1920, 1080, 1280, 720);
	}

	void SetStoredSizes(uint32_t baseCX, uint32_t baseCY, uint32_t outputCX, uint32_t outputCY)
	{
		config_set_uint(Profile(), "Video", "BaseCX", baseCX);
		config_set_uint(Profile(), "Video", "BaseCY", baseCY);
		config_set_uint(Profile(), "Video", "OutputCX", outputCX);
		config_set_uint(Profile(), "Video", "OutputCY", outputCY);
	}

	// Types into an editable resolution box as the user would.
	static void Type(QComboBox *box, const QString &text)
	{
		box->lineEdit()->setText(text);
		Deliver();
	}

	// Reads the items in the order of the box, so a comparison pins the order of the sizes as well
	// as their presence.
	QStringList OutputSizes()
	{
		QStringList sizes;
		for (int index = 0; index < Video().outputResolution->count(); index++)
			sizes << Video().outputResolution->itemText(index);
		return sizes;
	}
};

// One text with the expected result of parsing it. For a refused text cx and cy are 0, which is
// also what the parser has to write.
struct ResTextCase {
	const char *text;
	bool valid;
	uint32_t cx;
	uint32_t cy;
};

TEST(ResolutionText, ReadsWidthXHeightWithinTheLimits)
{
	// 32 and 16384 are the smallest and largest sides taken, and 31 and 16385 fall just outside.
	// The last text has more digits than a 64-bit number can hold, so it must be refused and not
	// wrap round to a small width.
	const ResTextCase cases[] = {
		{"1920x1080", true, 1920, 1080},
		{"1920X1080", true, 1920, 1080},
		{" 1280 x 720 ", true, 1280, 720},
		{"32x16384", true, 32, 16384},
		{"31x1080", false, 0, 0},
		{"1920x16385", false, 0, 0},
		{"1920x1080x", false, 0, 0},
		{"1920x1080x5", false, 0, 0},
		{"1920*1080", false, 0, 0},
		{"x1080", false, 0, 0},
		{"1920xx1080", false, 0, 0},
		{"", false, 0, 0},
		{"99999999999999999999x1080", false, 0, 0},
	};
	for (const ResTextCase &c : cases) {
		// 7 is the expected result of none of the cases, so a parser that left its outputs
		// untouched on a refused text would be noticed.
		uint32_t cx = 7;
		uint32_t cy = 7;
		EXPECT_EQ(ConvertResText(c.text, cx, cy), c.valid) << c.text;
		EXPECT_EQ(cx, c.cx) << c.text;
		EXPECT_EQ(cy, c.cy) << c.text;
	}
}

TEST(ResolutionText, ReducesTheAspectRatioAndReads8By5As16By10)
{
	EXPECT_EQ(GreatestCommonDivisor(1366, 768), 2);
	// With a zero the other number is the divisor, and a negative number still gives a positive
	// one.
	EXPECT_EQ(GreatestCommonDivisor(0, 768), 768);
	EXPECT_EQ(GreatestCommonDivisor(-12, 18), 6);
	EXPECT_EQ(AspectRatioText(1366, 768), LocaleString("AspectRatio").arg(683).arg(384));
	// 1280 and 800 share 160, which gives 8:5, but the text reads 16:10. 1920 and 1080 share 120
	// and stay at 16:9.
	EXPECT_EQ(AspectRatioText(1280, 800), LocaleString("AspectRatio").arg(16).arg(10));
	EXPECT_EQ(AspectRatioText(1920, 1080), LocaleString("AspectRatio").arg(16).arg(9));
}

TEST_F(VideoPage, LoadsTheStoredSizesAndListsTheScaledOutputs)
{
	OpenDialog();
	EXPECT_EQ(Video().baseResolution->currentText(), "1920x1080");
	EXPECT_EQ(Video().outputResolution->currentText(), "1280x720");
	// The list runs from the base itself down to a third of it. Widths are multiples of four and
	// heights of two, both rounded down: 1920x1080 divided by 1.75 is about 1097x617 and is listed
	// as 1096x616.
	EXPECT_EQ(OutputSizes(), (QStringList{"1920x1080", "1536x864", "1440x810", "1280x720", "1152x648", "1096x616",
					      "960x540", "852x480", "768x432", "696x392", "640x360"}));
	EXPECT_GE(Video().baseResolution->findText("1920x1080"), 0);
	EXPECT_GE(Video().baseResolution->findText("1280x720"), 0);
	EXPECT_EQ(Video().baseAspect->text(), AspectRatioText(1920, 1080));
	EXPECT_EQ(Video().scaledAspect->text(), AspectRatioText(1280, 720));
	// Filling the widgets while loading must not count as an edit.
	EXPECT_FALSE(ApplyButton()->isEnabled());
}

TEST_F(VideoPage, ABaseOfTheSameShapeKeepsTheOutputAndAnotherPicksTheClosestSize)
{
	OpenDialog();
	// 1280x720 is 16:9 like the stored base, so the output stays as it is and is not marked as
	// changed.
	Type(Video().baseResolution, "1280x720");
	EXPECT_EQ(Video().outputResolution->currentText(), "1280x720");
	EXPECT_FALSE(WidgetChanged(Video().outputResolution));

	Type(Video().baseResolution, "1024x768");
	// 1280x720 has 921600 pixels; of 1024x768's list, 1024x768 itself (786432) is the closest.
	EXPECT_EQ(Video().outputResolution->currentText(), "1024x768");
	// The output was picked by the page and not typed, yet it has to carry the mark, or Apply
	// would leave the old 1280x720 in the profile.
	EXPECT_TRUE(WidgetChanged(Video().outputResolution));
	EXPECT_TRUE(VUKBasicSettingsTestAccess::VideoChanged(*dialog));
	EXPECT_EQ(Video().baseAspect->text(), AspectRatioText(4, 3));

	ClickButton(QDialogButtonBox::Apply);
	EXPECT_EQ(config_get_uint(Profile(), "Video", "BaseCX"), 1024u);
	EXPECT_EQ(config_get_uint(Profile(), "Video", "BaseCY"), 768u);
	EXPECT_EQ(config_get_uint(Profile(), "Video", "OutputCX"), 1024u);
	EXPECT_EQ(config_get_uint(Profile(), "Video", "OutputCY"), 768u);
}

TEST_F(VideoPage, AnInvalidResolutionIsShownAsAnErrorAndNeverSaved)
{
	OpenDialog();
	for (const char *text : {"1920x16385", "31x1080", "1920x"}) {
		// Without the validator the text is judged by the page alone.
		Video().baseResolution->lineEdit()->setValidator(nullptr);
		Type(Video().baseResolution, text);
		EXPECT_EQ(Video().videoMsg->text(), LocaleString("Basic.Settings.Video.InvalidResolution")) << text;
		EXPECT_FALSE(VUKBasicSettingsTestAccess::VideoChanged(*dialog)) << text;
	}
	// The mark is set by hand because invalid text does not set it. Saving then reaches this box
	// and has to refuse the text itself, where an unmarked box would just be skipped.
	Video().baseResolution->setProperty("changed", true);
	// A valid edit beside the invalid one gives Apply something to save, and shows that a bad
	// resolution does not hold back the rest of the page.
	Video().fpsType->setCurrentIndex(1);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_EQ(config_get_uint(Profile(), "Video", "BaseCX"), 1920u) << "the invalid text is not written";
	EXPECT_NE(ProfileFile().find("FPSType=1"), std::string::npos);

	Type(Video().baseResolution, "1920x1080");
	EXPECT_EQ(Video().videoMsg->text(), QString());
}

TEST_F(VideoPage, TheValidatorRefusesWhatIsNoResolutionShape)
{
	OpenDialog();
	const QValidator *validator = Video().outputResolution->lineEdit()->validator();
	ASSERT_NE(validator, nullptr);
	for (const auto &[text, state] :
	     {std::pair{"1920x1080", QValidator::Acceptable}, std::pair{"123456x1", QValidator::Invalid},
	      std::pair{"12a", QValidator::Invalid}}) {
		// validate takes both arguments by non-const reference, so it needs variables of its own.
		QString input = text;
		int position = 0;
		EXPECT_EQ(validator->validate(input, position), state) << text;
	}
}

TEST_F(VideoPage, EqualSizesDisableTheFilterAndKeepTheStoredOne)
{
	config_set_string(Profile(), "Video", "ScaleType", "lanczos");
	SetStoredSizes(1920, 1080, 1920, 1080);
	OpenDialog();
	QComboBox *filters = Video().downscaleFilter;
	EXPECT_FALSE(filters->isEnabled());
	ASSERT_EQ(filters->count(), 1);
	EXPECT_EQ(filters->currentText(), LocaleString("Basic.Settings.Video.DownscaleFilter.Unavailable"));
	// The box holds only the placeholder now. Marked as changed, it would overwrite the stored
	// filter if saving did not leave a disabled list alone.
	filters->setProperty("changed", true);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_EQ(std::string(config_get_string(Profile(), "Video", "ScaleType")), "lanczos");

	// Once the sizes differ the real filters are listed again, and the selection comes from the
	// profile, which still holds lanczos.
	Type(Video().outputResolution, "1280x720");
	EXPECT_TRUE(filters->isEnabled());
	EXPECT_EQ(filters->count(), 4);
	EXPECT_EQ(filters->currentData().toString(), "lanczos");
}

TEST_F(VideoPage, TheStoredFilterIsSelectedAndAnUnknownOneGivesBicubic)
{
	for (const auto &[stored, shown] :
	     {std::pair{"area", "area"}, std::pair{"bilinear", "bilinear"}, std::pair{"sharp", "bicubic"}}) {
		config_set_string(Profile(), "Video", "ScaleType", stored);
		OpenDialog();
		EXPECT_EQ(Video().downscaleFilter->currentData().toString(), shown) << stored;
		// The first entry is bilinear. For the pass that stored bilinear this changes nothing, and
		// the profile simply keeps its value.
		Video().downscaleFilter->setCurrentIndex(0);
		ClickButton(QDialogButtonBox::Apply);
		EXPECT_EQ(std::string(config_get_string(Profile(), "Video", "ScaleType")), "bilinear") << stored;
		// The dialog is destroyed so that the next pass loads a new one from the value stored
		// then.
		dialog.reset();
	}
}

TEST_F(VideoPage, LoadsAndSavesTheFrameRate)
{
	config_set_string(Profile(), "Video", "FPSCommon", "59.94");
	config_set_uint(Profile(), "Video", "FPSType", 2);
	config_set_uint(Profile(), "Video", "FPSNum", 60000);
	config_set_uint(Profile(), "Video", "FPSDen", 1001);
	OpenDialog();
	EXPECT_EQ(Video().fpsCommon->currentText(), "59.94");
	EXPECT_EQ(Video().fpsType->currentIndex(), 2);
	EXPECT_EQ(Video().fpsTypes->currentIndex(), 2);
	EXPECT_EQ(Video().fpsNumerator->value(), 60000);
	EXPECT_EQ(Video().fpsDenominator->value(), 1001);
	EXPECT_EQ(Video().fpsInteger->value(), 30) << "the default";

	// A value set behind the dialog's back shows whether an untouched widget is written.
	config_set_uint(Profile(), "Video", "FPSInt", 77);
	// Entry 9 is the rate 60, as the check after Apply shows.
	Video().fpsCommon->setCurrentIndex(9);
	Video().fpsDenominator->setValue(1000);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_EQ(std::string(config_get_string(Profile(), "Video", "FPSCommon")), "60");
	EXPECT_EQ(config_get_int(Profile(), "Video", "FPSDen"), 1000);
	// The spin box still holds 30, so saving every widget would have replaced the 77.
	EXPECT_EQ(config_get_uint(Profile(), "Video", "FPSInt"), 77u) << "untouched";
}

TEST_F(VideoPage, AnUnknownCommonRateShows2997AndABadTypeTheCommonValues)
{
	config_set_string(Profile(), "Video", "FPSCommon", "31");
	// The types run from 0 to 2, so 3 is out of range and falls back to 0.
	config_set_uint(Profile(), "Video", "FPSType", 3);
	OpenDialog();
	EXPECT_EQ(Video().fpsCommon->currentText(), "29.97");
	EXPECT_EQ(Video().fpsType->currentIndex(), 0);
}

TEST_F(VideoPage, ChoosingARateTypeShowsItsPage)
{
	OpenDialog();
	// 0 comes last, after two other types, so that choosing it is a real change too.
	for (int type : {1, 2, 0}) {
		Video().fpsType->setCurrentIndex(type);
		EXPECT_EQ(Video().fpsTypes->currentIndex(), type);
	}
}

} // namespace
