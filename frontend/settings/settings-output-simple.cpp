// The simple output mode's lists, its load and save to the SimpleOutput section, and the preset list
// that follows the stream encoder.
#include "settings/vuk-basic-settings.hpp"

#include "common/locale-string.hpp"
#include "main-window/outputs/audio-encoders.hpp"
#include "main-window/outputs/simple-output.hpp"
#include "common/settings-host.hpp"
#include "settings/audio-bitrate-lists.hpp"
#include "settings/recording-containers.hpp"
#include "settings/simple-video-encoders.hpp"
#include "ui_VUKBasicSettingsAudio.h"
#include "ui_VUKBasicSettingsOutput.h"

#include "libvuk/util/platform.h"
#include "libvuk/vuk.h"

#include <QSignalBlocker>
#include <QStandardItemModel>

#include <array>
#include <string>

namespace {

// Extra recording choices that FillSimpleRecordingValues adds only when os_get_emulation_status()
// reports emulation, and then only if the encoder type in the third field is registered. The first
// field becomes the item data, so it is also the value stored under RecEncoder.
constexpr SimpleVideoEncoder AppleRecordingEncoders[] = {
	{"apple_h264", "Basic.Settings.Output.Simple.Encoder.Hardware.Apple.H264",
	 "com.apple.videotoolbox.videoencoder.ave.avc"},
	{"apple_hevc", "Basic.Settings.Output.Simple.Encoder.Hardware.Apple.HEVC",
	 "com.apple.videotoolbox.videoencoder.ave.hevc"},
};

// Each pair holds the stored value and its translation key. The values are also compared as
// literals elsewhere: "Stream" in ValidateSimpleOutputSettings and "Lossless" in
// UpdateAutomaticReplayBufferCheckboxes, so renaming one here means changing it there. The first
// pair is what a load falls back to when RecQuality matches nothing.
constexpr std::pair<const char *, const char *> RecordingQualities[] = {
	{"Stream", "Basic.Settings.Output.Simple.RecordingQuality.Stream"},
	{"Small", "Basic.Settings.Output.Simple.RecordingQuality.Small"},
	{"HQ", "Basic.Settings.Output.Simple.RecordingQuality.HQ"},
	{"Lossless", "Basic.Settings.Output.Simple.RecordingQuality.Lossless"},
};

bool Registered(const SimpleVideoEncoder &entry)
{
	// A null requiredType means the entry depends on no particular encoder type, so it is offered
	// without asking.
	return !entry.requiredType || EncoderAvailable(entry.requiredType);
}

void AddEncoder(QComboBox *box, const SimpleVideoEncoder &entry)
{
	if (Registered(entry))
		box->addItem(LocaleString(entry.textKey), entry.name);
}

bool AacAvailable()
{
	// One registered AAC encoder is enough, since the list shows a single AAC entry whichever of
	// them is present.
	for (const char *type : {"CoreAudio_AAC", "libfdk_aac", "ffmpeg_aac"})
		if (EncoderAvailable(type))
			return true;
	return false;
}

void AddAudioEncoders(QComboBox *box)
{
	if (AacAvailable())
		box->addItem(LocaleString("Basic.Settings.Output.Simple.Codec.AAC.Default"), "aac");
	if (EncoderAvailable("ffmpeg_opus"))
		box->addItem(LocaleString("Basic.Settings.Output.Simple.Codec.Opus"), "opus");
}

// Selects the item holding the data; `fallback` when none does.
void SelectData(QComboBox *box, const char *data, int fallback)
{
	// Null data is searched as empty text instead of being passed on.
	const int index = box->findData(QString::fromUtf8(data ? data : ""), Qt::UserRole,
					Qt::MatchExactly | Qt::MatchCaseSensitive);
	// A fallback of -1 leaves the box without a selection, which shows its placeholder and lets
	// ValidateSimpleOutputSettings notice the gap.
	box->setCurrentIndex(index >= 0 ? index : fallback);
}

QString ConfigText(config_t *config, const char *section, const char *name)
{
	// fromUtf8 turns a null pointer into a null string, so a value the config lacks reads as
	// empty. SimpleStreamingEncoderChanged relies on that when it tests the remembered preset with
	// isEmpty().
	return QString::fromUtf8(config_get_string(config, section, name));
}

// Which preset list a stream encoder offers, and which remembered preset it reselects.
enum class PresetRow { QuickSync, Nvenc, Amd, AmdAV1, Apple, Software };

PresetRow PresetRowFor(const QString &encoder)
{
	if (encoder == "qsv" || encoder == "qsv_av1")
		return PresetRow::QuickSync;
	if (encoder == "nvenc" || encoder == "nvenc_hevc" || encoder == "nvenc_av1")
		return PresetRow::Nvenc;
	if (encoder == "amd" || encoder == "amd_hevc")
		return PresetRow::Amd;
	if (encoder == "apple_h264" || encoder == "apple_hevc")
		return PresetRow::Apple;
	// AV1 on AMD has its own row because it offers one preset more than the other AMD encoders and
	// remembers its choice separately.
	if (encoder == "amd_av1")
		return PresetRow::AmdAV1;
	// Any other value ends here, including the empty text of a box with no selection, so the
	// caller gets a row for every input.
	return PresetRow::Software;
}

void AddNvencPresets(QComboBox *box, const QString &encoder)
{
	const char *id = get_simple_output_encoder(encoder.toUtf8().constData());
	// rfind with position 0 is a prefix test: "ffmpeg_nvenc" gives 0 and selects "preset2", while
	// an id without that prefix gives npos and selects "preset".
	const char *name = std::string(id).rfind("ffmpeg_", 0) == 0 ? "preset2" : "preset";
	vuk_properties *props = vuk_get_encoder_properties(id);
	// Without properties the list stays empty, and SimpleStreamingEncoderChanged then finds
	// neither the remembered preset nor the fallback and selects nothing.
	if (!props)
		return;
	if (vuk_property *list = vuk_properties_get(props, name)) {
		// The names and values come from the encoder's own property list, so the choices follow
		// what the encoder offers. The value becomes the item data that is later saved.
		for (size_t index = 0; index < vuk_property_list_item_count(list); index++)
			box->addItem(QString::fromUtf8(vuk_property_list_item_name(list, index)),
				     QString::fromUtf8(vuk_property_list_item_string(list, index)));
	}
	// The list belongs to these properties, so they are destroyed only after its items have been
	// copied into the box.
	vuk_properties_destroy(props);
}

// The software presets, with the stored one kept visible but not choosable when it is not listed.
void AddSoftwarePresets(QComboBox *box, const QString &stored)
{
	// A null key marks a preset shown by its bare name; the others put the name into a translated
	// text.
	const std::pair<const char *, const char *> presets[] = {
		{"ultrafast", "Basic.Settings.Output.EncoderPreset.ultrafast"}, {"superfast", nullptr},
		{"veryfast", "Basic.Settings.Output.EncoderPreset.veryfast"},   {"faster", nullptr},
		{"fast", "Basic.Settings.Output.EncoderPreset.fast"},
	};
	bool listed = false;
	for (const auto &[preset, key] : presets) {
		box->addItem(key ? LocaleString(key).arg(preset) : QString(preset), preset);
		listed = listed || stored == preset;
	}
	if (listed)
		return;
	// A stored "slow", for example, matches none of the five and becomes a sixth item, so the
	// caller can still select it by its data and the user sees what is in use.
	box->addItem(stored, stored);
	// Only a QStandardItemModel, the default model of a combo box, lets an item be disabled, hence
	// the cast. A disabled item can't be picked by the user but can still be made current from
	// code.
	if (auto *model = qobject_cast<QStandardItemModel *>(box->model()))
		model->item(box->count() - 1)->setEnabled(false);
}

} // namespace

