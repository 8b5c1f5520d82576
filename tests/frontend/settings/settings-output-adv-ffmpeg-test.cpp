// The custom output page: FFmpeg's muxers and encoders offered, the codec lists following the
// format and the compatibility switch, and its keys loaded and saved.
#include "settings-output-adv-fixture.hpp"

#include "common/locale-string.hpp"
#include "settings/ffmpeg-formats.hpp"

namespace {

// Checks the custom output page against the muxers and encoders of the FFmpeg library in use.
// Values that depend on that library are read from the format and codec objects kept as item data
// in the combo boxes, not written down as constants. Tests either choose a format on the open page
// and apply it, or set the profile's keys first and then open the dialog. Entry 0 of the format
// list stands for the default and carries no format, so searches start at 1 and give -1 for a
// muxer that is not offered.
class CustomOutputPage : public AdvancedOutputPage {
      protected:
	int FormatIndex(const char *name)
	{
		QComboBox *formats = AdvOutput().advOutFFFormat;
		for (int i = 1; i < formats->count(); i++)
			if (FFmpegNamesEqual(formats->itemData(i).value<FFmpegFormat>().name, name))
				return i;
		return -1;
	}
	void ChooseFormat(const char *name)
	{
		const int index = FormatIndex(name);
		// An index of -1 would clear the selection instead of failing, so it is stopped here.
		ASSERT_GE(index, 0) << name;
		AdvOutput().advOutFFFormat->setCurrentIndex(index);
		Deliver();
	}
	static FFmpegCodec CurrentCodec(QComboBox *box) { return box->currentData().value<FFmpegCodec>(); }
};

TEST(FFmpegNames, AreEqualWhenBothAreEmptyOrTheSameBytes)
{
	struct Case {
		const char *a;
		const char *b;
		bool equal;
	};
	// Null and the empty string count as the same empty name, while a difference in case or a
	// trailing space sets two names apart.
	const Case cases[] = {
		{nullptr, nullptr, true}, {nullptr, "", true},     {"", nullptr, true},   {"aac", "aac", true},
		{"aac", nullptr, false},  {nullptr, "aac", false}, {"aac", "AAC", false}, {"aac", "aac ", false},
	};
	for (const Case &c : cases)
		EXPECT_EQ(FFmpegNamesEqual(c.a, c.b), c.equal) << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
}

TEST_F(CustomOutputPage, TheFormatListNamesSingleMediaFormatsAndStartsWithTheDefault)
{
	OpenDialog();
	QComboBox *formats = AdvOutput().advOutFFFormat;
	EXPECT_EQ(formats->itemText(0), LocaleString("Basic.Settings.Output.Adv.FFmpeg.FormatDefault"));
	EXPECT_FALSE(formats->itemData(0).isValid());
	ASSERT_GE(FormatIndex("wav"), 0);
	// A format with sound alone gets a suffix naming that, while matroska, which takes both media,
	// shows its bare name.
	EXPECT_EQ(formats->itemText(FormatIndex("wav")),
		  "wav (" + LocaleString("Basic.Settings.Output.Adv.FFmpeg.FormatAudio") + ")");
	ASSERT_GE(FormatIndex("matroska"), 0);
	EXPECT_EQ(formats->itemText(FormatIndex("matroska")), "matroska");
	for (int i = 1; i < formats->count(); i++) {
		const auto format = formats->itemData(i).value<FFmpegFormat>();
		EXPECT_TRUE(format.HasAudio() || format.HasVideo()) << format.name;
		// The default entry at 0 stays on top whatever its text, so the sorted part starts at 1
		// and the first comparison is between 1 and 2.
		if (i > 1) {
			EXPECT_LE(formats->itemText(i - 1), formats->itemText(i));
		}
	}
}

TEST_F(CustomOutputPage, AFormatSelectsItsDefaultCodecsAndTheDefaultEntryEmptiesTheLists)
{
	OpenDialog();
	Ui::VUKBasicSettingsOutputAdv &a = AdvOutput();
	ChooseFormat("matroska");
	EXPECT_EQ(a.advOutFFFormatDesc->text(), "Matroska");
	const FFmpegCodec video = CurrentCodec(a.advOutFFVEncoder);
	const FFmpegFormat matroska = a.advOutFFFormat->currentData().value<FFmpegFormat>();
	// The codec chosen is the one the muxer itself names as its default, whichever that is in this
	// library.
	EXPECT_EQ(video.id, matroska.videoCodec);
	// Only the ending is compared, because the encoder's name in front of it comes from FFmpeg.
	EXPECT_TRUE(a.advOutFFVEncoder->currentText().endsWith(
		"(" + LocaleString("Basic.Settings.Output.Adv.FFmpeg.AVEncoderDefault") + ")"));
	EXPECT_EQ(a.advOutFFAEncoder->itemText(0), LocaleString("Basic.Settings.Output.Adv.FFmpeg.AVEncoderDisable"));
	EXPECT_TRUE(a.advOutFFVBitrate->isEnabled());

	a.advOutFFFormat->setCurrentIndex(0);
	EXPECT_EQ(a.advOutFFAEncoder->count(), 0);
	EXPECT_EQ(a.advOutFFVEncoder->count(), 0);
	EXPECT_EQ(a.advOutFFFormatDesc->text(), LocaleString("Basic.Settings.Output.Adv.FFmpeg.FormatDescDef"));
}

TEST_F(CustomOutputPage, IgnoringCompatibilityListsEveryEncoderOfTheMediaType)
{
	OpenDialog();
	Ui::VUKBasicSettingsOutputAdv &a = AdvOutput();
	ChooseFormat("wav");
	// Counted before the switch is set, as checking it refills the list.
	const int compatible = a.advOutFFAEncoder->count();
	EXPECT_FALSE(a.advOutFFVBitrate->isEnabled()) << "an audio-only format";
	a.advOutFFIgnoreCompat->setChecked(true);
	EXPECT_GT(a.advOutFFAEncoder->count(), compatible);
	const auto format = a.advOutFFFormat->currentData().value<FFmpegFormat>();
	int audioEncoders = 0;
	// The true asks for codecs regardless of the format, and the comparison adds 1 for an audio
	// codec and 0 for others.
	for (const FFmpegCodec &codec : GetFormatCodecs(format, true))
		audioEncoders += codec.type == FFmpegCodecType::AUDIO;
	// The disable entry comes on top; the format's default replaces its own plain entry.
	EXPECT_EQ(a.advOutFFAEncoder->count(), audioEncoders + 1);
}

TEST_F(CustomOutputPage, SavesTheFormatAndCodecsAndTheDisableEntryAsIdZero)
{
	OpenDialog();
	Ui::VUKBasicSettingsOutputAdv &a = AdvOutput();
	a.advOutRecType->setCurrentIndex(1);
	ChooseFormat("matroska");
	// Entry 0 is the disable entry, saved below as id 0 with an empty name.
	a.advOutFFAEncoder->setCurrentIndex(0);
	// The second type sends the output to a URL, which the profile stores as FFOutputToFile being
	// false.
	a.advOutFFType->setCurrentIndex(1);
	a.advOutFFURL->setText("srt://127.0.0.1:9000");
	a.advOutFFTrack2->setChecked(true);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_TRUE(dialogs->boxes.empty());

	const auto matroska = a.advOutFFFormat->currentData().value<FFmpegFormat>();
	EXPECT_STREQ(Saved("RecType"), "FFmpeg");
	EXPECT_STREQ(Saved("FFOutputToFile"), "false");
	EXPECT_STREQ(Saved("FFURL"), "srt://127.0.0.1:9000");
	EXPECT_STREQ(Saved("FFFormat"), "matroska");
	EXPECT_STREQ(Saved("FFFormatMimeType"), matroska.mimeType);
	EXPECT_STREQ(Saved("FFExtension"), "mkv");
	EXPECT_STREQ(Saved("FFAEncoderId"), "0");
	EXPECT_STREQ(Saved("FFAEncoder"), "");
	EXPECT_STREQ(Saved("FFVEncoderId"), std::to_string(matroska.videoCodec).c_str());
	EXPECT_STREQ(Saved("FFVEncoder"), CurrentCodec(a.advOutFFVEncoder).name);
	// The tracks are stored as bits: track 1 gives 1 and track 2 gives 2, together 3.
	EXPECT_STREQ(Saved("FFAudioMixes"), "3");

	a.advOutFFFormat->setCurrentIndex(0);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_STREQ(Saved("FFFormat"), "");
	// Null means that the key has no value at all, unlike the format name above, which is stored
	// as an empty string.
	EXPECT_EQ(Saved("FFExtension"), nullptr);
}

TEST_F(CustomOutputPage, LoadsTheStoredFormatAndEncodersAndForgetsAVanishedFormat)
{
	config_set_bool(Profile(), "AdvOut", "FFOutputToFile", true);
	config_set_string(Profile(), "AdvOut", "FFFormat", "matroska");
	config_set_string(Profile(), "AdvOut", "FFFormatMimeType", "video/x-matroska");
	// An empty name with id 0 is the form in which the disable entry is saved, so loading must
	// select that entry and not the format's default codec.
	config_set_string(Profile(), "AdvOut", "FFAEncoder", "");
	config_set_int(Profile(), "AdvOut", "FFAEncoderId", 0);
	// 6 is binary 110, so tracks 2 and 3 are on and track 1 is off.
	config_set_uint(Profile(), "AdvOut", "FFAudioMixes", 6);
	config_set_string(Profile(), "AdvOut", "FFFilePath", "/ff");
	OpenDialog();
	Ui::VUKBasicSettingsOutputAdv &a = AdvOutput();
	EXPECT_EQ(a.advOutFFFormat->currentIndex(), FormatIndex("matroska"));
	EXPECT_EQ(a.advOutFFAEncoder->currentIndex(), 0) << "the disable entry";
	EXPECT_FALSE(a.advOutFFTrack1->isChecked());
	EXPECT_TRUE(a.advOutFFTrack2->isChecked());
	EXPECT_TRUE(a.advOutFFTrack3->isChecked());
	EXPECT_EQ(a.advOutFFRecPath->text(), "/ff");
	dialog.reset();
	Deliver();

	// The other keys still describe matroska, but a name that no muxer matches leads to the
	// default entry, which leaves the encoder list empty.
	config_set_string(Profile(), "AdvOut", "FFFormat", "no_such_muxer");
	OpenDialog();
	EXPECT_EQ(AdvOutput().advOutFFFormat->currentIndex(), 0);
	EXPECT_EQ(AdvOutput().advOutFFVEncoder->count(), 0);
}

} // namespace
