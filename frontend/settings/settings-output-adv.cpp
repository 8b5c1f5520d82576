// The Output page's advanced mode: its form, the fixed lists, what the user changed on it, and the
// load, save and check of its four tabs in the order the output handler's keys depend on.
#include "settings/vuk-basic-settings.hpp"

#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "dialogs/vuk-properties-view.hpp"
#include "common/settings-host.hpp"
#include "settings/settings-hook-widget.hpp"
#include "settings/settings-output-adv-widgets.hpp"

#include "libvuk/vuk.h"

#include <QRegularExpressionValidator>

#include <initializer_list>
#include <string>

namespace {

// Scale filter values as the encoders' GPU scale types, with the text of each.
constexpr std::pair<int, const char *> RescaleFilters[] = {
	{0, "Basic.Settings.Output.Adv.Rescale.Disabled"},   {3, "Basic.Settings.Video.DownscaleFilter.Bilinear"},
	{5, "Basic.Settings.Video.DownscaleFilter.Area"},    {2, "Basic.Settings.Video.DownscaleFilter.Bicubic"},
	{4, "Basic.Settings.Video.DownscaleFilter.Lanczos"},
};

// The size box beside a filter box takes a size only while a filter is chosen.
void FollowRescaleFilter(QComboBox *filter, QComboBox *size)
{
	// The size box is the connection's context, so the connection ends with it. With no current
	// item the data converts to 0, which disables the box just as the Disabled entry does. Nothing
	// runs until the index changes, so the load has to set the first state itself.
	QObject::connect(filter, &QComboBox::currentIndexChanged, size,
			 [filter, size] { size->setEnabled(filter->currentData().toInt() != 0); });
}

} // namespace

// Builds the form once and wires it up; the values come later, from LoadAdvOutputSettings. The
// page must already have a layout, since the form is added to it.
void VUKBasicSettings::SetUpAdvOutputPage(QWidget *page)
{
	advOutUi = std::make_unique<Ui::VUKBasicSettingsOutputAdv>();
	// Made inside its page, as the pages are, so that it is styled once.
	auto *contents = new QWidget(page);
	advOutUi->setupUi(contents);
	page->layout()->addWidget(contents);

	// The lists are filled before any signal is hooked. The first item added to an empty box can
	// become current, and that would otherwise be reported to OutputsChanged as if the user had
	// made the change.
	FillAdvOutputLists();
	HookAdvOutputWidgets();
	ConnectAdvOutputWidgets();

	// The track buttons show only a number; a screen reader says which track.
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	// The keys count from 1 while n counts from 0, so row[0] gets the text of the key ending in
	// Track1.
	for (const TrackButtons &row : {StreamTrackButtons(a), RecordTrackButtons(a), FFmpegTrackButtons(a)})
		for (size_t n = 0; n < row.size(); n++)
			row[n]->setAccessibleName(LocaleString(
				("Basic.Settings.Output.Adv.Audio.Track" + std::to_string(n + 1)).c_str()));
	a.label_31->setAccessibleName(LocaleString("Basic.Settings.Output.Adv.Recording.RecType"));
}

void VUKBasicSettings::FillAdvOutputLists()
{
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	// The number is kept as the item's data, and the load finds the item by it. Order and
	// translation of the entries can therefore change without affecting saved profiles, but the
	// numbers can't.
	for (QComboBox *box : {a.advOutRescaleFilter, a.advOutRecRescaleFilter})
		for (const auto &[value, key] : RescaleFilters)
			box->addItem(LocaleString(key), value);

	// Takes one to five digits on each side of the x: "1280x720" is complete, "1280" can still be
	// typed on from, and "1280*" is refused. The window owns the validator that the boxes share.
	// These boxes must be editable, as lineEdit() is null otherwise.
	auto *sizeValidator = new QRegularExpressionValidator(QRegularExpression("\\d{1,5}x\\d{1,5}"), this);
	for (QComboBox *box : {a.advOutRescale, a.advOutRecRescale, a.advOutFFRescale})
		box->lineEdit()->setValidator(sizeValidator);

	a.advOutFFVBitrate->setSingleStep(50);
	a.advOutFFVBitrate->setSuffix(" Kbps");
	a.advOutFFABitrate->setSuffix(" Kbps");

	const QString placeholder = LocaleString("CodecCompat.CodecPlaceholder");
	// The placeholder shows while no item is current. That happens when a saved encoder isn't in
	// the list, and ValidateAdvOutputSettings later stops on it.
	for (QComboBox *box : {a.advOutRecEncoder, a.advOutRecAEncoder, a.advOutAEncoder})
		box->setPlaceholderText(placeholder);

	LoadFormats();
}

