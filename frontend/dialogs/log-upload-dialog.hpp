// The log upload window: sends one log to the log service and shows the link it returns. Its pages
// come with the window's own work; this is the frame the Help menu runs.
#pragma once

#include "app/vuk-app.hpp"

#include <QDialog>

namespace VUK {

class LogUploadDialog : public QDialog {
	Q_OBJECT

      public:
	LogUploadDialog(QWidget *parent, LogFileType uploadType);

	LogFileType UploadType() const { return uploadType; }

      private:
	LogFileType uploadType;
};

} // namespace VUK
