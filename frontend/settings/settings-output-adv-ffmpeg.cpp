// The advanced mode's custom output page: any FFmpeg muxer and encoders, to a file or a URL, and
// the advanced recording container list.
#include "settings/vuk-basic-settings.hpp"

#include "common/locale-string.hpp"
#include "common/settings-host.hpp"
#include "settings/recording-containers.hpp"
#include "settings/settings-output-adv-widgets.hpp"

#include <QSignalBlocker>

#include <initializer_list>

namespace {

// Gives "name - long name", or the name alone when there is no long one. Null pointers are caught
// here because QString text is added without further checks.
QString CodecText(const FFmpegCodec &codec)
{
	QString text = QString::fromUtf8(codec.name ? codec.name : "");
	if (codec.longName)
		text += " - " + QString::fromUtf8(codec.longName);
	return text;
}

void AddCodec(QComboBox *combo, const FFmpegCodec &codec)
{
	combo->addItem(CodecText(codec), QVariant::fromValue(codec));
}

// Compares id and name together, because several encoders can share one codec id: libx264 and a
// hardware H.264 encoder differ only by name. Rows without a codec are passed over, and -1 means
// not found.
int FindEncoder(QComboBox *combo, const char *name, int id)
{
	for (int i = 0; i < combo->count(); i++) {
		const QVariant data = combo->itemData(i);
		if (!data.canConvert<FFmpegCodec>())
			continue;
		const auto codec = data.value<FFmpegCodec>();
		if (codec.id == id && FFmpegNamesEqual(codec.name, name))
			return i;
	}
	return -1;
}

void AddDefaultCodec(QComboBox *combo, const FFmpegFormat &format, FFmpegCodecType type)
{
	const FFmpegCodec codec = GetFormatDefaultCodec(format, type);
	// The plain row goes away first, so the default codec shows once, with its mark. A default
	// that the list lacked is added all the same.
	if (const int listed = FindEncoder(combo, codec.name, codec.id); listed >= 0)
		combo->removeItem(listed);
	combo->addItem(CodecText(codec) + " (" + LocaleString("Basic.Settings.Output.Adv.FFmpeg.AVEncoderDefault") +
			       ")",
		       QVariant::fromValue(codec));
}

void SelectDefaultCodec(QComboBox *combo, const FFmpegFormat &format, FFmpegCodecType type)
{
	const FFmpegCodec codec = GetFormatDefaultCodec(format, type);
	// If the default is not in the list, the current choice stays.
	if (const int index = FindEncoder(combo, codec.name, codec.id); index >= 0)
		combo->setCurrentIndex(index);
}

} // namespace

// Fills the format list and the recording containers. The formats are appended without clearing
// the box first, so this is meant to run once on an empty list.
void VUKBasicSettings::LoadFormats()
{
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	{
		// Adding the first item to an empty box changes its index; without the blocker the format
		// handler would run on a half-filled list.
		const QSignalBlocker blocker(a.advOutFFFormat);
		ffmpegFormats = GetFFmpegFormats();
		for (const FFmpegFormat &format : ffmpegFormats) {
			// Formats with neither sound nor picture are of no use for an output and are left out.
			if (!format.HasAudio() && !format.HasVideo())
				continue;
			QString text = QString::fromUtf8(format.name);
			// True when the format carries just one of the two kinds; only such formats get a
			// mark, and those with both show their bare name.
			if (format.HasAudio() != format.HasVideo())
				text += " (" +
					LocaleString(format.HasAudio()
							     ? "Basic.Settings.Output.Adv.FFmpeg.FormatAudio"
							     : "Basic.Settings.Output.Adv.FFmpeg.FormatVideo") +
					")";
			a.advOutFFFormat->addItem(text, QVariant::fromValue(format));
		}
		a.advOutFFFormat->model()->sort(0);
		// Inserted after the sort so that it stays in row 0, and without data: the missing
		// FFmpegFormat is how the handler and SaveFormat recognise the default entry.
		a.advOutFFFormat->insertItem(0, LocaleString("Basic.Settings.Output.Adv.FFmpeg.FormatDefault"));
	}
	AddRecordingContainers(a.advOutRecFormat, true);
}

