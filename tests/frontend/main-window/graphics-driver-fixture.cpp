// Keeps Mesa's software driver mapped until the process ends, so that the leak check can name the
// driver's own cached allocations of a rendered and read-back frame and leave them out.
#include <dlfcn.h>
#include <stdlib.h>

#include <initializer_list>

namespace {

struct PinnedGraphicsDriver {
	PinnedGraphicsDriver()
	{
		setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
		for (const char *path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib64/dri/swrast_dri.so",
					 "/usr/lib/dri/swrast_dri.so"})
			if (dlopen(path, RTLD_NOW | RTLD_NODELETE))
				break;
		dlopen("libEGL_mesa.so.0", RTLD_NOW | RTLD_NODELETE);
	}
};

const PinnedGraphicsDriver pinnedGraphicsDriver;

} // namespace
