// Loads the module's locale file for the core's locale and answers its texts; each module links
// its own copy, so the lookup is the module's alone.
#include "module-locale.hpp"

namespace {

text_lookup *module_lookup = nullptr;

} // namespace

const char *plugin_text(const char *lookup)
{
	const char *translated = lookup;
	if (module_lookup)
		text_lookup_getstr(module_lookup, lookup, &translated);
	return translated;
}

extern "C" {

EXPORT void vuk_module_set_locale(const char *locale)
{
	if (module_lookup)
		text_lookup_destroy(module_lookup);
	module_lookup = vuk_module_load_locale(vuk_current_module(), "en-US", locale);
}

EXPORT void vuk_module_free_locale(void)
{
	text_lookup_destroy(module_lookup);
	module_lookup = nullptr;
}

EXPORT bool vuk_module_get_string(const char *lookup, const char **translated)
{
	return module_lookup && text_lookup_getstr(module_lookup, lookup, translated);
}
}
