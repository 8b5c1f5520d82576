// The program's dock widget: a dock with a title taken from the caller.
#pragma once

#include <QDockWidget>

class VUKDock : public QDockWidget {
	Q_OBJECT

      public:
	explicit VUKDock(QWidget *parent = nullptr) : QDockWidget(parent) {}
	explicit VUKDock(const QString &title, QWidget *parent = nullptr) : QDockWidget(title, parent) {}
};
