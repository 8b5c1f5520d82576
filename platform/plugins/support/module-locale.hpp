// The module's texts in the core's locale: the exports the core calls, and the lookup the types use.
#pragma once

#include "libvuk/vuk-module.h"

// Defined by each module's VUK_DECLARE_MODULE.
extern "C" vuk_module *vuk_current_module(void);

// The translated text for a key of the module's locale file, or the key itself when it has none.
const char *plugin_text(const char *lookup);
