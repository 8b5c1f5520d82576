// The Audio page: the stored format and meters, their writes, the restart notice, the warnings, the
// device lists and the push-to-mute and push-to-talk rows.
#include "settings-fixture.hpp"

#include "app/startup-options.hpp"
#include "common/locale-string.hpp"

#include "libvuk/vuk.h"

#include <QFormLayout>
#include <QSpinBox>

namespace {

class AudioPage : public SettingsTest {
      protected:
	void SetUp() override
	{
		SettingsTest::SetUp();
		for (const char *id : {"wasapi_input_capture", "wasapi_output_capture"}) {
			const vuk_source_info info = AudioCaptureType(id);
			vuk_register_source(&info);
		}
	}

	void TearDown() override
	{
		// Every channel is cleared, not just those a test filled, because saving the page can put
		// sources of its own on channels, and these are not in the list below.
		for (uint32_t channel = 0; channel < MAX_CHANNELS; channel++)
			vuk_set_output_source(channel, nullptr);
		for (vuk_source *source : sources)
			vuk_source_release(source);
		sources.clear();
		// The base goes last, so that the sources are released while the library is still running.
		SettingsTest::TearDown();
	}

	vuk_source *AddSource(const char *id, const char *name, const char *device = nullptr)
	{
		VUKDataAutoRelease settings = vuk_data_create();
		// Without a device the key stays unset, so the source type's own default applies.
		if (device)
			vuk_data_set_string(settings, "device_id", device);
		vuk_source *source = vuk_source_create(id, name, settings, nullptr);
		// The list holds the reference, so callers use the returned pointer without releasing it.
		sources.push_back(source);
		return source;
	}

