// The scene-collection import dialog. Its list and importers come with the dialog's own work; this
// is the frame the main window runs.
#pragma once

#include <QDialog>

class VUKImporter : public QDialog {
	Q_OBJECT

      public:
	explicit VUKImporter(QWidget *parent);
};
