// The strip's construction, its mirror of the source's volume, mute and monitoring, and the user's
// edits of them.
#include "mixer/volume-control.hpp"

#include "app/vuk-app.hpp"
#include "common/dialog-provider.hpp"
#include "dialogs/do-not-show-again-hint.hpp"
#include "common/locale-string.hpp"
#include "common/state-event-filter.hpp"
#include "common/style-classes.hpp"
#include "common/mixer-host.hpp"
#include "mixer/source-undo.hpp"
#include "mixer/volume-meter.hpp"
#include "mixer/volume-name.hpp"
#include "mixer/volume-slider.hpp"
#include "libvuk/vuk.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>

#include <cmath>

namespace {

// Mirrors one source's volume, mute, monitoring and active state in a strip of widgets, and turns
// clicks and slider moves into source edits with undo actions. The core's callbacks only queue a
// slot on the strip; user edits write to the source, whose signals in turn bring the buttons up to
// date. The source is held weakly, so an edit of volume, mute or monitoring first takes a strong
// reference and gives up if there is none. The hidden, pinned and locked flags are kept both as
// bits in mixerStatus and in the source's private settings, and their changes are announced
// through the host window.
constexpr uint32_t strip_all_tracks = 0x3f;

// Tests only the low six bits: a mask of 0x41 leaves 0x01 and counts as assigned, while 0x40
// leaves 0 and does not. A monitor-only source is not reported even with no bit set.
bool strip_source_unassigned(vuk_source *source)
{
	return (vuk_source_get_audio_mixers(source) & strip_all_tracks) == 0 &&
	       vuk_source_get_monitoring_type(source) != VUK_MONITORING_TYPE_MONITOR_ONLY;
}

// The level passed in is ignored; changeVolume reads the fader when it runs, so several queued
// calls all show the latest value.
void strip_fader_changed(void *data, float)
{
	QMetaObject::invokeMethod(static_cast<VolumeControl *>(data), "changeVolume", Qt::QueuedConnection);
}

void strip_mixer_state_changed(void *data, calldata *)
{
	QMetaObject::invokeMethod(static_cast<VolumeControl *>(data), "updateMixerState", Qt::QueuedConnection);
}

void strip_activated(void *data, calldata *)
{
	QMetaObject::invokeMethod(static_cast<VolumeControl *>(data), "sourceActiveChanged", Qt::QueuedConnection,
				  Q_ARG(bool, true));
}

void strip_deactivated(void *data, calldata *)
{
	QMetaObject::invokeMethod(static_cast<VolumeControl *>(data), "sourceActiveChanged", Qt::QueuedConnection,
				  Q_ARG(bool, false));
}

void strip_source_gone(void *data, calldata *)
{
	QMetaObject::invokeMethod(static_cast<VolumeControl *>(data), "handleSourceDestroyed", Qt::QueuedConnection);
}

void strip_write_private_bool(vuk_source *source, const char *key, bool value)
{
	VUKDataAutoRelease settings = vuk_source_get_private_settings(source);
	vuk_data_set_bool(settings, key, value);
}

} // namespace