	std::vector<vuk_source *> sources;
};

TEST_F(AudioPage, ShowsTheStoredFormatAndMeters)
{
	struct StoredAudio {
		uint64_t sampleRate;
		const char *channels;
		double decay;
		QString rateShown;
		int channelIndex;
		int decayIndex;
	};
	// Values the page does not offer fall back to an entry: 32000 shows 44.1 kHz, "6.1" shows
	// index 1, Stereo, and a decay of 9.0 shows index 0.
	const StoredAudio cases[] = {
		{48000, "Stereo", 23.53, "48 kHz", 1, 0}, {44100, "Mono", 11.76, "44.1 kHz", 0, 1},
		{32000, "6.1", 8.57, "44.1 kHz", 1, 2},   {48000, "5.1", 9.0, "48 kHz", 5, 0},
		{48000, "7.1", 23.53, "48 kHz", 6, 0},    {48000, "2.1", 23.53, "48 kHz", 2, 0},
	};
	for (const StoredAudio &c : cases) {
		config_set_uint(Profile(), "Audio", "SampleRate", c.sampleRate);
		config_set_string(Profile(), "Audio", "ChannelSetup", c.channels);
		config_set_double(Profile(), "Audio", "MeterDecayRate", c.decay);
		config_set_uint(Profile(), "Audio", "PeakMeterType", 1);
		OpenDialog();
		EXPECT_EQ(Audio().sampleRate->currentText(), c.rateShown) << c.sampleRate;
		EXPECT_EQ(Audio().channelSetup->currentIndex(), c.channelIndex) << c.channels;
		EXPECT_EQ(Audio().meterDecayRate->currentIndex(), c.decayIndex) << c.decay;
		EXPECT_EQ(Audio().peakMeterType->currentIndex(), 1);
		// This also covers the fallbacks: showing another value than the stored one must not count
		// as an edit.
		EXPECT_FALSE(ApplyButton()->isEnabled()) << c.channels;
		dialog.reset();
	}
}

TEST_F(AudioPage, WritesTheChosenSampleRateChannelsAndMeters)
{
	struct AudioWrite {
		int rateIndex;
		int channelIndex;
		int decayIndex;
		uint64_t sampleRate;
		const char *channels;
		double decay;
	};
	const AudioWrite cases[] = {
		{0, 0, 1, 44100, "Mono", 11.76}, {1, 1, 2, 48000, "Stereo", 8.57}, {0, 3, 0, 44100, "4.0", 23.53},
		{1, 4, 1, 48000, "4.1", 11.76},  {1, 5, 2, 48000, "5.1", 8.57},    {0, 6, 0, 44100, "7.1", 23.53},
	};
	// Going from stereo to a surround layout asks for confirmation, so more than enough Yes
	// answers are queued for all the cases.
	dialogs->answers.assign(100, QMessageBox::Yes);
	for (const AudioWrite &c : cases) {
		// The seeds are chosen to differ from the values picked below, because a combo box sends
		// no signal when its index stays the same. Index 0 means 44100, so 48000 is stored first.
		config_set_uint(Profile(), "Audio", "SampleRate", c.rateIndex == 0 ? 48000 : 44100);
		config_set_string(Profile(), "Audio", "ChannelSetup", c.channelIndex == 1 ? "2.1" : "Stereo");
		config_set_double(Profile(), "Audio", "MeterDecayRate", c.decayIndex == 0 ? 8.57 : 23.53);
		OpenDialog();
		Audio().sampleRate->setCurrentIndex(c.rateIndex);
		Audio().channelSetup->setCurrentIndex(c.channelIndex);
		Audio().meterDecayRate->setCurrentIndex(c.decayIndex);
		ClickButton(QDialogButtonBox::Apply);
		EXPECT_EQ(config_get_uint(Profile(), "Audio", "SampleRate"), c.sampleRate) << c.channels;
		EXPECT_EQ(std::string(config_get_string(Profile(), "Audio", "ChannelSetup")), c.channels);
		EXPECT_EQ(config_get_double(Profile(), "Audio", "MeterDecayRate"), c.decay) << c.channels;
		// The file is searched as well, to show that the value was written to disk and not only
		// held in memory.
		EXPECT_NE(ProfileFile().find(std::string("ChannelSetup=") + c.channels), std::string::npos);
		dialog.reset();
	}
}

TEST_F(AudioPage, MeterChangesTellTheOtherWindows)
{
	std::vector<std::pair<std::string, std::string>> changes;
	QObject::connect(window.get(), &VUKBasic::profileSettingChanged,
			 [&](std::string section, std::string name) { changes.emplace_back(section, name); });
	OpenDialog();
	Audio().meterDecayRate->setCurrentIndex(2);
	Audio().peakMeterType->setCurrentIndex(1);
	ClickButton(QDialogButtonBox::Apply);
	// The whole list is compared, so there must be one signal for each changed key, with the decay
	// rate first.
	EXPECT_EQ(changes, (std::vector<std::pair<std::string, std::string>>{{"Audio", "MeterDecayRate"},
									     {"Audio", "PeakMeterType"}}));
	EXPECT_EQ(config_get_uint(Profile(), "Audio", "PeakMeterType"), 1u);
}

TEST_F(AudioPage, TheRestartNoticeShowsWhileTheFormatDiffersFromTheLoadedOne)
{
	OpenDialog();
	QLabel *notice = Audio().audioMsg;
	EXPECT_TRUE(notice->isHidden());
	Audio().sampleRate->setCurrentIndex(0);
	EXPECT_FALSE(notice->isHidden());
	EXPECT_EQ(notice->text(), LocaleString("Basic.Settings.ProgramRestart"));
	// Index 1 is the loaded 48 kHz. Returning to it removes the notice, unlike the renderer notice
	// on the Advanced page, which stays.
	Audio().sampleRate->setCurrentIndex(1);
	EXPECT_TRUE(notice->isHidden());
	EXPECT_EQ(notice->text(), QString());
	// The page remains marked as changed although the rate is back at its loaded value.
	EXPECT_TRUE(VUKBasicSettingsTestAccess::AudioChanged(*dialog));
}

TEST_F(AudioPage, ASurroundLayoutAsksAndNoPutsTheOldLayoutBack)
{
	OpenDialog();
	dialogs->answers = {QMessageBox::No};
	// Index 2 is 2.1, the first layout with more than two channels.
	Audio().channelSetup->setCurrentIndex(2);
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, LocaleString("Basic.Settings.Audio.MultichannelWarning.Title"));
	EXPECT_EQ(dialogs->boxes[0].text, LocaleString("Basic.Settings.ProgramRestart") + "\n\n" +
						  LocaleString("Basic.Settings.Audio.MultichannelWarning") + "\n\n" +
						  LocaleString("Basic.Settings.Audio.MultichannelWarning.Confirm"));
	// The question is answered inside the signal of the box, so events are delivered before
	// checking, to include a layout put back by a queued call.
	Deliver();
	EXPECT_EQ(Audio().channelSetup->currentText(), "Stereo");

	dialogs->answers = {QMessageBox::Yes};
	Audio().channelSetup->setCurrentIndex(5);
	Deliver();
	EXPECT_EQ(Audio().channelSetup->currentText(), "5.1");
	EXPECT_FALSE(Audio().audioMsg_2->isHidden());
	EXPECT_TRUE(Audio().audioMsg_2->text().startsWith(
		LocaleString("Basic.Settings.Audio.MultichannelWarning.Enabled")));

