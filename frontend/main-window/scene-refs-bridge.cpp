// Reaches the core's scene records until the core exports the lookup itself.
#include "main-window/scene-refs-bridge.hpp"

#include "libvuk/vuk-canvas.h"
// The core's records name a field "signals", which Qt's keyword macro would rewrite.
#undef signals
#include "libvuk/vuk-internal.hpp"

#include <cstring>

vuk_scene *SceneFromSource(vuk_source *source)
{
	if (!source || source->info.type != VUK_SOURCE_TYPE_SCENE || !source->info.id ||
	    strcmp(source->info.id, "scene") != 0)
		return nullptr;
	return static_cast<vuk_scene *>(source->context.data);
}
