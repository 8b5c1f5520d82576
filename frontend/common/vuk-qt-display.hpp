// A native child window that a core display draws into once the core's video is running.
#pragma once

#include "libvuk/vuk-defs.h"

#include <QColor>
#include <QWidget>

#include <cstdint>

class QScreen;

class VUKQTDisplay : public QWidget {
	Q_OBJECT
	// Themes set the colour the display is cleared with.
	Q_PROPERTY(QColor displayBackgroundColor READ GetDisplayBackgroundColor WRITE SetDisplayBackgroundColor)

      public:
	explicit VUKQTDisplay(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
	~VUKQTDisplay() override;

	vuk_display *GetDisplay() const { return display; }
	// Does nothing once made, once the window is going away, or while it is not exposed; without
	// video or an X11 window to draw into the core makes none, and DisplayCreated still follows.
	void CreateDisplay();
	// Drawing stops for good: the window never gets a core display again.
	void DestroyDisplay();
	// The core draws the display again at its next frame: an unchanged display is not drawn, so
	// whoever changes what its draw callbacks add to the core's pictures asks for it.
	void Redraw();

	QColor GetDisplayBackgroundColor() const;
	void SetDisplayBackgroundColor(const QColor &color);

      signals:
	void DisplayCreated(VUKQTDisplay *window);
	void DisplayResized();

      protected:
	QPaintEngine *paintEngine() const override { return nullptr; }
	bool event(QEvent *event) override;
	void paintEvent(QPaintEvent *event) override;
	void moveEvent(QMoveEvent *event) override;
	void resizeEvent(QResizeEvent *event) override;

      private:
	void ResizeDisplayToWidget();
	void OnVisibleChanged(bool visible);
	void OnScreenChanged(QScreen *screen);

	vuk_display *display = nullptr;
	bool destroying = false;
	QObject *surfaceFilter = nullptr;
	// Packed as the core takes it: 0xAABBGGRR.
	uint32_t backgroundColor = 0xff4c4c4c;
};

// Every display among the widget's children re-reads its colour space, as after a move to
// another screen.
void UpdateChildDisplayColorSpaces(QWidget *widget);
