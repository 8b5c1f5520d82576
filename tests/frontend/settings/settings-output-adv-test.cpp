// The advanced output mode's streaming and recording tabs: their keys loaded and saved as the
// output handler reads them, the encoder settings views and files, the container checks and the
// recording warnings.
#include "settings-output-adv-fixture.hpp"

#include "common/locale-string.hpp"
#include "dialogs/vuk-properties-view.hpp"

#include "libvuk/vuk.h"

#include <QStandardItemModel>

#include <filesystem>

namespace {

using Access = VUKBasicSettingsTestAccess;

// Returns -1 without a view, a value no type here has as its default. With a view, the type's
// default counts when the settings hold no bitrate of their own.
long long ViewBitrate(VUKPropertiesView *view)
{
	return view ? vuk_data_get_int(view->Settings(), "bitrate") : -1;
}

TEST_F(AdvancedOutputPage, TheFormHasItsTabsAndConnectsItsPages)
{
	OpenDialog();
	Ui::VUKBasicSettingsOutputAdv &a = AdvOutput();
	ASSERT_EQ(a.advOutTabs->count(), 4);
	EXPECT_EQ(a.advOutTabs->widget(0), a.advOutputStreamTab);
	EXPECT_EQ(a.advOutTabs->widget(1), a.advOutputRecordTab);
	EXPECT_EQ(a.advOutTabs->widget(2), a.advOutputAudioTracksTab);
	EXPECT_EQ(a.advOutTabs->widget(3), a.advOutputReplayTab);
	EXPECT_EQ(a.advOutTabs->currentIndex(), 0);

	// The recording type and the FFmpeg output type each drive a stacked widget of their own, so
	// both signal connections are checked here.
	a.advOutRecType->setCurrentIndex(1);
	EXPECT_EQ(a.stackedWidget->currentWidget(), a.advOutRecFFmpegPage);
	a.advOutFFType->setCurrentIndex(1);
	EXPECT_EQ(a.stackedWidget_2->currentWidget(), a.page_8);
	// isHidden() looks at the widget's own flag, so the check works although the recording tab is
	// not the current one.
	EXPECT_TRUE(a.advOutFFNoSpace->isHidden());
	a.advOutFFUseRescale->setChecked(true);
	EXPECT_TRUE(a.advOutFFRescale->isEnabled());
	a.advOutSplitFile->setChecked(true);
	EXPECT_TRUE(a.advOutSplitFileType->isEnabled());
	EXPECT_EQ(a.advRBSecMax->minimum(), 5);
	EXPECT_EQ(a.advRBSecMax->maximum(), 21600);
	EXPECT_EQ(a.advOutSplitFileSize->maximum(), 1073741824);
}

TEST_F(AdvancedOutputPage, LoadsTheStoredKeysWithTheirLenientSpellings)
{
	config_t *p = Profile();
	// Lower case on purpose: the page itself saves the type capitalised, as in "Standard", yet
	// must accept this spelling. The same goes for "size" below.
	config_set_string(p, "AdvOut", "RecType", "ffmpeg");
	config_set_string(p, "AdvOut", "RecSplitFileType", "size");
	config_set_bool(p, "AdvOut", "RecSplitFile", true);
	// There is no track 9. The page is expected to fall back to the first track instead of leaving
	// the choice empty.
	config_set_uint(p, "AdvOut", "FLVTrack", 9);
	config_set_uint(p, "AdvOut", "TrackIndex", 3);
	// A bit mask with track 1 in the lowest bit: 5 is binary 101, so tracks 1 and 3 are checked
	// and track 2 is not. RecTracks below works alike, where 6 is binary 110 and means tracks 2
	// and 3. TrackIndex is a plain number counted from 1.
	config_set_uint(p, "AdvOut", "StreamMultiTrackAudioMixes", 5);
	config_set_uint(p, "AdvOut", "RecTracks", 6);
	config_set_int(p, "AdvOut", "RescaleFilter", 4);
	config_set_string(p, "AdvOut", "RescaleRes", "1280x720");
	// The format list has no such entry, so the box ends up with no selection.
	config_set_string(p, "AdvOut", "RecFormat2", "avi");
	config_set_string(p, "AdvOut", "RecFilePath", "/videos");
	OpenDialog();
	Ui::VUKBasicSettingsOutputAdv &a = AdvOutput();

	EXPECT_EQ(a.advOutRecType->currentIndex(), 1);
	EXPECT_EQ(a.advOutSplitFileType->currentIndex(), 1);
	// isVisibleTo() asks whether the field would show if the container did, so the recording tab
	// need not be in front.
	EXPECT_TRUE(a.advOutSplitFileSize->isVisibleTo(a.advOutRecTopContainer));
	EXPECT_FALSE(a.advOutSplitFileTime->isVisibleTo(a.advOutRecTopContainer));
	EXPECT_TRUE(a.flvTrack1->isChecked());
	EXPECT_TRUE(a.advOutTrack3->isChecked());
	EXPECT_FALSE(a.advOutTrack1->isChecked());
	EXPECT_TRUE(a.advOutMultiTrack1->isChecked());
	EXPECT_FALSE(a.advOutMultiTrack2->isChecked());
	EXPECT_TRUE(a.advOutMultiTrack3->isChecked());
	EXPECT_FALSE(a.advOutRecTrack1->isChecked());
	EXPECT_TRUE(a.advOutRecTrack2->isChecked());
	EXPECT_TRUE(a.advOutRecTrack3->isChecked());
	EXPECT_EQ(a.advOutRescaleFilter->currentData().toInt(), 4);
	EXPECT_TRUE(a.advOutRescale->isEnabled());
	EXPECT_EQ(a.advOutRescale->currentText(), "1280x720");
	EXPECT_EQ(a.advOutRecFormat->currentIndex(), -1);
	EXPECT_EQ(a.advOutRecPath->text(), "/videos");
	// Loading must not count as an edit, even where the page cannot show the stored value, as with
	// track 9 and "avi".
	EXPECT_FALSE(Access::OutputsChanged(*dialog));
	EXPECT_FALSE(ApplyButton()->isEnabled());
}

TEST_F(AdvancedOutputPage, SavingWritesTheAlwaysWrittenKeysAndOnlyTheTouchedOthers)
{
	config_set_string(Profile(), "AdvOut", "RecFormat2", "avi");
	config_set_string(Profile(), "AdvOut", "RecEncoder", "test_h264");
	// A marker that no widget would produce. If the page wrote one of these keys back, the text
	// would be replaced and the last loop would notice.
	for (const char *key : {"RecFilePath", "RecRescaleRes", "RecSplitFileTime", "FFURL"})
		config_set_string(Profile(), "AdvOut", key, "untouched");
	OpenDialog();
	Ui::VUKBasicSettingsOutputAdv &a = AdvOutput();
	// With the unknown "avi" stored, no container is selected, so even an encoder type that exists
	// is dropped from the choice.
	EXPECT_EQ(a.advOutRecEncoder->currentIndex(), -1) << "no container holds it";
	a.advOutTrack2->setChecked(true);
	a.advOutRecTrack4->setChecked(true);
	a.flvTrack5->setChecked(true);
	a.advOutMuxCustom->setText("movflags=faststart");
	// The container comes before the encoders, because the encoder choice depends on it and was
	// emptied for want of one.
	SelectData(a.advOutRecFormat, "mkv");
	SelectData(a.advOutRecEncoder, "test_h264");
	SelectData(a.advOutRecAEncoder, "ffmpeg_aac");
	ClickButton(QDialogButtonBox::Apply);

	EXPECT_TRUE(dialogs->boxes.empty());
	// The stream track is saved as its number, so track 2 gives "2".
	EXPECT_STREQ(Saved("TrackIndex"), "2");
	// This key was not touched in the form but is saved all the same, as are RecType,
	// RecSplitFileType and the FFmpeg keys checked below.
	EXPECT_STREQ(Saved("StreamMultiTrackAudioMixes"), "1");
	EXPECT_STREQ(Saved("RecType"), "Standard");
	EXPECT_STREQ(Saved("RecSplitFileType"), "Time");
	// Track 1 was checked from the start and track 4 was added: 1 + 8 = 9. The FLV track below is
	// a single choice and is saved as its number, 5.
	EXPECT_STREQ(Saved("RecTracks"), "9");
	EXPECT_STREQ(Saved("FLVTrack"), "5");
	EXPECT_STREQ(Saved("FFOutputToFile"), "true");
	EXPECT_STREQ(Saved("FFAudioMixes"), "1");
	EXPECT_STREQ(Saved("RecMuxerCustom"), "movflags=faststart");
	EXPECT_STREQ(Saved("RecFormat2"), "mkv");
	EXPECT_STREQ(Saved("RecEncoder"), "test_h264");
	for (const char *key : {"RecFilePath", "RecRescaleRes", "RecSplitFileTime", "FFURL"})
		EXPECT_STREQ(Saved(key), "untouched") << key;
}

TEST_F(AdvancedOutputPage, AnEncoderKeepsItsSavedSettingsOnlyForTheEncoderTheyBelongTo)
{
	config_set_string(Profile(), "AdvOut", "Encoder", "test_h264");
	// The file carries no encoder id. It belongs to whichever type the Encoder key names, here
	// test_h264.
	WriteFile(studio_config / "basic/profiles/Test/streamEncoder.json", "{\"bitrate\":1234}");
	OpenDialog();
	Ui::VUKBasicSettingsOutputAdv &a = AdvOutput();
	EXPECT_EQ(a.advOutEncoder->currentData().toString(), "test_h264");
	EXPECT_EQ(ViewBitrate(Access::StreamEncoderView(*dialog)), 1234);

	SelectData(a.advOutEncoder, "test_hevc");
	// 4000 is the default of test_hevc. Showing 1234 here would mean that the settings of one
	// encoder had leaked into another.
	EXPECT_EQ(ViewBitrate(Access::StreamEncoderView(*dialog)), 4000);
	// Going back to the saved encoder brings its file's bitrate back, so the detour through
	// another type loses nothing while nothing has been applied.
	SelectData(a.advOutEncoder, "test_h264");
	EXPECT_EQ(ViewBitrate(Access::StreamEncoderView(*dialog)), 1234);

	SelectData(a.advOutEncoder, "test_hevc");
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_STREQ(Saved("Encoder"), "test_hevc");
	// The view holds the new type's defaults, which the file leaves to the type.
	EXPECT_EQ(ProfileFolderFile("streamEncoder.json"), "{}");
}

TEST_F(AdvancedOutputPage, RecordingWithTheStreamEncoderNeitherReadsNorWritesItsFile)
{
	config_set_string(Profile(), "AdvOut", "RecEncoder", "none");
	WriteFile(studio_config / "basic/profiles/Test/recordEncoder.json", "{\"bitrate\":777}");
	OpenDialog();
	Ui::VUKBasicSettingsOutputAdv &a = AdvOutput();
	// "none" stands for using the stream encoder, which has no recording settings of its own to
	// show, so no view is made.
	EXPECT_EQ(Access::RecordEncoderView(*dialog), nullptr);
	EXPECT_EQ(a.advOutRecEncoder->currentIndex(), 0);
	EXPECT_FALSE(a.advOutRecEncoderProps->isVisibleTo(a.advOutRecStandard));

	// An unrelated edit, there to make the page save. The recording encoder's file must come
	// through that save unchanged.
	a.advOutMuxCustom->setText("x");
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_EQ(ProfileFolderFile("recordEncoder.json"), "{\"bitrate\":777}");

	SelectData(a.advOutRecEncoder, "test_hevc");
	ASSERT_NE(Access::RecordEncoderView(*dialog), nullptr);
	// The 777 in the file was stored while "none" was the encoder, so the newly chosen type starts
	// from its default of 4000.
	EXPECT_EQ(ViewBitrate(Access::RecordEncoderView(*dialog)), 4000) << "not the file of another encoder";
	EXPECT_TRUE(a.advOutRecEncoderProps->isVisibleTo(a.advOutRecStandard));
	// Changes the view's settings directly, without its widgets. The encoder selection before it
	// has already given Apply something to save.
	vuk_data_set_int(Access::RecordEncoderView(*dialog)->Settings(), "bitrate", 3000);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_STREQ(Saved("RecEncoder"), "test_hevc");
	// The file holds just the bitrate that was set. The rate_control default is left out, as
	// defaults are not saved.
	EXPECT_EQ(ProfileFolderFile("recordEncoder.json"), "{\"bitrate\":3000}");
}

TEST_F(AdvancedOutputPage, ASavedEncoderThatTheListsLeaveOutIsShownFirstWithItsMarker)
{
	// One type is marked deprecated and the other internal. The lists leave out both kinds unless
	// the profile already uses such a type.
	config_set_string(Profile(), "AdvOut", "Encoder", "test_old");
	config_set_string(Profile(), "AdvOut", "RecEncoder", "test_internal");
	OpenDialog();
	Ui::VUKBasicSettingsOutputAdv &a = AdvOutput();
	EXPECT_EQ(a.advOutEncoder->currentIndex(), 0);
	EXPECT_EQ(a.advOutEncoder->currentData().toString(), "test_old");
	EXPECT_EQ(a.advOutEncoder->currentText(), "Test Old (" + LocaleString("Deprecated") + ")");
	// Index 1 rather than 0, because the stream encoder entry keeps the first place in the
	// recording list.
	EXPECT_EQ(a.advOutRecEncoder->currentIndex(), 1);
	EXPECT_EQ(a.advOutRecEncoder->currentData().toString(), "test_internal");
}

TEST_F(AdvancedOutputPage, AnUnknownRecordingEncoderLeavesTheChoiceEmptyAndBlocksSaving)
{
	config_set_string(Profile(), "AdvOut", "RecEncoder", "gone_encoder");
	OpenDialog();
	Ui::VUKBasicSettingsOutputAdv &a = AdvOutput();
	EXPECT_EQ(a.advOutRecEncoder->currentIndex(), -1);
	// Calls the check directly instead of clicking Apply, so it runs without an edit and its
	// result can be read.
	EXPECT_FALSE(Access::ValidateOutput(*dialog));
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, LocaleString("CodecCompat.CodecMissingOnExit.Title"));

