// An advanced audio row: its widgets, its mirror of the source's core signals and its edits.
#include "mixer/adv-audio-ctrl.hpp"

#include "app/vuk-app.hpp"
#include "common/balance-slider.hpp"
#include "common/locale-string.hpp"
#include "common/style-classes.hpp"
#include "common/text-widgets.hpp"
#include "common/mixer-host.hpp"
#include "mixer/source-undo.hpp"
#include "libvuk/vuk-audio-controls.h"
#include "libvuk/util/audio-monitoring.h"
#include "libvuk/vuk-video.h"
#include "libvuk/vuk.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QStackedWidget>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Ties one source's audio settings to a row of widgets, in both directions. A core signal reaches
// a free callback, which invokes the matching slot on the row by name; slots that set an editable
// widget block its signals first, so the change does not come back as an edit. A user's edit runs
// the other way: the widget's signal calls a slot that reads the old value from the source, writes
// the new one and records an undo action holding both. Widgets must exist before the core signals
// are hooked up, and be filled before their edits are connected.
constexpr uint32_t adv_force_mono_flag = 0x2;

VUKAdvAudioCtrl *adv_row(void *data)
{
	return static_cast<VUKAdvAudioCtrl *>(data);
}

void adv_activated(void *data, calldata *)
{
	// The slot is looked up by name and argument types at run time, so renaming it or changing its
	// parameter still compiles, but the call then fails. With the default connection type it runs
	// at once on the row's own thread and is queued when the signal comes from another.
	QMetaObject::invokeMethod(adv_row(data), "SourceActiveChanged", Q_ARG(bool, true));
}

void adv_deactivated(void *data, calldata *)
{
	QMetaObject::invokeMethod(adv_row(data), "SourceActiveChanged", Q_ARG(bool, false));
}

void adv_volume(void *data, calldata *params)
{
	QMetaObject::invokeMethod(adv_row(data), "SourceVolumeChanged",
				  Q_ARG(float, static_cast<float>(calldata_float(params, "volume"))));
}

void adv_sync(void *data, calldata *params)
{
	QMetaObject::invokeMethod(adv_row(data), "SourceSyncChanged",
				  Q_ARG(int64_t, static_cast<int64_t>(calldata_int(params, "offset"))));
}

void adv_flags(void *data, calldata *params)
{
	QMetaObject::invokeMethod(adv_row(data), "SourceFlagsChanged",
				  Q_ARG(uint32_t, static_cast<uint32_t>(calldata_int(params, "flags"))));
}

void adv_monitoring(void *data, calldata *params)
{
	QMetaObject::invokeMethod(adv_row(data), "SourceMonitoringTypeChanged",
				  Q_ARG(int, static_cast<int>(calldata_int(params, "type"))));
}

void adv_mixers(void *data, calldata *params)
{
	QMetaObject::invokeMethod(adv_row(data), "SourceMixersChanged",
				  Q_ARG(uint32_t, static_cast<uint32_t>(calldata_int(params, "mixers"))));
}

void adv_balance(void *data, calldata *params)
{
	// The core's balance of 0 to 1 becomes the slider's 0 to 100, so 0.5 arrives as 50.
	QMetaObject::invokeMethod(adv_row(data), "SourceBalanceChanged",
				  Q_ARG(int, static_cast<int>(calldata_float(params, "balance") * 100)));
}

void adv_renamed(void *data, calldata *params)
{
	QMetaObject::invokeMethod(adv_row(data), "SetSourceName",
				  Q_ARG(QString, QString::fromUtf8(calldata_string(params, "new_name"))));
}

const char *adv_monitoring_name(int type)
{
	switch (type) {
	case VUK_MONITORING_TYPE_MONITOR_ONLY:
		return "monitor only";
	case VUK_MONITORING_TYPE_MONITOR_AND_OUTPUT:
		return "monitor and output";
	default:
		return "none";
	}
}

// The source and its audio must both be active; either one alone gives the inactive status.
bool adv_active(vuk_source *source)
{
	return vuk_source_active(source) && vuk_source_audio_active(source);
}