	Audio().channelSetup->setCurrentIndex(6);
	// The two boxes are the refused 2.1 and the accepted 5.1; the step from 5.1 to 7.1 adds none.
	EXPECT_EQ(dialogs->boxes.size(), 2u) << "from one surround layout to another asks nothing";
}

TEST_F(AudioPage, LowLatencyBufferingAsksAndNoUnchecksIt)
{
	OpenDialog();
	dialogs->answers = {QMessageBox::No};
	// click() sends clicked() as a mouse would, whereas setChecked() would send toggled() alone.
	Audio().lowLatencyBuffering->click();
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, LocaleString("Basic.Settings.Audio.LowLatencyBufferingWarning.Title"));
	Deliver();
	EXPECT_FALSE(Audio().lowLatencyBuffering->isChecked());

	dialogs->answers = {QMessageBox::Yes};
	Audio().lowLatencyBuffering->click();
	Deliver();
	EXPECT_TRUE(Audio().lowLatencyBuffering->isChecked());
	EXPECT_FALSE(Audio().audioMsg->isHidden());
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_TRUE(config_get_bool(User(), "Audio", "LowLatencyAudioBuffering"));
	EXPECT_FALSE(startupOptions.restartRequested) << "low-latency buffering asks for no restart";
}

TEST_F(AudioPage, ListsTheDevicesAndMarksAnUnknownOne)
{
	vuk_set_output_source(1, AddSource("wasapi_output_capture", "Desktop", "second"));
	// "gone" is not one of the devices the capture type lists, as if the microphone had been
	// unplugged.
	vuk_set_output_source(3, AddSource("wasapi_input_capture", "Mic", "gone"));
	OpenDialog();
	QComboBox *desktop = Audio().desktopAudioDevice1;
	// The three entries are the disabled one and the two devices.
	ASSERT_EQ(desktop->count(), 3);
	EXPECT_EQ(desktop->itemData(0).toString(), "disabled");
	EXPECT_EQ(desktop->itemText(0), LocaleString("Basic.Settings.Audio.Disabled"));
	EXPECT_EQ(desktop->currentData().toString(), "second");

	QComboBox *mic = Audio().auxAudioDevice1;
	// The unknown device adds a fourth entry at the top, so the stored id is still the current one
	// and is not lost on a save.
	ASSERT_EQ(mic->count(), 4);
	EXPECT_EQ(mic->currentIndex(), 0);
	EXPECT_EQ(mic->currentData().toString(), "gone");
	EXPECT_EQ(mic->currentText(), LocaleString("Basic.Settings.Audio.UnknownAudioDevice"));
	// Style sheets can select a widget by its object name, so renaming the label is what marks
	// this row.
	EXPECT_EQ(Audio().label_4->objectName(), "errorLabel");
	EXPECT_EQ(Audio().desktopAudioDevice2->currentData().toString(), "disabled");
}

TEST_F(AudioPage, SavingTheDevicesCreatesChangesAndRemovesChannelSources)
{
	vuk_set_output_source(1, AddSource("wasapi_output_capture", "Desktop", "first"));
	vuk_set_output_source(3, AddSource("wasapi_input_capture", "Mic", "first"));
	OpenDialog();
	Audio().desktopAudioDevice1->setCurrentIndex(Audio().desktopAudioDevice1->findData("second"));
	// "first" is a listed device, so there is no extra entry on top and index 0 is the disabled
	// one.
	Audio().auxAudioDevice1->setCurrentIndex(0);
	Audio().auxAudioDevice2->setCurrentIndex(Audio().auxAudioDevice2->findData("first"));
	ClickButton(QDialogButtonBox::Apply);

	// The getter returns a reference the caller must release, hence the wrapper here and around
	// the later calls.
	VUKSourceAutoRelease desktop = vuk_get_output_source(1);
	ASSERT_TRUE(desktop);
	VUKDataAutoRelease settings = vuk_source_get_settings(desktop);
	EXPECT_EQ(std::string(vuk_data_get_string(settings, "device_id")), "second");
	EXPECT_FALSE(VUKSourceAutoRelease(vuk_get_output_source(3))) << "disabled";
	VUKSourceAutoRelease second = vuk_get_output_source(4);
	ASSERT_TRUE(second);
	// Nothing was on channel 4 before, so the page created this source and took its name from the
	// translated text.
	EXPECT_EQ(std::string(vuk_source_get_name(second)), LocaleText("Basic.AuxDevice2"));
	EXPECT_FALSE(VUKSourceAutoRelease(vuk_get_output_source(2))) << "a disabled channel stays empty";
}

