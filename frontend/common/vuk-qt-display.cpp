// The core display of a native child window: made once the window is exposed, sized with it,
// drawn again when exposed, resized or handled input that may move its overlays, and destroyed for
// good when the native surface goes.
#include "common/vuk-qt-display.hpp"

#include "main-window/preview/preview-geometry.hpp"

#include "libvuk/vuk-video.h"
#include "libvuk/vuk-view.h"

#include <QGuiApplication>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPlatformSurfaceEvent>
#include <QResizeEvent>
#include <QWindow>

namespace {

// The core display must go before the native window it draws into.
class SurfaceEventFilter : public QObject {
      public:
	explicit SurfaceEventFilter(VUKQTDisplay *display_) : QObject(display_), display(display_) {}

      protected:
	bool eventFilter(QObject *watched, QEvent *event) override
	{
		if (event->type() == QEvent::PlatformSurface &&
		    static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() ==
			    QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
			display->DestroyDisplay();
		return QObject::eventFilter(watched, event);
	}

      private:
	VUKQTDisplay *display;
};

} // namespace

VUKQTDisplay::VUKQTDisplay(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
	setAttribute(Qt::WA_PaintOnScreen);
	setAttribute(Qt::WA_StaticContents);
	setAttribute(Qt::WA_NoSystemBackground);
	setAttribute(Qt::WA_OpaquePaintEvent);
	setAttribute(Qt::WA_DontCreateNativeAncestors);
	setAttribute(Qt::WA_NativeWindow);

	QWindow *window = windowHandle();
	connect(window, &QWindow::visibleChanged, this, &VUKQTDisplay::OnVisibleChanged);
	connect(window, &QWindow::screenChanged, this, &VUKQTDisplay::OnScreenChanged);
	surfaceFilter = new SurfaceEventFilter(this);
	window->installEventFilter(surfaceFilter);
}

VUKQTDisplay::~VUKQTDisplay()
{
	// The native window goes after this part of the widget: its last events and signals must not
	// reach it.
	delete surfaceFilter;
	if (QWindow *window = windowHandle())
		disconnect(window, nullptr, this, nullptr);
	vuk_display_destroy(display);
}

void VUKQTDisplay::DestroyDisplay()
{
	vuk_display_destroy(display);
	display = nullptr;
	destroying = true;
}

void VUKQTDisplay::CreateDisplay()
{
	QWindow *window = windowHandle();
	if (display || destroying || !window || !window->isExposed())
		return;
	auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
	if (vuk_get_video() && x11) {
		const QSize pixels = DevicePixelSize(size(), devicePixelRatioF());
		gs_init_data info = {};
		info.window.display = x11->display();
		info.window.id = window->winId();
		info.cx = uint32_t(pixels.width());
		info.cy = uint32_t(pixels.height());
		info.num_backbuffers = 0;
		info.format = GS_BGRA;
		info.zsformat = GS_ZS_NONE;
		info.adapter = 0;
		display = vuk_display_create(&info, backgroundColor);
	}
	// Also without a display: its users hand the handle to core calls, which ignore a null one.
	emit DisplayCreated(this);
}

void VUKQTDisplay::Redraw()
{
	vuk_display_redraw(display);
}

bool VUKQTDisplay::event(QEvent *event)
{
	const bool handled = QWidget::event(event);
	// After the handler: what it changed is in the next drawing.
	switch (event->type()) {
	case QEvent::MouseButtonPress:
	case QEvent::MouseButtonRelease:
	case QEvent::MouseButtonDblClick:
	case QEvent::MouseMove:
	case QEvent::Wheel:
	case QEvent::KeyPress:
	case QEvent::KeyRelease:
	case QEvent::Enter:
	case QEvent::Leave:
	case QEvent::FocusIn:
	case QEvent::FocusOut:
		Redraw();
		break;
	default:
		break;
	}
	return handled;
}

void VUKQTDisplay::ResizeDisplayToWidget()
{
	if (!display)
		return;
	const QSize pixels = DevicePixelSize(size(), devicePixelRatioF());
	vuk_display_resize(display, uint32_t(pixels.width()), uint32_t(pixels.height()));
}

void VUKQTDisplay::paintEvent(QPaintEvent *event)
{
	CreateDisplay();
	// Exposed: what the window showed may be gone.
	Redraw();
	QWidget::paintEvent(event);
}

void VUKQTDisplay::moveEvent(QMoveEvent *event)
{
	QWidget::moveEvent(event);
	// The window may now be on a monitor with another colour space.
	if (display)
		vuk_display_update_color_space(display);
}

void VUKQTDisplay::resizeEvent(QResizeEvent *event)
{
	QWidget::resizeEvent(event);
	CreateDisplay();
	if (isVisible())
		ResizeDisplayToWidget();
	emit DisplayResized();
	// Its users place the picture anew in their handlers of the resize.
	Redraw();
}

void VUKQTDisplay::OnVisibleChanged(bool visible)
{
	if (!visible)
		return;
	if (display)
		ResizeDisplayToWidget();
	else
		CreateDisplay();
	Redraw();
}

// Another screen may have another device pixel ratio, which the swap chain must follow.
void VUKQTDisplay::OnScreenChanged(QScreen *)
{
	CreateDisplay();
	ResizeDisplayToWidget();
	Redraw();
}

QColor VUKQTDisplay::GetDisplayBackgroundColor() const
{
	return QColor(int(backgroundColor & 0xff), int((backgroundColor >> 8) & 0xff),
		      int((backgroundColor >> 16) & 0xff), int((backgroundColor >> 24) & 0xff));
}

void VUKQTDisplay::SetDisplayBackgroundColor(const QColor &color)
{
	const uint32_t packed = uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16 |
				uint32_t(color.alpha()) << 24;
	if (packed == backgroundColor)
		return;
	backgroundColor = packed;
	vuk_display_set_background_color(display, backgroundColor);
}

void UpdateChildDisplayColorSpaces(QWidget *widget)
{
	for (VUKQTDisplay *child : widget->findChildren<VUKQTDisplay *>()) {
		if (child->GetDisplay())
			vuk_display_update_color_space(child->GetDisplay());
	}
}
