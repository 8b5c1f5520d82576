// A native child window that a core display draws into once the core's video is running.
#pragma once

#include "libvuk/vuk-defs.h"

#include <QWidget>

class VUKQTDisplay : public QWidget {
	Q_OBJECT

      public:
	explicit VUKQTDisplay(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
	~VUKQTDisplay() override;

	vuk_display *GetDisplay() const { return display; }
	// Does nothing without video or without an X11 window to draw into.
	void CreateDisplay();
	// Drawing stops for good: the window no longer has a core display.
	void DestroyDisplay();

      signals:
	void DisplayCreated(VUKQTDisplay *window);
	void DisplayResized();

      protected:
	QPaintEngine *paintEngine() const override { return nullptr; }
	void showEvent(QShowEvent *event) override;
	void resizeEvent(QResizeEvent *event) override;

      private:
	vuk_display *display = nullptr;
};

// Every display among the widget's children re-reads its colour space, as after a move to
// another screen.
void UpdateChildDisplayColorSpaces(QWidget *widget);
