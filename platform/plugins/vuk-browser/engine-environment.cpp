// The engine's process settings: software rendering, and the sandbox left off only for root.
#include "engine-environment.hpp"

#include "libvuk/util/base.h"

#include <QByteArray>
#include <QtGlobal>

#include <unistd.h>

namespace {

// Adds a Chromium switch to the engine's flag variable unless the user's flags already carry it.
void add_chromium_flag(const QByteArray &flag)
{
	QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
	if (flags.contains(flag))
		return;
	if (!flags.isEmpty())
		flags += ' ';
	qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + flag);
}

} // namespace

void PrepareEngineEnvironment()
{
	// Pages are drawn by the CPU: the machines this runs on have no GPU the engine could share.
	add_chromium_flag("--disable-gpu");
	if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
		qputenv("QT_QUICK_BACKEND", "software");
	if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
		qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
		blog(LOG_WARNING, "[vuk-browser] Running as root: the browser engine runs without its sandbox");
	}
}
