// The advanced mode's standard recording tab: folder, container, tracks, splitting and the
// recording encoder with its settings view.
#include "settings/vuk-basic-settings.hpp"

#include "dialogs/vuk-properties-view.hpp"
#include "common/settings-host.hpp"
#include "settings/settings-output-adv-widgets.hpp"

#include "libvuk/util/dstr.h"
#include "libvuk/vuk.h"

#include <initializer_list>

namespace {

// Tests a stored word of the "AdvOut" section. A missing value matches nothing, so callers end up
// with their fallback choice.
bool ConfigIs(config_t *config, const char *key, const char *word)
{
	const char *text = config_get_string(config, "AdvOut", key);
	return text && astrcmpi(text, word) == 0;
}

} // namespace

void VUKBasicSettings::LoadAdvOutputRecordingSettings()
{
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	config_t *profile = main->Config();

	a.advOutRecType->setCurrentIndex(ConfigIs(profile, "RecType", "FFmpeg") ? 1 : 0);
	a.advOutRecPath->setText(AdvOutText(profile, "RecFilePath"));
	a.advOutNoSpace->setChecked(config_get_bool(profile, "AdvOut", "RecFileNameWithoutSpace"));
	a.advOutRecRescale->setCurrentText(AdvOutText(profile, "RecRescaleRes"));
	const int filter =
		a.advOutRecRescaleFilter->findData(int(config_get_int(profile, "AdvOut", "RecRescaleFilter")));
	// A stored filter that the box does not offer leaves the current one selected. The container
	// further down has no such test, so an unknown one clears its box.
	if (filter >= 0)
		a.advOutRecRescaleFilter->setCurrentIndex(filter);
	a.advOutMuxCustom->setText(AdvOutText(profile, "RecMuxerCustom"));
	a.advOutRecFormat->setCurrentIndex(a.advOutRecFormat->findData(AdvOutText(profile, "RecFormat2")));
	CheckTrackMask(RecordTrackButtons(a), config_get_uint(profile, "AdvOut", "RecTracks"));
	a.advOutSplitFile->setChecked(config_get_bool(profile, "AdvOut", "RecSplitFile"));
	// Anything but "Size" and "Manual" counts as splitting by time, including a missing value. The
	// rows must agree with the words written in SaveAdvOutputRecordingSettings.
	a.advOutSplitFileType->setCurrentIndex(ConfigIs(profile, "RecSplitFileType", "Size")     ? 1
					       : ConfigIs(profile, "RecSplitFileType", "Manual") ? 2
												 : 0);
	a.advOutSplitFileTime->setValue(int(config_get_int(profile, "AdvOut", "RecSplitFileTime")));
	a.advOutSplitFileSize->setValue(int(config_get_int(profile, "AdvOut", "RecSplitFileSize")));

	const uint64_t flvTrack = config_get_uint(profile, "AdvOut", "FLVTrack");
	const TrackButtons flv = FlvTrackButtons(a);
	// The stored track counts from 1 and the buttons from 0: 4 checks button 3. Numbers outside 2
	// to 6, such as 0 or 9, check the first button, so the index stays within the six tracks.
	flv[flvTrack >= 2 && flvTrack <= 6 ? flvTrack - 1 : 0]->setChecked(true);
}

void VUKBasicSettings::LoadAdvOutputRecordingEncoderProperties()
{
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	const std::string id = AdvOutText(main->Config(), "RecEncoder").toStdString();

	recordEncoderView.reset();
	// An encoder shared with streaming has no settings of its own to show here.
	if (astrcmpi(id.c_str(), "none") != 0) {
		ShowRecordEncoderView(id, "recordEncoder.json", false);
	}
	// Remembered so that the index handler can tell the saved encoder, whose settings are in the
	// file, from a newly picked one.
	advRecordEncoderId = id;
	// Index 0 is the entry that records with the streaming encoder.
	SelectSavedEncoder(a.advOutRecEncoder, id, 1, true);
}

