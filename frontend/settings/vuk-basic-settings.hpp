// The settings dialog. Its pages come with the dialog's own work; this is the frame the main window
// runs.
#pragma once

#include <QDialog>

class VUKBasicSettings : public QDialog {
	Q_OBJECT

      public:
	explicit VUKBasicSettings(QWidget *parent);
};
