// Session-end decisions; the close is deferred so that the end's question is answered first.
#include "app/session-end.hpp"

#include <QCoreApplication>
#include <QTimer>

bool HandleQueryEndSession(SessionEndHost *host, bool critical)
{
	if (!host)
		return false;
	host->SaveWindowSettings();
	if (critical || !host->ShouldConfirmExit())
		return false;
	QTimer::singleShot(1, QCoreApplication::instance(), [host]() { host->close(); });
	return true;
}

bool HandleEndSession(SessionEndHost *host, bool ending)
{
	if (host && ending)
		host->Shutdown();
	return true;
}

namespace VUK {

bool NativeEventFilter::nativeEventFilter(const QByteArray &, void *, qintptr *)
{
	return false;
}

} // namespace VUK
