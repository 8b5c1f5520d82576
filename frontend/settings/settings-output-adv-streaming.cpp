// The advanced mode's streaming tab: audio tracks, rescaling and the streaming encoder with its
// settings view.
#include "settings/vuk-basic-settings.hpp"

#include "dialogs/vuk-properties-view.hpp"
#include "main-window/outputs/stream-output-type.hpp"
#include "common/settings-host.hpp"
#include "settings/filename-formatting-aids.hpp"
#include "settings/settings-output-adv-widgets.hpp"
#include "ui_VUKBasicSettingsAdvanced.h"

#include "libvuk/vuk.h"

// Fills the streaming tab from the profile, rebuilds the encoder's settings view when another
// encoder is picked, and writes the choices back. LoadAdvOutputSettings runs this method first and
// then the one that makes the view. The two share advStreamEncoderId with the save: it names the
// encoder that streamEncoder.json belongs to, and so decides whether a rebuilt view may read that
// file.
void VUKBasicSettings::LoadAdvOutputStreamingSettings()
{
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	config_t *profile = main->Config();
	const char *rescaleRes = config_get_string(profile, "AdvOut", "RescaleRes");
	const int rescaleFilter = int(config_get_int(profile, "AdvOut", "RescaleFilter"));
	const uint64_t trackIndex = config_get_uint(profile, "AdvOut", "TrackIndex");
	const uint64_t trackMask = config_get_uint(profile, "AdvOut", "StreamMultiTrackAudioMixes");

	// Set here as well as in FollowRescaleFilter, whose connection stays silent when the loaded
	// filter is the one already current.
	a.advOutRescale->setEnabled(rescaleFilter != 0);
	a.advOutRescale->setCurrentText(QString::fromUtf8(rescaleRes ? rescaleRes : ""));
	// A filter number that the list doesn't hold leaves the box as it is.
	if (const int index = a.advOutRescaleFilter->findData(rescaleFilter); index >= 0)
		a.advOutRescaleFilter->setCurrentIndex(index);
	SetUpFilenameFormattingAids(advancedUi->filenameFormatting);

	const TrackButtons tracks = StreamTrackButtons(a);
	// TrackIndex counts from 1, so a stored 3 checks tracks[2].
	for (size_t i = 0; i < tracks.size(); i++)
		tracks[i]->setChecked(trackIndex == i + 1);
	CheckTrackMask(StreamMultiTrackButtons(a), trackMask);

	ShowStreamTracksFor(QString::fromUtf8(vuk_service_get_protocol(main->GetService())));
}

// Only the visible page changes. Both rows of buttons are loaded and saved whichever one shows,
// and an empty protocol keeps the present page.
void VUKBasicSettings::ShowStreamTracksFor(const QString &streamProtocol)
{
	if (streamProtocol.isEmpty())
		return;
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	a.advStreamTrackWidget->setCurrentWidget(ProtocolSupportsMultiTrackAudio(streamProtocol.toUtf8().constData())
							 ? a.streamMultiTracks
							 : a.streamSingleTracks);
}

void VUKBasicSettings::LoadAdvOutputStreamingEncoderProperties()
{
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	const char *encoder = config_get_string(main->Config(), "AdvOut", "Encoder");
	const std::string id = encoder ? encoder : "";

	streamEncoderView = CreateEncoderPropertyView(id.c_str(), "streamEncoder.json", false);
	a.advOutEncoderLayout->addWidget(streamEncoderView.get());
	// The recording may reuse this encoder, so a bitrate edited here can change the replay
	// buffer's estimate too.
	connect(streamEncoderView.get(), &VUKPropertiesView::Changed, this, &VUKBasicSettings::AdvReplayBufferChanged);
	connect(streamEncoderView.get(), &VUKPropertiesView::Changed, this,
		&VUKBasicSettings::UpdateStreamDelayEstimate);
	advStreamEncoderId = id;
	SelectSavedEncoder(a.advOutEncoder, id, 0, false);
	UpdateStreamDelayEstimate();
}

// While loading, the view is left alone, because LoadAdvOutputStreamingEncoderProperties makes it
// itself.
void VUKBasicSettings::on_advOutEncoder_currentIndexChanged(int)
{
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	const std::string id = CurrentId(a.advOutEncoder);
	if (!loading) {
		// Destroys the old view before the new one is built; assignment alone would keep both
		// alive until the new one was ready.
		streamEncoderView.reset();
		// The saved settings come back only with the encoder they were saved for.
		streamEncoderView = CreateEncoderPropertyView(
			id.c_str(), id == advStreamEncoderId ? "streamEncoder.json" : nullptr, true);
		a.advOutEncoderLayout->addWidget(streamEncoderView.get());
	}
	a.advOutUseRescale->setVisible(true);
	a.advOutRescale->setVisible(true);
}

// Tracks 1 and 3 checked give binary 101, which is 5.
int VUKBasicSettings::AdvOutGetStreamingSelectedAudioTracks() const
{
	return CheckedTrackMask(StreamMultiTrackButtons(*advOutUi));
}

void VUKBasicSettings::SaveAdvOutputStreamingSettings()
{
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	config_t *profile = main->Config();
	// SaveAdvOutputSettings writes the view to streamEncoder.json afterwards, so from now on that
	// file belongs to this encoder. Without this, going back to it after a save would not load its
	// settings.
	advStreamEncoderId = CurrentId(a.advOutEncoder);
	SaveComboData(a.advOutEncoder, "AdvOut", "Encoder");
	SaveComboData(a.advOutAEncoder, "AdvOut", "AudioEncoder");
	SaveCombo(a.advOutRescale, "AdvOut", "RescaleRes");
	SaveComboData(a.advOutRescaleFilter, "AdvOut", "RescaleFilter");
	// With no button checked nothing is written, so the profile keeps its earlier track.
	SaveTrackIndex(profile, "TrackIndex", StreamTrackButtons(a));
	config_set_uint(profile, "AdvOut", "StreamMultiTrackAudioMixes",
			uint64_t(AdvOutGetStreamingSelectedAudioTracks()));
}