VolumeControl::VolumeControl(vuk_source *source, QWidget *parent, bool vertical)
    : QFrame(parent), weakSource(VUKWeakSourceAutoRelease(vuk_source_get_weak_source(source)).Get()),
      sourceUuid(QString::fromUtf8(vuk_source_get_uuid(source))), fader(vuk_fader_create(VUK_FADER_LOG)),
      isVertical(vertical)
{
	sourceSignals.reserve(9);
	mainLayout = new QBoxLayout(QBoxLayout::LeftToRight, this);
	mainLayout->setContentsMargins(0, 0, 0, 0);
	mainLayout->setSpacing(0);

	categoryLabel = new QLabel(QStringLiteral("Active"), this);
	SetWidgetClasses(categoryLabel, "mixer-category text-tiny");
	categoryLabel->setAlignment(Qt::AlignCenter);
	nameButton = new VolumeName(source, this);
	nameButton->setMaximumWidth(140);
	SetWidgetClasses(nameButton, "text-small mixer-name");
	muteButton = new QPushButton(this);
	muteButton->setCheckable(true);
	SetWidgetClasses(muteButton, "btn-mute");
	monitorButton = new QPushButton(this);
	monitorButton->setCheckable(true);
	SetWidgetClasses(monitorButton, "btn-monitor");
	// Icon buttons: a horizontal strip's width goes to its meter, not to them.
	for (QPushButton *button : {muteButton, monitorButton})
		button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
	volumeLabel = new QLabel(this);
	volumeLabel->setObjectName("volLabel");
	slider = new VolumeSlider(fader, this);
	slider->setMinimum(0);
	slider->setMaximum(SliderRange);

	sourceName = QString::fromUtf8(vuk_source_get_name(source));
	setObjectName(sourceName);
	AddStateEventFilter(this, muteButton);
	AddStateEventFilter(this, monitorButton);

	meter = new VolumeMeter(this, source);
	meter->setMuted(vuk_source_muted(source) || strip_source_unassigned(source));

	// Needs the labels, buttons, slider and meter made above, and replaces the placeholder layout
	// set at the start.
	setLayoutVertical(vertical);
	setName(sourceName);

	vuk_fader_add_callback(fader, strip_fader_changed, this);
	signal_handler *handler = vuk_source_get_signal_handler(source);
	sourceSignals.emplace_back(handler, "mute", strip_mixer_state_changed, this);
	sourceSignals.emplace_back(handler, "audio_mixers", strip_mixer_state_changed, this);
	sourceSignals.emplace_back(handler, "audio_monitoring", strip_mixer_state_changed, this);
	sourceSignals.emplace_back(handler, "activate", strip_activated, this);
	sourceSignals.emplace_back(handler, "deactivate", strip_deactivated, this);
	sourceSignals.emplace_back(handler, "audio_activate", strip_activated, this);
	sourceSignals.emplace_back(handler, "audio_deactivate", strip_deactivated, this);
	sourceSignals.emplace_back(handler, "remove", strip_source_gone, this);
	sourceSignals.emplace_back(handler, "destroy", strip_source_gone, this);

	setContextMenuPolicy(Qt::CustomContextMenu);
	connect(this, &QWidget::customContextMenuRequested, this, &VolumeControl::showContextMenu);
	connect(nameButton, &VolumeName::renamed, this, [this](const char *name) { setName(QString::fromUtf8(name)); });
	connect(nameButton, &QAbstractButton::clicked, this, [this] { showContextMenu(QPoint(0, 0)); });
	connect(slider, &QSlider::valueChanged, this, &VolumeControl::sliderChanged);
	// Uses clicked, not toggled: the setChecked calls in updateMixerState must not be taken for a
	// user's edit.
	connect(muteButton, &QAbstractButton::clicked, this, &VolumeControl::handleMuteButton);
	connect(monitorButton, &QAbstractButton::clicked, this, &VolumeControl::handleMonitorButton);
	if (MixerHost *main = MixerMainWindow(this))
		main->WatchProfileSettings(this, [this](const std::string &category, const std::string &name) {
			profileSettingChanged(category, name);
		});

	// Attached before changeVolume, which takes the slider's first position from the fader.
	// updateMixerState then sets the buttons, the icons and the category, overwriting the initial
	// label text.
	vuk_fader_attach_source(fader, source);
	changeVolume();
	updateMixerState();
}

VolumeControl::~VolumeControl()
{
	// The callback and the signals go before the fader is destroyed, as both carry a pointer to
	// this strip.
	vuk_fader_remove_callback(fader, strip_fader_changed, this);
	sourceSignals.clear();
	vuk_fader_destroy(fader);
}

// Changes the bit in memory and tells nobody; callers follow with emitStatusChanged where others
// need to know. With a status of 5, clearing the bit of value 4 leaves 1.
void VolumeControl::SetStatus(int bit, bool on)
{
	mixerStatus = on ? (mixerStatus | bit) : (mixerStatus & ~bit);
}

void VolumeControl::emitStatusChanged()
{
	if (MixerHost *main = MixerMainWindow(this))
		main->NotifyMixerStatusChanged(sourceUuid);
}

void VolumeControl::profileSettingChanged(const std::string &category, const std::string &name)
{
	MixerHost *main = MixerMainWindow(this);
	if (category != "Audio" || !main)
		return;
	if (name == "MeterDecayRate") {
		meter->setPeakFallRate(config_get_double(main->Config(), "Audio", "MeterDecayRate"));
	} else if (name == "PeakMeterType") {
		const uint64_t type = config_get_uint(main->Config(), "Audio", "PeakMeterType");
		setPeakMeterType(type == 1 ? TRUE_PEAK_METER : SAMPLE_PEAK_METER);
	}
}