	// Picking the stream encoder cures the missing codec, so the next refusal can come from the
	// tracks alone.
	SelectData(a.advOutRecEncoder, "none");
	a.advOutMultiTrack1->setChecked(false);
	EXPECT_FALSE(Access::ValidateOutput(*dialog));
	// The list of boxes keeps growing through the test, so the new message is the second one.
	ASSERT_EQ(dialogs->boxes.size(), 2u);
	EXPECT_EQ(dialogs->boxes[1].title, LocaleString("OutputWarnings.NoTracksSelectedOnExit.Title"));
	a.advOutMultiTrack1->setChecked(true);
	// With an encoder and a track chosen the check passes, which shows that the two refusals had
	// no other cause.
	EXPECT_TRUE(Access::ValidateOutput(*dialog));
}

TEST_F(AdvancedOutputPage, TheStreamProtocolChoosesBetweenOneTrackAndSeveral)
{
	struct Case {
		const char *protocol;
		bool multiTrack;
	};
	// "rist" shows that case does not matter, and "sr" that the beginning of a protocol's name is
	// not enough.
	const Case cases[] = {{"SRT", true}, {"rist", true}, {"RTMP", false}, {"sr", false}};
	for (const Case &c : cases) {
		// The service must be in place before the dialog opens, hence a new dialog for each
		// protocol.
		UseServiceWithProtocol(c.protocol);
		OpenDialog();
		QWidget *expected = c.multiTrack ? AdvOutput().streamMultiTracks : AdvOutput().streamSingleTracks;
		EXPECT_EQ(AdvOutput().advStreamTrackWidget->currentWidget(), expected) << c.protocol;
		// The old dialog goes before the next round replaces the service, and Deliver() follows so
		// that nothing pending from it reaches the next one.
		dialog.reset();
		Deliver();
	}
}

