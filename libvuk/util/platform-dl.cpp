// Dynamic libraries over dlopen: loading by path, looking up functions, unloading.
#include "platform.h"
#include "platform-library-name-internal.hpp"
#include "platform-library-search-internal.hpp"

#include "base.h"

#include <cstring>
#include <dlfcn.h>

extern "C" {

void *os_dlopen(const char *path)
{
	if (!path)
		return nullptr;

	std::string name = libvuk::os::resolve_library_file(libvuk::os::library_file_name(path));
	// Modules carry RPATH $ORIGIN, so their own dependencies are found beside them without a search folder.
	void *module = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (!module) {
		const char *error = dlerror();
		// A library that misses a symbol of its dependencies is no usable module; it stays quiet.
		if (error && strstr(error, "undefined symbol"))
			return nullptr;
		blog(LOG_INFO, "dlopen failed for '%s': %s", path, error ? error : "unknown error");
	}
	return module;
}

void *os_dlsym(void *module, const char *name)
{
	if (!module || !name)
		return nullptr;
	return dlsym(module, name);
}

int os_dlclose(void *module)
{
	if (!module)
		return 0;
	return dlclose(module) == 0 ? 1 : 0;
}

} // extern "C"
