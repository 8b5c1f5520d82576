// The program's about box. Its logo, texts and documents come with the box's own work; this is the
// frame the Help menu opens.
#pragma once

#include <QDialog>

class VUKAbout : public QDialog {
	Q_OBJECT

      public:
	explicit VUKAbout(QWidget *parent = nullptr);
};
