// The benchmarks' one Qt application object, on the offscreen platform unless one was chosen.
#pragma once

#include <QApplication>

#include <cstdlib>

inline QApplication &application()
{
	static int argc = 1;
	static char name[] = "bench";
	static char *argv[] = {name, nullptr};
	setenv("QT_QPA_PLATFORM", "offscreen", 0);
	static QApplication app(argc, argv);
	return app;
}