TEST_F(AudioPage, DiscardingReloadsTheDeviceListsOnce)
{
	OpenDialog();
	// Some change is needed, or closing would have nothing to ask about.
	Audio().meterDecayRate->setCurrentIndex(1);
	dialogs->answers = {QMessageBox::No};
	dialog->close();
	Deliver();
	EXPECT_EQ(Audio().meterDecayRate->currentIndex(), 0);
	EXPECT_EQ(Audio().desktopAudioDevice1->count(), 3) << "disabled and the two devices, once";
}

TEST_F(AudioPage, EachAudioSourceGetsPushToMuteAndTalkRowsThatSave)
{
	vuk_source *source = AddSource("wasapi_input_capture", "Speaker");
	// Only push-to-talk is prepared, so the two rows of the source start out different and cannot
	// be confused below.
	vuk_source_enable_push_to_talk(source, true);
	vuk_source_set_push_to_talk_delay(source, 250);
	OpenDialog();
	EXPECT_FALSE(Audio().audioHotkeysGroupBox->isHidden());
	// findChildren() returns the widgets in the order they were added: push-to-mute is at index 0
	// and push-to-talk at index 1.
	QList<QCheckBox *> boxes = Audio().audioHotkeysGroupBox->findChildren<QCheckBox *>();
	QList<QSpinBox *> delays = Audio().audioHotkeysGroupBox->findChildren<QSpinBox *>();
	ASSERT_EQ(boxes.size(), 2);
	ASSERT_EQ(delays.size(), 2);
	EXPECT_FALSE(boxes[0]->isChecked());
	EXPECT_TRUE(boxes[1]->isChecked());
	EXPECT_EQ(delays[1]->value(), 250);

	boxes[0]->setChecked(true);
	delays[0]->setValue(120);
	EXPECT_TRUE(ApplyButton()->isEnabled());
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_TRUE(vuk_source_push_to_mute_enabled(source));
	EXPECT_EQ(vuk_source_get_push_to_mute_delay(source), 120u);
	EXPECT_TRUE(vuk_source_push_to_talk_enabled(source));

	// A change made elsewhere reaches the row without marking the page.
	vuk_source_set_push_to_talk_delay(source, 400);
	// The change reaches the row through the event queue, so it is visible only after delivery.
	Deliver();
	EXPECT_EQ(delays[1]->value(), 400);
	EXPECT_FALSE(ApplyButton()->isEnabled());
}

TEST_F(AudioPage, TheSourcesGroupIsHiddenWithoutAudioSources)
{
	OpenDialog();
	EXPECT_TRUE(Audio().audioHotkeysGroupBox->isHidden());
	AddSource("wasapi_input_capture", "Late");
	// The rows are rebuilt later, not inside the call that creates the source.
	Deliver();
	EXPECT_FALSE(Audio().audioHotkeysGroupBox->isHidden()) << "a new audio source rebuilds the rows";
}

// Without the capture types there are no device lists, and saving leaves the channels' sources alone.
class AudioPageWithoutDevices : public SettingsTest {};

TEST_F(AudioPageWithoutDevices, SavingLeavesTheChannelSourcesAlone)
{
	// The id is neither of the two capture types the page looks for, so the page finds no devices
	// although an audio source exists.
	vuk_source_info info = AudioCaptureType("settings_test_other_capture");
	vuk_register_source(&info);
	VUKDataAutoRelease settings = vuk_data_create();
	vuk_data_set_string(settings, "device_id", "kept");
	VUKSourceAutoRelease source = vuk_source_create("settings_test_other_capture", "Other", settings, nullptr);
	vuk_set_output_source(1, source);

	OpenDialog();
	// The list lacks even the disabled entry, so the box has no current data. A save must not read
	// that as a choice to remove the source.
	EXPECT_EQ(Audio().desktopAudioDevice1->count(), 0);
	Audio().meterDecayRate->setCurrentIndex(2);
	ClickButton(QDialogButtonBox::Apply);
	VUKSourceAutoRelease channel = vuk_get_output_source(1);
	ASSERT_TRUE(channel);
	VUKDataAutoRelease saved = vuk_source_get_settings(channel);
	EXPECT_EQ(std::string(vuk_data_get_string(saved, "device_id")), "kept");
	EXPECT_FALSE(VUKSourceAutoRelease(vuk_get_output_source(3))) << "nothing is made for an empty list";
	// This fixture does not inherit the clearing of channels from AudioPage, so the test empties
	// its channel itself.
	vuk_set_output_source(1, nullptr);
}

} // namespace
