// The Output page: its form, the mode, the simple mode's load and save, the presets, the recording
// quality's rows and warnings, the lossless question, the checks before saving and the replay
// buffer's estimate.
#include "settings-fixture.hpp"

#include "common/locale-string.hpp"
#include "settings/replay-buffer-estimate.hpp"
#include "support/frontend/idle-encoder-type.hpp"
#include "support/frontend/service-catalogue.hpp"

#include "libvuk/util/platform.h"
#include "libvuk/vuk.h"

#include <QStandardItemModel>

#include <string>

namespace {

// A video encoder type whose property list offers the presets of a hardware encoder.
void RegisterPresetEncoderType(const char *id, const char *codec)
{
	vuk_encoder_info info = {};
	info.id = id;
	info.type = VUK_ENCODER_VIDEO;
	info.codec = codec;
	info.get_name = [](void *) { return "Settings test hardware"; };
	info.create = [](vuk_data *, vuk_encoder *encoder) -> void * { return encoder; };
	info.destroy = [](void *) {};
	info.encode = [](void *, encoder_raw_frame *, vuk_encoder_packet *, bool *) { return false; };
	info.get_properties2 = [](void *, void *) {
		vuk_properties *props = vuk_properties_create();
		// The page looks for the list under this key.
		// HardwarePresetsComeFromTheEncoderTypeAndSaveUnderTheirKey expects exactly these three
		// entries in the preset box.
		vuk_property *list =
			vuk_properties_add_list(props, "preset2", "Preset", VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_STRING);
		for (const char *preset : {"p1", "p5", "p7"})
			vuk_property_list_add_string(list, preset, preset);
		return props;
	};
	vuk_register_encoder(&info);
}

bool ItemEnabled(QComboBox *box, int index)
{
	// The index must be a valid one. For -1, as findData() gives for missing data, item() returns
	// null and the call would crash.
	return qobject_cast<QStandardItemModel *>(box->model())->item(index)->isEnabled();
}

// The page separates its warnings by a blank line. The keys must come in the order the page shows
// them, since the result is mostly compared as a whole.
QString Joined(std::initializer_list<const char *> keys)
{
	QStringList texts;
	for (const char *key : keys)
		texts << LocaleString(key);
	return texts.join("\n\n");
}

class OutputPage : public SettingsTest {
      protected:
	// The stream goes to Twitch, which here holds streams to 4500 kbit/s of video.
	void StreamToLimitedService()
	{
		// The reset comes before the limit, which it would otherwise undo. The types and the
		// service file have to be ready before the window loads its service.
		ResetServiceCatalogue();
		ServiceCatalogue()[0].bitrateLimit = 4500;
		RegisterCatalogueServiceTypes();
		WriteFile(studio_config / "basic/profiles/Test/service.json",
			  R"({"type":"rtmp_common","settings":{"service":"Twitch","server":"auto"}})");
		// A failure here ends this helper but not the test that called it.
		ASSERT_TRUE(window->InitService());
	}
	void SetSimple(const char *name, const char *value)
	{
		config_set_string(Profile(), "SimpleOutput", name, value);
	}
	// Numbers take this overload, while booleans are passed as the texts "true" and "false"
	// through the one above.
	void SetSimple(const char *name, int value) { config_set_int(Profile(), "SimpleOutput", name, value); }
	std::string Simple(const char *name) const
	{
		const char *value = config_get_string(Profile(), "SimpleOutput", name);
		// Building a std::string from a null pointer is undefined, so a missing key reads as empty
		// text.
		return value ? value : "";
	}
	// No label reads as empty text, so tests can compare or search the result without checking for
	// one first.
	QString Warning() const
	{
		QLabel *label = VUKBasicSettingsTestAccess::SimpleRecWarning(*dialog);
		return label ? label->text() : QString();
	}
	// Data that is not in the box gives -1 and clears the selection without a failure, so a
	// misspelt value shows up later as an empty choice. Unlike the advanced fixture's helper, this
	// one does not call Deliver().
	void SelectData(QComboBox *box, const char *data) { box->setCurrentIndex(box->findData(data)); }
};

} // namespace

TEST_F(OutputPage, ModeComboShowsItsPage)
{
	OpenDialog();
	Ui::VUKBasicSettingsOutput &o = Output();
	EXPECT_EQ(Frame().settingsPages->widget(VUKBasicSettings::OutputPage)->objectName(), "outputPage");
	EXPECT_EQ(o.outputModePages->currentWidget(), o.easyOutputsPage);
	o.outputMode->setCurrentIndex(1);
	EXPECT_EQ(o.outputModePages->currentWidget(), o.advOutputsPage);
	o.outputMode->setCurrentIndex(0);
	EXPECT_EQ(o.outputModePages->currentWidget(), o.easyOutputsPage);
	// isHidden() reads the widget's own flag, so it tells a box hidden on purpose from one that
	// just sits on a page not shown.
	EXPECT_TRUE(o.multitrackVideoNoticeBox->isHidden());
	EXPECT_EQ(o.advOutputsPage->layout()->objectName(), "advOutputsPageLayout");
}

