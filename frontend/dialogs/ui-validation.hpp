// The questions asked before an output starts.
#pragma once

#include <QObject>

class QWidget;

class UIValidation : public QObject {
	Q_OBJECT

      public:
	// True to go on starting. Asks only when no source gives video and the parent is visible.
	static bool ConfirmNoSources(QWidget *parent);
};