// Only appends and never clears, so a second call would double the entries. SetUpOutputPage calls
// it before connecting signals, because the first item added to an empty box changes its current
// index.
void VUKBasicSettings::FillSimpleRecordingValues()
{
	Ui::VUKBasicSettingsOutput &o = *outputUi;
	for (const auto &[quality, key] : RecordingQualities)
		o.simpleOutRecQuality->addItem(LocaleString(key), quality);
	for (const SimpleVideoEncoder &entry : SimpleVideoEncoders)
		AddEncoder(o.simpleOutRecEncoder, entry);
	if (os_get_emulation_status())
		for (const SimpleVideoEncoder &entry : AppleRecordingEncoders)
			AddEncoder(o.simpleOutRecEncoder, entry);
	AddAudioEncoders(o.simpleOutRecAEncoder);
	AddRecordingContainers(o.simpleOutRecFormat, false);
}

// LoadOutputSettings calls this while `loading` is set and after the encoder lists are filled,
// since SelectData can only find items that already exist.
void VUKBasicSettings::LoadSimpleOutputSettings()
{
	Ui::VUKBasicSettingsOutput &o = *outputUi;
	config_t *profile = main->Config();
	const char *section = "SimpleOutput";
	const int recTracks = int(config_get_int(profile, section, "RecTracks"));
	const std::array<QAbstractButton *, 6> tracks = {o.simpleOutRecTrack1, o.simpleOutRecTrack2,
							 o.simpleOutRecTrack3, o.simpleOutRecTrack4,
							 o.simpleOutRecTrack5, o.simpleOutRecTrack6};
	// Bit 0 stands for track 1: a stored 5 is binary 101 and checks tracks 1 and 3.
	for (size_t index = 0; index < tracks.size(); index++)
		tracks[index]->setChecked((recTracks & (1 << index)) != 0);

	// The remembered presets must be read before the stream encoder is selected below, because
	// that selection can run SimpleStreamingEncoderChanged, which picks from them.
	x264Preset = ConfigText(profile, section, "Preset");
	qsvPreset = ConfigText(profile, section, "QSVPreset");
	nvencPreset = ConfigText(profile, section, "NVENCPreset2");
	amdPreset = ConfigText(profile, section, "AMDPreset");
	amdAV1Preset = ConfigText(profile, section, "AMDAV1Preset");

	const bool opus = ConfigText(profile, section, "StreamAudioEncoder") == "opus";
	const int wantedBitrate = FindClosestAvailableAudioBitrate(int(config_get_uint(profile, section, "ABitrate")),
								   opus ? GetSimpleOpusEncoderBitrateMap()
									: GetSimpleAACEncoderBitrateMap());

	o.simpleOutputPath->setText(ConfigText(profile, section, "FilePath"));
	o.simpleNoSpace->setChecked(config_get_bool(profile, section, "FileNameWithoutSpace"));
	o.simpleOutputVBitrate->setValue(int(config_get_uint(profile, section, "VBitrate")));
	SelectData(o.simpleOutRecFormat, config_get_string(profile, section, "RecFormat2"), -1);

	PopulateSimpleBitrates(o.simpleOutputABitrate, opus);
	// The cap comes after filling, which would bring the higher bitrates back, and before
	// selecting, so that the nearest item is sought among those left.
	if (!IsMultichannel(ConfigText(profile, "Audio", "ChannelSetup")))
		RestrictResetBitrates({o.simpleOutputABitrate});
	// A stored bitrate past the cap shows as the highest one left.
	SelectComboText(o.simpleOutputABitrate,
			QString::number(FindClosestBitrateItem(o.simpleOutputABitrate, wantedBitrate)));

	o.simpleOutAdvanced->setChecked(config_get_bool(profile, section, "UseAdvanced"));
	o.simpleOutCustom->setText(ConfigText(profile, section, "x264Settings"));
	// Quality and the streaming encoders fall back to the first item, while the recording encoders
	// fall back to no selection, so an unavailable one is not silently replaced.
	SelectData(o.simpleOutRecQuality, config_get_string(profile, section, "RecQuality"), 0);
	SelectData(o.simpleOutStrEncoder, config_get_string(profile, section, "StreamEncoder"), 0);
	SelectData(o.simpleOutStrAEncoder, config_get_string(profile, section, "StreamAudioEncoder"), 0);
	SelectData(o.simpleOutRecEncoder, config_get_string(profile, section, "RecEncoder"), -1);
	SelectData(o.simpleOutRecAEncoder, config_get_string(profile, section, "RecAudioEncoder"), -1);

	o.simpleOutMuxCustom->setText(ConfigText(profile, section, "MuxerCustom"));
	o.simpleReplayBuf->setChecked(config_get_bool(profile, section, "RecRB"));
	o.simpleRBSecMax->setValue(int(config_get_int(profile, section, "RecRBTime")));
	o.simpleRBMegsMax->setValue(int(config_get_int(profile, section, "RecRBSize")));

	// Called directly because selecting an encoder that is already current emits no signal, and
	// the preset list would then keep its old content. It follows the UseAdvanced load since an
	// Apple encoder unchecks that box again.
	SimpleStreamingEncoderChanged();
}