// Rebuilds both encoder lists for one format and leaves the final selection to the caller.
void VUKBasicSettings::ReloadCodecs(const FFmpegFormat &format)
{
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	// Clearing, filling and sorting all move the current index; the blockers keep the encoder
	// handlers from reacting to these passing states.
	const QSignalBlocker audioBlocker(a.advOutFFAEncoder);
	const QSignalBlocker videoBlocker(a.advOutFFVEncoder);
	a.advOutFFAEncoder->clear();
	a.advOutFFVEncoder->clear();

	// With the box ticked, the list is not narrowed to the codecs that suit the format.
	for (const FFmpegCodec &codec : GetFormatCodecs(format, a.advOutFFIgnoreCompat->isChecked())) {
		if (codec.type == FFmpegCodecType::AUDIO)
			AddCodec(a.advOutFFAEncoder, codec);
		else if (codec.type == FFmpegCodecType::VIDEO)
			AddCodec(a.advOutFFVEncoder, codec);
	}
	// A default is added only for a kind that the format carries, since there is none to mark
	// otherwise.
	if (format.HasAudio())
		AddDefaultCodec(a.advOutFFAEncoder, format, FFmpegCodecType::AUDIO);
	if (format.HasVideo())
		AddDefaultCodec(a.advOutFFVEncoder, format, FFmpegCodecType::VIDEO);

	const QString disable = LocaleString("Basic.Settings.Output.Adv.FFmpeg.AVEncoderDisable");
	for (QComboBox *combo : {a.advOutFFAEncoder, a.advOutFFVEncoder}) {
		combo->model()->sort(0);
		// Put in after the sort to stay in row 0. Its empty codec makes FFmpegEncoderChosen grey
		// the settings and SaveEncoder store an empty name.
		combo->insertItem(0, disable, QVariant::fromValue(FFmpegCodec{}));
	}
}

void VUKBasicSettings::on_advOutFFFormat_currentIndexChanged(int index)
{
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	const QVariant data = a.advOutFFFormat->itemData(index);
	// Row 0 holds no format, and neither does index -1. Without a format there are no codecs to
	// list, so both boxes are emptied with their handlers held back.
	if (!data.canConvert<FFmpegFormat>()) {
		const QSignalBlocker audioBlocker(a.advOutFFAEncoder);
		const QSignalBlocker videoBlocker(a.advOutFFVEncoder);
		a.advOutFFAEncoder->clear();
		a.advOutFFVEncoder->clear();
		a.advOutFFFormatDesc->setText(LocaleString("Basic.Settings.Output.Adv.FFmpeg.FormatDescDef"));
		return;
	}
	const auto format = data.value<FFmpegFormat>();
	// The last argument is false, so an encoder box is usable only if the format has that kind of
	// stream.
	EnableFFmpegCodecWidgets(FFmpegCodecType::AUDIO, format.HasAudio(), false);
	EnableFFmpegCodecWidgets(FFmpegCodecType::VIDEO, format.HasVideo(), false);
	ReloadCodecs(format);
	a.advOutFFFormatDesc->setText(QString::fromUtf8(format.longName ? format.longName : ""));
	// Selected after ReloadCodecs has returned and its blockers are gone, so a change of index
	// reaches the encoder handlers, which then set the widgets to match.
	SelectDefaultCodec(a.advOutFFAEncoder, format, FFmpegCodecType::AUDIO);
	SelectDefaultCodec(a.advOutFFVEncoder, format, FFmpegCodecType::VIDEO);
}

void VUKBasicSettings::on_advOutFFIgnoreCompat_stateChanged(int)
{
	// Goes through the whole format change again, which also puts both encoder choices back to the
	// format's defaults.
	on_advOutFFFormat_currentIndexChanged(advOutUi->advOutFFFormat->currentIndex());
}

void VUKBasicSettings::on_advOutFFAEncoder_currentIndexChanged(int index)
{
	FFmpegEncoderChosen(advOutUi->advOutFFAEncoder, index, FFmpegCodecType::AUDIO);
}

void VUKBasicSettings::on_advOutFFVEncoder_currentIndexChanged(int index)
{
	FFmpegEncoderChosen(advOutUi->advOutFFVEncoder, index, FFmpegCodecType::VIDEO);
}

// Shared by the audio and video handlers. A row without a codec, such as index -1 in an emptied
// list, changes nothing.
void VUKBasicSettings::FFmpegEncoderChosen(QComboBox *combo, int index, FFmpegCodecType type)
{
	const QVariant data = combo->itemData(index);
	if (!data.canConvert<FFmpegCodec>())
		return;
	const auto codec = data.value<FFmpegCodec>();
	// The disabling row has neither id nor name, so the settings are greyed, but the true at the
	// end keeps the encoder box itself usable; otherwise no other encoder could be picked again.
	EnableFFmpegCodecWidgets(type, codec.id != 0 || codec.name, true);
}