void adv_set_status(QLabel *label, bool active)
{
	label->setText(LocaleString(active ? "Basic.Stats.Status.Active" : "Basic.Stats.Status.Inactive"));
	SetWidgetClasses(label, active ? "text-danger" : "");
}

// Starts from the current flag word so that the other bits survive: 0x5 becomes 0x7 when mono is
// turned on, and 0x7 becomes 0x5 when it is turned off.
void adv_set_force_mono(vuk_source *source, bool on)
{
	const uint32_t flags = vuk_source_get_flags(source);
	vuk_source_set_flags(source, on ? (flags | adv_force_mono_flag) : (flags & ~adv_force_mono_flag));
}

} // namespace

VUKAdvAudioCtrl::VUKAdvAudioCtrl(QGridLayout *layout, vuk_source *source_)
    : source(source_), mainWindow(MixerMainWindow(layout ? layout->parentWidget() : nullptr))
{
	const QString name = QString::fromUtf8(vuk_source_get_name(source));
	const float vol = vuk_source_get_volume(source);
	const uint32_t flags = vuk_source_get_flags(source);
	const uint32_t mixerMask = vuk_source_get_audio_mixers(source);
	const bool monitoring = vuk_audio_monitoring_available();

	// These widgets start without a parent. PlaceInGrid puts the outer ones under the grid's
	// parent widget, and the destructor disposes of them whether or not that happened.
	mixerContainer = new QWidget();
	balanceContainer = new QWidget();
	iconLabel = new QLabel();
	nameLabel = new QLabel();
	statusLabel = new QLabel();
	volumeStack = new QStackedWidget();
	percent = new QSpinBox();
	volume = new QDoubleSpinBox();
	forceMono = new QCheckBox();
	balance = new BalanceSlider();
	labelL = new QLabel();
	labelR = new QLabel();
	syncOffset = new QSpinBox();
	// Without monitoring support the pointer stays null, so code that can run in that case tests
	// it first, and MonitoringBox() returns null.
	if (monitoring)
		monitoringType = new QComboBox();
	for (QPointer<QCheckBox> &track : mixers)
		track = new QCheckBox();

	signal_handler *handler = vuk_source_get_signal_handler(source);
	// Room for all eleven signals, monitoring included, so the vector need not move its signal
	// objects while it grows. Each one carries this row as a raw pointer and must not outlive it.
	signalHandlers.reserve(11);
	signalHandlers.emplace_back(handler, "activate", adv_activated, this);
	signalHandlers.emplace_back(handler, "deactivate", adv_deactivated, this);
	signalHandlers.emplace_back(handler, "audio_activate", adv_activated, this);
	signalHandlers.emplace_back(handler, "audio_deactivate", adv_deactivated, this);
	signalHandlers.emplace_back(handler, "volume", adv_volume, this);
	signalHandlers.emplace_back(handler, "audio_sync", adv_sync, this);
	signalHandlers.emplace_back(handler, "update_flags", adv_flags, this);
	if (monitoring)
		signalHandlers.emplace_back(handler, "audio_monitoring", adv_monitoring, this);
	signalHandlers.emplace_back(handler, "audio_mixers", adv_mixers, this);
	signalHandlers.emplace_back(handler, "audio_balance", adv_balance, this);
	signalHandlers.emplace_back(handler, "rename", adv_renamed, this);

	auto *mixerBox = new QHBoxLayout(mixerContainer);
	mixerBox->setContentsMargins(0, 0, 0, 0);
	auto *balanceBox = new QHBoxLayout(balanceContainer);
	balanceBox->setContentsMargins(0, 0, 0, 0);
	balanceContainer->setFixedWidth(150);
	labelL->setText("L");
	labelR->setText("R");

	const QIcon icon = mainWindow ? mainWindow->GetSourceIcon(vuk_source_get_id(source)) : QIcon();
	iconLabel->setPixmap(icon.pixmap(16, 16));
	iconLabel->setFixedSize(16, 16);
	iconLabel->setStyleSheet("background: none");

	SetSourceName(name);
	nameLabel->setAlignment(Qt::AlignVCenter);

	adv_set_status(statusLabel, adv_active(source));
	statusLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

	// The minimum lies one 0.1 step below -96.0 and stands for silence; a lower level is clamped
	// to it.
	volume->setMinimum(-96.1);
	volume->setMaximum(26.0);
	volume->setSingleStep(0.1);
	volume->setDecimals(1);
	volume->setSuffix(" dB");
	volume->setValue(vuk_mul_to_db(vol));
	volume->setAccessibleName(LocaleString("Basic.AdvAudio.VolumeSource").arg(name));
	// Qt shows the special text just while the box is at its minimum, so once set it does not
	// affect the display of other levels.
	if (volume->value() < -96.0) {
		volume->setSpecialValueText("-inf dB");
		volume->setAccessibleDescription("-inf dB");
	}

	percent->setMinimum(0);
	// 2000 percent is a multiplier of 20, about 26.02 dB, which matches the 26.0 dB top of the
	// other box.
	percent->setMaximum(2000);
	percent->setSuffix("%");
	percent->setValue(static_cast<int>(vol * 100.0f));
	percent->setAccessibleName(LocaleString("Basic.AdvAudio.VolumeSource").arg(name));

	volumeStack->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
	volumeStack->setFixedWidth(100);
	// The order matters: page 0 is decibels and page 1 is percent, the numbers that
	// SetVolumeDisplay takes and the user setting stores.
	volumeStack->addWidget(volume);
	volumeStack->addWidget(percent);
	SetVolumeDisplay(static_cast<int>(config_get_int(App()->GetUserConfig(), "BasicWindow", "AdvAudioVolumeType")));

	forceMono->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
	forceMono->setChecked((flags & adv_force_mono_flag) != 0);
	forceMono->setAccessibleName(LocaleString("Basic.AdvAudio.MonoSource").arg(name));

	balance->setOrientation(Qt::Horizontal);
	balance->setMinimum(0);
	balance->setMaximum(100);
	balance->setTickPosition(QSlider::TicksAbove);
	balance->setTickInterval(50);
	balance->setAccessibleName(LocaleString("Basic.AdvAudio.BalanceSource").arg(name));
	const char *channelSetup =
		mainWindow ? config_get_string(mainWindow->Config(), "Audio", "ChannelSetup") : nullptr;
	// A missing window or setting leaves the slider enabled. The container below is enabled
	// separately, for stereo sources, and the user can move the slider just when both allow it.
	balance->setEnabled(!(channelSetup && strcmp(channelSetup, "Mono") == 0));
	balance->setValue(static_cast<int>(vuk_source_get_balance_value(source) * 100.0f));

	syncOffset->setMinimum(-950);
	syncOffset->setMaximum(20000);
	syncOffset->setSuffix(" ms");
	// The core keeps nanoseconds and the box shows whole milliseconds, so 1500000 shows as 1.
	syncOffset->setValue(static_cast<int>(vuk_source_get_sync_offset(source) / 1000000));
	syncOffset->setFixedWidth(100);
	syncOffset->setAccessibleName(LocaleString("Basic.AdvAudio.SyncOffsetSource").arg(name));

	if (monitoringType) {
		monitoringType->addItem(LocaleString("Basic.AdvAudio.Monitoring.None"), VUK_MONITORING_TYPE_NONE);
		monitoringType->addItem(LocaleString("Basic.AdvAudio.Monitoring.MonitorOnly"),
					VUK_MONITORING_TYPE_MONITOR_ONLY);
		monitoringType->addItem(LocaleString("Basic.AdvAudio.Monitoring.Both"),
					VUK_MONITORING_TYPE_MONITOR_AND_OUTPUT);
		// Looks the entry up by its stored type, not by position, so the items can be reordered
		// freely. An unknown type gives index -1, which leaves nothing selected.
		monitoringType->setCurrentIndex(monitoringType->findData(vuk_source_get_monitoring_type(source)));
		monitoringType->setAccessibleName(LocaleString("Basic.AdvAudio.MonitoringSource").arg(name));
		monitoringType->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
	}

	for (int i = 0; i < 6; i++) {
		mixers[i]->setText(QString::number(i + 1));
		// Bit i belongs to the box labelled i + 1: a mask of 0x5 checks tracks 1 and 3.
		mixers[i]->setChecked((mixerMask & (1u << i)) != 0);
		const QByteArray key = "Basic.Settings.Output.Adv.Audio.Track" + QByteArray::number(i + 1);
		mixers[i]->setAccessibleName(LocaleString(key.constData()));
	}

	balanceBox->addWidget(labelL);
	balanceBox->addWidget(balance);
	balanceBox->addWidget(labelR);
	balanceContainer->setEnabled(vuk_source_get_speaker_layout(source) == SPEAKERS_STEREO);
	for (QCheckBox *track : mixers)
		mixerBox->addWidget(track);
	mixerContainer->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

	// Connected after the widgets have their first values; otherwise filling them would write to
	// the source and add undo actions.
	connect(volume, &QDoubleSpinBox::valueChanged, this, &VUKAdvAudioCtrl::volumeChanged);
	connect(percent, &QSpinBox::valueChanged, this, &VUKAdvAudioCtrl::percentChanged);
	// The clicked signal reports a user's click and not setChecked, unlike the valueChanged
	// signals above.
	connect(forceMono, &QCheckBox::clicked, this, &VUKAdvAudioCtrl::downmixMonoChanged);
	connect(balance, &QSlider::valueChanged, this, &VUKAdvAudioCtrl::balanceChanged);
	connect(balance, &BalanceSlider::doubleClicked, this, &VUKAdvAudioCtrl::ResetBalance);
	connect(syncOffset, &QSpinBox::valueChanged, this, &VUKAdvAudioCtrl::syncOffsetChanged);
	if (monitoringType)
		connect(monitoringType, &QComboBox::currentIndexChanged, this, &VUKAdvAudioCtrl::monitoringTypeChanged);
	for (int i = 0; i < 6; i++)
		connect(mixers[i], &QCheckBox::clicked, this,
			[this, i](bool checked) { setMixer(source, i, checked, mainWindow.get()); });

	setObjectName(name);
}

