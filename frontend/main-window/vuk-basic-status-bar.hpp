// The main window's status bar; for now it only takes the periodic CPU-usage refresh.
#pragma once

#include <QStatusBar>

class VUKBasicStatusBar : public QStatusBar {
	Q_OBJECT

      public:
	explicit VUKBasicStatusBar(QWidget *parent = nullptr) : QStatusBar(parent) {}

      public slots:
	void UpdateCPUUsage() {}
};
