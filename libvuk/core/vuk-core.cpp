// The process-wide core pointer and the small settings that live beside it.
#include "modules/vuk-modules-internal.hpp"
#include "vuk-core-internal.hpp"
#include "vuk-modules.h"

#include "util/bmem.h"

// Keeps the one pointer through which the rest of the core is reached. While it is null, the
// getters that go through it return null and setting a locale does nothing; the version queries
// work regardless.
EXPORT vuk_core *vuk = nullptr;

bool vuk_initialized(void)
{
	return vuk != nullptr;
}

uint32_t vuk_get_version(void)
{
	return LIBVUK_API_VER;
}

const char *vuk_get_version_string(void)
{
	return "32.0.4-" VUK_SOURCE_DESCRIPTION;
}

const char *vuk_get_locale(void)
{
	// The core's own string, not a copy: the next vuk_set_locale frees it.
	return vuk ? vuk->locale : nullptr;
}

void vuk_set_locale(const char *locale)
{
	if (!vuk)
		return;
	bfree(vuk->locale);
	vuk->locale = locale ? bstrdup(locale) : nullptr;
	for (vuk_module *module = vuk->first_module; module; module = module->next)
		if (module->set_locale)
			module->set_locale(locale);
}

profiler_name_store *vuk_get_profiler_name_store(void)
{
	return vuk ? vuk->name_store : nullptr;
}

signal_handler *vuk_get_signal_handler(void)
{
	return vuk ? vuk->signals : nullptr;
}

proc_handler *vuk_get_proc_handler(void)
{
	return vuk ? vuk->procs : nullptr;
}