// Ties the form's widgets to OutputsChanged, grouped by the signal that tells of an edit. A new
// setting needs an entry here, or editing it won't reach OutputsChanged; what one widget does to
// another belongs in ConnectAdvOutputWidgets.
void VUKBasicSettings::HookAdvOutputWidgets()
{
	using Self = VUKBasicSettings;
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	for (QComboBox *box :
	     {a.advOutEncoder, a.advOutAEncoder, a.advOutRescaleFilter, a.advOutRecType, a.advOutRecFormat,
	      a.advOutRecEncoder, a.advOutRecAEncoder, a.advOutRecRescaleFilter, a.advOutSplitFileType, a.advOutFFType,
	      a.advOutFFFormat, a.advOutFFVEncoder, a.advOutFFAEncoder})
		HookWidget(this, box, ComboChanged, &Self::OutputsChanged);
	for (QComboBox *box : AdvOutTrackBitrateBoxes())
		HookWidget(this, box, ComboChanged, &Self::OutputsChanged);
	// A typed size changes the text without moving the index, so these boxes use ComboEdited
	// instead of ComboChanged.
	for (QComboBox *box : {a.advOutRescale, a.advOutRecRescale, a.advOutFFRescale})
		HookWidget(this, box, ComboEdited, &Self::OutputsChanged);
	for (QLineEdit *edit : {a.advOutRecPath, a.advOutMuxCustom, a.advOutFFRecPath, a.advOutFFURL, a.advOutFFMCfg,
				a.advOutFFVCfg, a.advOutFFACfg, a.advOutTrack1Name, a.advOutTrack2Name,
				a.advOutTrack3Name, a.advOutTrack4Name, a.advOutTrack5Name, a.advOutTrack6Name})
		HookWidget(this, edit, &QLineEdit::textChanged, &Self::OutputsChanged);
	// The element type is spelled out because a braced list is deduced only when its pointers all
	// have the same class; this way different kinds of button can share the list.
	for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{a.advOutTrack1,
										a.advOutTrack2,
										a.advOutTrack3,
										a.advOutTrack4,
										a.advOutTrack5,
										a.advOutTrack6,
										a.advOutMultiTrack1,
										a.advOutMultiTrack2,
										a.advOutMultiTrack3,
										a.advOutMultiTrack4,
										a.advOutMultiTrack5,
										a.advOutMultiTrack6,
										a.advOutNoSpace,
										a.advOutSplitFile,
										a.advOutRecTrack1,
										a.advOutRecTrack2,
										a.advOutRecTrack3,
										a.advOutRecTrack4,
										a.advOutRecTrack5,
										a.advOutRecTrack6,
										a.flvTrack1,
										a.flvTrack2,
										a.flvTrack3,
										a.flvTrack4,
										a.flvTrack5,
										a.flvTrack6,
										a.advOutFFNoSpace,
										a.advOutFFUseRescale,
										a.advOutFFIgnoreCompat,
										a.advOutFFTrack1,
										a.advOutFFTrack2,
										a.advOutFFTrack3,
										a.advOutFFTrack4,
										a.advOutFFTrack5,
										a.advOutFFTrack6,
										a.advReplayBuf})
		HookWidget(this, button, ButtonToggled, &Self::OutputsChanged);
	for (QSpinBox *spin : {a.advOutSplitFileTime, a.advOutSplitFileSize, a.advOutFFVBitrate, a.advOutFFVGOPSize,
			       a.advOutFFABitrate, a.advRBSecMax, a.advRBMegsMax})
		HookWidget(this, spin, &QSpinBox::valueChanged, &Self::OutputsChanged);
}