VUKAdvAudioCtrl::~VUKAdvAudioCtrl()
{
	// A widget may already have been deleted with its parent window, in which case its QPointer is
	// null. The balance slider, its labels and the track boxes are children of the two containers
	// and go with them.
	for (QWidget *widget :
	     std::initializer_list<QWidget *>{iconLabel, nameLabel, statusLabel, volumeStack, forceMono,
					      balanceContainer, syncOffset, monitoringType, mixerContainer})
		if (widget)
			widget->deleteLater();
	signalHandlers.clear();
}

void VUKAdvAudioCtrl::PlaceInGrid(QGridLayout *layout)
{
	// An empty QGridLayout already reports one row, so the first control placed in one lands in
	// row 1.
	const int row = layout->rowCount();
	int column = 0;
	for (QWidget *widget : std::initializer_list<QWidget *>{iconLabel, nameLabel, statusLabel, volumeStack,
								forceMono, balanceContainer, syncOffset})
		layout->addWidget(widget, row, column++);
	// The tracks take the next free column: 8 with the monitoring box present, 7 without it.
	if (monitoringType)
		layout->addWidget(monitoringType, row, column++);
	layout->addWidget(mixerContainer, row, column, Qt::AlignVCenter);
	layout->setHorizontalSpacing(15);
}