TEST_F(OutputPage, AdvancedBoxShowsTheCustomEncoderSettings)
{
	SetSimple("UseAdvanced", "true");
	OpenDialog();
	Ui::VUKBasicSettingsOutput &o = Output();
	ASSERT_TRUE(o.simpleOutAdvanced->isChecked());
	// The box is switched off and on again after loading, so the test covers the signal and not
	// just the first state.
	o.simpleOutAdvanced->setChecked(false);
	EXPECT_TRUE(o.simpleOutCustom->isHidden());
	EXPECT_TRUE(o.simpleOutCustomLabel->isHidden());
	o.simpleOutAdvanced->setChecked(true);
	EXPECT_FALSE(o.simpleOutCustom->isHidden());
	EXPECT_FALSE(o.simpleOutCustomLabel->isHidden());
}

TEST_F(OutputPage, SpinBoxesKeepToTheirRanges)
{
	OpenDialog();
	Ui::VUKBasicSettingsOutput &o = Output();
	struct Range {
		QSpinBox *box;
		int low;
		int high;
		QString suffix;
	};
	const Range ranges[] = {
		{o.simpleOutputVBitrate, 200, 1000000, " Kbps"},
		{o.simpleRBSecMax, 5, 21600, " sec"},
		{o.simpleRBMegsMax, 20, 8192, " MB"},
	};
	for (const Range &r : ranges) {
		// Goes one past each end and expects the box to stop at its limit. For the video bitrate,
		// 199 becomes 200 and 1000001 becomes 1000000.
		r.box->setValue(r.low - 1);
		EXPECT_EQ(r.box->value(), r.low) << r.box->objectName().toStdString();
		r.box->setValue(r.high + 1);
		EXPECT_EQ(r.box->value(), r.high) << r.box->objectName().toStdString();
		EXPECT_EQ(r.box->suffix(), r.suffix);
	}
	EXPECT_EQ(o.simpleOutputVBitrate->singleStep(), 50);
}

TEST_F(OutputPage, LoadsTheModeWithoutRegardToCaseAndSavesItSpelledOut)
{
	// Case is ignored, but the whole word has to match: "Advanced mode" loads as the simple mode,
	// as does an empty value.
	const std::pair<const char *, int> modes[] = {
		{"advanced", 1}, {"Advanced", 1}, {"Simple", 0}, {"", 0}, {"Advanced mode", 0}};
	// Each round saves its bitrate and the next dialog loads it. Counting up makes sure there is a
	// real change, without which Apply would have nothing to save.
	int bitrate = 3000;
	for (const auto &[stored, index] : modes) {
		config_set_string(Profile(), "Output", "Mode", stored);
		OpenDialog();
		EXPECT_EQ(Output().outputMode->currentIndex(), index) << stored;
		Output().simpleOutputVBitrate->setValue(bitrate++);
		ClickButton(QDialogButtonBox::Apply);
		// The stored spelling is replaced by the exact one even though the mode itself was not
		// touched, so "advanced" becomes "Advanced" and "Advanced mode" becomes "Simple".
		EXPECT_STREQ(config_get_string(Profile(), "Output", "Mode"), index == 1 ? "Advanced" : "Simple")
			<< stored;
		dialog.reset();
	}
}

TEST_F(OutputPage, LoadsTheStoredSimpleSettings)
{
	SetSimple("FilePath", "/recordings/here");
	SetSimple("FileNameWithoutSpace", "false");
	SetSimple("VBitrate", 4500);
	SetSimple("RecFormat2", "mkv");
	SetSimple("UseAdvanced", "true");
	SetSimple("x264Settings", "keyint=60");
	SetSimple("RecQuality", "HQ");
	SetSimple("RecEncoder", "x264_lowcpu");
	SetSimple("RecAudioEncoder", "opus");
	SetSimple("MuxerCustom", "movflags=faststart");
	SetSimple("RecRB", "true");
	SetSimple("RecRBTime", 30);
	SetSimple("RecRBSize", 1024);
	// Binary 101010, that is tracks 2, 4 and 6. The loop below counts from 0, so it expects the
	// odd indexes to be checked.
	SetSimple("RecTracks", 0x2a);
	SetSimple("ABitrate", 100);
	OpenDialog();
	Ui::VUKBasicSettingsOutput &o = Output();
	EXPECT_EQ(o.simpleOutputPath->text(), "/recordings/here");
	EXPECT_FALSE(o.simpleNoSpace->isChecked());
	EXPECT_EQ(o.simpleOutputVBitrate->value(), 4500);
	EXPECT_EQ(o.simpleOutRecFormat->currentData().toString(), "mkv");
	EXPECT_TRUE(o.simpleOutAdvanced->isChecked());
	EXPECT_EQ(o.simpleOutCustom->text(), "keyint=60");
	EXPECT_EQ(o.simpleOutRecQuality->currentData().toString(), "HQ");
	EXPECT_EQ(o.simpleOutRecEncoder->currentData().toString(), "x264_lowcpu");
	EXPECT_EQ(o.simpleOutRecAEncoder->currentData().toString(), "opus");
	// The stream encoders are not stored by this test, so these two lines check the defaults and
	// show that the recording choices did not spill over.
	EXPECT_EQ(o.simpleOutStrEncoder->currentData().toString(), "x264");
	EXPECT_EQ(o.simpleOutStrAEncoder->currentData().toString(), "aac");
	EXPECT_EQ(o.simpleOutMuxCustom->text(), "movflags=faststart");
	EXPECT_TRUE(o.simpleReplayBuf->isChecked());
	EXPECT_EQ(o.simpleRBSecMax->value(), 30);
	EXPECT_EQ(o.simpleRBMegsMax->value(), 1024);
	const QAbstractButton *tracks[] = {o.simpleOutRecTrack1, o.simpleOutRecTrack2, o.simpleOutRecTrack3,
					   o.simpleOutRecTrack4, o.simpleOutRecTrack5, o.simpleOutRecTrack6};
	for (int track = 0; track < 6; track++)
		EXPECT_EQ(tracks[track]->isChecked(), track % 2 == 1) << "track " << track + 1;
	// 100 kbit/s is not offered; the next bitrate up is.
	EXPECT_EQ(o.simpleOutputABitrate->currentText(), "128");
	EXPECT_FALSE(ApplyButton()->isEnabled());
	// Showing 128 for a stored 100 is the page's own adjustment and must not count as an edit, or
	// the dialog would offer to save what nobody changed.
	EXPECT_FALSE(VUKBasicSettingsTestAccess::OutputsChanged(*dialog));
	EXPECT_FALSE(WidgetChanged(o.simpleOutputABitrate));
}

