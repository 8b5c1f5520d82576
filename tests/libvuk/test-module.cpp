// A plug-in module for the loader's tests; each variant is built with its own definitions and
// logs every export the core calls, so tests see the order.
#include "libvuk/vuk-module.h"
#include "libvuk/vuk-source.h"
#include "libvuk/util/base.h"

#ifndef TEST_MODULE_VERSION
#define TEST_MODULE_VERSION LIBVUK_API_VER
#endif

namespace {

vuk_module *module_pointer = nullptr;

void called(const char *name)
{
	blog(LOG_INFO, "test module %s: %s", TEST_MODULE_NAME, name);
}

#ifndef TEST_MODULE_NO_LOAD
const char *type_name(void *)
{
	return "Module input";
}

void *create_instance(vuk_data *, vuk_source *source)
{
	return source;
}

void destroy_instance(void *) {}
#endif

} // namespace

#ifdef TEST_MODULE_UNRESOLVED
// Never defined anywhere: opening the library fails when every symbol is bound at once.
extern "C" void vuk_test_module_unresolved_symbol(void);
#endif

extern "C" {

#ifndef TEST_MODULE_NO_LOAD
EXPORT bool vuk_module_load(void)
{
	called("load");
#ifdef TEST_MODULE_UNRESOLVED
	vuk_test_module_unresolved_symbol();
#endif
	vuk_source_info info = {};
	info.id = TEST_MODULE_NAME "_input";
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.get_name = type_name;
	info.create = create_instance;
	info.destroy = destroy_instance;
	vuk_register_source(&info);
#ifdef TEST_MODULE_LOAD_FAILS
	return false;
#else
	return true;
#endif
}
#endif

EXPORT void vuk_module_set_pointer(vuk_module *module)
{
	called("set_pointer");
	module_pointer = module;
}

#ifndef TEST_MODULE_NO_VERSION
EXPORT uint32_t vuk_module_ver(void)
{
	called("ver");
	return TEST_MODULE_VERSION;
}
#endif

EXPORT void vuk_module_unload(void)
{
	called("unload");
}

EXPORT void vuk_module_post_load(void)
{
	called("post_load");
}

EXPORT void vuk_module_set_locale(const char *locale)
{
	blog(LOG_INFO, "test module %s: set_locale %s", TEST_MODULE_NAME, locale ? locale : "(null)");
}

EXPORT void vuk_module_free_locale(void)
{
	called("free_locale");
}

EXPORT const char *vuk_module_name(void)
{
	return "Test module " TEST_MODULE_NAME;
}

EXPORT const char *vuk_module_author(void)
{
	return "The vuk developers";
}

EXPORT bool vuk_module_get_string(const char *lookup, const char **translated)
{
	if (!module_pointer || lookup[0] != 'K')
		return false;
	*translated = "translated";
	return true;
}
}
