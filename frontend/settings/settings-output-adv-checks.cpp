// The advanced recording tab's checks: encoders that the chosen container cannot hold are greyed
// and marked, and the tab's warning says what keeps the recording from working as chosen.
#include "settings/vuk-basic-settings.hpp"

#include "app/output-file-names.hpp"
#include "app/startup-tables.hpp"
#include "common/locale-string.hpp"
#include "settings/ffmpeg-formats.hpp"
#include "settings/recording-containers.hpp"
#include "settings/settings-output-adv-widgets.hpp"

#include "libvuk/vuk.h"

#include <QStandardItemModel>

namespace {

// Asks in three steps: the project's own container table first, then whether the codec is one the
// project knows, and only for a foreign codec FFmpeg's muxer. A known codec that the table refuses
// is therefore refused for good, whatever FFmpeg would say. A null codec is looked up as an empty
// name.
bool EncoderFitsContainer(const std::string &container, const char *codec)
{
	const std::string codecName = codec ? codec : "";
	if (ContainerAcceptsCodec(container, codecName))
		return true;
	// Codecs of other encoders than ours: FFmpeg knows what its muxers hold.
	if (CodecKnown(codecName))
		return false;
	return FFmpegMuxerHoldsCodec(GetFormatExtension(container).c_str(), codecName.c_str());
}

// Greys and marks the encoders that the container cannot hold; an incompatible current choice is
// dropped. The "none" entry stands for the streaming encoder and is checked as that one.
void DisableIncompatibleEncoders(QComboBox *combo, const std::string &container, const QString &containerText,
				 const std::string &streamEncoderId)
{
	// Greying single rows needs the item flags of a QStandardItemModel, which a QComboBox has by
	// default. With another model the list stays as it is.
	auto *model = qobject_cast<QStandardItemModel *>(combo->model());
	if (!model)
		return;
	bool currentIncompatible = false;
	for (int row = 0; row < combo->count(); row++) {
		const QString data = combo->itemData(row).toString();
		const bool usesStreamEncoder = data == "none";
		const std::string id = usesStreamEncoder ? streamEncoderId : data.toStdString();
		// A row without an id cannot be judged and keeps its text and flags. This also covers the
		// "none" row while no streaming encoder is chosen.
		if (id.empty())
			continue;
		// The text is built anew from the display name on each run; adding to the row's present
		// text would pile up the marks with every change of container.
		QString text = usesStreamEncoder ? LocaleString("Basic.Settings.Output.Adv.Recording.UseStreamEncoder")
						 : QString::fromUtf8(vuk_encoder_get_display_name(id.c_str()));
		if (vuk_get_encoder_caps(id.c_str()) & VUK_ENCODER_CAP_DEPRECATED)
			text += " (" + LocaleString("Deprecated") + ")";
		const bool compatible = EncoderFitsContainer(container, vuk_get_encoder_codec(id.c_str()));
		QStandardItem *item = model->item(row);
		// Flags are set in both directions, so a row greyed for one container becomes selectable
		// again under another that can hold it.
		if (compatible) {
			item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
		} else {
			item->setFlags(Qt::NoItemFlags);
			text += " " + LocaleString("CodecCompat.Incompatible").arg(containerText);
			currentIncompatible = currentIncompatible || row == combo->currentIndex();
		}
		item->setText(text);
	}
	// Dropped only after the loop, since the index change sends a signal and its handlers should
	// find the rows finished.
	if (currentIncompatible)
		combo->setCurrentIndex(-1);
}

// Appends one message and puts a blank line between it and those before it, so several warnings
// share one label.
void AddWarning(QString &warnings, const char *key)
{
	if (!warnings.isEmpty())
		warnings += "\n\n";
	warnings += LocaleString(key);
}

} // namespace

void VUKBasicSettings::AdvOutRecCheckCodecs()
{
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	const std::string container = a.advOutRecFormat->currentData().toString().toStdString();
	const QString containerText = a.advOutRecFormat->currentText();

	ShowContainerToolTip(a.advOutRecFormat);

	// The streaming choices are needed as well, because the "none" rows of the recording lists are
	// judged by them.
	const std::string streamVideo = a.advOutEncoder->currentData().toString().toStdString();
	const std::string streamAudio = a.advOutAEncoder->currentData().toString().toStdString();
	// Both indexes are noted before the checks, which may set them to -1; the comparison below
	// tells whether that happened.
	const int videoIndex = a.advOutRecEncoder->currentIndex();
	const int audioIndex = a.advOutRecAEncoder->currentIndex();
	DisableIncompatibleEncoders(a.advOutRecEncoder, container, containerText, streamVideo);
	DisableIncompatibleEncoders(a.advOutRecAEncoder, container, containerText, streamAudio);
	// A changed video choice already ran the warnings through its signal.
	if (videoIndex == a.advOutRecEncoder->currentIndex() && audioIndex == a.advOutRecAEncoder->currentIndex())
		AdvOutRecCheckWarnings();
}

// Gathers messages from the tab's present state and shows them in a single label. An error takes
// the place of the warnings: mkv with no track ticked and the streaming encoder reused collects
// the pause warning too, but only the missing tracks are reported.
void VUKBasicSettings::AdvOutRecCheckWarnings()
{
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	const QString container = a.advOutRecFormat->currentData().toString();
	QString error;
	QString warnings;

	// Row 0 is the entry that reuses the streaming encoder; a recording that shares it cannot be
	// paused on its own.
	if (a.advOutRecEncoder->currentIndex() == 0)
		AddWarning(warnings, "OutputWarnings.CannotPause");
	// FLV has its own page of track buttons, and the check for an empty track choice applies only
	// to the other containers.
	if (container != "flv") {
		a.advRecTrackWidget->setCurrentWidget(a.recTracks);
		if (CheckedTrackMask(RecordTrackButtons(a)) == 0)
			error = LocaleString("OutputWarnings.NoTracksSelected");
	} else {
		a.advRecTrackWidget->setCurrentWidget(a.flvTracks);
	}
	const bool mp4OrMov = container == "mp4" || container == "mov";
	if (mp4OrMov)
		AddWarning(warnings, "OutputWarnings.MP4Recording");
	UpdateAutoRemuxText(mp4OrMov);
	// An index of -1 means that no encoder is chosen, which is also the state
	// DisableIncompatibleEncoders leaves after dropping a choice.
	if (a.advOutRecEncoder->currentIndex() < 0 || a.advOutRecAEncoder->currentIndex() < 0)
		AddWarning(warnings, "OutputWarnings.CodecIncompatible");

	delete advRecWarningLabel;
	if (error.isEmpty() && warnings.isEmpty())
		return;
	advRecWarningLabel = new QLabel(error.isEmpty() ? warnings : error, this);
	advRecWarningLabel->setProperty("class", error.isEmpty() ? "text-warning" : "text-danger");
	advRecWarningLabel->setWordWrap(true);
	a.advOutRecInfoLayout->addWidget(advRecWarningLabel);
}
