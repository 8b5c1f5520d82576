// The content of the main window's mixer dock: one strip per audio source, laid out as horizontal
// strips stacked top to bottom or as vertical strips side by side, sorted and shown by their status
// (global, pinned, hidden, active, in the studio-mode preview), with a toolbar and an options menu.
#pragma once

#include "common/vuk-signal.hpp"
#include "libvuk/vuk-source.h"
#include "vuk-frontend-api.h"

#include <QFrame>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <string>
#include <vector>

class MenuCheckBox;
class QAction;
class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolBar;
class QVBoxLayout;
class VolumeControl;

class AudioMixer : public QFrame {
	Q_OBJECT

      public:
	explicit AudioMixer(QWidget *parent = nullptr);
	~AudioMixer() override;

	bool MixerVertical() const { return mixerVertical; }
	int HiddenCount() const { return hiddenCount; }
	// The live strip of a source, or null.
	VolumeControl *Strip(const QString &uuid) const;
	// The live strips in the order of the current layout.
	std::vector<VolumeControl *> PlacedStrips() const;
	int StripEntries() const { return static_cast<int>(volumeList.size()); }
	const QSet<QString> &GlobalSources() const { return globalSources; }
	const QSet<QString> &PreviewSources() const { return previewSources; }
	QPushButton *ToggleHiddenButton() const { return toggleHiddenButton; }
	QPushButton *OptionsButton() const { return mixerOptionsButton; }
	QMenu *OptionsMenu() const { return mixerMenu; }
	QAction *ToggleLayoutAction() const { return actionMixerToolbarToggleLayout; }
	QAction *AdvAudioAction() const { return actionMixerToolbarAdvAudio; }
	QToolBar *Toolbar() const { return mixerToolbar; }
	QStackedWidget *StackedArea() const { return stackedMixerArea; }
	// Runs a queued layout pass now (the pass is otherwise the next event-loop turn's).
	void FlushLayout();

      public slots:
	void updateLayout();
	void mixerContextMenuRequested();

      private slots:
	void addSource(QString uuid);
	void removeSource(QString uuid);
	void updatePreviewSources();
	void updateGlobalSources();
	void unhideAllAudioControls();
	void queueLayoutUpdate();
	VolumeControl *createVolumeControl(vuk_source *source);
	void updateControlVisibility(QString uuid);
	void toggleShowInactive(bool checked);
	void toggleKeepInactiveLast(bool checked);
	void toggleShowHidden(bool checked);
	void toggleKeepHiddenLast(bool checked);

      private:
	void addVolumeControl(const QString &uuid);
	void removeVolumeControl(const QString &uuid);
	void updateVolumeControls();
	void setMixerLayoutVertical(bool vertical);
	void createMixerMenu();
	void reconnectPreviewSignals();
	void updateShowToolbar();
	void clearVolumeControls();
	bool isGlobalSource(vuk_source *source) const;
	bool shownByRule(const VolumeControl *strip) const;
	void settingChanged(const std::string &category, const std::string &name);
	void writeToggle(const char *key, bool checked);
	void setHiddenButtonText();
	static void frontendEvent(enum vuk_frontend_event event, void *data);

	std::vector<VUKSignal> signalHandlers;
	std::vector<VUKSignal> previewSignalHandlers;
	QHash<QString, QPointer<VolumeControl>> volumeList;
	QSet<QString> globalSources;
	QSet<QString> previewSources;
	bool mixerVertical = true;
	int hiddenCount = 0;
	bool showHidden = false;
	bool showInactive = false;
	bool keepInactiveLast = false;
	bool keepHiddenLast = false;
	bool showToolbar = true;
	QVBoxLayout *mainLayout;
	QStackedWidget *stackedMixerArea;
	QToolBar *mixerToolbar;
	QAction *actionMixerToolbarToggleLayout;
	QAction *actionMixerToolbarAdvAudio;
	QPushButton *mixerOptionsButton;
	QPushButton *toggleHiddenButton;
	QPointer<QMenu> mixerMenu;
	QPointer<MenuCheckBox> showHiddenCheckBox;
	QScrollArea *hMixerScrollArea;
	QWidget *hVolumeWidgets;
	QVBoxLayout *hVolumeControlLayout;
	QScrollArea *vMixerScrollArea;
	QWidget *vVolumeWidgets;
	QHBoxLayout *vVolumeControlLayout;
	QTimer updateTimer;
};