void VUKAdvAudioCtrl::SetVolumeDisplay(int kind)
{
	// Other values, such as a bad setting, leave the current page in place; at construction that
	// is decibels, the first page added.
	if (kind == 0 || kind == 1)
		volumeStack->setCurrentIndex(kind);
}

QString VUKAdvAudioCtrl::undoName(const char *key) const
{
	// Reads the name from the source at the time of the edit, so an undo entry made after a rename
	// carries the new name.
	return LocaleString(key).arg(QString::fromUtf8(vuk_source_get_name(source)));
}

void VUKAdvAudioCtrl::SourceActiveChanged(bool active)
{
	// The audio state is read again, so a source that activates while its audio is off still shows
	// as inactive.
	adv_set_status(statusLabel, active && vuk_source_audio_active(source));
}

void VUKAdvAudioCtrl::SourceFlagsChanged(uint32_t flags)
{
	const QSignalBlocker blocker(forceMono);
	forceMono->setChecked((flags & adv_force_mono_flag) != 0);
}

void VUKAdvAudioCtrl::SourceVolumeChanged(float value)
{
	// Both boxes follow, though one is visible, so switching the display shows the current level.
	// Unblocked, they would write rounded values back: 0.5 shows as -6.0 dB, which is about 0.501.
	const QSignalBlocker dbBlocker(volume);
	const QSignalBlocker percentBlocker(percent);
	volume->setValue(vuk_mul_to_db(value));
	percent->setValue(static_cast<int>(std::round(value * 100.0f)));
}

