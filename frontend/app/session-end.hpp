// The desktop ending the user's session: the two decisions, and the native event filter that
// hands nothing on this platform to them (the session manager and SIGTERM do).
#pragma once

#include <QAbstractNativeEventFilter>

// What the session end needs of the main window; tests fake it.
class SessionEndHost {
      public:
	virtual ~SessionEndHost() = default;
	virtual void SaveWindowSettings() = 0;
	virtual bool ShouldConfirmExit() = 0;
	virtual void close() = 0;
	virtual void Shutdown() = 0;
};

// The end is asked for: settings are saved first; true when the end must wait because the user is
// asked through the window's own close, which runs just after this returns. A critical end never
// waits. Without a host nothing happens.
bool HandleQueryEndSession(SessionEndHost *host, bool critical);
// The end happens (ending) or was called off; true: handled.
bool HandleEndSession(SessionEndHost *host, bool ending);

namespace VUK {

class NativeEventFilter : public QAbstractNativeEventFilter {
      public:
	// The desktop's session messages do not come through here on this platform.
	bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
};

} // namespace VUK