void VUKBasicSettings::SaveSimpleOutputSettings()
{
	Ui::VUKBasicSettingsOutput &o = *outputUi;
	config_t *profile = main->Config();
	const char *section = "SimpleOutput";
	const QString encoder = o.simpleOutStrEncoder->currentData().toString();
	// Each encoder family stores its preset under its own key, so saving one leaves the presets of
	// the others as they were.
	const char *presetKey = encoder == "apple_h264" || encoder == "apple_hevc"
					? "ApplePreset"
					: simple_output_preset_key(encoder.toStdString());

	// The guard keeps an untouched value from being written into the profile.
	if (WidgetChanged(o.simpleOutputVBitrate))
		config_set_int(profile, section, "VBitrate", o.simpleOutputVBitrate->value());
	SaveComboData(o.simpleOutStrEncoder, section, "StreamEncoder");
	SaveComboData(o.simpleOutStrAEncoder, section, "StreamAudioEncoder");
	SaveCombo(o.simpleOutputABitrate, section, "ABitrate");
	SaveEdit(o.simpleOutputPath, section, "FilePath");
	SaveCheckBox(o.simpleNoSpace, section, "FileNameWithoutSpace");
	SaveComboData(o.simpleOutRecFormat, section, "RecFormat2");
	SaveCheckBox(o.simpleOutAdvanced, section, "UseAdvanced");
	SaveComboData(o.simpleOutPreset, section, presetKey);
	SaveEdit(o.simpleOutCustom, section, "x264Settings");
	SaveComboData(o.simpleOutRecQuality, section, "RecQuality");
	SaveComboData(o.simpleOutRecEncoder, section, "RecEncoder");
	SaveComboData(o.simpleOutRecAEncoder, section, "RecAudioEncoder");
	SaveEdit(o.simpleOutMuxCustom, section, "MuxerCustom");
	if (WidgetChanged(o.simpleReplayBuf))
		config_set_bool(profile, section, "RecRB", o.simpleReplayBuf->isChecked());
	if (WidgetChanged(o.simpleRBSecMax))
		config_set_int(profile, section, "RecRBTime", o.simpleRBSecMax->value());
	if (WidgetChanged(o.simpleRBMegsMax))
		config_set_int(profile, section, "RecRBSize", o.simpleRBMegsMax->value());
	// Written on every save, without a check for changes.
	config_set_int(profile, section, "RecTracks", SimpleOutGetSelectedAudioTracks());
}

