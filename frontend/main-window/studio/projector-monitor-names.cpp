// The menu text of each screen a projector can fill: its name, size in device pixels and place.
#include "main-window/studio/projector-monitor-names.hpp"

#include "common/locale-string.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {

// Device pixels, rounded to an even number as video sizes are.
int EvenDeviceSize(int logical, qreal ratio)
{
	return 2 * int(std::round(logical * ratio / 2.0));
}

} // namespace

QStringList GetProjectorMonitorNames()
{
	QStringList names;
	const QList<QScreen *> screens = QGuiApplication::screens();
	for (int i = 0; i < screens.size(); i++) {
		const QScreen *screen = screens[i];
		QString name = screen->name().simplified();
		if (name.isEmpty())
			name = QString("%1 %2").arg(LocaleString("Display")).arg(i + 1);
		const QRect geometry = screen->geometry();
		const qreal ratio = screen->devicePixelRatio();
		names << QString("%1: %2x%3 @ %4,%5")
				 .arg(name)
				 .arg(EvenDeviceSize(geometry.width(), ratio))
				 .arg(EvenDeviceSize(geometry.height(), ratio))
				 .arg(geometry.x())
				 .arg(geometry.y());
	}
	return names;
}
