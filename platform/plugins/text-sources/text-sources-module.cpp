// The text-sources module: the two text source types over one Pango renderer.
#include "text-renderer.hpp"
#include "text-source.hpp"

#include "libvuk/vuk-module.h"

extern "C" {

VUK_DECLARE_MODULE()

EXPORT const char *vuk_module_description(void)
{
	return "Text sources drawn with Pango";
}

EXPORT bool vuk_module_load(void)
{
	register_text_type(text_gdiplus_type);
	register_text_type(text_freetype_type);
	return true;
}

EXPORT void vuk_module_unload(void)
{
	release_text_fonts();
}
}