TEST_F(OutputPage, UnknownStoredChoicesSelectNothingOrTheFirstItem)
{
	// None of these values is offered. The recording format and the recording encoders then stay
	// empty, while the quality and the stream encoders fall back to their first entry.
	SetSimple("RecFormat2", "avi");
	SetSimple("RecEncoder", "qsv_av1");
	SetSimple("RecAudioEncoder", "mp3");
	SetSimple("RecQuality", "Huge");
	SetSimple("StreamEncoder", "nvenc");
	SetSimple("StreamAudioEncoder", "vorbis");
	SetSimple("VBitrate", 4000);
	OpenDialog();
	Ui::VUKBasicSettingsOutput &o = Output();
	EXPECT_EQ(o.simpleOutRecFormat->currentIndex(), -1);
	EXPECT_EQ(o.simpleOutRecEncoder->currentIndex(), -1);
	EXPECT_EQ(o.simpleOutRecAEncoder->currentIndex(), -1);
	EXPECT_EQ(o.simpleOutRecQuality->currentIndex(), 0);
	EXPECT_EQ(o.simpleOutStrEncoder->currentIndex(), 0);
	EXPECT_EQ(o.simpleOutStrAEncoder->currentIndex(), 0);

	// Without a recording encoder the page cannot be saved.
	o.simpleOutputVBitrate->setValue(3000);
	ClickButton(QDialogButtonBox::Apply);
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, LocaleString("CodecCompat.CodecMissingOnExit.Title"));
	EXPECT_EQ(dialogs->boxes[0].text, LocaleString("CodecCompat.CodecMissingOnExit.Text"));
	// A refused save must write nothing of the page, so the old bitrate is still stored, not the
	// 3000 now in the form.
	EXPECT_EQ(config_get_int(Profile(), "SimpleOutput", "VBitrate"), 4000);
	// The edits are still pending after the refusal, so the user can correct the choice and apply
	// again.
	EXPECT_TRUE(ApplyButton()->isEnabled());
}

TEST_F(OutputPage, SavesChangedKeysAndAlwaysTheRecordingTracks)
{
	SetSimple("RecTracks", 1);
	OpenDialog();
	// These are marked after the dialog has loaded, so the form shows real values while the
	// profile holds the marker. A key written without being edited would overwrite it.
	const char *untouched[] = {"RecQuality", "RecFormat2", "RecEncoder",  "UseAdvanced",
				   "RecRB",      "RecRBTime",  "MuxerCustom", "x264Settings"};
	// Keys the page does not write keep what they hold, even when it is not what the page shows.
	for (const char *name : untouched)
		SetSimple(name, "untouched");
	Ui::VUKBasicSettingsOutput &o = Output();
	o.simpleOutputVBitrate->setValue(3000);
	o.simpleOutRecTrack2->setChecked(true);
	SelectData(o.simpleOutPreset, "fast");
	o.simpleOutputPath->setText("/elsewhere");
	SelectData(o.simpleOutStrAEncoder, "opus");
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_EQ(config_get_int(Profile(), "SimpleOutput", "VBitrate"), 3000);
	// Track 1 was stored and track 2 is added: 1 + 2 = 3.
	EXPECT_EQ(config_get_int(Profile(), "SimpleOutput", "RecTracks"), 3);
	EXPECT_EQ(Simple("Preset"), "fast");
	EXPECT_EQ(Simple("FilePath"), "/elsewhere");
	EXPECT_EQ(Simple("StreamAudioEncoder"), "opus");
	for (const char *name : untouched)
		EXPECT_EQ(Simple(name), "untouched") << name;
	// Looks at the profile's file as well, since the checks above would also pass if the values
	// were just held in memory.
	EXPECT_NE(ProfileFile().find("VBitrate=3000"), std::string::npos);

	// The tracks are written on every save of the page, touched or not.
	config_set_int(Profile(), "SimpleOutput", "RecTracks", 0);
	// A change elsewhere on the page is enough to trigger the save. The tracks still checked in
	// the form then replace the 0 written behind the dialog's back.
	o.simpleOutputVBitrate->setValue(2500);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_EQ(config_get_int(Profile(), "SimpleOutput", "RecTracks"), 3);
}