// Connects the widgets to the methods that update other parts of the form. Those methods read the
// widgets afresh, so the values carried by the signals are dropped.
void VUKBasicSettings::ConnectAdvOutputWidgets()
{
	using Self = VUKBasicSettings;
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	connect(a.advOutSplitFile, &QCheckBox::stateChanged, this, &Self::AdvOutSplitFileChanged);
	connect(a.advOutSplitFileType, &QComboBox::currentIndexChanged, this, &Self::AdvOutSplitFileChanged);

	// From here to advRBSecMax come the inputs that AdvReplayBufferChanged reads. An input added
	// to that method needs a connection here too, or the estimate goes stale. Edits inside the
	// stream encoder's settings arrive through its view's Changed signal instead.
	connect(a.advReplayBuf, &QAbstractButton::toggled, this, &Self::AdvReplayBufferChanged);
	for (QCheckBox *box : {a.advOutRecTrack1, a.advOutRecTrack2, a.advOutRecTrack3, a.advOutRecTrack4,
			       a.advOutRecTrack5, a.advOutRecTrack6})
		connect(box, &QAbstractButton::toggled, this, &Self::AdvReplayBufferChanged);
	for (QComboBox *box : AdvOutTrackBitrateBoxes())
		connect(box, &QComboBox::currentIndexChanged, this, &Self::AdvReplayBufferChanged);
	connect(a.advOutRecType, &QComboBox::currentIndexChanged, this, &Self::AdvReplayBufferChanged);
	connect(a.advOutRecEncoder, &QComboBox::currentIndexChanged, this, &Self::AdvReplayBufferChanged);
	connect(a.advRBSecMax, &QSpinBox::valueChanged, this, &Self::AdvReplayBufferChanged);

	// Uses clicked, not toggled, so that only the user's own clicks run the check. The setChecked
	// calls of a load don't, and LoadAdvOutputSettings runs it once at the end.
	for (QCheckBox *box : {a.advOutRecTrack1, a.advOutRecTrack2, a.advOutRecTrack3, a.advOutRecTrack4,
			       a.advOutRecTrack5, a.advOutRecTrack6})
		connect(box, &QAbstractButton::clicked, this, &Self::AdvOutRecCheckWarnings);
	connect(a.advOutRecFormat, &QComboBox::currentIndexChanged, this, &Self::AdvOutRecCheckWarnings);
	connect(a.advOutRecEncoder, &QComboBox::currentIndexChanged, this, &Self::AdvOutRecCheckWarnings);
	connect(a.advOutRecFormat, &QComboBox::currentIndexChanged, this, &Self::AdvOutRecCheckCodecs);

	FollowRescaleFilter(a.advOutRescaleFilter, a.advOutRescale);
	FollowRescaleFilter(a.advOutRecRescaleFilter, a.advOutRecRescale);

	connect(a.advOutAEncoder, &QComboBox::currentIndexChanged, this, &Self::AdvAudioEncodersChanged);
	connect(a.advOutRecAEncoder, &QComboBox::currentIndexChanged, this, &Self::AdvAudioEncodersChanged);
}