void VolumeControl::setPeakMeterType(enum vuk_peak_meter_type type)
{
	meter->setPeakMeterType(type);
}

void VolumeControl::sourceActiveChanged(bool active)
{
	meter->setUseDisabledColors(!active);
	SetStatus(Active, active);
	emitStatusChanged();
}

void VolumeControl::setUseDisabledColors(bool greyscale)
{
	meter->setUseDisabledColors(greyscale);
}

void VolumeControl::setLocked(bool locked)
{
	VUKSourceAutoRelease source = vuk_weak_source_get_source(weakSource);
	// Without the source nothing is stored, but the slider and the status bit still change.
	if (source)
		strip_write_private_bool(source, "volume_locked", locked);
	slider->setEnabled(!locked);
	SetStatus(Locked, locked);
	emitStatusChanged();
}

bool VolumeControl::storeStatusSetting(int bit, const char *key, bool on)
{
	VUKSourceAutoRelease source = vuk_weak_source_get_source(weakSource);
	// False means nothing changed, either because the bit already has this value or because the
	// source is gone; callers then send no notice.
	if (on == HasStatus(bit) || !source)
		return false;
	strip_write_private_bool(source, key, on);
	SetStatus(bit, on);
	return true;
}

void VolumeControl::setMixerPinned(bool pinned)
{
	if (!storeStatusSetting(Pinned, "mixer_pinned", pinned))
		return;
	// Pinning overrides hiding. Pinning a hidden strip stores mixer_pinned as true, then
	// mixer_hidden as false, and sends two notices, which the mixer's timer can merge into one
	// pass.
	if (pinned)
		setMixerHidden(false);
	emitStatusChanged();
}

void VolumeControl::setMixerHidden(bool hidden)
{
	if (storeStatusSetting(Hidden, "mixer_hidden", hidden))
		emitStatusChanged();
}

void VolumeControl::updateMixerState()
{
	VUKSourceAutoRelease source = vuk_weak_source_get_source(weakSource);
	if (!source) {
		deleteLater();
		return;
	}
	const bool muted = vuk_source_muted(source);
	const bool noTracks = strip_source_unassigned(source);
	const vuk_monitoring_type type = vuk_source_get_monitoring_type(source);
	SetStatus(Active, vuk_source_active(source) && vuk_source_audio_active(source));
	SetStatus(Unassigned, noTracks);

	// Held to the end of the method, so the setChecked calls below emit nothing.
	const QSignalBlocker muteBlocker(muteButton);
	const QSignalBlocker monitorBlocker(monitorButton);
	// The buttons show what is heard, not the raw mute flag. Unmuted and monitor-only lights both,
	// since the output is silent but monitoring runs; muted with monitor-and-output lights only
	// the mute button.
	const bool muteOn = muted || type == VUK_MONITORING_TYPE_MONITOR_ONLY;
	const bool monitorOn = !muted && type != VUK_MONITORING_TYPE_NONE;
	const bool unassignedShown = !muted && noTracks;
	// A monitor-only source that is not muted keeps a live meter in disabled colours: muteOn is
	// true, but monitorOn stops the meter from being set to muted.
	meter->setMuted((muteOn || unassignedShown) && !monitorOn);
	meter->setUseDisabledColors(muteOn);

	auto toggle_class = [](QWidget *widget, const char *name, bool on) {
		if (on)
			AddClassToWidget(widget, name);
		else
			RemoveClassFromWidget(widget, name);
	};
	toggle_class(muteButton, "checked", muteOn);
	toggle_class(monitorButton, "checked", monitorOn);
	toggle_class(muteButton, "mute-unassigned", unassignedShown);
	muteButton->setChecked(muteOn);
	monitorButton->setChecked(monitorOn);

	const char *muteIcon = unassignedShown ? ":/res/images/unassigned.svg"
			       : muteOn        ? ":/res/images/mute.svg"
					       : ":/settings/images/settings/audio.svg";
	muteButton->setIcon(QIcon(muteIcon));
	muteButton->setIconSize(QSize(16, 16));
	monitorButton->setIcon(QIcon(monitorOn ? ":/res/images/headphones.svg" : ":/res/images/headphones-off.svg"));
	monitorButton->setIconSize(QSize(16, 16));
	for (QPushButton *button : {muteButton, monitorButton}) {
		button->style()->unpolish(button);
		button->style()->polish(button);
	}
	updateCategory();
}

