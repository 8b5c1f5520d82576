// Where the Stream page's checks meet the Output page: the streaming encoders chosen there, and the
// refill of its encoder boxes with what the chosen service accepts.
#include "settings/vuk-basic-settings.hpp"

#include "settings/service-codecs.hpp"
#include "ui_VUKBasicSettingsOutput.h"
#include "ui_VUKBasicSettingsOutputAdv.h"

#include <QComboBox>

namespace {

// Returns the entry's stored data, not its shown text, and an empty string when nothing is
// selected.
std::string Chosen(const QComboBox *box)
{
	return box->currentData().toString().toStdString();
}

void Fill(QComboBox *box, const std::vector<EncoderEntry> &entries)
{
	box->clear();
	for (const EncoderEntry &entry : entries)
		box->addItem(entry.text, QString::fromStdString(entry.data));
}

} // namespace

// Reads both modes' boxes whichever is active; the advanced flag tells the caller which pair
// applies. Output mode 0 is the simple one.
StreamEncoderChoice VUKBasicSettings::CurrentStreamEncoders() const
{
	const EncoderBoxes boxes = OutputEncoderBoxes();
	StreamEncoderChoice choice;
	choice.advanced = outputUi->outputMode->currentIndex() != 0;
	choice.simpleVideo = Chosen(boxes.simpleVideo);
	choice.simpleAudio = Chosen(boxes.simpleAudio);
	choice.advancedVideo = Chosen(boxes.advancedVideo);
	choice.advancedAudio = Chosen(boxes.advancedAudio);
	return choice;
}

// Rebuilds the encoder boxes for the service now on the page, saved or not, and keeps each
// streaming choice where the new list still has it. With streamOnly the recording boxes are left
// alone.
void VUKBasicSettings::RefillEncoderLists(bool streamOnly)
{
	const EncoderBoxes boxes = OutputEncoderBoxes();
	const VUKService service = SpawnTempService();
	const std::string page = protocol.toStdString();
	const StreamEncoderLists lists =
		BuildStreamEncoderLists(AcceptedVideoCodecs(service, IsCustomService(), page),
					AcceptedAudioCodecs(service, IsCustomService(), page), streamOnly);

	// The entries are references into the lists above, so those must outlive this table.
	struct Refill {
		QComboBox *box;
		const std::vector<EncoderEntry> &entries;
		std::string (*fallback)(const std::string &);
	};
	const Refill streaming[] = {
		{boxes.advancedVideo, lists.advancedVideo, FallbackVideoEncoderId},
		{boxes.advancedAudio, lists.advancedAudio, FallbackAudioEncoderId},
		{boxes.simpleVideo, lists.simpleVideo, FallbackSimpleVideoEncoder},
		{boxes.simpleAudio, lists.simpleAudio, FallbackSimpleAudioCodec},
	};
	// Recording boxes are only filled here; no earlier choice is carried over, and no fallback is
	// applied.
	if (!streamOnly) {
		if (boxes.recordingVideo)
			Fill(boxes.recordingVideo, lists.recordingVideo);
		if (boxes.recordingAudio)
			Fill(boxes.recordingAudio, lists.recordingAudio);
	}
	for (const Refill &refill : streaming) {
		if (!refill.box)
			continue;
		// Has to be read before Fill, which clears the box and its selection.
		std::string remembered = refill.box->currentData().toString().toStdString();
		{
			const QSignalBlocker blocker(refill.box);
			Fill(refill.box, refill.entries);
			// A choice the service does not accept is replaced by a fallback derived from it, and
			// the box is marked changed because its value is no longer the user's. An empty choice
			// had nothing to replace.
			if (!remembered.empty() && !Listed(refill.entries, remembered)) {
				remembered = refill.fallback(remembered);
				refill.box->setProperty("changed", true);
				OutputsChanged();
			}
		}
		// Unblocked, so the Output page's own handlers see the restored choice.
		if (!remembered.empty())
			refill.box->setCurrentIndex(refill.box->findData(QString::fromStdString(remembered)));
	}
}

VUKBasicSettings::EncoderBoxes VUKBasicSettings::OutputEncoderBoxes() const
{
	const Ui::VUKBasicSettingsOutput &o = *outputUi;
	const Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	// Filled by position, so this order must follow the members of EncoderBoxes: advanced, simple,
	// then recording, each with video before audio.
	return {a.advOutEncoder,        a.advOutAEncoder,   o.simpleOutStrEncoder,
		o.simpleOutStrAEncoder, a.advOutRecEncoder, a.advOutRecAEncoder};
}
