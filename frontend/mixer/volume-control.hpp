// The mixer strip of one audio source: category, name button, volume text, fader, meter, mute and
// monitor buttons. It keeps volume, mute and monitoring in step with the core both ways, records
// every user change for undo, and keeps the lock, pin and hide states in the source's private
// settings.
#pragma once

#include "common/core-refs.hpp"
#include "common/vuk-signal.hpp"
#include "libvuk/vuk-audio-controls.h"

#include <QFrame>
#include <QPointer>

#include <string>
#include <vector>

class QBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class VolumeMeter;
class VolumeName;
class VolumeSlider;

class VolumeControl : public QFrame {
	Q_OBJECT

      public:
	enum StatusBit : int {
		Active = 0x01,
		Locked = 0x02,
		Global = 0x04,
		Pinned = 0x08,
		Hidden = 0x10,
		Unassigned = 0x20,
		Preview = 0x40,
	};
	static constexpr int SliderRange = 4096;

	VolumeControl(vuk_source *source, QWidget *parent = nullptr, bool vertical = false);
	~VolumeControl() override;

	void setLayoutVertical(bool vertical);
	void setMixerPinned(bool pinned);
	void setMixerHidden(bool hidden);
	void setMuted(bool mute);
	void setMonitoring(enum vuk_monitoring_type type);
	void showContextMenu(const QPoint &pos);
	void updateCategory();
	void updateTabOrder();
	void setPeakMeterType(enum vuk_peak_meter_type type);

	bool vertical() const { return isVertical; }
	int MixerStatus() const { return mixerStatus; }
	bool HasStatus(int bit) const { return (mixerStatus & bit) != 0; }
	// The dock rewrites the bits it computes with each layout pass.
	void SetStatus(int bit, bool on);
	VolumeMeter *Meter() const { return meter; }
	const QString &SourceUuid() const { return sourceUuid; }
	const QString &SourceName() const { return sourceName; }
	vuk_weak_source *WeakSource() const { return weakSource; }
	VolumeSlider *Slider() const { return slider; }
	VolumeName *NameButton() const { return nameButton; }
	QPushButton *MuteButton() const { return muteButton; }
	QPushButton *MonitorButton() const { return monitorButton; }
	QLabel *CategoryLabel() const { return categoryLabel; }
	QLabel *VolumeLabel() const { return volumeLabel; }
	vuk_fader_t *Fader() const { return fader; }
	QWidget *FirstWidget() const;
	QWidget *LastWidget() const;
	// The menu last opened from the strip, while it is open.
	QMenu *ContextMenu() const;

      signals:
	void unhideAll();

      public slots:
	void sourceActiveChanged(bool active);
	void setUseDisabledColors(bool greyscale);
	void setLocked(bool locked);
	void updateMixerState();
	void renameSource();
	void changeVolume();
	void handleMuteButton(bool checked);
	void handleMonitorButton(bool checked);
	void sliderChanged(int vol);
	void updateText();
	void setName(QString name);
	void handleSourceDestroyed();

      private:
	void profileSettingChanged(const std::string &category, const std::string &name);
	static void showUnassignedWarning(const QString &name);
	void emitStatusChanged();
	// False when the state is already so or the source is gone.
	bool storeStatusSetting(int bit, const char *key, bool on);
	void placeMenu(QMenu *menu, const QPoint &pos);

	VUKWeakSource weakSource;
	QString sourceUuid;
	std::vector<VUKSignal> sourceSignals;
	QBoxLayout *mainLayout = nullptr;
	QLabel *categoryLabel;
	VolumeName *nameButton;
	QLabel *volumeLabel;
	VolumeMeter *meter;
	VolumeSlider *slider;
	QPushButton *muteButton;
	QPushButton *monitorButton;
	vuk_fader_t *fader;
	QString sourceName;
	bool isVertical;
	int mixerStatus = 0;
	QPointer<QMenu> contextMenu;
};