// Sets the widgets of one kind. The encoder box follows either flag, the others only the first:
// false with true leaves just the box usable, false with false greys it too.
void VUKBasicSettings::EnableFFmpegCodecWidgets(FFmpegCodecType type, bool enabled, bool encoderEnabled)
{
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	const bool rescale = config_get_bool(main->Config(), "AdvOut", "FFRescale");
	if (type == FFmpegCodecType::VIDEO) {
		for (QWidget *widget : std::initializer_list<QWidget *>{a.advOutFFVBitrate, a.advOutFFVGOPSize,
									a.advOutFFUseRescale, a.advOutFFVCfg})
			widget->setEnabled(enabled);
		// The size box needs both: the video settings enabled and rescaling switched on in the
		// profile.
		a.advOutFFRescale->setEnabled(enabled && rescale);
		a.advOutFFVEncoder->setEnabled(enabled || encoderEnabled);
	} else if (type == FFmpegCodecType::AUDIO) {
		a.advOutFFABitrate->setEnabled(enabled);
		a.advOutFFACfg->setEnabled(enabled);
		for (QAbstractButton *track : FFmpegTrackButtons(a))
			track->setEnabled(enabled);
		a.advOutFFAEncoder->setEnabled(enabled || encoderEnabled);
	}
}

void VUKBasicSettings::on_advOutFFType_currentIndexChanged(int index)
{
	// Row 0 is output to a file; a URL has no generated file name, so the option about spaces is
	// hidden for it.
	advOutUi->advOutFFNoSpace->setHidden(index != 0);
}

void VUKBasicSettings::on_advOutFFPathBrowse_clicked()
{
	const QString folder = ChooseOutputFolder(advOutUi->advOutFFRecPath->text());
	// An empty answer leaves the path as it was.
	if (!folder.isEmpty())
		advOutUi->advOutFFRecPath->setText(folder);
}

// The order matters here: the format decides which codecs are listed, and the compatibility box
// can rebuild those lists, so the stored encoders are looked up after both.
void VUKBasicSettings::LoadAdvOutputFFmpegSettings()
{
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	config_t *profile = main->Config();
	auto number = [profile](const char *key) { return int(config_get_int(profile, "AdvOut", key)); };
	auto flag = [profile](const char *key) { return config_get_bool(profile, "AdvOut", key); };

	a.advOutFFType->setCurrentIndex(flag("FFOutputToFile") ? 0 : 1);
	a.advOutFFRecPath->setText(AdvOutText(profile, "FFFilePath"));
	a.advOutFFNoSpace->setChecked(flag("FFFileNameWithoutSpace"));
	a.advOutFFURL->setText(AdvOutText(profile, "FFURL"));

	const std::string formatName = AdvOutText(profile, "FFFormat").toStdString();
	const std::string mimeType = AdvOutText(profile, "FFFormatMimeType").toStdString();
	// Row 0, the default entry, is the fallback, and the search starts behind it because that row
	// holds no format to compare.
	int formatIndex = 0;
	for (int i = 1; i < a.advOutFFFormat->count(); i++) {
		const auto format = a.advOutFFFormat->itemData(i).value<FFmpegFormat>();
		// The name alone is not enough; the mime type has to match as well for the row to be
		// taken.
		if (FFmpegNamesEqual(format.name, formatName.c_str()) &&
		    FFmpegNamesEqual(format.mimeType, mimeType.c_str())) {
			formatIndex = i;
			break;
		}
	}
	// The codec lists follow the format even when the stored one was already current.
	if (a.advOutFFFormat->currentIndex() == formatIndex)
		on_advOutFFFormat_currentIndexChanged(formatIndex);
	else
		a.advOutFFFormat->setCurrentIndex(formatIndex);

	a.advOutFFMCfg->setText(AdvOutText(profile, "FFMCustom"));
	a.advOutFFVBitrate->setValue(number("FFVBitrate"));
	a.advOutFFVGOPSize->setValue(number("FFVGOPSize"));
	a.advOutFFUseRescale->setChecked(flag("FFRescale"));
	// A change here rebuilds the encoder lists and resets their choice. It therefore precedes the
	// two encoder lookups, which may also need the unfiltered list to find the stored encoder.
	a.advOutFFIgnoreCompat->setChecked(flag("FFIgnoreCompat"));
	a.advOutFFRescale->setEnabled(flag("FFRescale"));
	a.advOutFFRescale->setCurrentText(AdvOutText(profile, "FFRescaleRes"));

	const std::string videoEncoder = AdvOutText(profile, "FFVEncoder").toStdString();
	// If the stored encoder is not listed, the choice made by the format change stays.
	if (const int index = FindEncoder(a.advOutFFVEncoder, videoEncoder.c_str(), number("FFVEncoderId")); index >= 0)
		a.advOutFFVEncoder->setCurrentIndex(index);
	a.advOutFFVCfg->setText(AdvOutText(profile, "FFVCustom"));
	a.advOutFFABitrate->setValue(number("FFABitrate"));
	const std::string audioEncoder = AdvOutText(profile, "FFAEncoder").toStdString();
	if (const int index = FindEncoder(a.advOutFFAEncoder, audioEncoder.c_str(), number("FFAEncoderId")); index >= 0)
		a.advOutFFAEncoder->setCurrentIndex(index);
	a.advOutFFACfg->setText(AdvOutText(profile, "FFACustom"));
	CheckTrackMask(FFmpegTrackButtons(a), config_get_uint(profile, "AdvOut", "FFAudioMixes"));
}

