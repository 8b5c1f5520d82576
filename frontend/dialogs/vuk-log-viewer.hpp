// The viewer of the current run's log. Its text area and buttons come with the viewer's own work;
// this is the frame the Help menu shows.
#pragma once

#include <QDialog>

class VUKLogViewer : public QDialog {
	Q_OBJECT

      public:
	VUKLogViewer();
};