void VUKAdvAudioCtrl::SourceSyncChanged(int64_t offset)
{
	// An offset outside the box's range is clamped for display, 30000 ms to 20000; the blocker
	// keeps the clamped number from reaching the source.
	const QSignalBlocker blocker(syncOffset);
	syncOffset->setValue(static_cast<int>(offset / 1000000));
}

void VUKAdvAudioCtrl::SourceMonitoringTypeChanged(int type)
{
	if (!monitoringType)
		return;
	const QSignalBlocker blocker(monitoringType);
	monitoringType->setCurrentIndex(monitoringType->findData(type));
}

void VUKAdvAudioCtrl::SourceMixersChanged(uint32_t mask)
{
	for (int i = 0; i < 6; i++) {
		const QSignalBlocker blocker(mixers[i]);
		mixers[i]->setChecked((mask & (1u << i)) != 0);
	}
}

void VUKAdvAudioCtrl::SourceBalanceChanged(int value)
{
	// Without the blocker a balance of 0.45 set elsewhere would pass through balanceChanged, snap
	// to the middle and overwrite the source.
	const QSignalBlocker blocker(balance);
	balance->setValue(value);
}

void VUKAdvAudioCtrl::SetSourceName(QString newName)
{
	SetLabelTextTruncated(nameLabel, newName);
}

void VUKAdvAudioCtrl::volumeChanged(double db)
{
	// The step below -96.0 is turned into minus infinity, so the source gets true silence and not
	// a very small multiplier.
	if (db < -96.0) {
		volume->setSpecialValueText("-inf dB");
		db = -std::numeric_limits<double>::infinity();
	}
	// Must be read before the write below, or undo would restore the new level.
	const float before = vuk_source_get_volume(source);
	const float after = vuk_db_to_mul(static_cast<float>(db));
	vuk_source_set_volume(source, after);
	// The actions capture plain values and work on the source handed to them, not on this row, so
	// they do not depend on the row still existing.
	AddSourceUndoAction(
		mainWindow.get(), undoName("Undo.Volume.Change"), source,
		[before](vuk_source *found) { vuk_source_set_volume(found, before); },
		[after](vuk_source *found) { vuk_source_set_volume(found, after); }, true);
}

void VUKAdvAudioCtrl::percentChanged(int value)
{
	const float before = vuk_source_get_volume(source);
	const float after = static_cast<float>(value) / 100.0f;
	vuk_source_set_volume(source, after);
	AddSourceUndoAction(
		mainWindow.get(), undoName("Undo.Volume.Change"), source,
		[before](vuk_source *found) { vuk_source_set_volume(found, before); },
		[after](vuk_source *found) { vuk_source_set_volume(found, after); }, true);
}