// One container with an encoder pair, and whether it can hold each of the two. The stored encoders
// are the ones looked up in the lists afterwards.
struct ContainerCase {
	const char *container;
	const char *videoEncoder;
	const char *audioEncoder;
	bool videoFits;
	bool audioFits;
};

TEST_F(AdvancedOutputPage, EncodersTheContainerCannotHoldAreGreyedMarkedAndDropped)
{
	// The rows cover a video misfit (HEVC in flv), audio misfits (Opus in mov, MP3 in hls) and two
	// containers that hold both, so neither verdict can depend on the other.
	const ContainerCase cases[] = {
		{"flv", "test_hevc", "ffmpeg_aac", false, true},  {"mkv", "test_hevc", "ffmpeg_opus", true, true},
		{"mov", "test_h264", "ffmpeg_opus", true, false}, {"mp4", "test_h264", "test_mp3", true, true},
		{"hls", "test_hevc", "test_mp3", true, false},
	};
	for (const ContainerCase &c : cases) {
		config_set_string(Profile(), "AdvOut", "RecFormat2", c.container);
		config_set_string(Profile(), "AdvOut", "RecEncoder", c.videoEncoder);
		config_set_string(Profile(), "AdvOut", "RecAudioEncoder", c.audioEncoder);
		OpenDialog();
		Ui::VUKBasicSettingsOutputAdv &a = AdvOutput();
		const QString containerText = a.advOutRecFormat->currentText();
		// Built from the text the format box shows, not from the stored id such as "flv", because
		// the marker names the container as the user sees it.
		const QString marker = " " + LocaleString("CodecCompat.Incompatible").arg(containerText);
		auto *video = qobject_cast<QStandardItemModel *>(a.advOutRecEncoder->model());
		auto *audio = qobject_cast<QStandardItemModel *>(a.advOutRecAEncoder->model());
		// The lookup goes by data and not by selection, since an unfit encoder is still in the
		// list while the box has nothing selected.
		QStandardItem *videoItem = video->item(a.advOutRecEncoder->findData(c.videoEncoder));
		QStandardItem *audioItem = audio->item(a.advOutRecAEncoder->findData(c.audioEncoder));

		EXPECT_EQ(videoItem->isEnabled(), c.videoFits) << c.container;
		EXPECT_EQ(audioItem->isEnabled(), c.audioFits) << c.container;
		EXPECT_EQ(videoItem->text().endsWith(marker), !c.videoFits) << c.container;
		EXPECT_EQ(audioItem->text().endsWith(marker), !c.audioFits) << c.container;
		// Being greyed out is not enough: an encoder that does not fit must also lose its
		// selection, or the page could be saved with it.
		EXPECT_EQ(a.advOutRecEncoder->currentIndex() >= 0, c.videoFits) << c.container;
		EXPECT_EQ(a.advOutRecAEncoder->currentIndex() >= 0, c.audioFits) << c.container;
		// The label may be missing, or be there for another reason, so both its presence and its
		// text are looked at.
		const bool warned = RecordingWarning() && RecordingWarning()->text().contains(
								  LocaleString("OutputWarnings.CodecIncompatible"));
		// One misfit of either kind is enough for the warning. For flv the audio fits and the
		// video does not, so it is expected.
		EXPECT_EQ(warned, !(c.videoFits && c.audioFits)) << c.container;
		dialog.reset();
		Deliver();
	}
}

