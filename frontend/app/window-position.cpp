// Checking saved window positions against the screens.
#include "app/window-position.hpp"

#include <QGuiApplication>
#include <QScreen>

bool WindowPositionValid(const QRect &rect)
{
	for (const QScreen *screen : QGuiApplication::screens())
		if (screen->availableGeometry().intersects(rect))
			return true;
	return false;
}
