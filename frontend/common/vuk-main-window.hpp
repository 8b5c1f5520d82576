// The abstract main window: what the rest of the program may ask of the window without knowing it.
#pragma once

#include "libvuk/util/config-file.h"

#include <QMainWindow>

class VUKMainWindow : public QMainWindow {
	Q_OBJECT

      public:
	using QMainWindow::QMainWindow;

	// The active profile's configuration, owned by the window.
	virtual config_t *Config() const = 0;
	// Start-up after construction; failures are thrown as text.
	virtual void VUKInit() = 0;
};
