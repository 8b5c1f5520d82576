// The sRGB transfer of a mix's CPU output stage: from the formulas, or drawn by the device once,
// since a renderer that shades on the CPU may approximate the curve by a few codes near black.
#include "vuk-mix-srgb-tables.hpp"

#include "graphics/effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Fills three lookup tables between sRGB codes and linear light, either from the curve's formulas
// or by drawing ramps on the device and reading them back. Both ways end in derive_root_table,
// which samples to_code and so has to run after it is filled. Measuring needs a current graphics
// context and works on a local copy, handed over only when both ramps were read.
constexpr uint32_t encode_side = 256;
static_assert(encode_side * encode_side == mix_srgb_tables::encode_steps + 1);

// Draws `source` texel for texel into a new target of its size and reads the target back.
std::vector<uint8_t> draw_texel_for_texel(gs_effect *draw, gs_texture *source, bool decode_srgb,
					  gs_color_format target_format, uint32_t bytes_per_pixel)
{
	const uint32_t width = gs_texture_get_width(source);
	const uint32_t height = gs_texture_get_height(source);
	std::vector<uint8_t> pixels;
	gs_texture *target = gs_texture_create(width, height, target_format, 1, nullptr, GS_RENDER_TARGET);
	gs_stagesurface *staging = gs_stagesurface_create(width, height, target_format);
	if (target && staging) {
		// The target, sRGB flag, viewport, projection and blend state are saved here and restored
		// below, because the draw replaces them all.
		gs_texture *previous_target = gs_get_render_target();
		gs_zstencil *previous_zstencil = gs_get_zstencil_target();
		const bool previous_srgb = gs_framebuffer_srgb_enabled();
		gs_viewport_push();
		gs_projection_push();
		gs_blend_state_push();
		gs_set_render_target(target, nullptr);
		gs_ortho(0.0f, float(width), 0.0f, float(height), -100.0f, 100.0f);
		gs_set_viewport(0, 0, int(width), int(height));
		gs_enable_blending(false);
		// A target of codes encodes; a float target keeps what the sampler decoded.
		gs_enable_framebuffer_srgb(!decode_srgb);
		gs_effect_param *image = gs_effect_get_param_by_name(draw, "image");
		if (decode_srgb)
			gs_effect_set_texture_srgb(image, source);
		else
			gs_effect_set_texture(image, source);
		while (gs_effect_loop(draw, "Draw"))
			gs_draw_sprite(source, 0, width, height);
		gs_stage_texture(staging, target);
		uint8_t *data = nullptr;
		uint32_t linesize = 0;
		if (gs_stagesurface_map(staging, &data, &linesize)) {
			// Rows are copied one at a time since the mapped linesize may exceed a row's own
			// bytes. If creating or mapping a surface fails, the result stays empty, which the
			// callers catch by its size.
			for (uint32_t y = 0; y < height; y++)
				pixels.insert(pixels.end(), data + size_t(y) * linesize,
					      data + size_t(y) * linesize + size_t(width) * bytes_per_pixel);
			gs_stagesurface_unmap(staging);
		}
		gs_enable_framebuffer_srgb(previous_srgb);
		gs_blend_state_pop();
		gs_projection_pop();
		gs_viewport_pop();
		gs_set_render_target(previous_target, previous_zstencil);
	}
	gs_stagesurface_destroy(staging);
	gs_texture_destroy(target);
	return pixels;
}

bool measure_decode(std::array<float, 256> &to_linear, gs_effect *draw)
{
	uint8_t codes[256 * 4];
	for (int code = 0; code < 256; code++) {
		// All three colours carry the code, so the first float of each pixel read back serves
		// whatever the channel order.
		std::memset(codes + code * 4, code, 3);
		codes[code * 4 + 3] = 255;
	}
	const uint8_t *levels[] = {codes};
	gs_texture *ramp = gs_texture_create(256, 1, GS_BGRA, 1, levels, 0);
	if (!ramp)
		return false;
	const std::vector<uint8_t> pixels = draw_texel_for_texel(draw, ramp, true, GS_RGBA32F, 16);
	gs_texture_destroy(ramp);
	if (pixels.size() != 256 * 16)
		return false;
	for (int code = 0; code < 256; code++)
		std::memcpy(&to_linear[code], pixels.data() + code * 16, sizeof(float));
	return true;
}

bool measure_encode(std::array<uint8_t, mix_srgb_tables::encode_steps + 1> &to_code, gs_effect *draw)
{
	// The ramp is folded into a square because 65536 texels side by side exceed usual texture
	// widths; step 300 lies in row 1, column 44.
	std::vector<float> steps(size_t(encode_side) * encode_side * 4);
	for (uint32_t step = 0; step <= mix_srgb_tables::encode_steps; step++) {
		const float linear = float(step) / float(mix_srgb_tables::encode_steps);
		std::fill_n(&steps[size_t(step) * 4], 3, linear);
		steps[size_t(step) * 4 + 3] = 1.0f;
	}
	const uint8_t *levels[] = {reinterpret_cast<const uint8_t *>(steps.data())};
	gs_texture *ramp = gs_texture_create(encode_side, encode_side, GS_RGBA32F, 1, levels, 0);
	if (!ramp)
		return false;
	const std::vector<uint8_t> pixels = draw_texel_for_texel(draw, ramp, false, GS_BGRA, 4);
	gs_texture_destroy(ramp);
	if (pixels.size() != to_code.size() * 4)
		return false;
	for (size_t step = 0; step < to_code.size(); step++)
		to_code[step] = pixels[step * 4];
	return true;
}

void derive_root_table(mix_srgb_tables &tables)
{
	for (uint32_t step = 0; step <= mix_srgb_tables::root_steps; step++) {
		const double root = step / double(mix_srgb_tables::root_steps);
		// Root step 2048 squares to about 0.2501 and reads to_code[16392]; the last step reads
		// entry 65535, so the index stays in range.
		tables.to_code_by_root[step] = tables.to_code[std::lround(root * root * mix_srgb_tables::encode_steps)];
	}
}

} // namespace

void mix_srgb_tables_exact(mix_srgb_tables &tables)
{
	for (int code = 0; code < 256; code++) {
		const double value = code / 255.0;
		// Code 10 (0.0392) is still on the straight part, code 11 (0.0431) on the power curve.
		tables.to_linear[code] =
			float(value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4));
	}
	for (uint32_t step = 0; step <= mix_srgb_tables::encode_steps; step++) {
		const double linear = step / double(mix_srgb_tables::encode_steps);
		const double value = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
		// Rounds to the nearest code: step 9 comes to 0.45 and gives 0, step 10 comes to 0.503 and
		// gives 1. The clamp keeps rounding error at the ends within a byte.
		tables.to_code[step] = uint8_t(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
	}
	derive_root_table(tables);
}

bool mix_srgb_tables_measure(mix_srgb_tables &tables, gs_effect *draw)
{
	mix_srgb_tables measured;
	if (!draw || !measure_decode(measured.to_linear, draw) || !measure_encode(measured.to_code, draw))
		return false;
	derive_root_table(measured);
	tables = measured;
	return true;
}