void VUKAdvAudioCtrl::downmixMonoChanged(bool checked)
{
	// Compares with the source's own flag, so a click that changes nothing there adds no undo
	// entry.
	const bool wasOn = (vuk_source_get_flags(source) & adv_force_mono_flag) != 0;
	if (wasOn == checked)
		return;
	adv_set_force_mono(source, checked);
	AddSourceUndoAction(
		mainWindow.get(), undoName(checked ? "Undo.ForceMono.On" : "Undo.ForceMono.Off"), source,
		[wasOn](vuk_source *found) { adv_set_force_mono(found, wasOn); },
		[checked](vuk_source *found) { adv_set_force_mono(found, checked); });
}

void VUKAdvAudioCtrl::balanceChanged(int val)
{
	float value = static_cast<float>(val) / 100.0f;
	// A step near the middle snaps to it, so centring by hand is easy.
	if (std::abs(val - 50) < 10) {
		// Positions 41 to 59 snap, while 40 and 60 stay as they are. Moving the slider with its
		// signals on would call this slot again from within itself.
		const QSignalBlocker blocker(balance);
		balance->setValue(50);
		value = 0.5f;
	}
	const float before = vuk_source_get_balance_value(source);
	vuk_source_set_balance_value(source, value);
	AddSourceUndoAction(
		mainWindow.get(), undoName("Undo.Balance.Change"), source,
		[before](vuk_source *found) { vuk_source_set_balance_value(found, before); },
		[value](vuk_source *found) { vuk_source_set_balance_value(found, value); }, true);
}

void VUKAdvAudioCtrl::syncOffsetChanged(int milliseconds)
{
	const int64_t before = vuk_source_get_sync_offset(source);
	// Compared in milliseconds, so a stored offset of 1500000 ns is not cut down to 1000000 when
	// the box reports 1.
	if (before / 1000000 == milliseconds)
		return;
	// Widened before multiplying: 20000 ms is 20000000000 ns, more than 32 bits can hold.
	const int64_t after = static_cast<int64_t>(milliseconds) * 1000000;
	vuk_source_set_sync_offset(source, after);
	AddSourceUndoAction(
		mainWindow.get(), undoName("Undo.SyncOffset.Change"), source,
		[before](vuk_source *found) { vuk_source_set_sync_offset(found, before); },
		[after](vuk_source *found) { vuk_source_set_sync_offset(found, after); }, true);
}

void VUKAdvAudioCtrl::monitoringTypeChanged(int index)
{
	const auto before = vuk_source_get_monitoring_type(source);
	// The type comes from the item's data, matching the lookup by data that selects an entry.
	const auto type = static_cast<vuk_monitoring_type>(monitoringType->itemData(index).toInt());
	vuk_source_set_monitoring_type(source, type);
	const char *name = vuk_source_get_name(source);
	blog(LOG_INFO, "User changed audio monitoring for source '%s' to: %s", name ? name : "(null)",
	     adv_monitoring_name(type));
	AddSourceUndoAction(
		mainWindow.get(), undoName("Undo.MonitoringType.Change"), source,
		[before](vuk_source *found) { vuk_source_set_monitoring_type(found, before); },
		[type](vuk_source *found) { vuk_source_set_monitoring_type(found, type); });
}

void VUKAdvAudioCtrl::ResetBalance()
{
	// Leaves signals on, so balanceChanged does the write and the undo entry. A slider already at
	// 50 emits nothing and adds no entry.
	balance->setValue(50);
}

void setMixer(vuk_source *source, int index, bool checked, MixerHost *main)
{
	const uint32_t before = vuk_source_get_audio_mixers(source);
	const uint32_t bit = 1u << index;
	// With tracks 1 and 2 on (0x3), checking index 2 gives 0x7 and unchecking index 0 gives 0x2.
	// The undo action stores whole masks, not the single bit.
	const uint32_t after = checked ? (before | bit) : (before & ~bit);
	vuk_source_set_audio_mixers(source, after);
	AddSourceUndoAction(
		main ? main : MixerMainWindow(nullptr),
		LocaleString("Undo.Mixers.Change").arg(QString::fromUtf8(vuk_source_get_name(source))), source,
		[before](vuk_source *found) { vuk_source_set_audio_mixers(found, before); },
		[after](vuk_source *found) { vuk_source_set_audio_mixers(found, after); });
}
