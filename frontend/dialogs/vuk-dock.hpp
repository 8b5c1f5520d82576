// The program's dock widget: closing it shows a one-time hint on how to bring it back, and tells
// its content that the dock was closed.
#pragma once

#include <QDockWidget>

// The event a dock's content receives when its dock was closed.
constexpr int dockClosedEventType = 1019;

class VUKDock : public QDockWidget {
	Q_OBJECT

      public:
	explicit VUKDock(QWidget *parent = nullptr) : QDockWidget(parent) {}
	explicit VUKDock(const QString &title, QWidget *parent = nullptr) : QDockWidget(title, parent) {}

      protected:
	void closeEvent(QCloseEvent *event) override;
	void showEvent(QShowEvent *event) override;
};
