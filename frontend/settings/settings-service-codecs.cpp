// The codec check of a service change: the Output page's streaming encoders must fit the codecs the
// chosen service accepts, or the user agrees to switch them, or the service change is taken back.
#include "settings/vuk-basic-settings.hpp"

#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "main-window/outputs/simple-output.hpp"
#include "settings/service-codecs.hpp"
#include "ui_VUKBasicSettingsStream.h"

namespace {

QString DisplayName(const std::string &id)
{
	const char *name = vuk_encoder_get_display_name(id.c_str());
	// An encoder without a display name gives empty text in the message, not a null pointer.
	return QString::fromUtf8(name ? name : "");
}

QString EntryText(const std::vector<EncoderEntry> &list, const std::string &data)
{
	for (const EncoderEntry &entry : list)
		if (entry.data == data)
			return entry.text;
	// Data that isn't in the list gives empty text.
	return QString();
}

} // namespace

bool VUKBasicSettings::StreamVideoCodecSupported()
{
	const StreamEncoderChoice choice = CurrentStreamEncoders();
	// The simple mode keeps a short name, which must be mapped to an encoder id before its codec
	// can be looked up. The advanced mode already holds an id.
	const std::string id = choice.advanced ? choice.advancedVideo
					       : std::string(get_simple_output_encoder(choice.simpleVideo.c_str()));
	const VUKService service = SpawnTempService();
	return CodecAccepted(AcceptedVideoCodecs(service, IsCustomService(), protocol.toStdString()),
			     vuk_get_encoder_codec(id.c_str()));
}

bool VUKBasicSettings::StreamAudioCodecSupported()
{
	const StreamEncoderChoice choice = CurrentStreamEncoders();
	// The simple mode's audio choice, such as "aac" or "opus", is itself the codec name, so only
	// the advanced encoder id needs a lookup.
	const char *codec =
		choice.advanced ? vuk_get_encoder_codec(choice.advancedAudio.c_str()) : choice.simpleAudio.c_str();
	const VUKService service = SpawnTempService();
	return CodecAccepted(AcceptedAudioCodecs(service, IsCustomService(), protocol.toStdString()), codec);
}

// Returns true when the chosen service may stay, whether its codecs fit or the user agreed to
// switch. False means the change is being taken back, or that the page is still loading and
// nothing was checked.
bool VUKBasicSettings::CheckServiceCodecCompatibility()
{
	if (loading)
		return false;
	Ui::VUKBasicSettingsStream &s = *streamUi;
	const bool videoOk = StreamVideoCodecSupported();
	const bool audioOk = StreamAudioCodecSupported();
	if (videoOk && audioOk) {
		// For a custom service the index stays the same while its server can change, so the lists
		// are refilled even without a new index.
		if (s.service->currentIndex() != prevServiceIndex || IsCustomService())
			RefillEncoderLists(true);
		return true;
	}

	const StreamEncoderChoice choice = CurrentStreamEncoders();
	QString currentVideo, fallbackVideo, currentAudio, fallbackAudio;
	if (choice.advanced) {
		currentVideo = DisplayName(choice.advancedVideo);
		fallbackVideo = DisplayName(FallbackVideoEncoderId(choice.advancedVideo));
		currentAudio = DisplayName(choice.advancedAudio);
		fallbackAudio = DisplayName(FallbackAudioEncoderId(choice.advancedAudio));
	} else {
		const StreamEncoderLists lists = BuildStreamEncoderLists(std::nullopt, std::nullopt, true);
		currentVideo = EntryText(lists.simpleVideo, choice.simpleVideo);
		fallbackVideo = EntryText(lists.simpleVideo, FallbackSimpleVideoEncoder(choice.simpleVideo));
		currentAudio = EntryText(lists.simpleAudio, choice.simpleAudio);
		// There are only two simple audio codecs, so the fallback is the one not in use.
		fallbackAudio = LocaleString(choice.simpleAudio != "opus" ? "Basic.Settings.Output.Simple.Codec.Opus"
									  : "Basic.Settings.Output.Simple.Codec.AAC");
	}

	const QString serviceText = s.service->currentText();
	// The two-codec message takes both current names and then both fallbacks. The other takes one
	// pair: if only audio fails, videoOk is true and the audio names are used.
	const QString message =
		!videoOk && !audioOk
			? LocaleString("Basic.Settings.Output.Warn.ServiceCodecCompatibility.Msg2")
				  .arg(serviceText, currentVideo, currentAudio, fallbackVideo, fallbackAudio)
			: LocaleString("Basic.Settings.Output.Warn.ServiceCodecCompatibility.Msg")
				  .arg(serviceText, videoOk ? currentAudio : currentVideo,
				       videoOk ? fallbackAudio : fallbackVideo);
	if (VUKMessageBox::question(this, LocaleString("Basic.Settings.Output.Warn.ServiceCodecCompatibility.Title"),
				    message, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
		RefillEncoderLists(true);
		return true;
	}

	// A previous index other than 0 is selected again. If it was 0 and still is, only the server
	// text changed, so the last custom server is put back; otherwise the selection returns to 0.
	// The calls are queued so that they run after the signal now being handled, not inside it.
	if (prevServiceIndex != 0)
		QMetaObject::invokeMethod(s.service, "setCurrentIndex", Qt::QueuedConnection,
					  Q_ARG(int, prevServiceIndex));
	else if (s.service->currentIndex() == 0)
		QMetaObject::invokeMethod(s.customServer, "setText", Qt::QueuedConnection,
					  Q_ARG(QString, lastCustomServer));
	else
		QMetaObject::invokeMethod(s.service, "setCurrentIndex", Qt::QueuedConnection, Q_ARG(int, 0));
	return false;
}