TEST_F(AdvancedOutputPage, TheStreamEncoderEntryIsCheckedAsTheStreamEncoder)
{
	// The entry for "none" has no codec of its own. It is judged by the stream encoder, and HEVC
	// does not go into flv.
	config_set_string(Profile(), "AdvOut", "Encoder", "test_hevc");
	config_set_string(Profile(), "AdvOut", "RecEncoder", "none");
	config_set_string(Profile(), "AdvOut", "RecFormat2", "flv");
	OpenDialog();
	Ui::VUKBasicSettingsOutputAdv &a = AdvOutput();
	const QString expected = LocaleString("Basic.Settings.Output.Adv.Recording.UseStreamEncoder") + " " +
				 LocaleString("CodecCompat.Incompatible").arg(a.advOutRecFormat->currentText());
	// Entry 0 keeps its place and gets the marker, while the selection below is dropped as for any
	// unfit encoder.
	EXPECT_EQ(a.advOutRecEncoder->itemText(0), expected);
	EXPECT_EQ(a.advOutRecEncoder->currentIndex(), -1);
}

TEST_F(AdvancedOutputPage, TheRecordingWarningNamesTheWorstProblem)
{
	// Two problems at once: sharing the stream encoder rules out pausing, and no track is
	// selected. The second is the worse one, so it alone is shown.
	config_set_string(Profile(), "AdvOut", "RecEncoder", "none");
	config_set_uint(Profile(), "AdvOut", "RecTracks", 0);
	config_set_string(Profile(), "AdvOut", "RecFormat2", "mkv");
	OpenDialog();
	Ui::VUKBasicSettingsOutputAdv &a = AdvOutput();
	// The label is fetched anew after each change, because a check may replace it or leave none.
	ASSERT_NE(RecordingWarning(), nullptr);
	EXPECT_EQ(RecordingWarning()->text(), LocaleString("OutputWarnings.NoTracksSelected"));
	EXPECT_EQ(RecordingWarning()->property("class").toString(), "text-danger");
	EXPECT_EQ(a.advRecTrackWidget->currentWidget(), a.recTracks);

	// flv has its own choice of a single track, so the empty RecTracks no longer matters and the
	// milder pause warning comes through.
	SelectData(a.advOutRecFormat, "flv");
	ASSERT_NE(RecordingWarning(), nullptr);
	EXPECT_EQ(RecordingWarning()->text(), LocaleString("OutputWarnings.CannotPause"));
	EXPECT_EQ(RecordingWarning()->property("class").toString(), "text-warning");
	EXPECT_EQ(a.advRecTrackWidget->currentWidget(), a.flvTracks);

	SelectData(a.advOutRecFormat, "mp4");
	// mp4 goes back to the track boxes, which are still empty. Without this click the missing
	// track would hide the two warnings expected next.
	a.advOutRecTrack1->click();
	ASSERT_NE(RecordingWarning(), nullptr);
	EXPECT_EQ(RecordingWarning()->text(),
		  LocaleString("OutputWarnings.CannotPause") + "\n\n" + LocaleString("OutputWarnings.MP4Recording"));

	// An encoder of its own lets the recording pause, and mkv ends the mp4 note. With both causes
	// gone there is no label left.
	SelectData(a.advOutRecEncoder, "test_h264");
	SelectData(a.advOutRecFormat, "mkv");
	EXPECT_EQ(RecordingWarning(), nullptr);
}

TEST_F(AdvancedOutputPage, TheBrowseButtonReplacesTheFolderOnlyWhenOneIsChosen)
{
	config_set_string(Profile(), "AdvOut", "RecFilePath", "/start");
	OpenDialog();
	Ui::VUKBasicSettingsOutputAdv &a = AdvOutput();
	// No folder answer is queued yet, so this request ends as if the user had cancelled, and the
	// path has to stay.
	a.advOutRecPathBrowse->click();
	ASSERT_EQ(dialogs->folderRequests.size(), 1u);
	EXPECT_EQ(dialogs->folderRequests[0].startFolder, "/start");
	EXPECT_EQ(dialogs->folderRequests[0].caption, LocaleString("Basic.Settings.Output.SelectDirectory"));
	EXPECT_EQ(a.advOutRecPath->text(), "/start");

	dialogs->folderAnswers.push_back("/chosen");
	a.advOutRecPathBrowse->click();
	EXPECT_EQ(a.advOutRecPath->text(), "/chosen");
}

} // namespace