int VUKBasicSettings::SimpleOutGetSelectedAudioTracks() const
{
	const Ui::VUKBasicSettingsOutput &o = *outputUi;
	const std::array<const QAbstractButton *, 6> tracks = {o.simpleOutRecTrack1, o.simpleOutRecTrack2,
							       o.simpleOutRecTrack3, o.simpleOutRecTrack4,
							       o.simpleOutRecTrack5, o.simpleOutRecTrack6};
	// The reverse of the load: tracks 1 and 3 give 1 | 4 = 5, and no checked track gives 0.
	int mask = 0;
	for (size_t index = 0; index < tracks.size(); index++)
		if (tracks[index]->isChecked())
			mask |= 1 << index;
	return mask;
}

// Rebuilds the preset list for the selected stream encoder, then selects the remembered preset of
// that encoder's family, or the family's default if the list lacks it.
void VUKBasicSettings::SimpleStreamingEncoderChanged()
{
	Ui::VUKBasicSettingsOutput &o = *outputUi;
	const QString encoder = o.simpleOutStrEncoder->currentData().toString();
	QComboBox *presets = o.simpleOutPreset;
	// Everything is shown first because an earlier Apple selection may have hidden it.
	o.simpleOutAdvanced->setVisible(true);
	o.simpleOutPresetLabel->setVisible(true);
	presets->setVisible(true);
	presets->clear();

	QString remembered;
	QString fallback;
	switch (PresetRowFor(encoder)) {
	case PresetRow::QuickSync:
		for (const char *preset : {"speed", "balanced", "quality"})
			presets->addItem(preset, preset);
		remembered = qsvPreset;
		fallback = "balanced";
		break;
	case PresetRow::Nvenc:
		AddNvencPresets(presets, encoder);
		remembered = nvencPreset;
		// The NVENC items are supplied by the encoder, so this default may be absent, in which
		// case nothing is selected.
		fallback = "default";
		break;
	case PresetRow::Amd:
	case PresetRow::AmdAV1:
		presets->addItem("Speed", "speed");
		presets->addItem("Balanced", "balanced");
		presets->addItem("Quality", "quality");
		if (PresetRowFor(encoder) == PresetRow::AmdAV1) {
			presets->addItem("High Quality", "highQuality");
			remembered = amdAV1Preset;
		} else {
			remembered = amdPreset;
		}
		fallback = "balanced";
		break;
	case PresetRow::Apple:
		// Unchecking as well as hiding matters: a box that was only hidden would stay on and be
		// saved so.
		o.simpleOutAdvanced->setChecked(false);
		o.simpleOutAdvanced->setVisible(false);
		presets->setVisible(false);
		o.simpleOutPresetLabel->setVisible(false);
		break;
	case PresetRow::Software:
		AddSoftwarePresets(presets, x264Preset);
		remembered = x264Preset;
		fallback = "veryfast";
		break;
	}

	// With Quick Sync, a remembered "quality" gives index 2, while an unknown value gives -1 and
	// then falls back to "balanced" at index 1. The Apple row sets neither text, so its empty list
	// stays at -1.
	int index = remembered.isEmpty() ? -1 : presets->findData(remembered);
	if (index < 0 && !fallback.isEmpty())
		index = presets->findData(fallback);
	presets->setCurrentIndex(index);
}

void VUKBasicSettings::SimpleStreamAudioEncoderChanged()
{
	QComboBox *bitrates = outputUi->simpleOutputABitrate;
	// AAC and Opus offer different bitrates, so the list is rebuilt. Any codec other than "opus"
	// counts as AAC.
	PopulateSimpleBitrates(bitrates, outputUi->simpleOutStrAEncoder->currentData().toString() == "opus");
	// The channel setup is read from the Audio page's widget, not the profile, so a change not yet
	// saved already counts.
	if (!IsMultichannel(audioUi->channelSetup->currentText()))
		RestrictResetBitrates({bitrates});
}
