// The vuk-browser module: the browser source type, and the browser panel library's factory and
// interface version.
#include "browser-engine.hpp"
#include "browser-source.hpp"

#include "libvuk/util/bmem.h"
#include "libvuk/vuk-module.h"

#include <QString>

extern "C" {

VUK_DECLARE_MODULE()

EXPORT const char *vuk_module_description(void)
{
	return "Browser source and browser panels";
}

EXPORT bool vuk_module_load(void)
{
	// Registering starts nothing: the engine starts with the first page shown.
	register_browser_source();
	return true;
}

// Version 2: pop-ups (1) and close-browser (2).
EXPORT int vuk_browser_qcef_version_export(void)
{
	return 2;
}

EXPORT QCef *vuk_browser_create_qcef(void)
{
	char *path = vuk_module_get_config_path(vuk_current_module(), "");
	QString root = path ? QString::fromUtf8(path) : QString();
	bfree(path);
	if (root.isEmpty())
		return nullptr;
	return new BrowserEngine(root);
}
}
