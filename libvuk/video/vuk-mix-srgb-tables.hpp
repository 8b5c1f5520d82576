// The sRGB transfer of a mix's CPU output stage as tables: codes to linear light and back, read
// from the renderer itself, so that the CPU's pictures are the ones its passes draw.
#pragma once

#include "vuk-defs.h"
#include "graphics/graphics.h"

#include <array>
#include <cmath>
#include <cstdint>

struct mix_srgb_tables {
	// Steps of linear light in to_code: below one code a step is far finer than the curve's
	// steepest part.
	static constexpr uint32_t encode_steps = 65535;

	// Steps of the square root of linear light in to_code_by_root: as fine as to_code's near black
	// and small enough to stay in the first-level cache, where to_code's lookups miss it.
	static constexpr uint32_t root_steps = 4095;

	std::array<float, 256> to_linear;
	std::array<uint8_t, encode_steps + 1> to_code;
	// to_code at the square of each step's root.
	std::array<uint8_t, root_steps + 1> to_code_by_root;
};

// The step of to_code_by_root for linear light `value`, clamped to [0, 1]: selects and a square
// root, which the vectoriser takes a vector at a time where the lookup after it cannot.
inline int32_t mix_srgb_root_step(float value)
{
	value = value > 0.0f ? value : 0.0f;
	value = value < 1.0f ? value : 1.0f;
	return int32_t(std::sqrt(value) * float(mix_srgb_tables::root_steps) + 0.5f);
}

// The tables of the sRGB curve's formulas.
EXPORT void mix_srgb_tables_exact(mix_srgb_tables &tables);

// The tables as the current device's sampler decodes sRGB textures and its sRGB targets encode,
// drawn with `draw` ("default.effect"); false, with `tables` unchanged, where a step fails.
EXPORT bool mix_srgb_tables_measure(mix_srgb_tables &tables, gs_effect *draw);
