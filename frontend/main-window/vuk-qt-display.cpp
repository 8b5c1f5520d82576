// The core display of a native child window, created on its X11 window and resized with it.
#include "main-window/vuk-qt-display.hpp"

#include "libvuk/vuk-video.h"
#include "libvuk/vuk-view.h"

#include <QGuiApplication>
#include <QResizeEvent>

VUKQTDisplay::VUKQTDisplay(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
	setAttribute(Qt::WA_PaintOnScreen);
	setAttribute(Qt::WA_NativeWindow);
	setAttribute(Qt::WA_NoSystemBackground);
	setAttribute(Qt::WA_OpaquePaintEvent);
}

VUKQTDisplay::~VUKQTDisplay()
{
	vuk_display_destroy(display);
}

void VUKQTDisplay::DestroyDisplay()
{
	vuk_display_destroy(display);
	display = nullptr;
}

void VUKQTDisplay::CreateDisplay()
{
	if (display || !vuk_get_video())
		return;
	auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
	if (!x11)
		return;
	const QSize size = this->size() * devicePixelRatioF();
	gs_init_data info = {};
	info.window.display = x11->display();
	info.window.id = winId();
	info.cx = uint32_t(size.width());
	info.cy = uint32_t(size.height());
	info.num_backbuffers = 2;
	info.format = GS_BGRA;
	info.zsformat = GS_ZS_NONE;
	display = vuk_display_create(&info, 0);
	if (display)
		emit DisplayCreated(this);
}

void VUKQTDisplay::showEvent(QShowEvent *event)
{
	QWidget::showEvent(event);
	CreateDisplay();
}

void VUKQTDisplay::resizeEvent(QResizeEvent *event)
{
	QWidget::resizeEvent(event);
	if (display) {
		const QSize size = event->size() * devicePixelRatioF();
		vuk_display_resize(display, uint32_t(size.width()), uint32_t(size.height()));
	}
	emit DisplayResized();
}

void UpdateChildDisplayColorSpaces(QWidget *widget)
{
	for (VUKQTDisplay *child : widget->findChildren<VUKQTDisplay *>()) {
		if (child->GetDisplay())
			vuk_display_update_color_space(child->GetDisplay());
	}
}