TEST_F(OutputPage, StereoCapsTheAudioBitrates)
{
	struct Capped {
		const char *layout;
		int stored;
		QString shown;
		QString last;
	};
	// Mono and stereo end the list at 320, so a stored 512 or 448 shows as 320. A value below the
	// cap is kept, and 5.1 offers up to 512.
	const Capped cases[] = {
		{"Stereo", 512, "320", "320"},
		{"Mono", 448, "320", "320"},
		{"Stereo", 160, "160", "320"},
		{"5.1", 448, "448", "512"},
	};
	for (const Capped &c : cases) {
		// The layout is read when the dialog opens, so it is stored first and each case gets a new
		// dialog.
		config_set_string(Profile(), "Audio", "ChannelSetup", c.layout);
		SetSimple("ABitrate", c.stored);
		OpenDialog();
		QComboBox *bitrates = Output().simpleOutputABitrate;
		EXPECT_EQ(bitrates->currentText(), c.shown) << c.layout << " " << c.stored;
		EXPECT_EQ(bitrates->itemText(bitrates->count() - 1), c.last) << c.layout << " " << c.stored;
		dialog.reset();
	}
}

TEST_F(OutputPage, ALayoutChangeToStereoReplacesABitrateOverTheCapAtOnce)
{
	config_set_string(Profile(), "Audio", "ChannelSetup", "5.1");
	SetSimple("ABitrate", 448);
	OpenDialog();
	QComboBox *bitrates = Output().simpleOutputABitrate;
	ASSERT_EQ(bitrates->currentText(), "448");
	Audio().channelSetup->setCurrentIndex(Audio().channelSetup->findText("Stereo"));
	// A live change falls back to 160, not to the cap of 320 that a stored value gets on loading.
	EXPECT_EQ(bitrates->currentText(), "160");
	EXPECT_EQ(bitrates->itemText(bitrates->count() - 1), "320");
	EXPECT_TRUE(WidgetChanged(bitrates));
	// Apply has not been clicked: the replaced bitrate is already in the profile at this point,
	// besides being marked as changed.
	EXPECT_EQ(config_get_int(Profile(), "SimpleOutput", "ABitrate"), 160);

	// Back to surround the whole list returns.
	dialogs->answers = {QMessageBox::Yes};
	Audio().channelSetup->setCurrentIndex(Audio().channelSetup->findText("5.1"));
	EXPECT_EQ(bitrates->itemText(bitrates->count() - 1), "512");
	// The longer list does not bring back the earlier 448. The selection stays at the value it was
	// replaced with.
	EXPECT_EQ(bitrates->currentText(), "160");
}

TEST_F(OutputPage, TheStreamAudioCodecRefillsTheBitratesWithTheirEncoders)
{
	SetSimple("ABitrate", 256);
	OpenDialog();
	Ui::VUKBasicSettingsOutput &o = Output();
	QComboBox *bitrates = o.simpleOutputABitrate;
	// The tooltip names the encoder that serves the bitrate. It is the visible sign that the list
	// was refilled for the other codec, because the numbers can be the same.
	EXPECT_EQ(bitrates->itemData(0, Qt::ToolTipRole).toString(), "FFmpeg AAC");
	SelectData(o.simpleOutStrAEncoder, "opus");
	EXPECT_EQ(bitrates->itemData(0, Qt::ToolTipRole).toString(), "FFmpeg Opus");
	// A bitrate that the new codec offers too survives the refill.
	EXPECT_EQ(bitrates->currentText(), "256");
	EXPECT_EQ(bitrates->itemText(bitrates->count() - 1), "320");
}

TEST_F(OutputPage, AStoredSoftwarePresetOutsideTheListStaysShownButCannotBePicked)
{
	SetSimple("Preset", "medium");
	OpenDialog();
	QComboBox *presets = Output().simpleOutPreset;
	// Five presets are regular entries. The stored "medium" is not one of them and is appended as
	// a sixth, at index 5.
	ASSERT_EQ(presets->count(), 6);
	EXPECT_EQ(presets->currentData().toString(), "medium");
	// Greyed out, so the stored preset stays visible and selected, but cannot be picked again once
	// another has been chosen.
	EXPECT_FALSE(ItemEnabled(presets, 5));
	EXPECT_TRUE(ItemEnabled(presets, 0));
	// Some presets get a translated description with the preset's name filled in, while others,
	// such as superfast, show the bare name.
	EXPECT_EQ(presets->itemText(2), LocaleString("Basic.Settings.Output.EncoderPreset.veryfast").arg("veryfast"));
	EXPECT_EQ(presets->itemText(1), "superfast");
}

TEST_F(OutputPage, HardwarePresetsComeFromTheEncoderTypeAndSaveUnderTheirKey)
{
	// The type must exist before the window sets its encoder defaults and the dialog fills its
	// lists, or there would be no hardware encoder to ask for presets.
	RegisterPresetEncoderType("ffmpeg_nvenc", "h264");
	window->SetEncoderDefaults();
	SetSimple("StreamEncoder", "nvenc");
	SetSimple("NVENCPreset2", "p7");
	OpenDialog();
	// Written after the dialog has read its settings. The marker shows whether saving a hardware
	// preset touches the software key.
	SetSimple("Preset", "untouched");
	Ui::VUKBasicSettingsOutput &o = Output();
	QComboBox *presets = o.simpleOutPreset;
	ASSERT_EQ(presets->count(), 3);
	EXPECT_EQ(presets->itemData(0).toString(), "p1");
	EXPECT_EQ(presets->currentData().toString(), "p7");

	SelectData(presets, "p1");
	ClickButton(QDialogButtonBox::Apply);
	// Each encoder family saves its preset under its own key, so picking p1 changes NVENCPreset2
	// and leaves Preset alone.
	EXPECT_EQ(Simple("NVENCPreset2"), "p1");
	EXPECT_EQ(Simple("Preset"), "untouched");

	// Back on the software encoder the software list and its stored preset return.
	SelectData(o.simpleOutStrEncoder, "x264");
	EXPECT_EQ(presets->count(), 5);
	// The page goes back to the preset it read on opening. Had it read the profile again, the
	// "untouched" stored meanwhile would be shown as a sixth entry, in the way "medium" is in the
	// test above.
	EXPECT_EQ(presets->currentData().toString(), "veryfast");
}

