// One row of the advanced audio properties: icon, name, audio state, volume (dB or percent), mono
// downmix, balance, sync offset, monitoring and tracks of one source. Edits go to the core at once
// with an undo action; the core's signals bring every change back without feeding back.
#pragma once

#include "common/core-refs.hpp"
#include "common/main-window-host.hpp"
#include "common/vuk-signal.hpp"

#include "common/balance-slider.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QSpinBox>
#include <QStackedWidget>

#include <cstdint>
#include <vector>

class QGridLayout;
class MixerHost;

class VUKAdvAudioCtrl : public QObject {
	Q_OBJECT

      public:
	VUKAdvAudioCtrl(QGridLayout *layout, vuk_source *source);
	~VUKAdvAudioCtrl() override;

	void PlaceInGrid(QGridLayout *layout);
	void SetVolumeDisplay(int kind);
	vuk_source *GetSource() const { return source; }
	QLabel *GetIconLabel() const { return iconLabel; }

	QLabel *NameLabel() const { return nameLabel; }
	QLabel *StatusLabel() const { return statusLabel; }
	QStackedWidget *VolumeStack() const { return volumeStack; }
	QSpinBox *PercentBox() const { return percent; }
	QDoubleSpinBox *DecibelBox() const { return volume; }
	QCheckBox *MonoBox() const { return forceMono; }
	BalanceSlider *Balance() const { return balance; }
	QWidget *BalanceContainer() const { return balanceContainer; }
	QSpinBox *SyncBox() const { return syncOffset; }
	QComboBox *MonitoringBox() const { return monitoringType; }
	QCheckBox *TrackBox(int track) const { return mixers[track - 1]; }

      public slots:
	void SourceActiveChanged(bool active);
	void SourceFlagsChanged(uint32_t flags);
	void SourceVolumeChanged(float volume);
	void SourceSyncChanged(int64_t offset);
	void SourceMonitoringTypeChanged(int type);
	void SourceMixersChanged(uint32_t mixers);
	void SourceBalanceChanged(int balance);
	void SetSourceName(QString newName);
	void volumeChanged(double db);
	void percentChanged(int percent);
	void downmixMonoChanged(bool checked);
	void balanceChanged(int val);
	void syncOffsetChanged(int milliseconds);
	void monitoringTypeChanged(int index);
	void ResetBalance();

      private:
	QString undoName(const char *key) const;

	VUKSource source;
	HostPointer<MixerHost> mainWindow;
	QPointer<QWidget> mixerContainer;
	QPointer<QWidget> balanceContainer;
	QPointer<QLabel> iconLabel;
	QPointer<QLabel> nameLabel;
	QPointer<QLabel> statusLabel;
	QPointer<QStackedWidget> volumeStack;
	QPointer<QSpinBox> percent;
	QPointer<QDoubleSpinBox> volume;
	QPointer<QCheckBox> forceMono;
	QPointer<BalanceSlider> balance;
	QPointer<QLabel> labelL;
	QPointer<QLabel> labelR;
	QPointer<QSpinBox> syncOffset;
	QPointer<QComboBox> monitoringType;
	QPointer<QCheckBox> mixers[6];
	std::vector<VUKSignal> signalHandlers;
};

// The edit of track box index + 1: sets or clears that one bit of the source's tracks. The undo
// action goes to the given window, or the program's when none is given.
void setMixer(vuk_source *source, int index, bool checked, MixerHost *main = nullptr);
