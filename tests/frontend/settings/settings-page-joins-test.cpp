// Where the pages meet: the Advanced page's stream-delay estimate follows the Output page's
// bitrates in both modes, and the advanced replay buffer estimates from its recording encoder.
#include "settings-output-adv-fixture.hpp"

#include "dialogs/locale-string.hpp"
#include "dialogs/vuk-properties-view.hpp"
#include "main-window/vuk-basic.hpp"
#include "settings/replay-buffer-estimate.hpp"

#include "libvuk/util/platform.h"
#include "libvuk/vuk.h"

namespace {

using Access = VUKBasicSettingsTestAccess;

class PageJoins : public AdvancedOutputPage {};

void ChooseText(QComboBox *box, const char *text)
{
	const int index = box->findText(text);
	ASSERT_GE(index, 0) << text;
	box->setCurrentIndex(index);
}

TEST_F(PageJoins, TheStreamDelayEstimateFollowsTheBitratesOfEitherMode)
{
	config_set_uint(window->Config(), "AdvOut", "TrackIndex", 2);
	OpenDialog();
	Ui::VUKBasicSettingsOutput &o = Output();
	Ui::VUKBasicSettingsOutputAdv &a = AdvOutput();
	Ui::VUKBasicSettingsAdvanced &adv = Access::Advanced(*dialog);

	o.outputMode->setCurrentIndex(0);
	o.simpleOutputVBitrate->setValue(6000);
	ChooseText(o.simpleOutputABitrate, "160");
	adv.streamDelaySec->setValue(20);
	EXPECT_EQ(adv.streamDelayInfo->text(), VUKBasicSettings::StreamDelayMemoryText(6160, 20));

	VUKPropertiesView *view = Access::StreamEncoderView(*dialog);
	ASSERT_NE(view, nullptr);
	vuk_data_set_int(view->Settings(), "bitrate", 2500);
	ChooseText(a.advOutTrack1Bitrate, "96");
	ChooseText(a.advOutTrack2Bitrate, "128");
	o.outputMode->setCurrentIndex(1);
	// Only the streamed track's bitrate counts.
	EXPECT_EQ(adv.streamDelayInfo->text(), VUKBasicSettings::StreamDelayMemoryText(2628, 20));
}

TEST_F(PageJoins, TheReplayBufferEstimatesOnlyAKnownBitrateAndElseAsksForALimit)
{
	OpenDialog();
	Ui::VUKBasicSettingsOutput &o = Output();
	Ui::VUKBasicSettingsOutputAdv &a = AdvOutput();
	o.outputMode->setCurrentIndex(1);
	a.advOutRecEncoder->setCurrentIndex(0);
	ASSERT_EQ(a.advOutRecEncoder->currentText(),
		  LocaleString("Basic.Settings.Output.Adv.Recording.UseStreamEncoder"));
	VUKPropertiesView *view = Access::StreamEncoderView(*dialog);
	ASSERT_NE(view, nullptr);
	vuk_data_set_int(view->Settings(), "bitrate", 6000);
	vuk_data_set_string(view->Settings(), "rate_control", "cbr");
	a.advOutRecTrack1->setChecked(true);
	a.advOutRecTrack2->setChecked(true);
	for (QAbstractButton *unused : {a.advOutRecTrack3, a.advOutRecTrack4, a.advOutRecTrack5, a.advOutRecTrack6})
		unused->setChecked(false);
	ChooseText(a.advOutTrack1Bitrate, "160");
	ChooseText(a.advOutTrack2Bitrate, "96");
	a.advRBSecMax->setValue(20);

	const int64_t ceiling = ReplayBufferMemoryCeiling(os_get_sys_total_size());
	EXPECT_EQ(a.advRBEstimate->text(),
		  DescribeReplayBufferEstimate(ReplayBufferEstimate(6000, 256, 20), ceiling).text);
	EXPECT_TRUE(a.advRBMegsMax->isHidden());

	vuk_data_set_string(view->Settings(), "rate_control", "CRF");
	a.advRBSecMax->setValue(30);
	EXPECT_EQ(a.advRBEstimate->text(), LocaleString("Basic.Settings.Output.ReplayBuffer.EstimateUnknown"));
	EXPECT_FALSE(a.advRBMegsMax->isHidden());
	EXPECT_EQ(a.advRBMegsMax->maximum(), ceiling);

	// A custom output has no replay buffer.
	a.advOutRecType->setCurrentIndex(1);
	EXPECT_FALSE(a.advReplayBuf->isEnabled());
	EXPECT_FALSE(a.advReplayBufCustomFFmpeg->isHidden());
}

} // namespace