TEST_F(OutputPage, LosslessIsChosenOnlyAfterAYes)
{
	OpenDialog();
	QComboBox *quality = Output().simpleOutRecQuality;
	const int lossless = quality->findData("Lossless");
	// The answer has to be queued before the selection changes, because the change itself brings
	// up the question.
	dialogs->answers = {QMessageBox::No};
	quality->setCurrentIndex(lossless);
	Deliver();
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, LocaleString("Basic.Settings.Output.Simple.Warn.Lossless.Title"));
	EXPECT_EQ(dialogs->boxes[0].text, Joined({"Basic.Settings.Output.Simple.Warn.Lossless",
						  "Basic.Settings.Output.Simple.Warn.Lossless.Msg"}));
	// Refusing puts the earlier quality back. Deliver() runs before this check, so a reset that
	// arrives late is covered too.
	EXPECT_EQ(quality->currentData().toString(), "Stream");

	dialogs->answers = {QMessageBox::Yes};
	quality->setCurrentIndex(lossless);
	Deliver();
	EXPECT_EQ(dialogs->boxes.size(), 2u);
	EXPECT_EQ(quality->currentData().toString(), "Lossless");
	// Lossless recording rules out the replay buffer, so its box is disabled as soon as the
	// quality is accepted.
	EXPECT_FALSE(Output().simpleReplayBuf->isEnabled());

	// A stored lossless quality loads without a question.
	dialog.reset();
	SetSimple("RecQuality", "Lossless");
	OpenDialog();
	// Still the two boxes from before: the question belongs to a choice made by the user, not to
	// loading a stored one.
	EXPECT_EQ(dialogs->boxes.size(), 2u);
	EXPECT_EQ(Output().simpleOutRecQuality->currentData().toString(), "Lossless");
}

TEST_F(OutputPage, QualityChoosesTheRowsAndTheTrackChoice)
{
	struct Rows {
		const char *quality;
		const char *format;
		bool encoders;
		bool format_row;
		bool singleTrack;
	};
	// The Stream quality takes a single track even in mkv, and flv does so with its own encoders.
	// Lossless hides the format row and ignores the stored flv, so it offers the full track
	// choice.
	const Rows cases[] = {
		{"Stream", "mkv", false, true, true},
		{"Small", "mkv", true, true, false},
		{"HQ", "flv", true, true, true},
		{"Lossless", "flv", false, false, false},
	};
	for (const Rows &c : cases) {
		SetSimple("RecQuality", c.quality);
		SetSimple("RecFormat2", c.format);
		OpenDialog();
		Ui::VUKBasicSettingsOutput &o = Output();
		// The form shows or hides whole rows. The video encoder's field and the audio encoder's
		// label are checked to cover both halves of a row.
		EXPECT_EQ(!o.simpleOutRecEncoder->isHidden(), c.encoders) << c.quality;
		EXPECT_EQ(!o.simpleOutRecAEncoderLabel->isHidden(), c.encoders) << c.quality;
		EXPECT_EQ(!o.simpleOutRecFormat->isHidden(), c.format_row) << c.quality;
		EXPECT_EQ(o.simpleRecTrackWidget->currentWidget(),
			  c.singleTrack ? o.simpleFlvTracks : o.simpleRecTracks)
			<< c.quality << " " << c.format;
		dialog.reset();
	}
}

TEST_F(OutputPage, WarningsFollowTheRecordingChoice)
{
	struct Warned {
		const char *quality;
		const char *format;
		const char *recordEncoder;
		QString warning;
	};
	// The Stream quality shares the stream's encoder and so cannot pause, while a separate
	// software encoder brings a warning about its load. The lossless case stores mp4 yet expects
	// no mp4 note, since its format is not used.
	const Warned cases[] = {
		{"Stream", "mkv", "x264", LocaleString("Basic.Settings.Output.Simple.Warn.CannotPause")},
		{"Stream", "mp4", "x264",
		 Joined({"Basic.Settings.Output.Simple.Warn.CannotPause", "OutputWarnings.MP4Recording"})},
		{"HQ", "mkv", "x264_lowcpu", LocaleString("Basic.Settings.Output.Simple.Warn.Encoder")},
		{"Small", "mkv", "x264", LocaleString("Basic.Settings.Output.Simple.Warn.Encoder")},
		{"Lossless", "mp4", "x264",
		 Joined({"Basic.Settings.Output.Simple.Warn.Lossless", "Basic.Settings.Output.Simple.Warn.Encoder"})},
	};
	for (const Warned &c : cases) {
		SetSimple("RecQuality", c.quality);
		SetSimple("RecFormat2", c.format);
		SetSimple("RecEncoder", c.recordEncoder);
		OpenDialog();
		// Compares the whole text, so an extra warning or a different order fails as well.
		EXPECT_EQ(Warning(), c.warning) << c.quality << " " << c.format;
		QLabel *label = VUKBasicSettingsTestAccess::SimpleRecWarning(*dialog);
		ASSERT_NE(label, nullptr);
		EXPECT_EQ(label->property("class").toString(), "text-warning");
		// The label must have been added to the layout. An index of -1 would mean that it exists
		// but is not placed on the page.
		EXPECT_GE(Output().simpleOutInfoLayout->indexOf(label), 0);
		dialog.reset();
	}
}

