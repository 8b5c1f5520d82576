// Where the Stream page's checks meet the Output page: the streaming encoders chosen there, and the
// refill of its encoder boxes with what the chosen service accepts.
#include "settings/vuk-basic-settings.hpp"

#include "main-window/vuk-basic.hpp"
#include "settings/service-codecs.hpp"

#include <QComboBox>

namespace {

std::string Stored(config_t *profile, const char *section, const char *name)
{
	const char *value = config_get_string(profile, section, name);
	return value ? value : "";
}

void Fill(QComboBox *box, const std::vector<EncoderEntry> &entries)
{
	box->clear();
	for (const EncoderEntry &entry : entries)
		box->addItem(entry.text, QString::fromStdString(entry.data));
}

} // namespace

StreamEncoderChoice VUKBasicSettings::CurrentStreamEncoders() const
{
	// The Output page's boxes hold what the profile stores until the user changes them there.
	config_t *profile = main->Config();
	StreamEncoderChoice choice;
	choice.advanced = Stored(profile, "Output", "Mode") == "Advanced";
	choice.simpleVideo = Stored(profile, "SimpleOutput", "StreamEncoder");
	choice.simpleAudio = Stored(profile, "SimpleOutput", "StreamAudioEncoder");
	choice.advancedVideo = Stored(profile, "AdvOut", "Encoder");
	choice.advancedAudio = Stored(profile, "AdvOut", "AudioEncoder");
	return choice;
}

void VUKBasicSettings::RefillEncoderLists(bool streamOnly)
{
	const EncoderBoxes boxes = OutputEncoderBoxes();
	const VUKService service = SpawnTempService();
	const std::string page = protocol.toStdString();
	const StreamEncoderLists lists =
		BuildStreamEncoderLists(AcceptedVideoCodecs(service, IsCustomService(), page),
					AcceptedAudioCodecs(service, IsCustomService(), page), streamOnly);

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
	if (!streamOnly) {
		if (boxes.recordingVideo)
			Fill(boxes.recordingVideo, lists.recordingVideo);
		if (boxes.recordingAudio)
			Fill(boxes.recordingAudio, lists.recordingAudio);
	}
	for (const Refill &refill : streaming) {
		if (!refill.box)
			continue;
		std::string remembered = refill.box->currentData().toString().toStdString();
		{
			const QSignalBlocker blocker(refill.box);
			Fill(refill.box, refill.entries);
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
	// The Output page's form brings these boxes: advOutEncoder, advOutAEncoder, simpleOutStrEncoder,
	// simpleOutStrAEncoder, advOutRecEncoder and advOutRecAEncoder.
	return {};
}
