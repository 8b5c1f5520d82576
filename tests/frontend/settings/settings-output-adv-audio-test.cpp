// The advanced output mode's audio tracks: the bitrates both audio encoders offer, capped for
// mono and stereo, the closest choice kept, and the track names.
#include "settings-output-adv-fixture.hpp"

namespace {

// Stores encoders, bitrates and a speaker layout in the profile, opens the dialog and checks what
// the track lists offer, select and write back. UseEncoders has to come before OpenDialog, since
// the page takes its start values from the profile as it loads; two tests then change the encoder
// or the layout on the open page. Whole lists are compared as texts in their order, so a missing,
// extra or misplaced bitrate fails.
QStringList Items(const QComboBox *box)
{
	QStringList items;
	for (int i = 0; i < box->count(); i++)
		items << box->itemText(i);
	return items;
}

class AdvancedOutputAudio : public AdvancedOutputPage {
      protected:
	void UseEncoders(const char *streaming, const char *recording, const char *layout = "Stereo")
	{
		config_set_string(Profile(), "AdvOut", "AudioEncoder", streaming);
		config_set_string(Profile(), "AdvOut", "RecAudioEncoder", recording);
		config_set_string(Profile(), "Audio", "ChannelSetup", layout);
	}
};

TEST_F(AdvancedOutputAudio, AStoredBitrateBetweenStepsLoadsAsTheNextHigherOne)
{
	UseEncoders("test_aac_low", "test_aac_low");
	config_set_uint(Profile(), "AdvOut", "Track2Bitrate", 96);
	config_set_string(Profile(), "AdvOut", "Track2Name", "Commentary");
	OpenDialog();
	EXPECT_EQ(Items(AdvOutput().advOutTrack2Bitrate), QStringList({"64", "128", "192"}));
	EXPECT_EQ(AdvOutput().advOutTrack2Bitrate->currentText(), "128");
	EXPECT_EQ(AdvOutput().advOutTrack2Name->text(), "Commentary");
}

TEST_F(AdvancedOutputAudio, StereoCapsTheListsAndAnOverTheCapBitrateFallsBackAndIsSaved)
{
	UseEncoders("ffmpeg_aac", "none");
	config_set_uint(Profile(), "AdvOut", "Track1Bitrate", 448);
	config_set_uint(Profile(), "AdvOut", "Track3Bitrate", 256);
	OpenDialog();
	// The profile is changed behind the open dialog. The page still shows 256, so writing the
	// untouched track would replace the 255, and its survival proves that it was skipped.
	config_set_uint(Profile(), "AdvOut", "Track3Bitrate", 255);
	QComboBox *track1 = AdvOutput().advOutTrack1Bitrate;
	EXPECT_EQ(Items(track1), QStringList({"32", "64", "96", "128", "160", "192", "256", "320"}));
	// 448 is above the stereo limit of 320 and falls back to 160, not to the limit itself. The box
	// is marked as changed so that Apply stores the new value.
	EXPECT_EQ(track1->currentText(), "160");
	EXPECT_TRUE(WidgetChanged(track1));
	EXPECT_EQ(AdvOutput().advOutTrack3Bitrate->currentText(), "256");
	EXPECT_FALSE(WidgetChanged(AdvOutput().advOutTrack3Bitrate));

	AdvOutput().advOutTrack1Name->setText("Game");
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_STREQ(Saved("Track1Bitrate"), "160");
	EXPECT_STREQ(Saved("Track3Bitrate"), "255") << "an untouched track is not written";
	EXPECT_STREQ(Saved("Track1Name"), "Game");
}

TEST_F(AdvancedOutputAudio, SurroundKeepsTheWholeList)
{
	UseEncoders("ffmpeg_aac", "ffmpeg_aac", "5.1");
	config_set_uint(Profile(), "AdvOut", "Track1Bitrate", 448);
	OpenDialog();
	// The list has three entries more than the eight offered for stereo.
	EXPECT_EQ(AdvOutput().advOutTrack1Bitrate->count(), 11);
	EXPECT_EQ(AdvOutput().advOutTrack1Bitrate->currentText(), "448");
}

TEST_F(AdvancedOutputAudio, TheListsOfferWhatBothEncodersOffer)
{
	struct Case {
		const char *streaming;
		const char *recording;
		QStringList offered;
	};
	// A recording encoder of "none" sets no limit of its own. Two real encoders leave the bitrates
	// they share, and the last pair shares none, so its list is empty.
	const Case cases[] = {
		{"test_aac_low", "none", {"64", "128", "192"}},
		{"ffmpeg_aac", "test_aac_low", {"64", "128", "192"}},
		{"test_aac_low", "test_aac_odd", {}},
	};
	for (const Case &c : cases) {
		UseEncoders(c.streaming, c.recording);
		OpenDialog();
		EXPECT_EQ(Items(AdvOutput().advOutTrack4Bitrate), c.offered) << c.streaming << " " << c.recording;
		// The dialog must be closed before the next case, as new profile values are picked up by a
		// newly opened one.
		dialog.reset();
		Deliver();
	}
}

TEST_F(AdvancedOutputAudio, ChangingAnAudioEncoderRefillsTheListsKeepingTheClosestChoice)
{
	UseEncoders("ffmpeg_aac", "none");
	config_set_uint(Profile(), "AdvOut", "Track1Bitrate", 96);
	OpenDialog();
	EXPECT_EQ(AdvOutput().advOutTrack1Bitrate->currentText(), "96");
	SelectData(AdvOutput().advOutAEncoder, "test_aac_low");
	EXPECT_EQ(Items(AdvOutput().advOutTrack1Bitrate), QStringList({"64", "128", "192"}));
	// 96 is 32 away from both 64 and 128, and the higher one wins.
	EXPECT_EQ(AdvOutput().advOutTrack1Bitrate->currentText(), "128");
}

TEST_F(AdvancedOutputAudio, ASpeakerLayoutOfTwoChannelsCapsAndStoresTheTracksAtOnce)
{
	UseEncoders("ffmpeg_aac", "ffmpeg_aac", "5.1");
	config_set_uint(Profile(), "AdvOut", "Track2Bitrate", 512);
	OpenDialog();
	Audio().channelSetup->setCurrentIndex(Audio().channelSetup->findText("Stereo"));
	Deliver();
	// The stored 512 is over the stereo limit and becomes 160 as soon as the layout changes, in
	// the box and in the profile.
	EXPECT_EQ(AdvOutput().advOutTrack2Bitrate->currentText(), "160");
	EXPECT_STREQ(Saved("Track2Bitrate"), "160") << "written before the page is applied";

	Audio().channelSetup->setCurrentIndex(Audio().channelSetup->findText("7.1"));
	Deliver();
	EXPECT_EQ(AdvOutput().advOutTrack2Bitrate->count(), 11);
}

} // namespace
