// Releasing a multitrack output's objects on the application's thread.
#include "main-window/multitrack/multitrack-output-objects.hpp"

#include <QCoreApplication>
#include <QMetaObject>

void ReleaseOnUIThread(std::optional<MultitrackOutputObjects> objects)
{
	if (!objects)
		return;
	// The queued task holds the only share, so the objects go when it is run and deleted.
	auto held = std::make_shared<MultitrackOutputObjects>(std::move(*objects));
	QMetaObject::invokeMethod(
		QCoreApplication::instance(), [held = std::move(held)] {}, Qt::QueuedConnection);
}
