// The advanced mode's audio tab: each track's bitrate, from the bitrates that both the streaming
// and the recording audio encoder offer, and its name; and the replay buffer tab's limits.
#include "settings/vuk-basic-settings.hpp"

#include "main-window/outputs/audio-encoders.hpp"
#include "common/settings-host.hpp"
#include "settings/audio-bitrate-lists.hpp"
#include "settings/settings-output-adv-widgets.hpp"
#include "ui_VUKBasicSettingsAudio.h"

#include <algorithm>
#include <string>

namespace {

// Every box offers the recording encoder's bitrates that the streaming encoder offers too.
void PopulateAdvancedBitrates(const std::vector<QComboBox *> &boxes, const char *streamEncoder,
			      const char *recordEncoder)
{
	// The encoder ids only pick the two lists; the boxes get what the lists have in common, in the
	// order of the recording list.
	const std::vector<int> &streaming = GetAudioEncoderBitrates(streamEncoder);
	const std::vector<int> &recording = GetAudioEncoderBitrates(recordEncoder);
	// With either list empty there is nothing to share, so the boxes keep their present items and
	// choice instead of being emptied.
	if (streaming.empty() || recording.empty())
		return;
	for (QComboBox *box : boxes) {
		// The choice has to be read before clear() wipes it. Text that is no number, such as that
		// of an empty box, reads as 0.
		const int previous = box->currentText().toInt();
		box->clear();
		// With 64, 128 and 192 for streaming and 96, 128, 192 and 256 for recording, the box ends
		// up with 128 and 192.
		for (const int bitrate : recording)
			if (std::find(streaming.begin(), streaming.end(), bitrate) != streaming.end())
				box->addItem(QString::number(bitrate));
		// The earlier choice may have dropped out of the new list, so the search for the closest
		// item picks what to show in its place.
		SelectComboText(box, QString::number(FindClosestBitrateItem(box, previous)));
	}
}

// Builds the profile key of one track: track 2 with "Name" gives "Track2Name". Tracks count from
// 1, so callers that loop over the boxes pass their index plus one.
std::string TrackKey(int track, const char *what)
{
	return "Track" + std::to_string(track) + what;
}

} // namespace

// The order is that of the tracks, and loading and saving rely on it: box i belongs to the keys of
// track i + 1 and to the name edit at the same index.
std::vector<QComboBox *> VUKBasicSettings::AdvOutTrackBitrateBoxes() const
{
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	return {a.advOutTrack1Bitrate, a.advOutTrack2Bitrate, a.advOutTrack3Bitrate,
		a.advOutTrack4Bitrate, a.advOutTrack5Bitrate, a.advOutTrack6Bitrate};
}

void VUKBasicSettings::LoadAdvOutputAudioSettings()
{
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	config_t *profile = main->Config();
	const char *streamEncoder = config_get_string(profile, "AdvOut", "AudioEncoder");
	const char *recordEncoder = config_get_string(profile, "AdvOut", "RecAudioEncoder");
	// "none" means that the recording reuses the streaming encoder. Comparing that encoder with
	// itself then offers its whole list.
	if (recordEncoder && std::string(recordEncoder) == "none")
		recordEncoder = streamEncoder;

	const std::vector<QComboBox *> boxes = AdvOutTrackBitrateBoxes();
	// The lists must be filled before the loop below, which looks for the stored bitrate among the
	// items of each box.
	PopulateAdvancedBitrates(boxes, streamEncoder, recordEncoder);
	const TrackNames names = TrackNameEdits(a);
	for (size_t i = 0; i < boxes.size(); i++) {
		const auto stored = int(config_get_uint(profile, "AdvOut", TrackKey(int(i) + 1, "Bitrate").c_str()));
		// A stored bitrate that the two encoders do not share is shown as the closest one on
		// offer.
		SelectComboText(boxes[i], QString::number(FindClosestBitrateItem(boxes[i], stored)));
		const char *name = config_get_string(profile, "AdvOut", TrackKey(int(i) + 1, "Name").c_str());
		names[i]->setText(QString::fromUtf8(name ? name : ""));
	}
	// Capping after the stored choice is shown makes an over-the-cap bitrate fall back visibly
	// and get saved, rather than leaving the form's default on show.
	const char *layout = config_get_string(profile, "Audio", "ChannelSetup");
	if (!IsMultichannel(QString::fromUtf8(layout ? layout : "")))
		RestrictResetBitrates(boxes);

	a.advReplayBuf->setChecked(config_get_bool(profile, "AdvOut", "RecRB"));
	a.advRBSecMax->setValue(int(config_get_int(profile, "AdvOut", "RecRBTime")));
	a.advRBMegsMax->setValue(int(config_get_int(profile, "AdvOut", "RecRBSize")));
}

// Rebuilds the lists from the encoders now chosen on the page, not from the profile as loading
// does, so a choice that is not saved yet already counts.
void VUKBasicSettings::RefillAdvOutTrackBitrates()
{
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	// Kept as strings of their own, because the pointers handed over below must stay valid for the
	// whole call.
	const std::string streamEncoder = a.advOutAEncoder->currentData().toString().toStdString();
	std::string recordEncoder = a.advOutRecAEncoder->currentData().toString().toStdString();
	if (recordEncoder == "none")
		recordEncoder = streamEncoder;
	PopulateAdvancedBitrates(AdvOutTrackBitrateBoxes(), streamEncoder.c_str(), recordEncoder.c_str());
}

// The refill comes first because it rebuilds the items from the encoders' full lists; a cap
// applied before it would be lost.
void VUKBasicSettings::AdvAudioEncodersChanged()
{
	RefillAdvOutTrackBitrates();
	if (!IsMultichannel(audioUi->channelSetup->currentText()))
		RestrictResetBitrates(AdvOutTrackBitrateBoxes());
}

void VUKBasicSettings::AdvOutSpeakerLayoutChanged(const QString &layout)
{
	// Going multichannel lifts the cap: the refill brings back the full shared lists, and no
	// restriction follows.
	if (IsMultichannel(layout)) {
		RefillAdvOutTrackBitrates();
		return;
	}
	// A capped bitrate goes to the profile at once, before the Output page is saved.
	const std::vector<QComboBox *> boxes = AdvOutTrackBitrateBoxes();
	RestrictResetBitrates(boxes);
	for (size_t i = 0; i < boxes.size(); i++)
		SaveCombo(boxes[i], "AdvOut", TrackKey(int(i) + 1, "Bitrate").c_str());
}

void VUKBasicSettings::SaveAdvOutputAudioSettings()
{
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	config_t *profile = main->Config();
	const std::vector<QComboBox *> boxes = AdvOutTrackBitrateBoxes();
	const TrackNames names = TrackNameEdits(a);
	// Boxes and names are walked with one index, so both sets need the same length and the same
	// track order.
	for (size_t i = 0; i < boxes.size(); i++) {
		SaveCombo(boxes[i], "AdvOut", TrackKey(int(i) + 1, "Bitrate").c_str());
		SaveEdit(names[i], "AdvOut", TrackKey(int(i) + 1, "Name").c_str());
	}

	SaveCheckBox(a.advReplayBuf, "AdvOut", "RecRB");
	// Both limits are written only when their spin box counts as changed; otherwise the profile
	// keeps the number it had.
	if (WidgetChanged(a.advRBSecMax))
		config_set_int(profile, "AdvOut", "RecRBTime", a.advRBSecMax->value());
	if (WidgetChanged(a.advRBMegsMax))
		config_set_int(profile, "AdvOut", "RecRBSize", a.advRBMegsMax->value());
}
