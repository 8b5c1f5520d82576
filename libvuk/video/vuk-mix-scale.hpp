// The scale step of a video mix: its picture drawn at the output size in linear light, the
// bicubic filter in two passes.
#pragma once

#include "vuk-defs.h"
#include "graphics/graphics.h"

// The filters a mix scales with, each drawn by one of the core's scale effects on the GPU and
// with the same taps on the CPU (vuk-mix-cpu-scale.hpp).
enum class mix_scale_filter {
	bilinear,        // "default.effect": one linear fetch
	bilinear_lowres, // "bilinear_lowres_scale.effect": four linear fetches over the footprint
	bicubic,         // "bicubic_scale.effect"
	lanczos,         // "lanczos_scale.effect"
	area,            // "area.effect"
};

// The filter that scales a mix from its base size to its output size: plain bilinear for sizes
// within 16 pixels, the low-resolution one below half size, else the mix's scale type.
EXPORT mix_scale_filter mix_choose_scale_filter(const vuk_video_info &ovi);

// The float target format of the rows pass; as wide as the output and as tall as the picture.
constexpr gs_color_format mix_scale_rows_format = GS_RGBA16F;

// Whether the effect scales in two passes (techniques "DrawRows" and "DrawColumns").
EXPORT bool mix_scale_is_separable(gs_effect *effect);

// Draws `picture` (sampled as sRGB) into `target` (written as sRGB) at the target's size with the
// effect's "Draw", or for a separable effect with "DrawRows" into `rows`, then "DrawColumns" from
// it. Blending is off for the passes.
EXPORT void mix_scale_picture(gs_effect *effect, gs_texture *picture, gs_texture *rows, gs_texture *target,
			      gs_color_space space);