void VUKBasicSettings::on_advOutRecEncoder_currentIndexChanged(int index)
{
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	// While loading, the view has just been built from the saved file and has to survive the
	// selection that follows; a choice by the user replaces it.
	if (!loading)
		recordEncoderView.reset();
	// Row 0 reuses the streaming encoder and -1 is no choice; for both, the rescale and encoder
	// settings are hidden.
	const bool ownEncoder = index >= 1;
	if (ownEncoder && !loading) {
		const std::string id = a.advOutRecEncoder->currentData().toString().toStdString();
		// The file holds the settings of the saved encoder only. With A saved, picking B starts
		// from B's defaults, and going back to A reads the file again. The view starts out marked
		// as changed, because the new choice itself is worth saving.
		ShowRecordEncoderView(id, id == advRecordEncoderId ? "recordEncoder.json" : nullptr, true);
	}
	for (QWidget *widget : std::initializer_list<QWidget *>{a.advOutRecUseRescale, a.advOutRecRescaleContainer,
								a.advOutRecEncoderProps})
		widget->setVisible(ownEncoder);
}

void VUKBasicSettings::ShowRecordEncoderView(const std::string &id, const char *fileName, bool changed)
{
	// Assigning deletes the view held before, and Qt takes a deleted widget out of its parent and
	// layout, so only one view is on the page.
	recordEncoderView = CreateEncoderPropertyView(id.c_str(), fileName, changed);
	advOutUi->advOutRecEncoderProps->layout()->addWidget(recordEncoderView.get());
	// Comes on top of the connection made in CreateEncoderPropertyView: recording encoder settings
	// also bear on the replay buffer.
	connect(recordEncoderView.get(), &VUKPropertiesView::Changed, this, &VUKBasicSettings::AdvReplayBufferChanged);
}

void VUKBasicSettings::on_advOutRecPathBrowse_clicked()
{
	const QString folder = ChooseOutputFolder(advOutUi->advOutRecPath->text());
	if (!folder.isEmpty())
		advOutUi->advOutRecPath->setText(folder);
}

int VUKBasicSettings::AdvOutGetSelectedAudioTracks() const
{
	return CheckedTrackMask(RecordTrackButtons(*advOutUi));
}

void VUKBasicSettings::SaveAdvOutputRecordingSettings()
{
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	config_t *profile = main->Config();
	config_set_string(profile, "AdvOut", "RecType", a.advOutRecType->currentIndex() == 1 ? "FFmpeg" : "Standard");
	// From here on the chosen encoder is the saved one, and the index handler pairs
	// recordEncoder.json with it.
	advRecordEncoderId = CurrentId(a.advOutRecEncoder);

	SaveEdit(a.advOutRecPath, "AdvOut", "RecFilePath");
	SaveCheckBox(a.advOutNoSpace, "AdvOut", "RecFileNameWithoutSpace");
	SaveComboData(a.advOutRecFormat, "AdvOut", "RecFormat2");
	SaveComboData(a.advOutRecEncoder, "AdvOut", "RecEncoder");
	SaveComboData(a.advOutRecAEncoder, "AdvOut", "RecAudioEncoder");
	SaveCombo(a.advOutRecRescale, "AdvOut", "RecRescaleRes");
	SaveComboData(a.advOutRecRescaleFilter, "AdvOut", "RecRescaleFilter");
	SaveEdit(a.advOutMuxCustom, "AdvOut", "RecMuxerCustom");
	SaveCheckBox(a.advOutSplitFile, "AdvOut", "RecSplitFile");

	// The reverse of the mapping in loading: 1 is "Size", 2 is "Manual", and any other index, -1
	// included, is stored as "Time".
	const int splitType = a.advOutSplitFileType->currentIndex();
	config_set_string(profile, "AdvOut", "RecSplitFileType",
			  splitType == 1   ? "Size"
			  : splitType == 2 ? "Manual"
					   : "Time");
	if (WidgetChanged(a.advOutSplitFileTime))
		config_set_int(profile, "AdvOut", "RecSplitFileTime", a.advOutSplitFileTime->value());
	if (WidgetChanged(a.advOutSplitFileSize))
		config_set_int(profile, "AdvOut", "RecSplitFileSize", a.advOutSplitFileSize->value());

	// The ordinary tracks are stored as a mask, as several can be ticked.
	config_set_uint(profile, "AdvOut", "RecTracks", uint64_t(AdvOutGetSelectedAudioTracks()));
	// FLV takes a single track, stored as its number rather than as a mask.
	config_set_uint(profile, "AdvOut", "FLVTrack", uint64_t(CheckedTrackNumber(FlvTrackButtons(a))));
}
