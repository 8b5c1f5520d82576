// The basic-filters module: the video and audio filters added to cameras, captures and microphones.
#include "basic-filters.hpp"

#include "libvuk/vuk-module.h"

extern "C" {

// Declares the module and registers its filter types when it is loaded, first the eleven video
// filters, then the seven audio ones. The register functions return nothing, so loading has no
// failure to pass on and reports success.
VUK_DECLARE_MODULE()

EXPORT const char *vuk_module_description(void)
{
	return "Video and audio filters";
}

EXPORT bool vuk_module_load(void)
{
	register_crop_filter();
	register_color_filter();
	register_chroma_key_filter();
	register_color_key_filter();
	register_luma_key_filter();
	register_mask_filter();
	register_sharpness_filter();
	register_scroll_filter();
	register_clut_filter();
	register_scale_filter();
	register_render_delay_filter();
	register_gain_filter();
	register_noise_gate_filter();
	register_compressor_filter();
	register_limiter_filter();
	register_expander_filter();
	register_noise_suppress_filter();
	register_invert_polarity_filter();
	return true;
}
}
