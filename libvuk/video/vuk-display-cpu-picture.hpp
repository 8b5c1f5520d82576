// A canvas's picture scaled for a display on the CPU, where the renderer draws on the CPU: its
// filtered fetches of a large picture cost it several times what the scaler's rows do, and the
// scaled picture is then copied in, or drawn pixel for pixel.
#pragma once

#include "vuk-mix-cpu-scale.hpp"
#include "vuk-mix-row-workers.hpp"

#include "graphics/graphics.h"

#include <memory>
#include <vector>

class display_cpu_picture {
      public:
	EXPORT display_cpu_picture();
	// In the graphics context, which holds its surfaces.
	EXPORT ~display_cpu_picture();
	display_cpu_picture(const display_cpu_picture &) = delete;
	display_cpu_picture &operator=(const display_cpu_picture &) = delete;

	// Draws `picture` (8-bit, four channels, sRGB encoded) over the viewport of `width` x `height`
	// pixels as the default effect's bilinear draw in linear light would, its colour replacing the
	// target's; the projection maps the picture's own size onto the viewport. False, with nothing
	// drawn, where it cannot.
	EXPORT bool draw(gs_texture *picture, uint32_t width, uint32_t height, const mix_srgb_tables &tables,
			 gs_effect *draw_effect, gs_samplerstate *point_sampler);

      private:
	bool prepare(gs_texture *picture, uint32_t width, uint32_t height, const mix_srgb_tables &tables);
	bool read_picture(gs_texture *picture, const uint8_t **pixels, uint32_t *linesize, bool &staged);
	bool scale_into_the_texture(gs_texture *picture);
	void release_surfaces();

	uint32_t from_width = 0, from_height = 0, to_width = 0, to_height = 0;
	gs_color_format format = GS_UNKNOWN;
	const mix_srgb_tables *scaled_with = nullptr;
	// Made on the first picture the renderer keeps out of the CPU's reach.
	gs_stagesurface *stage = nullptr;
	gs_texture *scaled = nullptr;
	mix_row_workers workers;
	// One a band: a scaler keeps the rows it decoded.
	std::vector<std::unique_ptr<mix_cpu_scaler>> scalers;
};