void VolumeControl::updateCategory()
{
	// The first match wins, so a strip that is both global and hidden reads Global, unless it is
	// unassigned. The classes below are judged separately and several can apply: that strip gets
	// volume-pinned but not volume-hidden.
	const char *key = HasStatus(Unassigned) ? "Basic.AudioMixer.Category.Unassigned"
			  : HasStatus(Global)   ? "Basic.AudioMixer.Category.Global"
			  : HasStatus(Pinned)   ? "Basic.AudioMixer.Category.Pinned"
			  : HasStatus(Hidden)   ? "Basic.AudioMixer.Category.Hidden"
			  : HasStatus(Active)   ? "Basic.AudioMixer.Category.Active"
			  : HasStatus(Preview)  ? "Basic.AudioMixer.Category.Preview"
						: "Basic.AudioMixer.Category.Inactive";
	const bool pinnedLook = HasStatus(Global) || HasStatus(Pinned);
	const std::pair<const char *, bool> classes[] = {
		{"volume-pinned", pinnedLook},
		{"volume-inactive", !HasStatus(Active)},
		{"volume-preview", HasStatus(Preview) && !HasStatus(Active)},
		{"volume-hidden", HasStatus(Hidden) && !pinnedLook},
		{"volume-unassigned", HasStatus(Unassigned)},
	};
	for (const auto &[name, on] : classes) {
		if (on)
			AddClassToWidget(this, name);
		else
			RemoveClassFromWidget(this, name);
	}
	categoryLabel->setText(LocaleString(key));
	RepolishChildren(this);
	meter->rebuildBackground(true);
}

void VolumeControl::changeVolume()
{
	{
		// Without the blocker, a change coming from the core would run sliderChanged, write a
		// rounded value back to the fader and record an undo action.
		const QSignalBlocker blocker(slider);
		// The deflection is a fraction of the range, so 0.5 lands mid-slider; the cast drops any
		// remainder.
		slider->setValue(static_cast<int>(vuk_fader_get_deflection(fader) * static_cast<double>(SliderRange)));
	}
	updateText();
}

void VolumeControl::handleMuteButton(bool checked)
{
	VUKSourceAutoRelease source = vuk_weak_source_get_source(weakSource);
	if (!source)
		return;
	const vuk_monitoring_type type = vuk_source_get_monitoring_type(source);
	// With monitoring on, the button takes the source out of the output or puts it back by
	// switching between monitor-and-output and monitor-only, and the mute flag stays as it is.
	// Every other combination sets the flag itself.
	if (checked && type == VUK_MONITORING_TYPE_MONITOR_AND_OUTPUT)
		setMonitoring(VUK_MONITORING_TYPE_MONITOR_ONLY);
	else if (!checked && type == VUK_MONITORING_TYPE_MONITOR_ONLY)
		setMonitoring(VUK_MONITORING_TYPE_MONITOR_AND_OUTPUT);
	else
		setMuted(checked);
}

void VolumeControl::handleMonitorButton(bool checked)
{
	VUKSourceAutoRelease source = vuk_weak_source_get_source(weakSource);
	if (!source)
		return;
	if (!checked) {
		// Read before the type is cleared. A monitor-only source was absent from the output, so it
		// is muted to keep it from being heard there.
		const bool wasMonitorOnly = vuk_source_get_monitoring_type(source) == VUK_MONITORING_TYPE_MONITOR_ONLY;
		setMonitoring(VUK_MONITORING_TYPE_NONE);
		if (wasMonitorOnly)
			setMuted(true);
	} else if (vuk_source_muted(source)) {
		// Monitoring is set first, so that unmuting lets the source into the monitor and not the
		// output. The two calls record separate undo actions.
		setMonitoring(VUK_MONITORING_TYPE_MONITOR_ONLY);
		setMuted(false);
	} else {
		setMonitoring(VUK_MONITORING_TYPE_MONITOR_AND_OUTPUT);
	}
}

