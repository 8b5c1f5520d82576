// The simple output mode's recording quality: which rows it shows, whether the chosen encoders and
// container fit together and the stream's limits, the warnings below the page, and the question
// before a lossless recording.
#include "settings/vuk-basic-settings.hpp"

#include "app/startup-tables.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "main-window/outputs/simple-output.hpp"
#include "settings/recording-containers.hpp"
#include "ui_VUKBasicSettingsOutput.h"
#include "ui_VUKBasicSettingsStream.h"

#include "libvuk/vuk.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <string>

namespace {

// Goes in two steps, from the simple mode's name to an encoder id and from there to its codec. An
// encoder without a known codec gives an empty string, since a std::string can't be made from
// null.
std::string VideoCodecOf(const QString &simpleEncoder)
{
	const char *codec = vuk_get_encoder_codec(get_simple_output_encoder(simpleEncoder.toUtf8().constData()));
	return codec ? codec : "";
}

void SetItemChoosable(QComboBox *box, int index, bool choosable)
{
	// Flags can be set per item only in a QStandardItemModel, which is what a combo box has by
	// default. With another model the item stays as it is.
	auto *model = qobject_cast<QStandardItemModel *>(box->model());
	if (!model)
		return;
	model->item(index)->setFlags(choosable ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags);
}

// Greys out every item that `accepts` refuses; a refused current item leaves no item current.
template <typename Accepts> void DisableRefusedItems(QComboBox *box, Accepts accepts)
{
	bool currentRefused = false;
	for (int index = 0; index < box->count(); index++) {
		// Flags are set for accepted items too, so one greyed out for an earlier format becomes
		// choosable again.
		const bool accepted = accepts(box->itemData(index).toString());
		SetItemChoosable(box, index, accepted);
		// Only remembered here and acted on after the loop, so the current index stays put while
		// the items are compared with it. A box that already has no current item matches no index
		// and is left alone.
		currentRefused = currentRefused || (!accepted && index == box->currentIndex());
	}
	if (currentRefused)
		box->setCurrentIndex(-1);
}

void DisableIncompatibleSimpleCodecs(QComboBox *box, const QString &format)
{
	DisableRefusedItems(box, [&format](const QString &name) {
		// The audio names are codec names already, while a video name must be looked up. This lets
		// the same function serve the video and the audio encoder box.
		const std::string codec = name == "opus" || name == "aac" ? name.toStdString() : VideoCodecOf(name);
		return ContainerAcceptsCodec(format.toStdString(), codec);
	});
}

// Here the encoders are fixed and the container has to fit: a format stays choosable only if it
// takes both codecs. One that takes the video but not the audio is greyed out.
void DisableIncompatibleSimpleContainer(QComboBox *box, const QString &streamEncoder, const QString &audioEncoder)
{
	const std::string video = VideoCodecOf(streamEncoder);
	const std::string audio = audioEncoder.toStdString();
	DisableRefusedItems(box, [&](const QString &format) {
		return ContainerAcceptsCodec(format.toStdString(), video) &&
		       ContainerAcceptsCodec(format.toStdString(), audio);
	});
}

void Append(QString &warning, const QString &message)
{
	if (!warning.isEmpty())
		warning += "\n\n";
	warning += message;
}

} // namespace

// "Stream" reuses the stream's encoders, so the encoder rows are hidden but the format stays.
// "Lossless" hides the format as well, and the other qualities show everything.
void VUKBasicSettings::SimpleRecordingQualityChanged()
{
	Ui::VUKBasicSettingsOutput &o = *outputUi;
	const QString quality = o.simpleOutRecQuality->currentData().toString();
	const bool ownEncoders = quality != "Stream" && quality != "Lossless";
	const bool formatShown = quality != "Lossless";
	for (QWidget *widget :
	     {static_cast<QWidget *>(o.simpleOutRecEncoder), static_cast<QWidget *>(o.simpleOutRecEncoderLabel),
	      static_cast<QWidget *>(o.simpleOutRecAEncoder), static_cast<QWidget *>(o.simpleOutRecAEncoderLabel)})
		widget->setVisible(ownEncoders);
	o.simpleOutRecFormat->setVisible(formatShown);
	o.simpleOutRecFormatLabel->setVisible(formatShown);
	UpdateMultitrackVideo();
	// Both calls read the quality box themselves: one for the codec checks and warnings, the other
	// to tell whether the replay buffer's size can be estimated.
	SimpleRecordingEncoderChanged();
	SimpleReplayBufferChanged();
}

