// Where the pages meet: the Advanced page's stream-delay estimate follows the Output page's
// bitrates in both modes, the advanced replay buffer estimates from its recording encoder, the
// Video page's sizes fill the rescale lists, and the recording choices reach the Advanced and
// General pages.
#include "settings-output-adv-fixture.hpp"

#include "common/locale-string.hpp"
#include "dialogs/vuk-properties-view.hpp"
#include "main-window/vuk-basic.hpp"
#include "settings/replay-buffer-estimate.hpp"

#include "libvuk/util/platform.h"
#include "libvuk/vuk.h"

#include <QCheckBox>
#include <QCompleter>
#include <QLineEdit>

#include <string>

namespace {

using Access = VUKBasicSettingsTestAccess;

// Nothing is added to the fixture; the new class name gives these tests a suite of their own in
// the test runner.
class PageJoins : public AdvancedOutputPage {};

// findText returns -1 for a text the list lacks. The assertion then leaves this helper before
// setCurrentIndex(-1) could empty the selection, but it returns from the helper alone: the calling
// test runs on, already marked as failed.
void ChooseText(QComboBox *box, const char *text)
{
	const int index = box->findText(text);
	ASSERT_GE(index, 0) << text;
	box->setCurrentIndex(index);
}

TEST_F(PageJoins, TheStreamDelayEstimateFollowsTheBitratesOfEitherMode)
{
	// Stored before OpenDialog so that loading picks track 2 as the streamed one; the advanced
	// estimate further down depends on it.
	config_set_uint(window->Config(), "AdvOut", "TrackIndex", 2);
	OpenDialog();
	Ui::VUKBasicSettingsOutput &o = Output();
	Ui::VUKBasicSettingsOutputAdv &a = AdvOutput();
	Ui::VUKBasicSettingsAdvanced &adv = Access::Advanced(*dialog);

	// In simple mode the estimate adds the two bitrates of the Output page: 6000 video + 160 audio
	// = 6160, over 20 seconds.
	o.outputMode->setCurrentIndex(0);
	o.simpleOutputVBitrate->setValue(6000);
	ChooseText(o.simpleOutputABitrate, "160");
	adv.streamDelaySec->setValue(20);
	EXPECT_EQ(adv.streamDelayInfo->text(), VUKBasicSettings::StreamDelayMemoryText(6160, 20));

	VUKPropertiesView *view = Access::StreamEncoderView(*dialog);
	ASSERT_NE(view, nullptr);
	// This writes into the view's settings object without touching any widget of the view. The
	// track and mode changes come after it, so the estimate read at the end can pick the new
	// bitrate up.
	vuk_data_set_int(view->Settings(), "bitrate", 2500);
	ChooseText(a.advOutTrack1Bitrate, "96");
	ChooseText(a.advOutTrack2Bitrate, "128");
	// Here the sum is 2500 + 128 = 2628. Counting track 1 instead would give 2596, and counting
	// both tracks 2724, so the check tells these cases apart.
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
	// Entry 0 lets the recording share the stream encoder, which is why the bitrate and rate
	// control below are written to the stream encoder's view. The assertion that follows makes
	// sure the entry is still in that place.
	a.advOutRecEncoder->setCurrentIndex(0);
	ASSERT_EQ(a.advOutRecEncoder->currentText(),
		  LocaleString("Basic.Settings.Output.Adv.Recording.UseStreamEncoder"));
	VUKPropertiesView *view = Access::StreamEncoderView(*dialog);
	ASSERT_NE(view, nullptr);
	vuk_data_set_int(view->Settings(), "bitrate", 6000);
	// The lower-case spelling must count as a constant bitrate too; otherwise the estimate below
	// would be the unknown one.
	vuk_data_set_string(view->Settings(), "rate_control", "cbr");
	a.advOutRecTrack1->setChecked(true);
	a.advOutRecTrack2->setChecked(true);
	// Each checked recording track adds its bitrate to the estimate, so the other four are cleared
	// whatever the profile loaded. What remains is 160 + 96 = 256.
	for (QAbstractButton *unused : {a.advOutRecTrack3, a.advOutRecTrack4, a.advOutRecTrack5, a.advOutRecTrack6})
		unused->setChecked(false);
	ChooseText(a.advOutTrack1Bitrate, "160");
	ChooseText(a.advOutTrack2Bitrate, "96");
	a.advRBSecMax->setValue(20);

	// The ceiling depends on the memory of the machine running the test, so the expected text is
	// computed from it and not written out.
	const int64_t ceiling = ReplayBufferMemoryCeiling(os_get_sys_total_size());
	EXPECT_EQ(a.advRBEstimate->text(),
		  DescribeReplayBufferEstimate(ReplayBufferEstimate(6000, 256, 20), ceiling).text);
	// isHidden reports whether this widget itself was hidden. isVisible would also be false merely
	// because its page or the dialog is not on screen.
	EXPECT_TRUE(a.advRBMegsMax->isHidden());

	vuk_data_set_string(view->Settings(), "rate_control", "CRF");
	// A spin box signals only a value that differs, so going from 20 to 30 gives the page a real
	// change after the silent write of the rate control.
	a.advRBSecMax->setValue(30);
	EXPECT_EQ(a.advRBEstimate->text(), LocaleString("Basic.Settings.Output.ReplayBuffer.EstimateUnknown"));
	EXPECT_FALSE(a.advRBMegsMax->isHidden());
	// With no bitrate to calculate from, the user sets a size limit instead, and the field takes
	// no more than the same ceiling that the estimate used.
	EXPECT_EQ(a.advRBMegsMax->maximum(), ceiling);

	// A custom output has no replay buffer.
	a.advOutRecType->setCurrentIndex(1);
	EXPECT_FALSE(a.advReplayBuf->isEnabled());
	EXPECT_FALSE(a.advReplayBufCustomFFmpeg->isHidden());
}

// Reads the entries in list order and leaves out the edit text of an editable box, so a comparison
// covers order and content but not the current choice.
QStringList ListedTexts(const QComboBox *box)
{
	QStringList items;
	for (int i = 0; i < box->count(); i++)
		items << box->itemText(i);
	return items;
}

TEST_F(PageJoins, TheRescaleListsOfferSizesOfTheOutputAndKeepTheirOwn)
{
	// Base and output sizes differ on purpose: a list built from the base size would begin with
	// 1920x1080 and fail the comparison below.
	config_set_uint(Profile(), "Video", "BaseCX", 1920);
	config_set_uint(Profile(), "Video", "BaseCY", 1080);
	config_set_uint(Profile(), "Video", "OutputCX", 1280);
	config_set_uint(Profile(), "Video", "OutputCY", 720);
	config_set_string(Profile(), "AdvOut", "RescaleRes", "960x540");
	config_set_string(Profile(), "AdvOut", "FFRescaleRes", "852x480");
	OpenDialog();
	Ui::VUKBasicSettingsOutputAdv &a = AdvOutput();
	// The entries are the output size scaled down, for example 1280x720 / 1.25 = 1024x576 and / 2
	// = 640x360. Results that do not come out even are lowered to an even number: 1280 / 1.5 =
	// 853.3 becomes 852.
	const QStringList sizes = {"1280x720", "1024x576", "960x540", "852x480", "768x432", "730x410",
				   "640x360",  "568x320",  "512x288", "464x260", "426x240"};
	for (QComboBox *box : {a.advOutRescale, a.advOutRecRescale, a.advOutFFRescale})
		EXPECT_EQ(ListedTexts(box), sizes) << box->objectName().toStdString();
	EXPECT_EQ(a.advOutRescale->currentText(), "960x540");
	// Without a stored size a list offers the base size.
	EXPECT_EQ(a.advOutRecRescale->currentText(), "1920x1080");
	EXPECT_EQ(a.advOutFFRescale->currentText(), "852x480");
	// Filling the lists while loading must not count as an edit by the user.
	EXPECT_FALSE(ApplyButton()->isEnabled());

	// The base shrinks to 1280x720 while the output size is already 1280x720. The lists depend on
	// the output, so their entries and the chosen sizes have to stay as they were.
	Video().baseResolution->lineEdit()->setText("1280x720");
	Deliver();
	EXPECT_EQ(ListedTexts(a.advOutRescale), sizes);
	EXPECT_EQ(a.advOutRescale->currentText(), "960x540");
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_STREQ(Saved("RescaleRes"), "960x540");
	EXPECT_STREQ(Saved("FFRescaleRes"), "852x480");
}

TEST_F(PageJoins, TheAutomaticReplayOptionsFollowTheReplayBufferOfEitherMode)
{
	OpenDialog();
	Ui::VUKBasicSettingsOutput &o = Output();
	Ui::VUKBasicSettingsOutputAdv &a = AdvOutput();
	Ui::VUKBasicSettingsGeneral &g = General();
	o.outputMode->setCurrentIndex(0);
	o.simpleReplayBuf->setChecked(false);
	EXPECT_FALSE(g.replayWhileStreaming->isEnabled());
	o.simpleReplayBuf->setChecked(true);
	EXPECT_TRUE(g.replayWhileStreaming->isEnabled());

	// Cleared while simple mode is still current and its own replay box is checked. The following
	// mode switch alone must therefore make the General page read the other box.
	a.advReplayBuf->setChecked(false);
	o.outputMode->setCurrentIndex(1);
	EXPECT_FALSE(g.replayWhileStreaming->isEnabled());
	a.advReplayBuf->setChecked(true);
	EXPECT_TRUE(g.replayWhileStreaming->isEnabled());
	EXPECT_TRUE(a.advReplayBuf->isEnabled());
	EXPECT_TRUE(a.advReplayBufCustomFFmpeg->isHidden());

	// The custom output has no replay buffer, and says so only then.
	a.advOutRecType->setCurrentIndex(1);
	EXPECT_FALSE(a.advReplayBuf->isEnabled());
	EXPECT_FALSE(a.advReplayBufCustomFFmpeg->isHidden());
	a.advOutRecType->setCurrentIndex(0);
	EXPECT_TRUE(a.advReplayBuf->isEnabled());
	EXPECT_TRUE(a.advReplayBufCustomFFmpeg->isHidden());

	// A running replay buffer cannot be switched off under itself, in either mode.
	window->outputHandler = std::make_unique<RecordingOutputHandler>(window.get());
	// Replacing the handler sends no signal to the dialog, so an edit is needed to make the page
	// look at the outputs again. Adding to the loaded value avoids setting a number that is
	// already there.
	a.advRBSecMax->setValue(a.advRBSecMax->value() + 5);
	EXPECT_FALSE(a.advReplayBuf->isEnabled());
	o.outputMode->setCurrentIndex(0);
	EXPECT_FALSE(o.simpleReplayBuf->isEnabled());
}

TEST_F(PageJoins, TheOutputLoaderGivesTheFileNameFieldItsAidsAndTheStreamDelayItsEstimate)
{
	config_set_bool(Profile(), "Output", "DelayEnable", true);
	config_set_uint(Profile(), "AdvOut", "TrackIndex", 1);
	config_set_string(Profile(), "AdvOut", "Track1Bitrate", "160");
	// The stream encoder's settings come from this file in the profile folder, so it has to exist
	// before the dialog opens. Its 3000 plus the 160 of track 1 give the 3160 expected below.
	WriteFile(studio_config / "basic/profiles/Test/streamEncoder.json", R"({"bitrate":3000})");
	OpenDialog();
	Ui::VUKBasicSettingsAdvanced &adv = Access::Advanced(*dialog);
	EXPECT_EQ(adv.streamDelayInfo->text(),
		  VUKBasicSettings::StreamDelayMemoryText(3160, adv.streamDelaySec->value()));

	const QCompleter *completer = adv.filenameFormatting->completer();
	ASSERT_NE(completer, nullptr);
	EXPECT_EQ(completer->caseSensitivity(), Qt::CaseSensitive);
	// Matching anywhere in the text lets a specifier be completed in the middle of a file name,
	// not just at its start.
	EXPECT_EQ(completer->filterMode(), Qt::MatchContains);
	EXPECT_TRUE(adv.filenameFormatting->toolTip().startsWith("<table><tr><th align='left'>%CCYY</th><td>" +
								 LocaleString("FilenameFormatting.TT.CCYY") +
								 "</td></tr>"));
}

TEST_F(PageJoins, AnMp4OrMovRecordingNotesWhatTheRemuxBoxRecords)
{
	OpenDialog();
	Ui::VUKBasicSettingsOutputAdv &a = AdvOutput();
	QCheckBox *autoRemux = Access::Advanced(*dialog).autoRemux;
	// The plain label names mp4 as the target of the remux, and the noted one extends that same
	// argument, also when the recording format is mov.
	const QString plain = LocaleString("Basic.Settings.Advanced.AutoRemux").arg("mp4");
	const QString noted = LocaleString("Basic.Settings.Advanced.AutoRemux")
				      .arg("mp4 " + LocaleString("Basic.Settings.Advanced.AutoRemux.MP4"));
	// The order alternates between noted and plain, so removing the note is tested as well as
	// adding it. hybrid_mp4 and fragmented_mov contain the noted names, which rules out a match on
	// part of the format.
	const std::pair<const char *, QString> cases[] = {
		{"mp4", noted}, {"mkv", plain}, {"mov", noted}, {"hybrid_mp4", plain}, {"fragmented_mov", plain},
	};
	for (const auto &[format, text] : cases) {
		SelectData(a.advOutRecFormat, format);
		EXPECT_EQ(autoRemux->text(), text) << format;
	}
}

TEST_F(PageJoins, RunningVideoLocksTheNetworkOptionsWithTheOutputChoices)
{
	LinkRuntimeModules();
	ASSERT_EQ(window->ResetVideo(), 0);
	// Kept in a variable because the removal at the end must pass the same function pointer that
	// was added. While the callback is registered, the video counts as active.
	void (*receive)(void *, video_data *) = [](void *, video_data *) {};
	ASSERT_TRUE(vuk_add_raw_video_callback(nullptr, receive, nullptr));
	ASSERT_TRUE(vuk_video_active());
	OpenDialog();
	EXPECT_FALSE(Access::Advanced(*dialog).advNetworkGroupBox->isEnabled());
	EXPECT_FALSE(Output().outputMode->isEnabled());
	// The dialog goes first, while the video is still running; only then is the callback removed,
	// and the last check confirms that nothing else kept the video active.
	dialog.reset();
	vuk_remove_raw_video_callback(receive, nullptr);
	EXPECT_FALSE(vuk_video_active());
}

TEST_F(PageJoins, TrackButtonsAndTheRecordingTypeHaveSpokenNames)
{
	OpenDialog();
	Ui::VUKBasicSettingsOutputAdv &a = AdvOutput();
	// Columns count from 0 and track names from 1, so row[0] is compared with the text of Track1
	// and row[5] with that of Track6.
	const QAbstractButton *rows[][6] = {
		{a.advOutTrack1, a.advOutTrack2, a.advOutTrack3, a.advOutTrack4, a.advOutTrack5, a.advOutTrack6},
		{a.advOutRecTrack1, a.advOutRecTrack2, a.advOutRecTrack3, a.advOutRecTrack4, a.advOutRecTrack5,
		 a.advOutRecTrack6},
		{a.advOutFFTrack1, a.advOutFFTrack2, a.advOutFFTrack3, a.advOutFFTrack4, a.advOutFFTrack5,
		 a.advOutFFTrack6},
	};
	for (const auto &row : rows)
		for (int n = 0; n < 6; n++)
			EXPECT_EQ(
				row[n]->accessibleName(),
				LocaleString(("Basic.Settings.Output.Adv.Audio.Track" + std::to_string(n + 1)).c_str()))
				<< row[n]->objectName().toStdString();
	EXPECT_EQ(a.label_31->accessibleName(), LocaleString("Basic.Settings.Output.Adv.Recording.RecType"));
	// Both sides of the previous check come from the same lookup and would agree on any text it
	// returned. Comparing with the written words proves that the lookup gives the real name.
	EXPECT_EQ(LocaleString("Basic.Settings.Output.Adv.Recording.RecType"), "Recording Type");
}

} // namespace
