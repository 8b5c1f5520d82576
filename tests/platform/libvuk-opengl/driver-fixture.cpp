// Keeps Mesa's software driver and its EGL vendor library mapped until the process ends, so the
// leak check can name the driver's own cached allocations (mipmap generation and each display
// keep some) and leave them out, and so for fontconfig's configuration and caches, which the text
// sources load and which stay for any other user of the library in the process; and keeps the driver's shader cache
// off, whose writer thread can still run when the leak check stops the world at exit.
#include <dlfcn.h>
#include <stdlib.h>

#include <initializer_list>

extern "C" const char *__lsan_default_suppressions()
{
	return "leak:swrast_dri.so\nleak:libfontconfig.so\n";
}

namespace {

struct PinnedDriver {
	PinnedDriver()
	{
		setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
		for (const char *path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib64/dri/swrast_dri.so",
					 "/usr/lib/dri/swrast_dri.so"})
			if (dlopen(path, RTLD_NOW | RTLD_NODELETE))
				break;
		dlopen("libEGL_mesa.so.0", RTLD_NOW | RTLD_NODELETE);
		dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NODELETE);
	}
};

const PinnedDriver pinned;

} // namespace