// Builds the warning text anew on each call and greys out the choices that don't fit the quality.
// The messages are gathered in one string and shown in a single label at the end.
void VUKBasicSettings::SimpleRecordingEncoderChanged()
{
	Ui::VUKBasicSettingsOutput &o = *outputUi;
	const QString quality = o.simpleOutRecQuality->currentData().toString();
	const QString streamEncoder = o.simpleOutStrEncoder->currentData().toString();
	QString warning;

	// The old label goes first, so a combination with nothing to warn about ends up showing none.
	delete simpleRecWarningLabel;

	const VUKService service = LimitsService();
	if (service && !streamUi->ignoreRecommended->isChecked()) {
		const int videoBitrate = o.simpleOutputVBitrate->value();
		const int audioBitrate = o.simpleOutputABitrate->currentText().toInt();
		// The service reports its limits by changing settings given to it, so the wanted bitrates
		// go in and the results are compared. With 8000 wanted and 6000 coming back, the warning
		// names 6000. An unchanged value adds no warning.
		VUKDataAutoRelease video = vuk_data_create();
		VUKDataAutoRelease audio = vuk_data_create();
		vuk_data_set_int(video, "bitrate", videoBitrate);
		vuk_data_set_int(audio, "bitrate", audioBitrate);
		vuk_service_apply_encoder_settings(service, video, audio);
		const long long videoLimit = vuk_data_get_int(video, "bitrate");
		const long long audioLimit = vuk_data_get_int(audio, "bitrate");
		if (videoLimit < videoBitrate)
			Append(warning, LocaleString("Basic.Settings.Output.Simple.Warn.VideoBitrate").arg(videoLimit));
		if (audioLimit < audioBitrate)
			Append(warning, LocaleString("Basic.Settings.Output.Simple.Warn.AudioBitrate").arg(audioLimit));
	}

	// Read before the container check, which may clear the format box. The MP4 and track decisions
	// further down thus still go by the format that was chosen.
	const QString format = o.simpleOutRecFormat->currentData().toString();
	if (quality == "Lossless") {
		Append(warning, LocaleString("Basic.Settings.Output.Simple.Warn.Lossless"));
		Append(warning, LocaleString("Basic.Settings.Output.Simple.Warn.Encoder"));
	} else if (quality == "Small" || quality == "HQ") {
		const QString recordEncoder = o.simpleOutRecEncoder->currentData().toString();
		// Warns when stream and recording would both be encoded with x264; the low-CPU variant
		// counts as well.
		if (streamEncoder == "x264" && (recordEncoder == "x264" || recordEncoder == "x264_lowcpu"))
			Append(warning, LocaleString("Basic.Settings.Output.Simple.Warn.Encoder"));
		// Clearing a refused encoder would otherwise send a change signal from inside this method.
		// The blockers last until the end of the branch, and the item models aren't blocked, so
		// the greying still shows.
		const QSignalBlocker videoBlocker(o.simpleOutRecEncoder);
		const QSignalBlocker audioBlocker(o.simpleOutRecAEncoder);
		DisableIncompatibleSimpleCodecs(o.simpleOutRecEncoder, format);
		DisableIncompatibleSimpleCodecs(o.simpleOutRecAEncoder, format);
		if (o.simpleOutRecEncoder->currentIndex() < 0 || o.simpleOutRecAEncoder->currentIndex() < 0)
			Append(warning, LocaleString("OutputWarnings.CodecIncompatible"));
	} else if (quality == "Stream") {
		const QSignalBlocker formatBlocker(o.simpleOutRecFormat);
		DisableIncompatibleSimpleContainer(o.simpleOutRecFormat, streamEncoder,
						   o.simpleOutStrAEncoder->currentData().toString());
		if (o.simpleOutRecFormat->currentIndex() < 0)
			Append(warning, LocaleString("Basic.Settings.Output.Simple.Warn.IncompatibleContainer"));
		Append(warning, LocaleString("Basic.Settings.Output.Simple.Warn.CannotPause"));
	}

	// After the container check, which may leave the list without a current item.
	ShowContainerToolTip(o.simpleOutRecFormat);

	// A lossless recording hides the format box but leaves its value there, so the quality has to
	// be tested as well.
	const bool mp4OrMov = quality != "Lossless" && (format == "mp4" || format == "mov");
	if (mp4OrMov)
		Append(warning, LocaleString("OutputWarnings.MP4Recording"));
	UpdateAutoRemuxText(mp4OrMov);

	// "Stream" shows the single-track page with any format, and "HQ" shows it only with flv.
	// "Lossless" shows the full row even if the hidden format box still says flv.
	const bool singleTrack = quality == "Stream" || (quality != "Lossless" && format == "flv");
	o.simpleRecTrackWidget->setCurrentWidget(singleTrack ? o.simpleFlvTracks : o.simpleRecTracks);

	if (warning.isEmpty())
		return;
	simpleRecWarningLabel = new QLabel(warning, this);
	simpleRecWarningLabel->setProperty("class", "text-warning");
	simpleRecWarningLabel->setWordWrap(true);
	o.simpleOutInfoLayout->addWidget(simpleRecWarningLabel);
}

// Asks before lossless is accepted and goes back if the answer is No. lastRecQualityIndex holds
// the last accepted choice, which makes it the place to return to.
void VUKBasicSettings::SimpleRecordingQualityLosslessWarning(int index)
{
	QComboBox *quality = outputUi->simpleOutRecQuality;
	// Going back triggers this method again with the remembered index, and that call ends here. An
	// index of -1 means no current item and must not be remembered.
	if (index == lastRecQualityIndex || index == -1)
		return;
	// A saved lossless choice is accepted without a question while the page is loading.
	if (loading || quality->itemData(index).toString() != "Lossless") {
		lastRecQualityIndex = index;
		return;
	}
	const QString text = LocaleString("Basic.Settings.Output.Simple.Warn.Lossless") + "\n\n" +
			     LocaleString("Basic.Settings.Output.Simple.Warn.Lossless.Msg");
	const QMessageBox::StandardButton answer =
		VUKMessageBox::question(this, LocaleString("Basic.Settings.Output.Simple.Warn.Lossless.Title"), text);
	// Queued, so the box is set back only after the handling of the present change is over, not
	// from within it. The index is copied into the call at this point.
	if (answer == QMessageBox::No)
		QMetaObject::invokeMethod(quality, "setCurrentIndex", Qt::QueuedConnection,
					  Q_ARG(int, lastRecQualityIndex));
	else
		lastRecQualityIndex = index;
}