TEST_F(OutputPage, ASecondCheckReplacesTheWarningLabel)
{
	SetSimple("RecQuality", "HQ");
	SetSimple("RecFormat2", "mkv");
	SetSimple("RecEncoder", "x264");
	OpenDialog();
	// A QPointer turns null when its object is destroyed, so the check further down shows that the
	// label was deleted, not merely hidden.
	QPointer<QLabel> first = VUKBasicSettingsTestAccess::SimpleRecWarning(*dialog);
	ASSERT_FALSE(first.isNull());
	// Without a stream encoder nothing is left to warn about: the old label goes and none replaces it.
	config_set_bool(Profile(), "Stream1", "IgnoreRecommended", true);
	Output().simpleOutStrEncoder->setCurrentIndex(-1);
	// Nothing is delivered in between, so the old label has to be gone by the time the selection
	// change returns.
	EXPECT_TRUE(first.isNull());
	EXPECT_EQ(Output().simpleOutInfoLayout->count(), 0);
}

TEST_F(OutputPage, StreamQualityRefusesAContainerTheStreamEncodersCannotGoIn)
{
	// Registers the type behind the "amd_hevc" choice. Without it the page could not offer that
	// stream encoder, and the test needs one whose codec does not go into flv.
	RegisterIdleEncoderType("h265_texture_amf", VUK_ENCODER_VIDEO, "hevc");
	SetSimple("StreamEncoder", "amd_hevc");
	SetSimple("RecQuality", "Stream");
	SetSimple("RecFormat2", "flv");
	OpenDialog();
	QComboBox *formats = Output().simpleOutRecFormat;
	// With the Stream quality the encoders are given and the container has to yield, so the stored
	// flv loses its selection and is greyed out.
	EXPECT_EQ(formats->currentIndex(), -1);
	EXPECT_FALSE(ItemEnabled(formats, formats->findData("flv")));
	EXPECT_TRUE(ItemEnabled(formats, formats->findData("mkv")));
	EXPECT_EQ(Warning(), Joined({"Basic.Settings.Output.Simple.Warn.IncompatibleContainer",
				     "Basic.Settings.Output.Simple.Warn.CannotPause"}));

	Output().simpleOutputVBitrate->setValue(3000);
	ClickButton(QDialogButtonBox::Apply);
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	// The message is about the container and not the codec, since that is the choice left empty
	// here.
	EXPECT_EQ(dialogs->boxes[0].title, LocaleString("CodecCompat.ContainerMissingOnExit.Title"));
}

TEST_F(OutputPage, RecordingEncodersTheContainerCannotHoldAreGreyedOut)
{
	SetSimple("RecQuality", "HQ");
	SetSimple("RecFormat2", "flv");
	// Opus is what flv cannot hold. With a quality that has its own encoders the container stays
	// and the encoder is dropped, the reverse of the test above.
	SetSimple("RecAudioEncoder", "opus");
	OpenDialog();
	QComboBox *audio = Output().simpleOutRecAEncoder;
	EXPECT_EQ(audio->currentIndex(), -1);
	EXPECT_FALSE(ItemEnabled(audio, audio->findData("opus")));
	EXPECT_TRUE(ItemEnabled(audio, audio->findData("aac")));
	// Searches for the one warning, because others can stand in the same label, such as the one
	// about the software encoder.
	EXPECT_TRUE(Warning().contains(LocaleString("OutputWarnings.CodecIncompatible")));
}

TEST_F(OutputPage, TheServiceLimitWarnsUnlessRecommendationsAreIgnored)
{
	StreamToLimitedService();
	// Above the service's limit of 4500, so the warning is due. It is expected to come first in
	// the text.
	SetSimple("VBitrate", 6000);
	OpenDialog();
	EXPECT_TRUE(Warning().startsWith(LocaleString("Basic.Settings.Output.Simple.Warn.VideoBitrate").arg(4500)))
		<< Warning().toStdString();
	dialog.reset();

	config_set_bool(Profile(), "Stream1", "IgnoreRecommended", true);
	// The stored flag is read on opening, hence the second dialog. The next test covers the box
	// being clicked in an open one.
	OpenDialog();
	EXPECT_FALSE(Warning().contains(LocaleString("Basic.Settings.Output.Simple.Warn.VideoBitrate").arg(4500)));
}

