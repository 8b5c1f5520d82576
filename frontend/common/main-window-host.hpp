// How a window reaches the main window's host interfaces: through its nearest ancestor offering the
// interface, else through the program's main window; a test's fake window serves the same way.
#pragma once

#include <QObject>
#include <QPointer>

// The program's main window; null before it is built and once it is gone. The application defines it.
QObject *ProgramMainWindow();

template <class Host> Host *ProgramHost()
{
	return dynamic_cast<Host *>(ProgramMainWindow());
}

template <class Host> Host *HostOf(const QObject *from)
{
	for (QObject *object = const_cast<QObject *>(from); object; object = object->parent())
		if (auto *host = dynamic_cast<Host *>(object))
			return host;
	return ProgramHost<Host>();
}

// A host that may go away with its window: null once the window is destroyed.
template <class Host> class HostPointer {
      public:
	HostPointer() = default;
	HostPointer(Host *host) : host(host), window(dynamic_cast<QObject *>(host)) {}
	Host *get() const { return window ? host : nullptr; }
	Host *operator->() const { return get(); }
	explicit operator bool() const { return get() != nullptr; }

      private:
	Host *host = nullptr;
	QPointer<QObject> window;
};