void VolumeControl::setMuted(bool mute)
{
	VUKSourceAutoRelease source = vuk_weak_source_get_source(weakSource);
	if (!source)
		return;
	// Sampled before the change, as this is what undo restores, whatever the button asked for.
	const bool wasMuted = vuk_source_muted(source);
	const bool noTracks = strip_source_unassigned(source);
	vuk_source_set_muted(source, mute);

	config_t *user = App() ? App()->GetUserConfig() : nullptr;
	if (!mute && noTracks && user && !config_get_bool(user, "General", "WarnedAboutUnassignedSources")) {
		const QString name = QString::fromUtf8(vuk_source_get_name(source));
		qRegisterMetaType<VoidFunc>("VoidFunc");
		// Queued on the application, so the hint does not open inside the click handler; the
		// lambda carries a copy of the name and needs neither the strip nor the source.
		QMetaObject::invokeMethod(App(), "Exec", Qt::QueuedConnection,
					  Q_ARG(VoidFunc, VoidFunc([name] { showUnassignedWarning(name); })));
	}

	AddSourceUndoAction(
		MixerMainWindow(this),
		LocaleString(mute ? "Undo.Volume.Mute" : "Undo.Volume.Unmute")
			.arg(QString::fromUtf8(vuk_source_get_name(source))),
		source, [wasMuted](vuk_source *found) { vuk_source_set_muted(found, wasMuted); },
		[mute](vuk_source *found) { vuk_source_set_muted(found, mute); });
}

void VolumeControl::showUnassignedWarning(const QString &name)
{
	ShowDoNotShowAgainHint("WarnedAboutUnassignedSources", LocaleString("VolControl.UnassignedWarning.Title"),
			       LocaleString("VolControl.UnassignedWarning.Text").arg(name));
}

void VolumeControl::setMonitoring(enum vuk_monitoring_type type)
{
	VUKSourceAutoRelease source = vuk_weak_source_get_source(weakSource);
	if (!source)
		return;
	const vuk_monitoring_type previous = vuk_source_get_monitoring_type(source);
	vuk_source_set_monitoring_type(source, type);
	AddSourceUndoAction(
		MixerMainWindow(this),
		LocaleString("Undo.MonitoringType.Change").arg(QString::fromUtf8(vuk_source_get_name(source))), source,
		[previous](vuk_source *found) { vuk_source_set_monitoring_type(found, previous); },
		[type](vuk_source *found) { vuk_source_set_monitoring_type(found, type); });
}

void VolumeControl::sliderChanged(int vol)
{
	VUKSourceAutoRelease source = vuk_weak_source_get_source(weakSource);
	if (!source)
		return;
	// Volume is read from the source on either side of the fader write, so undo and redo hold
	// source volumes and not slider positions.
	const float before = vuk_source_get_volume(source);
	// The cast makes this a float division: a quarter of SliderRange gives 0.25, where integer
	// division would give 0.
	vuk_fader_set_deflection(fader, static_cast<float>(vol) / SliderRange);
	updateText();
	const float after = vuk_source_get_volume(source);
	// A drag can land here many times, and these actions are marked repeatable, unlike those for
	// mute and monitoring.
	AddSourceUndoAction(
		MixerMainWindow(this),
		LocaleString("Undo.Volume.Change").arg(QString::fromUtf8(vuk_source_get_name(source))), source,
		[before](vuk_source *found) { vuk_source_set_volume(found, before); },
		[after](vuk_source *found) { vuk_source_set_volume(found, after); }, true);
}

void VolumeControl::updateText()
{
	volumeLabel->setText(VolumeDbText(vuk_fader_get_db(fader)));
	VUKSourceAutoRelease source = vuk_weak_source_get_source(weakSource);
	if (!source)
		return;
	const char *key = vuk_source_muted(source) ? "VolControl.SliderMuted" : "VolControl.SliderUnmuted";
	slider->setAccessibleName(LocaleString(key).arg(QString::fromUtf8(vuk_source_get_name(source))));
}

void VolumeControl::setName(QString name)
{
	sourceName = name;
	muteButton->setAccessibleName(LocaleString("VolControl.Mute").arg(name));
}

void VolumeControl::handleSourceDestroyed()
{
	// Both remove and destroy end here; repeated deleteLater calls still delete the strip once,
	// and the mixer's QPointer to it then becomes null.
	deleteLater();
}