TEST_F(OutputPage, TheIgnoreBoxDrivesTheBitrateWarningsAtOnce)
{
	StreamToLimitedService();
	SetSimple("VBitrate", 6000);
	OpenDialog();
	const QString limit = LocaleString("Basic.Settings.Output.Simple.Warn.VideoBitrate").arg(4500);
	ASSERT_TRUE(Warning().contains(limit)) << Warning().toStdString();
	QCheckBox *ignore = StreamUi().ignoreRecommended;

	// Checking the box raises a question, and the queued Yes confirms it.
	dialogs->answers.push_back(QMessageBox::Yes);
	ignore->click();
	Deliver();
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, LocaleString("Basic.Settings.Stream.IgnoreRecommended.Warn.Title"));
	EXPECT_FALSE(Warning().contains(limit)) << Warning().toStdString();

	ignore->click();
	Deliver();
	// Unchecking asks nothing, so there is still one box, and the limit's warning returns straight
	// away.
	EXPECT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_TRUE(Warning().contains(limit)) << Warning().toStdString();

	// Refusing the question puts the box back, and the warning stays.
	dialogs->answers.push_back(QMessageBox::No);
	ignore->click();
	Deliver();
	EXPECT_FALSE(ignore->isChecked());
	EXPECT_TRUE(Warning().contains(limit)) << Warning().toStdString();
	// Nothing was applied in this test. The warnings followed the state of the form while the
	// stored flag stayed off.
	EXPECT_FALSE(config_get_bool(Profile(), "Stream1", "IgnoreRecommended"));
}

TEST_F(OutputPage, TheBitrateWarningsFollowTheServiceChosenOnTheStreamPage)
{
	StreamToLimitedService();
	SetSimple("VBitrate", 6000);
	OpenDialog();
	const QString limit = LocaleString("Basic.Settings.Output.Simple.Warn.VideoBitrate").arg(4500);
	ASSERT_TRUE(Warning().contains(limit)) << Warning().toStdString();
	// A custom server promises no limits, even before it is saved.
	StreamUi().service->setCurrentIndex(0);
	Deliver();
	// Still above the old limit of 4500, so a missing warning can come only from the change of
	// service and not from a lower bitrate. The edit also makes the page check its warnings once
	// more.
	Output().simpleOutputVBitrate->setValue(6500);
	EXPECT_FALSE(Warning().contains(LocaleString("Basic.Settings.Output.Simple.Warn.VideoBitrate").arg(4500)))
		<< Warning().toStdString();
}

TEST_F(OutputPage, AnMp4OrMovRecordingNotesWhatTheRemuxBoxRecords)
{
	OpenDialog();
	Ui::VUKBasicSettingsOutput &o = Output();
	QCheckBox *autoRemux = VUKBasicSettingsTestAccess::Advanced(*dialog).autoRemux;
	// Both texts come from one template. The noted one puts the extra remark behind the format
	// name inside the same placeholder.
	const QString plain = LocaleString("Basic.Settings.Advanced.AutoRemux").arg("mp4");
	const QString noted = LocaleString("Basic.Settings.Advanced.AutoRemux")
				      .arg("mp4 " + LocaleString("Basic.Settings.Advanced.AutoRemux.MP4"));
	// The order alternates between the two texts, so each selection has to change the label and a
	// missed update cannot go unnoticed.
	const std::pair<const char *, QString> cases[] = {
		{"mov", noted},
		{"mkv", plain},
		{"mp4", noted},
		{"hybrid_mp4", plain},
	};
	for (const auto &[format, text] : cases) {
		SelectData(o.simpleOutRecFormat, format);
		// Guards against a format that is not in the list, which SelectData() would turn into an
		// empty choice without a word.
		ASSERT_EQ(o.simpleOutRecFormat->currentData().toString(), format);
		EXPECT_EQ(autoRemux->text(), text) << format;
	}
	// A lossless recording has no format to note.
	SelectData(o.simpleOutRecFormat, "mp4");
	// Choosing Lossless asks first. Without the Yes the quality would go back and the noted text
	// would remain.
	dialogs->answers.push_back(QMessageBox::Yes);
	SelectData(o.simpleOutRecQuality, "Lossless");
	EXPECT_EQ(autoRemux->text(), plain);
}

TEST_F(OutputPage, SavingNeedsARecordingTrackUnlessTheRecordingHasOne)
{
	struct Tracks {
		const char *quality;
		const char *format;
		bool blocked;
	};
	// The first two let the user pick tracks freely, so an empty choice blocks the save. An flv
	// recording and the Stream quality use the single track choice, which the unchecked box does
	// not affect.
	const Tracks cases[] = {
		{"HQ", "mkv", true},
		{"Lossless", "mkv", true},
		{"HQ", "flv", false},
		{"Stream", "mkv", false},
	};
	for (const Tracks &c : cases) {
		SetSimple("RecQuality", c.quality);
		SetSimple("RecFormat2", c.format);
		// Stored anew for each case, since a save that goes through leaves 0 behind and the box
		// would then have nothing to uncheck.
		SetSimple("RecTracks", 1);
		OpenDialog();
		// Messages from earlier rounds are still listed, and the counts below are meant for this
		// round alone.
		dialogs->boxes.clear();
		Output().simpleOutRecTrack1->setChecked(false);
		ClickButton(QDialogButtonBox::Apply);
		if (c.blocked) {
			ASSERT_EQ(dialogs->boxes.size(), 1u) << c.quality << " " << c.format;
			EXPECT_EQ(dialogs->boxes[0].title, LocaleString("OutputWarnings.NoTracksSelectedOnExit.Title"));
			EXPECT_EQ(config_get_int(Profile(), "SimpleOutput", "RecTracks"), 1);
		} else {
			EXPECT_TRUE(dialogs->boxes.empty()) << c.quality << " " << c.format;
			// A save that goes through writes the empty mask as it is. The blocked one above
			// leaves the stored 1 alone.
			EXPECT_EQ(config_get_int(Profile(), "SimpleOutput", "RecTracks"), 0);
		}
		dialog.reset();
	}
}

