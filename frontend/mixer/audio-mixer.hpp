// The content of the main window's mixer dock: one strip per audio source, laid out as horizontal
// strips stacked top to bottom or as vertical strips side by side. The strips, their toolbar and
// the options menu come with the mixer's own work; this is the frame and its orientation.
#pragma once

#include <QFrame>

#include <string>

class QScrollArea;
class QStackedWidget;

class AudioMixer : public QFrame {
	Q_OBJECT

      public:
	explicit AudioMixer(QWidget *parent = nullptr);

	bool MixerVertical() const { return mixerVertical; }

      public slots:
	void updateLayout();
	void mixerContextMenuRequested();

      private:
	void setMixerLayoutVertical(bool vertical);
	void settingChanged(const std::string &category, const std::string &name);

	bool mixerVertical = true;
	QStackedWidget *stackedMixerArea;
	QScrollArea *hMixerScrollArea;
	QScrollArea *vMixerScrollArea;
};