void VUKBasicSettings::SaveFormat(QComboBox *combo)
{
	config_t *profile = main->Config();
	const QVariant data = combo->currentData();
	// The default entry is stored as empty names, and the extension is removed outright so that no
	// leftover from an earlier format applies.
	if (!data.canConvert<FFmpegFormat>()) {
		config_set_string(profile, "AdvOut", "FFFormat", "");
		config_set_string(profile, "AdvOut", "FFFormatMimeType", "");
		config_remove_value(profile, "AdvOut", "FFExtension");
		return;
	}
	const auto format = data.value<FFmpegFormat>();
	const std::string extensions = format.extensions ? format.extensions : "";
	config_set_string(profile, "AdvOut", "FFFormat", format.name);
	config_set_string(profile, "AdvOut", "FFFormatMimeType", format.mimeType ? format.mimeType : "");
	// Only the first of the comma-separated extensions is kept: "mp4,m4v" gives "mp4". Without a
	// comma find() returns npos, and substr() then takes the whole text.
	config_set_string(profile, "AdvOut", "FFExtension", extensions.substr(0, extensions.find(',')).c_str());
}

// Stores a codec under two keys, the name under the given one and the id under the same with "Id"
// added: "FFVEncoder" and "FFVEncoderId". FindEncoder needs both when loading.
void VUKBasicSettings::SaveEncoder(QComboBox *combo, const char *key)
{
	config_t *profile = main->Config();
	const QVariant data = combo->currentData();
	// An emptied list, as under the default format, has no current codec and is saved like the
	// disabling row.
	const FFmpegCodec codec = data.canConvert<FFmpegCodec>() ? data.value<FFmpegCodec>() : FFmpegCodec{};
	config_set_int(profile, "AdvOut", (std::string(key) + "Id").c_str(), codec.id);
	config_set_string(profile, "AdvOut", key, codec.id != 0 && codec.name ? codec.name : "");
}

// Type, format, encoders and the track mask are written on each save, while the numbers go out
// only if their spin box was changed.
void VUKBasicSettings::SaveAdvOutputFFmpegSettings()
{
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	config_t *profile = main->Config();
	auto saveNumber = [this, profile](QSpinBox *spin, const char *key) {
		if (WidgetChanged(spin))
			config_set_int(profile, "AdvOut", key, spin->value());
	};
	// Row 0 is the file output, the same mapping that loading uses.
	config_set_bool(profile, "AdvOut", "FFOutputToFile", a.advOutFFType->currentIndex() == 0);
	SaveEdit(a.advOutFFRecPath, "AdvOut", "FFFilePath");
	SaveCheckBox(a.advOutFFNoSpace, "AdvOut", "FFFileNameWithoutSpace");
	SaveEdit(a.advOutFFURL, "AdvOut", "FFURL");
	SaveFormat(a.advOutFFFormat);
	SaveEdit(a.advOutFFMCfg, "AdvOut", "FFMCustom");
	saveNumber(a.advOutFFVBitrate, "FFVBitrate");
	saveNumber(a.advOutFFVGOPSize, "FFVGOPSize");
	SaveCheckBox(a.advOutFFUseRescale, "AdvOut", "FFRescale");
	SaveCheckBox(a.advOutFFIgnoreCompat, "AdvOut", "FFIgnoreCompat");
	SaveCombo(a.advOutFFRescale, "AdvOut", "FFRescaleRes");
	SaveEncoder(a.advOutFFVEncoder, "FFVEncoder");
	SaveEdit(a.advOutFFVCfg, "AdvOut", "FFVCustom");
	saveNumber(a.advOutFFABitrate, "FFABitrate");
	SaveEncoder(a.advOutFFAEncoder, "FFAEncoder");
	SaveEdit(a.advOutFFACfg, "AdvOut", "FFACustom");
	config_set_uint(profile, "AdvOut", "FFAudioMixes", uint64_t(CheckedTrackMask(FFmpegTrackButtons(a))));
}