TEST_F(OutputPage, BrowseReplacesThePathUnlessCancelled)
{
	SetSimple("FilePath", "/start/here");
	OpenDialog();
	dialogs->folderAnswers = {"/chosen/folder"};
	Output().simpleOutputBrowse->click();
	ASSERT_EQ(dialogs->folderRequests.size(), 1u);
	EXPECT_EQ(dialogs->folderRequests[0].caption, LocaleString("Basic.Settings.Output.SelectDirectory"));
	EXPECT_EQ(dialogs->folderRequests[0].startFolder, "/start/here");
	EXPECT_EQ(Output().simpleOutputPath->text(), "/chosen/folder");
	EXPECT_TRUE(ApplyButton()->isEnabled());

	// The single queued answer was used up by the first click, so this one counts as cancelled and
	// the chosen path stays.
	Output().simpleOutputBrowse->click();
	EXPECT_EQ(dialogs->folderRequests.size(), 2u);
	EXPECT_EQ(Output().simpleOutputPath->text(), "/chosen/folder");
}

TEST_F(OutputPage, ReplayBufferEstimateFollowsTheStreamBitrates)
{
	SetSimple("VBitrate", 6000);
	SetSimple("ABitrate", 160);
	SetSimple("RecRBTime", 20);
	OpenDialog();
	Ui::VUKBasicSettingsOutput &o = Output();
	// The numbers agree with (6000 + 160) kbit/s * 20 s = 123200 kbit, or 15400000 bytes, which is
	// 14.7 when divided by 1024 * 1024 and is cut to 14.
	EXPECT_EQ(o.simpleRBEstimate->text(), LocaleString("Basic.Settings.Output.ReplayBuffer.Estimate").arg(14));
	// As long as the bitrates are known the size follows from the duration, so there is no memory
	// limit to set.
	EXPECT_TRUE(o.simpleRBMegsMax->isHidden());
	o.simpleRBSecMax->setValue(40);
	// Twice the duration gives 30800000 bytes, or 29.4, cut to 29. Doubling the already rounded 14
	// would give 28.
	EXPECT_EQ(o.simpleRBEstimate->text(), LocaleString("Basic.Settings.Output.ReplayBuffer.Estimate").arg(29));

	SelectData(o.simpleOutRecQuality, "HQ");
	// With its own quality setting the recording has no fixed bitrate, so no size can be worked
	// out and the memory limit appears in its place.
	EXPECT_EQ(o.simpleRBEstimate->text(), LocaleString("Basic.Settings.Output.ReplayBuffer.EstimateUnknown"));
	EXPECT_FALSE(o.simpleRBMegsMax->isHidden());
	// The maximum depends on the memory of the machine that runs the test, so it is computed and
	// not written as a number.
	EXPECT_EQ(o.simpleRBMegsMax->maximum(), int(ReplayBufferMemoryCeiling(os_get_sys_total_size())));
}

TEST_F(OutputPage, AnEstimatePastTheMemoryCeilingIsAWarning)
{
	// The largest bitrate and the longest duration that the boxes accept, which comes to more than
	// two million megabytes.
	SetSimple("VBitrate", 1000000);
	SetSimple("RecRBTime", 21600);
	OpenDialog();
	QLabel *estimate = Output().simpleRBEstimate;
	const int64_t ceiling = ReplayBufferMemoryCeiling(os_get_sys_total_size());
	const int64_t megabytes =
		ReplayBufferEstimate(1000000, Output().simpleOutputABitrate->currentText().toInt(), 21600);
	// The ceiling depends on the machine. If it were above the estimate, the warning checked below
	// would rightly be missing, so the test stops here first.
	ASSERT_GT(megabytes, ceiling);
	EXPECT_EQ(estimate->text(),
		  LocaleString("Basic.Settings.Output.ReplayBuffer.EstimateTooLarge").arg(megabytes).arg(ceiling));
	EXPECT_EQ(estimate->property("class").toString(), "text-warning");
}

TEST_F(OutputPage, AutomaticReplayOptionsNeedTheReplayBuffer)
{
	SetSimple("RecRB", "false");
	OpenDialog();
	// The replay options sit on the General page but depend on a box on the Output page, so the
	// two pages are tested together.
	Ui::VUKBasicSettingsGeneral &g = General();
	EXPECT_FALSE(g.replayWhileStreaming->isEnabled());
	Output().simpleReplayBuf->setChecked(true);
	EXPECT_TRUE(g.replayWhileStreaming->isEnabled());
	// This option needs the replay buffer and also the option above it. The test does not fix
	// whether that one is checked and compares the two states instead.
	EXPECT_EQ(g.keepReplayStreamStops->isEnabled(), g.replayWhileStreaming->isChecked());
	Output().simpleReplayBuf->setChecked(false);
	EXPECT_FALSE(g.replayWhileStreaming->isEnabled());
	// Switching the buffer off disables both options, whatever the state of the first one.
	EXPECT_FALSE(g.keepReplayStreamStops->isEnabled());
}