// Loads the tabs one after another, then brings the dependent states up to date. In each of the
// first two tabs the plain values come before the encoder's view and the audio encoder.
void VUKBasicSettings::LoadAdvOutputSettings()
{
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	config_t *profile = main->Config();

	// Streaming goes before recording, so that streamEncoderView exists by the time the recording
	// tab is loaded. A recording that reuses the stream encoder takes its settings from that view.
	LoadAdvOutputStreamingSettings();
	LoadAdvOutputStreamingEncoderProperties();
	// An encoder id missing from the list makes findData return -1, which leaves the box without a
	// current item instead of on a wrong one.
	a.advOutAEncoder->setCurrentIndex(
		a.advOutAEncoder->findData(config_get_string(profile, "AdvOut", "AudioEncoder")));
	LoadAdvOutputRecordingSettings();
	LoadAdvOutputRecordingEncoderProperties();
	a.advOutRecAEncoder->setCurrentIndex(
		a.advOutRecAEncoder->findData(config_get_string(profile, "AdvOut", "RecAudioEncoder")));
	LoadAdvOutputFFmpegSettings();
	LoadAdvOutputAudioSettings();

	// The encoders and tracks of running outputs cannot change under them.
	if (vuk_video_active()) {
		// Disabling a container disables the widgets inside it, and enabling one of them later has
		// no effect while the container stays disabled. The checks below can therefore run as
		// usual.
		for (QWidget *widget :
		     std::initializer_list<QWidget *>{a.advOutTopContainer, a.advOutRecTopContainer,
						      a.advOutRecTypeContainer, a.advOutputAudioTracksTab})
			widget->setEnabled(false);
	}

	// Called directly because a load that leaves an index or a checkbox as it was sends no signal.
	// At this point the values they compare are all in place.
	AdvOutRecCheckCodecs();
	AdvOutRecCheckWarnings();
	AdvOutSplitFileChanged();
}

// Writes the tabs' keys to the profile first, then each encoder's own settings to its file.
// ReplayBufferEncoderSettings reads the same two file names, so they must change together.
void VUKBasicSettings::SaveAdvOutputSettings()
{
	SaveAdvOutputStreamingSettings();
	SaveAdvOutputRecordingSettings();
	SaveAdvOutputFFmpegSettings();
	SaveAdvOutputAudioSettings();
	SaveEncoderSettings(streamEncoderView.get(), "streamEncoder.json");
	SaveEncoderSettings(recordEncoderView.get(), "recordEncoder.json");
}

// Shows at most one warning: missing encoders are reported first, and the tracks are checked only
// once all four encoders are chosen. False means that the form can't be saved as it stands.
bool VUKBasicSettings::ValidateAdvOutputSettings()
{
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	const bool codecMissing = a.advOutRecEncoder->currentIndex() < 0 || a.advOutEncoder->currentIndex() < 0 ||
				  a.advOutRecAEncoder->currentIndex() < 0 || a.advOutAEncoder->currentIndex() < 0;
	if (codecMissing) {
		VUKMessageBox::warning(this, LocaleString("CodecCompat.CodecMissingOnExit.Title"),
				       LocaleString("CodecCompat.CodecMissingOnExit.Text"));
		return false;
	}
	// FLV is exempt because it has its own row of track buttons, which this mask doesn't include.
	const bool recordTrackMissing =
		CheckedTrackMask(RecordTrackButtons(a)) == 0 && a.advOutRecFormat->currentData().toString() != "flv";
	// Tests the multi-track row even when the single-track page is the one showing.
	const bool streamTrackMissing = CheckedTrackMask(StreamMultiTrackButtons(a)) == 0;
	if (recordTrackMissing || streamTrackMissing) {
		VUKMessageBox::warning(this, LocaleString("OutputWarnings.NoTracksSelectedOnExit.Title"),
				       LocaleString("OutputWarnings.NoTracksSelectedOnExit.Text"));
		return false;
	}
	return true;
}

// Index 0 splits by time and 1 by size. Any other index, or splitting switched off, shows neither
// field.
void VUKBasicSettings::AdvOutSplitFileChanged()
{
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	const bool split = a.advOutSplitFile->isChecked();
	// With splitting off the type becomes -1, which matches neither test below and so hides both
	// fields without a separate branch.
	const int type = split ? a.advOutSplitFileType->currentIndex() : -1;
	a.advOutSplitFileType->setEnabled(split);
	a.advOutSplitFileTimeLabel->setVisible(type == 0);
	a.advOutSplitFileTime->setVisible(type == 0);
	a.advOutSplitFileSizeLabel->setVisible(type == 1);
	a.advOutSplitFileSize->setVisible(type == 1);
}

QString VUKBasicSettings::ChooseOutputFolder(const QString &startFolder)
{
	return GetDialogProvider().ShowFolderChooser(
		{this, LocaleString("Basic.Settings.Output.SelectDirectory"), startFolder});
}
