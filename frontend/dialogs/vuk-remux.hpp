// The remux window: turns recordings into another container without re-encoding. Its queue and
// worker come with the window's own work; this is the frame the main window opens.
#pragma once

#include <QDialog>
#include <QString>

class VUKRemux : public QDialog {
	Q_OBJECT

      public:
	VUKRemux(const char *recPath, QWidget *parent = nullptr, bool autoRemux = true);

	// The start folder of the path editors.
	const QString &StartFolder() const { return startFolder; }
	bool AutoMode() const { return autoMode; }

      private:
	QString startFolder;
	bool autoMode;
};
